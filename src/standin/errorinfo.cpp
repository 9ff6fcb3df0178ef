// Error information: the objects that describe a failure, left on the calling thread where it arose.
//
// An object answers IErrorInfo and, unless a test asks for a legacy one, IRestrictedErrorInfo and
// ILanguageExceptionErrorInfo2 as well, as combase's do. Its texts tell where it came from:
//   a failure at `origin`:        description "<origin> failed", restricted description "<origin> failed
//                                 (restricted)"; a legacy one only the description "<origin> failed (legacy)",
//                                 with a line break after it, as system texts end; or what a test described
//                                 for the origin (StandinSetErrorObject)
//   RoOriginateLanguageException: both descriptions the message, or without one the description
//                                 "RoOriginateLanguageException" and no restricted description

#include "internal.h"

#include <cstdio>
#include <utility>

namespace standin {
namespace {

// Answered only by the stand-in's own error objects, so that the thread's error information can be told
// apart from objects other modules left there.
constexpr GUID IID_StandinErrorInfo{0x5D3A1C2B, 0x7E4F, 0x4B6A, {0x9C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B, 0x6C, 0x7D}};
constexpr GUID IID_ILanguageExceptionErrorInfo2{
    0x5746E5C4, 0x5B97, 0x424C, {0xB6, 0x20, 0x28, 0x22, 0x91, 0x57, 0x34, 0xDD}};

std::atomic<int> g_live_error_objects{0};
std::atomic<int> g_propagation_contexts{0};

struct ErrorInfoVtbl {
    UnknownVtbl unknown;
    HRESULT (*GetGUID)(void* self, GUID* guid);
    HRESULT (*GetSource)(void* self, BSTR* source);
    HRESULT (*GetDescription)(void* self, BSTR* description);
    HRESULT (*GetHelpFile)(void* self, BSTR* file);
    HRESULT (*GetHelpContext)(void* self, std::uint32_t* context);
};

struct RestrictedErrorInfoVtbl {
    UnknownVtbl unknown;
    HRESULT (*GetErrorDetails)(void* self, BSTR* description, HRESULT* error, BSTR* restricted, BSTR* sid);
    HRESULT (*GetReference)(void* self, BSTR* reference);
};

struct LanguageExceptionErrorInfo2Vtbl {
    UnknownVtbl unknown;
    HRESULT (*GetLanguageException)(void* self, void** exception);
    HRESULT (*GetPreviousLanguageExceptionErrorInfo)(void* self, void** previous);
    HRESULT (*CapturePropagationContext)(void* self, void* exception);
    HRESULT (*GetPropagationContextHead)(void* self, void** head);
};

// One object, three interfaces: each interface pointer is the address of its vtable pointer.
struct ErrorInfo {
    ErrorInfoVtbl const* error_vtbl;                      // IUnknown, IErrorInfo
    RestrictedErrorInfoVtbl const* restricted_vtbl;       // IRestrictedErrorInfo
    LanguageExceptionErrorInfo2Vtbl const* language_vtbl; // ILanguageExceptionErrorInfo2
    std::atomic<std::uint32_t> references{1};
    HRESULT code; // the code it describes
    std::string origin;
    ErrorObjectShape shape; // its faces, its texts and what its methods answer
    FaceAnswers answers;  // where a test said how it answers for a face (StandinSetFaceAnswer)
};

template <int Slot>
ErrorInfo* ErrorInfoOf(void* const interface_pointer) {
    return reinterpret_cast<ErrorInfo*>(static_cast<void const**>(interface_pointer) - Slot);
}

std::uint32_t AddRefInfo(ErrorInfo* const info) {
    return ++info->references;
}

std::uint32_t ReleaseInfo(ErrorInfo* const info) {
    std::uint32_t const remaining = --info->references;
    if (remaining == 0) {
        delete info;
        --g_live_error_objects;
    }
    return remaining;
}

HRESULT QueryInfo(ErrorInfo* const info, GUID const& iid, void** const object) {
    if (!object) {
        return E_POINTER;
    }
    FaceAnswer const* const answer = iid == IID_IRestrictedErrorInfo        ? &info->answers.restricted
                                     : iid == IID_ILanguageExceptionErrorInfo2 ? &info->answers.propagation
                                                                               : nullptr;
    if (answer && answer->set) {
        if (answer->result < 0) {
            return Fail(answer->result, object);
        }
        *object = !answer->with_object                ? nullptr
                  : answer == &info->answers.restricted ? static_cast<void*>(&info->restricted_vtbl)
                                                        : static_cast<void*>(&info->language_vtbl);
        if (*object) {
            AddRefInfo(info);
        }
        return answer->result;
    }
    void* found = nullptr;
    if (iid == IID_IUnknown || iid == IID_IErrorInfo || iid == IID_StandinErrorInfo) {
        found = &info->error_vtbl;
    } else if (iid == IID_IRestrictedErrorInfo && (info->shape.faces & kStandinRestrictedFace)) {
        found = &info->restricted_vtbl;
    } else if (iid == IID_ILanguageExceptionErrorInfo2 && (info->shape.faces & kStandinPropagationFace)) {
        found = &info->language_vtbl;
    }
    *object = found;
    if (!found) {
        return E_NOINTERFACE;
    }
    AddRefInfo(info);
    return S_OK;
}

template <int Slot>
HRESULT QueryInterfaceAt(void* const self, GUID const& iid, void** const object) {
    return QueryInfo(ErrorInfoOf<Slot>(self), iid, object);
}
template <int Slot>
std::uint32_t AddRefAt(void* const self) {
    return AddRefInfo(ErrorInfoOf<Slot>(self));
}
template <int Slot>
std::uint32_t ReleaseAt(void* const self) {
    return ReleaseInfo(ErrorInfoOf<Slot>(self));
}
template <int Slot>
constexpr UnknownVtbl kUnknownAt{QueryInterfaceAt<Slot>, AddRefAt<Slot>, ReleaseAt<Slot>};

// What a string out-parameter gets: the text after a success; after a failure null, or garbage where a test
// asked for it (Fail).
BSTR TextOrNothing(HRESULT const result, PlatformText const& text) {
    if (result >= 0) {
        return HandOut(text);
    }
    void* nothing = nullptr;
    Fail(result, &nothing);
    return nothing ? GarbageString() : nullptr;
}

HRESULT GetDescription(void* const self, BSTR* const description) {
    if (!description) {
        return E_POINTER;
    }
    ErrorObjectShape const& shape = ErrorInfoOf<0>(self)->shape;
    *description = TextOrNothing(shape.description_result, shape.description);
    return shape.description_result;
}

HRESULT GetErrorDetails(void* const self, BSTR* const description, HRESULT* const error, BSTR* const restricted,
                        BSTR* const sid) {
    if (!description || !error || !restricted || !sid) {
        return E_POINTER;
    }
    ErrorInfo const* const info = ErrorInfoOf<1>(self);
    ErrorObjectShape const& shape = info->shape;
    HRESULT const result = shape.details_result;
    *description = TextOrNothing(result, shape.description);
    *error = result >= 0 ? info->code : 0;
    *restricted = TextOrNothing(result, shape.restricted_description);
    *sid = TextOrNothing(result, shape.capability_sid);
    return result;
}

HRESULT GetReference(void* const self, BSTR* const reference) {
    if (!reference) {
        return E_POINTER;
    }
    ErrorObjectShape const& shape = ErrorInfoOf<1>(self)->shape;
    *reference = TextOrNothing(shape.reference_result, shape.reference);
    return shape.reference_result;
}

HRESULT CapturePropagationContext(void*, void*) {
    ++g_propagation_contexts;
    return S_OK;
}

constexpr ErrorInfoVtbl kErrorInfoVtbl{kUnknownAt<0>, NotImplemented<GUID*>, NotImplemented<BSTR*>, GetDescription,
                                       NotImplemented<BSTR*>, NotImplemented<std::uint32_t*>};
constexpr RestrictedErrorInfoVtbl kRestrictedErrorInfoVtbl{kUnknownAt<1>, GetErrorDetails, GetReference};
constexpr LanguageExceptionErrorInfo2Vtbl kLanguageExceptionErrorInfo2Vtbl{
    kUnknownAt<2>, NotImplemented<void**>, NotImplemented<void**>, CapturePropagationContext,
    NotImplemented<void**>};

PlatformText TextOf(std::string const& ascii) {
    return {false, std::u16string(ascii.begin(), ascii.end())};
}

// How objects from `origin` answer for their faces, as a test said.
FaceAnswers AnswersFor(std::string const& origin) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    auto const found = machine.face_answers.find(origin);
    return found == machine.face_answers.end() ? FaceAnswers{} : found->second;
}

// Leaves a new object on the calling thread, which holds the only reference.
void Leave(HRESULT const code, std::string origin, ErrorObjectShape shape) {
    FaceAnswers const answers = AnswersFor(origin);
    auto* const info = new ErrorInfo{&kErrorInfoVtbl,
                                     &kRestrictedErrorInfoVtbl,
                                     &kLanguageExceptionErrorInfo2Vtbl,
                                     {1},
                                     shape.described_code ? shape.described_code : code,
                                     std::move(origin),
                                     std::move(shape),
                                     answers};
    ++g_live_error_objects;
    SetThreadErrorInfo(&info->error_vtbl);
    ReleaseInfo(info);
}

// The stand-in's own error object behind any interface of an object, with a reference; null if it is another
// module's.
ErrorInfo* OwnErrorInfo(void* const object) {
    void* own = nullptr;
    static_cast<UnknownVtbl const* const*>(object)[0]->QueryInterface(object, IID_StandinErrorInfo, &own);
    return own ? ErrorInfoOf<0>(own) : nullptr;
}

// The stand-in's own error object behind the thread's error information, with a reference; null if the thread
// holds none or another module's.
ErrorInfo* OwnThreadErrorInfo() {
    void* const held = TakeThreadErrorInfo();
    if (!held) {
        return nullptr;
    }
    ErrorInfo* const own = OwnErrorInfo(held);
    SetThreadErrorInfo(held); // put back as it was
    static_cast<UnknownVtbl const* const*>(held)[0]->Release(held);
    return own;
}

} // namespace

