// Platform strings that refer to text the caller keeps alive, and own nothing: fast-pass strings, whose
// header lives with the caller.
//
// with_string_ref(text, call) makes one, in a stack frame of its own (never inlined, nothing to unwind, so it
// has a stack cookie, and the header lies directly under it, as receive.h tells of out-values), and runs
// call(string) while that stack frame lives. The text must be followed by a zero code unit (a string literal, in
// practice). call returns a received<...> (receive.h); a failure to make the string is returned in its place
// (decided_here where combase has no WindowsCreateStringReference).
//
//   auto const present = with_string_ref(u"Windows.Foundation.UniversalApiContract", [&](hstring_abi name) noexcept {
//       return receive<std::uint8_t>([&](std::uint8_t* out) noexcept { return statics->Query(name, 14, out); });
//   });
#pragma once

#include "projection/abi.h"
#include "projection/combase.h"
#include "projection/receive.h"

#include <cstdint>
#include <string_view>

namespace projection {

template <typename Call>
PROJECTION_NOINLINE auto with_string_ref(std::u16string_view const text, Call const& call) noexcept
    -> decltype(call(hstring_abi{})) {
    static_assert(noexcept(call(hstring_abi{})), "what runs on a platform string never throws");
    using result = decltype(call(hstring_abi{}));
    combase_api::create_string_reference_fn const create = combase().create_string_reference;
    if (!create) {
        return result{error_class_not_available, {}, true};
    }
    // The header last, directly under the stack cookie: it is the larger of the two, and the handle is
    // written by the same call.
    struct {
        hstring_abi handle;
        hstring_header header;
    } string;
    hresult_abi const made =
        create(text.data(), static_cast<std::uint32_t>(text.size()), &string.header, &string.handle);
    if (made < 0) {
        return result{made, {}};
    }
    return call(string.handle);
}

} // namespace projection
