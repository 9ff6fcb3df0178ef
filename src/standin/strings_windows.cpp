// Platform strings on Windows, where the real combase and oleaut32 make them: the stand-in only reads the
// text of HSTRINGs, and has oleaut32 make its BSTRs.

#include "combase_windows.h"
#include "internal.h"

namespace standin {

char16_t const* RawText(HSTRING const string, std::uint32_t* const length) {
    using Function = wchar_t const*(__stdcall*)(HSTRING, std::uint32_t*);
    static auto const get_raw_buffer = CombaseEntry<Function>("WindowsGetStringRawBuffer");
    return reinterpret_cast<char16_t const*>(get_raw_buffer(string, length));
}

BSTR MakePlatformText(char16_t const* const text, std::uint32_t const length) {
    using Function = BSTR(__stdcall*)(wchar_t const*, std::uint32_t);
    static auto const sys_alloc_string_len = SystemEntry<Function>(L"oleaut32.dll", "SysAllocStringLen");
    return sys_alloc_string_len(reinterpret_cast<wchar_t const*>(text), length);
}

BSTR MakePlatformString(std::string const& text) {
    std::u16string const wide(text.begin(), text.end());
    return MakePlatformText(wide.data(), static_cast<std::uint32_t>(wide.size()));
}

namespace {

// VirtualQuery's answer, as <windows.h> lays out MEMORY_BASIC_INFORMATION on 64-bit machines.
struct MemoryInformation {
    void* base;
    void* allocation_base;
    std::uint32_t allocation_protect;
    std::uint16_t partition;
    std::size_t region_size;
    std::uint32_t state;
    std::uint32_t protect;
    std::uint32_t type;
};
static_assert(sizeof(MemoryInformation) == 48);
constexpr std::uint32_t kMemCommit = 0x1000;

// Whether the code units at `units` can be read: a freed large string's pages are given back.
bool Readable(void const* const units, std::size_t const bytes) {
    using Function = std::size_t(__stdcall*)(void const*, MemoryInformation*, std::size_t);
    static auto const virtual_query = SystemEntry<Function>(L"kernel32.dll", "VirtualQuery");
    MemoryInformation information{};
    if (virtual_query(units, &information, sizeof(information)) != sizeof(information) ||
        information.state != kMemCommit) {
        return false;
    }
    auto const end = static_cast<char const*>(information.base) + information.region_size;
    return static_cast<char const*>(units) + bytes <= end;
}

} // namespace

int PlatformStringFreed(BSTR const string, char16_t const (&first)[2], std::uint32_t const count) {
    auto const* const units = reinterpret_cast<char16_t const*>(string);
    if (!Readable(units, count * sizeof(char16_t))) {
        return 1;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (units[i] != first[i]) {
            return 1; // 0xFEEE from oleaut32's cache, or the heap's own use of a freed block
        }
    }
    return 0;
}

} // namespace standin
