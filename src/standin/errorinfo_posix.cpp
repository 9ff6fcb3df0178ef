// The thread's error information as combase keeps it: one reference per thread, handed out by GetErrorInfo
// and replaced by SetErrorInfo, released when the thread ends; and the origination of a failure by a
// language's projection (RoOriginateLanguageException), which leaves new error information there.

#include "internal.h"

#include <utility>

namespace standin {
namespace {

UnknownVtbl const& VtblOf(void* const object) {
    return *static_cast<UnknownVtbl const* const*>(object)[0];
}

struct ThreadErrorInfo {
    void* info = nullptr;
    ~ThreadErrorInfo() { Replace(nullptr); }
    void Replace(void* const replacement) {
        if (replacement) {
            VtblOf(replacement).AddRef(replacement);
        }
        if (void* const previous = std::exchange(info, replacement)) {
            VtblOf(previous).Release(previous);
        }
    }
};
thread_local ThreadErrorInfo t_error;

} // namespace

void SetThreadErrorInfo(void* const info) {
    t_error.Replace(info);
}

void* TakeThreadErrorInfo() {
    return std::exchange(t_error.info, nullptr);
}

} // namespace standin

using namespace standin;

// ---- GetErrorInfo (combase) -----------------------------------------------------------------------------
STANDIN_EXPORT HRESULT GetErrorInfo(std::uint32_t const reserved, void** const info) {
    if (reserved != 0) {
        return E_INVALIDARG;
    }
    if (!info) {
        return E_POINTER;
    }
    if (HRESULT const injected = TheMachine().Enter("GetErrorInfo"); injected < 0) {
        return Fail(injected, info);
    }
    *info = TakeThreadErrorInfo(); // the thread's reference moves to the caller
    return *info ? S_OK : S_FALSE;
}

// ---- SetErrorInfo (combase) -----------------------------------------------------------------------------
STANDIN_EXPORT HRESULT SetErrorInfo(std::uint32_t const reserved, void* const info) {
    if (reserved != 0) {
        return E_INVALIDARG;
    }
    SetThreadErrorInfo(info);
    return S_OK;
}

// ---- RoOriginateLanguageException (combase) -------------------------------------------------------------
STANDIN_EXPORT std::int32_t RoOriginateLanguageException(HRESULT const error, HSTRING const message, void*) {
    Machine& machine = TheMachine();
    {
        std::lock_guard lock(machine.mutex);
        ++machine.sites["RoOriginateLanguageException"].calls;
        if (!machine.origination_works) {
            return 0; // as Wine's does: nothing reported, nothing left on the thread
        }
    }
    if (error >= 0) {
        return 0;
    }
    std::uint32_t length = 0;
    char16_t const* const text = message ? RawText(message, &length) : nullptr;
    OriginateLanguageException(error, text ? std::u16string(text, length) : std::u16string());
    return 1;
}
