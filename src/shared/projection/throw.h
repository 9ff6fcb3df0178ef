// Failing codes as the exceptions a host catches (winrt/errors.h), made as the platform's projection makes them.
//
// throw_hresult(code) is for a failure the platform reported. 0x8007000E throws std::bad_alloc and leaves the
// thread alone. Any other code takes the thread's error information (GetErrorInfo): error information that
// answers IRestrictedErrorInfo is kept with the exception, with the debugger's reference to the failure it
// gives (GetReference), and is asked to record where it went, where it answers ILanguageExceptionErrorInfo2;
// any other is read for its description, and the failure is originated afresh with it
// (RoOriginateLanguageException, where combase has it), and what origination leaves on the thread is kept. Under Wine origination does nothing, so such an exception holds no error information.
//
// throw_decided_here(code) is for a failure the projection or the library decided itself (a call back into an
// evaluation in progress, an entry point the platform lacks, a success without an object): whatever the
// thread holds describes something else, so it is never taken. The failure is originated afresh and what that
// leaves is kept; where combase cannot originate it, the thread is left as it was and the exception holds no
// error information.
#pragma once

#include "projection/abi.h"
#include "projection/receive.h"

namespace projection {

[[noreturn]] void throw_hresult(hresult_abi code);
[[noreturn]] void throw_decided_here(hresult_abi code);

// Throws for a failed call, as decided_here says; returns after a success.
template <typename Value>
void check(received<Value> const& got) {
    if (got.result < 0) [[unlikely]] {
        if (got.decided_here) {
            throw_decided_here(got.result);
        }
        throw_hresult(got.result);
    }
}

} // namespace projection
