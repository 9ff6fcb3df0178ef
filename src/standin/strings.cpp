// Platform strings, as combase keeps them: only fast-pass references here, whose header lives with the caller
// and which own nothing.

#include "internal.h"

namespace standin {
namespace {

struct StringReference {
    std::uint32_t flags; // 1: a reference, not owned
    std::uint32_t length;
    char16_t const* text;
    std::uint64_t reserved;
};
static_assert(sizeof(StringReference) == 24, "HSTRING_HEADER is 24 bytes on 64-bit targets");

} // namespace

char16_t const* RawText(HSTRING const string, std::uint32_t* const length) {
    auto const* const reference = static_cast<StringReference const*>(string);
    *length = reference ? reference->length : 0;
    return reference ? reference->text : u"";
}

} // namespace standin

using namespace standin;

// ---- WindowsCreateStringReference (combase) -------------------------------------------------------------
STANDIN_EXPORT HRESULT WindowsCreateStringReference(char16_t const* const text, std::uint32_t const length,
                                                    void* const header, HSTRING* const string) {
    if (!header || !string || (!text && length != 0)) {
        return E_INVALIDARG;
    }
    *string = nullptr;
    if (HRESULT const injected = TheMachine().Enter("WindowsCreateStringReference"); injected < 0) {
        return injected;
    }
    if (length == 0) {
        return S_OK; // the empty string is the null HSTRING
    }
    if (text[length] != u'\0') {
        return E_INVALIDARG; // a reference must be zero-terminated
    }
    auto* const reference = static_cast<StringReference*>(header);
    *reference = StringReference{1, length, text, 0};
    *string = reference;
    return S_OK;
}

// ---- WindowsDeleteString (combase) ----------------------------------------------------------------------
STANDIN_EXPORT HRESULT WindowsDeleteString(HSTRING) {
    return S_OK; // references own nothing
}

// ---- WindowsGetStringRawBuffer (combase) ----------------------------------------------------------------
STANDIN_EXPORT char16_t const* WindowsGetStringRawBuffer(HSTRING const string, std::uint32_t* const length) {
    std::uint32_t ignored = 0;
    return RawText(string, length ? length : &ignored);
}

namespace standin {

BSTR MakePlatformText(char16_t const* const text, std::uint32_t const length) {
    return AllocatePlatformString(text, length);
}

BSTR MakePlatformString(std::string const& text) {
    std::u16string const wide(text.begin(), text.end());
    return MakePlatformText(wide.data(), static_cast<std::uint32_t>(wide.size()));
}

int PlatformStringFreed(BSTR, char16_t const (&)[2], std::uint32_t) {
    return -1; // freed with free(): only a leak checker sees it
}

} // namespace standin
