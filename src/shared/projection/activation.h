// The statics of runtime classes.
//
// get_statics<Class>() hands out the statics interface of a runtime class. For each class and interface one
// pointer, for the whole process, keeps a factory that every thread may use; while it is empty, a call
// activates the class:
//   1. RoGetActivationFactory from combase (combase.h); a missing combase or entry point reads as
//      0x80040111, a success that hands out no object as 0x80004002.
//   2. On 0x800401F0 the process takes a multithreaded-apartment usage (CoIncrementMTAUsage, never given
//      back) and activation is tried once more; without that entry point 0x800401F0 stands.
//   3. Still failing, the class name is cut at its last dot, again and again ("Windows.Devices.Haptics", then
//      "Windows.Devices", then "Windows"), and each such module that exports DllGetActivationFactory is asked
//      for the class's factory and that for the interface. The first that yields the interface stays loaded;
//      the others are unloaded, and whatever error information one left on the thread is dropped before it
//      is (its objects' code is the module's). If none yields, the thread's error information from the first
//      failure is put back and that failure is thrown (throw.h): the exception takes that error information,
//      unless the failure was decided here (the first three of 1. and 2.).
//   4. A factory that says it is agile (it answers IAgileObject) is kept in that pointer for every later call,
//      unless another thread kept one there first; a factory that is not serves this call alone and is
//      released with the returned reference.
// What a failed call wrote to an out-parameter is never taken as an object, and every out-value is received
// in a stack frame of its own (receive.h). Cached references are never released.
#pragma once

#include "projection/abi.h"

#include <atomic>
#include <cstdint>
#include <string_view>

namespace projection {

// A statics reference for one call: borrowed from the cache, or owned and released at the end of scope.
template <typename Interface>
class statics_ref {
public:
    statics_ref(void* object, bool owned) noexcept : object_(static_cast<Interface*>(object)), owned_(owned) {}
    statics_ref(statics_ref const&) = delete;
    statics_ref& operator=(statics_ref const&) = delete;
    ~statics_ref() {
        if (owned_) {
            object_->Release();
        }
    }

    Interface* get() const noexcept { return object_; }

private:
    Interface* object_;
    bool owned_;
};

// Activates a class's statics as described above; throws the failure. *owned tells whether the caller must
// release the returned reference.
void* activate_statics(std::atomic<void*>& cache, std::u16string_view class_name, guid const& iid, bool* owned);

// The kept statics of one class and statics interface: zero-initialised, so nothing runs at load.
template <typename Class, typename Interface>
inline constinit std::atomic<void*> statics_cache{nullptr};

// Class: a type with `static constexpr std::u16string_view name` (zero-terminated) and `using statics = ...`,
// whose statics interface has `static constexpr guid iid`.
template <typename Class>
statics_ref<typename Class::statics> get_statics() {
    using Interface = typename Class::statics;
    auto& cache = statics_cache<Class, Interface>;
    if (void* const cached = cache.load(std::memory_order_acquire)) {
        return {cached, false};
    }
    bool owned = false;
    void* const object = activate_statics(cache, Class::name, Interface::iid, &owned);
    return {object, owned};
}

} // namespace projection
