// What the compiler's type information and the freestanding exception types refer to, as MSVC's static
// runtime supplies it.

#include <cstddef>

namespace {

// Nothing calls through either: type descriptors are data, and no exception object is ever allocated here.
[[noreturn]] void never_called() {
    __fastfail(5); // FAST_FAIL_INVALID_ARG
}

} // namespace

// The vtable of type_info, which every RTTI type descriptor points to.
extern "C" void (*const type_info_vftable[1])() __asm__("??_7type_info@@6B@") = {never_called};

// The deleting destructors of classes with virtual destructors (std::exception) refer to operator delete.
void operator delete(void*) noexcept {
    never_called();
}
void operator delete(void*, std::size_t) noexcept {
    never_called();
}