HRESULT Originate(HRESULT const code, std::string origin) {
    Machine& machine = TheMachine();
    ErrorObjectShape shape;
    {
        std::lock_guard lock(machine.mutex);
        if (machine.silent_failures[origin]) {
            return code;
        }
        auto const described = machine.error_objects.find(origin);
        if (described != machine.error_objects.end()) {
            shape = described->second;
        } else {
            std::string const failed = origin + " failed";
            if (machine.legacy_error_info[origin]) {
                shape.description = TextOf(failed + " (legacy)\r\n");
            } else {
                shape.faces = kStandinRestrictedFace | kStandinPropagationFace;
                shape.description = TextOf(failed);
                shape.restricted_description = TextOf(failed + " (restricted)");
            }
            auto const claimed = machine.described_codes.find(origin);
            shape.described_code = claimed == machine.described_codes.end() ? 0 : claimed->second;
        }
    }
    Leave(code, std::move(origin), std::move(shape));
    return code;
}

void OriginateLanguageException(HRESULT const code, std::u16string const& message) {
    ErrorObjectShape shape;
    shape.faces = kStandinRestrictedFace | kStandinPropagationFace;
    if (message.empty()) {
        shape.description = TextOf("RoOriginateLanguageException");
    } else {
        shape.description = {false, message};
        shape.restricted_description = {false, message};
    }
    Leave(code, "RoOriginateLanguageException", std::move(shape));
}

