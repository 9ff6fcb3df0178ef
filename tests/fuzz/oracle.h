// What a host must see when the platform behaves as a scenario says: the fuzzer's oracle, written from the
// platform's rules and the failure table the tests keep (failure_rows.h), never from the library's code.
//
// It plays the scenario through a model of the stand-in and of the library's path, call by call:
//   - an export remembers its first successful answer for the life of the instance; a failure remembers
//     nothing, so the next call evaluates again; a call back into an export whose evaluation is in progress
//     on the same thread is refused with 0x8000000E, decided by the library itself;
//   - a class's statics come from RoGetActivationFactory (joining the multithreaded apartment once when it
//     answers 0x800401F0), or else from the first class module, by the class name cut at each dot, that
//     yields them (a missing one is passed over); while the modules are tried the first failure's error
//     information is set aside, what each module that does not yield left is dropped, and the first is put
//     back if none yields; an agile factory is kept;
//   - a failing code becomes its exception as the platform's projection makes one: 0x8007000E is
//     std::bad_alloc and touches nothing; otherwise the thread's error information is taken, and kept if it
//     answers IRestrictedErrorInfo (asked for its debug reference, GetReference, and told of the exception
//     where it answers ILanguageExceptionErrorInfo2); if not, its legacy description (GetDescription, where
//     oleaut32 is there to free it, with the string's own length and trailing white space cut) is originated
//     afresh (RoOriginateLanguageException) and what that leaves is kept; a failure the library decides itself (no
//     object from a successful activation, a refused call) keeps only what its own origination leaves;
//   - message() is the platform's: with error information whose GetErrorDetails answers exactly S_OK and
//     describes the same code, its restricted description, or if that is null its description, each with
//     its own length, embedded zeros kept, trailing white space cut; otherwise the system's text for the
//     code, which on Linux is empty.
// Every error object is counted while the model holds it, as the stand-in counts live ones.
#pragma once

#include "scenario.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzz {

// What a host sees of one call of an export.
struct Outcome {
    enum Kind { answer, hresult_error, bad_alloc, other } kind = answer;
    std::uint16_t value = 0;         // the answer (IsRunningWin11: 0 or 1)
    std::int32_t code = 0;           // of an hresult_error
    std::string type;                // which of the failure table's types it is caught as ("hresult_error": none)
    std::optional<std::string> held; // the origin of the error information it holds; none without
    std::u16string message;          // message()
    Text debug_reference;            // the debug reference it keeps
    bool copy_alike = true; // a copy holds the same error information, says the same and keeps no debug reference
};

// Whether two texts are the same code units: by memcmp, which libFuzzer does not follow unit by unit as it
// does a comparison it compiled (texts may be tens of thousands of units long).
bool SameUnits(std::u16string const& left, std::u16string const& right);

// The first difference between what was expected and what was seen, or "" for none.
std::string Difference(Outcome const& expected, Outcome const& seen);
std::string Describe(Outcome const& outcome);

// The failure table's type for a failing code other than 0x8007000E.
std::string TableType(std::int32_t code);

// The code units the platform's projection cuts from the end of a description: what Windows' ucrtbase
// iswspace was measured to call white space.
bool IsTrailingSpace(char16_t unit);
std::u16string CutTrailingSpace(std::u16string text);

class Oracle {
public:
    explicit Oracle(Scenario const& scenario);
    ~Oracle();
    Oracle(Oracle const&) = delete;
    Oracle& operator=(Oracle const&) = delete;

    // The host calls an export; first it leaves error information of its own on the thread, if it says so.
    Outcome HostCall(Scenario::Call const& call);

    // What the platform saw so far, as the stand-in counts it.
    int arrivals[kSiteCount] = {}; // calls arrived at each site
    int activations = 0;           // RoGetActivationFactory calls
    int mta_usages = 0;
    int originations = 0; // RoOriginateLanguageException calls
    int propagation_contexts = 0;
    int LiveReferences() const;       // references held on factories: the kept statics
    int LiveErrorObjects() const;     // the stand-in's error objects alive
    std::string ThreadOrigin() const; // of the thread's error information; "" for none or a module's own
    // What each call back into the library from the platform saw, in the order they returned.
    std::vector<Outcome> callbacks;

private:
    struct Object;
    using ObjectRef = std::shared_ptr<Object>;
    struct Failure;
    struct Received {
        std::int32_t result;
        ObjectRef object; // for QueryInterface and GetErrorInfo
    };
    struct Activated {
        std::int32_t result;
        bool object;
        bool made_here = false;
    };
    enum class Phase { not_evaluated, being_evaluated, evaluated };

    // The library
    Outcome Call(int export_index);
    std::uint16_t Remembered(int export_index);
    std::uint16_t Evaluate(int export_index);
    void GetStatics(int class_index);
    Activated FindStatics(int class_index);
    Activated PlatformFactory(int class_index);
    bool ModuleStatics(int class_index);
    [[noreturn]] void ThrowReported(std::int32_t code);
    [[noreturn]] void ThrowMadeHere(std::int32_t code);
    ObjectRef TakeOriginated();
    Outcome OutcomeOf(Failure const& failure) const;

    // The stand-in
    Arrival Arrive(int site);
    std::int32_t StringReference();
    Activated RoGetActivationFactory(int class_index);
    Activated ActivateAtSite(int class_index, int origin);
    void Originate(std::int32_t code, int origin);
    void Leave(ObjectShape shape, std::int32_t code, std::string origin);
    static ObjectShape UsualObject(std::string const& origin);
    bool RoOriginateLanguageException(std::int32_t code, Text const& message);
    Received GetErrorInfo();
    Received QueryFace(ObjectRef const& object, unsigned face) const;
    ObjectRef NewObject(ObjectShape shape, std::int32_t code, std::string origin, bool module_own = false);

    Scenario const& scenario_;
    int live_objects_ = 0;
    std::size_t next_arrival_[kSiteCount] = {};
    bool mta_;
    bool cached_[kClassCount] = {};
    Phase phase_[kExportCount] = {};
    std::uint16_t answers_[kExportCount] = {};
    ObjectRef thread_; // the thread's error information
};

} // namespace fuzz
