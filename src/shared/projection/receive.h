// How the projection takes what a platform call writes back: in a stack frame of its own.
//
// A platform call writes its answer through a pointer into the caller's stack frame. A faulty class module
// may write past it. So every out-value is received by receive<Value>(call), which is never inlined and has
// nothing to unwind (so the compiler gives it a stack cookie in both ABIs, and in the MSVC ABI only such
// functions get one): the value is the only thing in its stack frame, directly under the cookie, so that an overrun
// meets the cookie first and the process ends in the check before anything of the overrun is used. The value
// is copied out only after that check.
//
//   auto const got = receive<std::uint16_t>([&](std::uint16_t* out) noexcept { return statics->Ink(out); });
//   check(got);   // got.value is meaningful only after a success (throw.h)
#pragma once

#include "projection/abi.h"

namespace projection {

// What a platform call reported, and what it wrote to its out-parameter. After a failure the value is
// whatever the call left there: never take it as an object. A failure the projection decided itself (an entry
// point the platform lacks, a success without an object) is decided_here: the platform left nothing on the
// thread to describe it (throw.h).
template <typename Value>
struct received {
    hresult_abi result;
    Value value;
    bool decided_here = false;
};

// Makes one platform call, call(&value), which must not throw.
template <typename Value, typename Call>
PROJECTION_NOINLINE received<Value> receive(Call const& call) noexcept {
    static_assert(noexcept(call(static_cast<Value*>(nullptr))), "a platform call never throws");
    Value value{};
    hresult_abi const result = call(&value);
    return {result, value};
}

} // namespace projection