BSTR HandOut(PlatformText const& text) {
    if (text.null) {
        return nullptr;
    }
    BSTR const string = MakePlatformText(text.units.data(), static_cast<std::uint32_t>(text.units.size()));
    if (!string) {
        return nullptr;
    }
    HandedOutString record{string, {text.units.empty() ? u'\0' : text.units[0], text.units.size() > 1 ? text.units[1] : u'\0'},
                           text.units.empty() ? 1u : 2u};
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    ++machine.strings_handed_out;
    // A string made where an earlier one lay was freed before.
    std::erase_if(machine.handed_out, [string](HandedOutString const& earlier) { return earlier.string == string; });
    machine.handed_out.push_back(record);
    return string;
}

BSTR GarbageString() {
    static char16_t garbage[] = u"garbage: no string";
    return reinterpret_cast<BSTR>(garbage + 2); // not where any allocation begins
}

int StringsHandedOut() {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return machine.strings_handed_out;
}

int StringsNotFreed() {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    int not_freed = 0;
    for (HandedOutString const& each : machine.handed_out) {
        int const freed = PlatformStringFreed(each.string, each.first, each.count);
        if (freed < 0) {
            return -1;
        }
        not_freed += freed ? 0 : 1;
    }
    return not_freed;
}

std::string ThreadErrorOrigin() {
    ErrorInfo* const info = OwnThreadErrorInfo();
    if (!info) {
        return {};
    }
    std::string origin = info->origin;
    ReleaseInfo(info);
    return origin;
}

std::string ErrorObjectOrigin(void* const object) {
    ErrorInfo* const info = object ? OwnErrorInfo(object) : nullptr;
    if (!info) {
        return {};
    }
    std::string origin = info->origin;
    ReleaseInfo(info);
    return origin;
}

void ResetErrorInfo() {
    g_propagation_contexts = 0;
    SetThreadErrorInfo(nullptr);
}

int LiveErrorObjects() {
    return g_live_error_objects.load();
}

int PropagationContexts() {
    return g_propagation_contexts.load();
}

} // namespace standin
