/*
 * Predicts the Outcome of a host call by running a model of the library on top of a model of the
 * platform, and compares predictions with what was observed. Control passes from HostCall through
 * Call and Remembered to Evaluate, which fetches a class's statics and then asks its question; a
 * failure comes back as a thrown Failure, which Call turns into an Outcome. Both halves share
 * thread_, the single slot for error information, so the order in which it is filled, taken and
 * cleared decides what an exception holds. The order of Arrive calls matters too, since each takes
 * the next scripted entry of its site.
 */
#include "oracle.h"

#include "failure_rows.h"
#include "standin.h"

#include <cstring>
#include <utility>

namespace fuzz {
namespace {

constexpr std::int32_t kOk = 0;
constexpr std::int32_t kFalse = 1;
// Failure codes have the top bit set and so turn negative: 0x80004002 becomes -2147467262. The
// sign tests below rest on this; kFalse, being 1, counts as a success.
constexpr std::int32_t Code(std::uint32_t const hresult) {
    return static_cast<std::int32_t>(hresult);
}
constexpr std::int32_t kOutOfMemory = Code(0x8007000Eu);
constexpr std::int32_t kNoInterface = Code(0x80004002u);
constexpr std::int32_t kNotInitialized = Code(0x800401F0u);
constexpr std::int32_t kClassNotRegistered = Code(0x80040154u);
constexpr std::int32_t kClassNotAvailable = Code(0x80040111u);
constexpr std::int32_t kIllegalMethodCall = Code(0x8000000Eu);
constexpr unsigned kRestricted = kStandinRestrictedFace;
constexpr unsigned kPropagation = kStandinPropagationFace;

// Widens one char to one code unit, which is right for ASCII alone. Even an empty string gives a
// non-null text, and SameText tells the two apart.
Text Ascii(std::string const& text) {
    return {false, std::u16string(text.begin(), text.end())};
}

struct Row {
    std::uint32_t code;
    char const* type;
};
#define FUZZ_ROW(hresult, type) {hresult, #type},
constexpr Row kRows[] = {PLATFORMHELPERS_TEST_FAILURE_ROWS(FUZZ_ROW)};
#undef FUZZ_ROW

bool SameText(Text const& left, Text const& right) {
    return left.null == right.null && SameUnits(left.units, right.units);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The platform's rules

std::string TableType(std::int32_t const code) {
    // The first matching row wins, so for a code listed twice the order of the rows would decide
    // the type.
    for (Row const& row : kRows) {
        if (static_cast<std::int32_t>(row.code) == code) {
            return row.type;
        }
    }
    return "hresult_error";
}

bool IsTrailingSpace(char16_t const unit) {
    return (unit >= 0x0009 && unit <= 0x000D) || unit == 0x0020 || unit == 0x0085 || unit == 0x00A0 || unit == 0x1680 ||
           (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 || unit == 0x202F || unit == 0x205F ||
           unit == 0x3000;
}

// A text of nothing but white space comes out empty. A zero unit is not white space here, so one
// near the end protects whatever stands before it.
std::u16string CutTrailingSpace(std::u16string text) {
    std::size_t size = text.size();
    while (size > 0 && IsTrailingSpace(text[size - 1])) {
        --size;
    }
    text.resize(size);
    return text;
}

// ---------------------------------------------------------------------------------------------------------
// Outcomes

bool SameUnits(std::u16string const& left, std::u16string const& right) {
    return left.size() == right.size() &&
           (left.empty() || std::memcmp(left.data(), right.data(), left.size() * sizeof(char16_t)) == 0);
}

std::string Describe(Outcome const& outcome) {
    switch (outcome.kind) {
    case Outcome::answer:
        return "the answer " + std::to_string(outcome.value);
    case Outcome::bad_alloc:
        return "std::bad_alloc";
    case Outcome::other:
        return "an exception of another type";
    case Outcome::hresult_error:
        break;
    }
    // An absent held and a held empty string read differently here: "no error information" against
    // "error information from" an empty name.
    return outcome.type + " " + DescribeCode(outcome.code) + ", holding " +
           (outcome.held ? "error information from \"" + *outcome.held + "\"" : std::string("no error information")) +
           ", message() " + DescribeText({false, outcome.message}) + ", debug reference " +
           DescribeText(outcome.debug_reference);
}

// The kind is compared first because the other fields have meaning for one kind alone: value for
// an answer, the rest for an hresult_error. Later checks may assume that the earlier ones matched.
std::string Difference(Outcome const& expected, Outcome const& seen) {
    if (expected.kind != seen.kind) {
        return "what it reached the host as";
    }
    if (expected.kind == Outcome::answer && expected.value != seen.value) {
        return "the answer";
    }
    if (expected.kind != Outcome::hresult_error) {
        return {};
    }
    if (expected.code != seen.code) {
        return "code()";
    }
    if (expected.type != seen.type) {
        return "the type it is caught as";
    }
    if (expected.held != seen.held) {
        return "the error information it holds";
    }
    if (!SameUnits(expected.message, seen.message)) {
        // Which way it differs, so that a run's differences can be told apart by their cause.
        if (seen.message.empty()) {
            return "message(): empty, where the platform's rule gives a text";
        }
        if (expected.message.empty()) {
            return "message(): a text, where the platform's rule gives none";
        }
        // Both texts are non-empty and unequal here, so this holds just when seen is a proper
        // prefix: "ab" against "abc". If seen is the longer one, compare stops at the end of
        // expected and reports a difference.
        if (expected.message.compare(0, seen.message.size(), seen.message) == 0) {
            return "message(): cut short";
        }
        // "failed\r\n" seen where "failed" was expected ends here. The size test spares the copy
        // that CutTrailingSpace works on when seen cannot qualify.
        if (seen.message.size() > expected.message.size() && CutTrailingSpace(seen.message) == expected.message) {
            return "message(): trailing white space left in";
        }
        return "message(): another text";
    }
    if (!SameText(expected.debug_reference, seen.debug_reference)) {
        return "the debug reference";
    }
    // OutcomeOf leaves copy_alike at its initial true, so against the model's outcome this reports
    // a seen value of false.
    if (expected.copy_alike != seen.copy_alike) {
        return "a copy of it";
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------------
// The model's objects and exceptions

// An error object as the stand-in made it, or a class module's own (which answers IErrorInfo only and
// describes nothing). The stand-in's are counted while alive.
struct Oracle::Object {
    // The count follows the object, not the references to it: sharing an ObjectRef leaves
    // live_objects_ alone, and dropping the last one lowers it.
    Object(Oracle* const oracle, ObjectShape shape, std::int32_t const code, std::string origin, bool const module_own)
        : oracle(oracle), shape(std::move(shape)), code(code), origin(std::move(origin)), module_own(module_own) {
        if (!module_own) {
            ++oracle->live_objects_;
        }
    }
    ~Object() {
        if (!module_own) {
            --oracle->live_objects_;
        }
    }
    // A copy would lower the count in its destructor without having raised it.
    Object(Object const&) = delete;
    Object& operator=(Object const&) = delete;

    // Not owned. The destructor writes through it, so no counted Object may outlive its Oracle.
    Oracle* oracle;
    ObjectShape shape;
    std::int32_t code; // the code GetErrorDetails describes
    std::string origin;
    bool module_own;
};

// An exception on its way to the host.
struct Oracle::Failure {
    std::int32_t code;
    ObjectRef info; // the error information it keeps (its restricted face)
    Text debug_reference;
    // When set, OutcomeOf ignores the other fields.
    bool bad_alloc = false;
};

// The scenario is kept by reference and must outlive the Oracle. An apartment joined beforehand
// already counts as one usage.
Oracle::Oracle(Scenario const& scenario) : scenario_(scenario), mta_(scenario.mta_joined) {
    mta_usages = scenario.mta_joined ? 1 : 0;
}

// Destroying thread_ may run ~Object, which writes to live_objects_. Members go in reverse order
// of declaration, so thread_ has to stay declared after the counter.
Oracle::~Oracle() = default;

int Oracle::LiveReferences() const {
    int kept = 0;
    for (bool const cached : cached_) {
        kept += cached ? 1 : 0;
    }
    return kept;
}

int Oracle::LiveErrorObjects() const {
    return live_objects_;
}

std::string Oracle::ThreadOrigin() const {
    return thread_ && !thread_->module_own ? thread_->origin : std::string();
}

Outcome Oracle::HostCall(Scenario::Call const& call) {
    if (call.after_host_failure) {
        // This replaces whatever the thread held. If the call then fails without originating
        // anything, ThrowReported picks up the host's object as if it belonged to that failure.
        Leave(UsualObject(kHostOrigin), kHostFailure, kHostOrigin); // StandinLeaveErrorInfo
    }
    return Call(call.export_index);
}

// Arrive comes through here as well for a nested call, so a nested failure ends as an Outcome in
// callbacks and does not unwind the outer call. The Failure dies with the handler, which releases
// its reference to the error object.
Outcome Oracle::Call(int const export_index) {
    try {
        Outcome outcome;
        outcome.value = Remembered(export_index);
        return outcome;
    } catch (Failure const& failure) {
        return OutcomeOf(failure);
    }
}

Outcome Oracle::OutcomeOf(Failure const& failure) const {
    Outcome outcome;
    if (failure.bad_alloc) {
        outcome.kind = Outcome::bad_alloc;
        return outcome;
    }
    outcome.kind = Outcome::hresult_error;
    outcome.code = failure.code;
    outcome.type = TableType(failure.code);
    outcome.debug_reference = failure.debug_reference;
    Object const* const info = failure.info.get();
    if (info) {
        outcome.held = info->module_own ? std::string() : info->origin;
    }
    // message(): the platform's description only where GetErrorDetails answers exactly S_OK for this code;
    // otherwise the system's text, which Linux has none of.
    if (info && !info->module_own && info->shape.details_result == kOk && info->code == failure.code) {
        // A details_result of 1 is a success but not S_OK, and leaves the message empty, as does
        // an object describing another code. Null decides the choice here, not emptiness: an empty
        // but non-null restricted description wins over a filled description.
        Text const& text =
            info->shape.restricted_description.null ? info->shape.description : info->shape.restricted_description;
        if (!text.null) {
            outcome.message = CutTrailingSpace(text.units);
        }
    }
    return outcome;
}

// ---------------------------------------------------------------------------------------------------------
// The library: the call frame, the statics of a class, and how failures become exceptions

std::uint16_t Oracle::Remembered(int const export_index) {
    switch (phase_[export_index]) {
    case Phase::evaluated:
        return answers_[export_index];
    case Phase::being_evaluated:
        // Thrown outside the try below, so the phase stays being_evaluated for the outer
        // evaluation still under way. ThrowMadeHere does not return, hence no fall into the next
        // case.
        ThrowMadeHere(kIllegalMethodCall); // it would wait on itself
    case Phase::not_evaluated:
        break;
    }
    // Set before Evaluate, because a nested call arriving during it must find the mark. With
    // export 1 under way, a nested call of 1 is refused, while one of 2 gets an evaluation of its
    // own.
    phase_[export_index] = Phase::being_evaluated;
    try {
        std::uint16_t const answer = Evaluate(export_index);
        answers_[export_index] = answer;
        phase_[export_index] = Phase::evaluated;
        return answer;
    } catch (...) {
        phase_[export_index] = Phase::not_evaluated;
        throw;
    }
}

std::uint16_t Oracle::Evaluate(int const export_index) {
    if (export_index == 0) {
        // IsRunningWin11: the contract at major version 14, asked by name.
        GetStatics(kApiInformation);
        if (std::int32_t const made = StringReference(); made < 0) {
            ThrowReported(made);
        }
        Arrival const arrival = Arrive(kContractQuerySite);
        if (arrival.code < 0) {
            // Originate fills the slot that ThrowReported then empties; swapped, the exception
            // would miss its own error information.
            Originate(arrival.code, kContractQueryOrigin);
            ThrowReported(arrival.code);
        }
        // A negative setting counts as 1, and any other non-zero value is reduced to 1: -1 gives
        // 1, 0 gives 0, 5 gives 1.
        int const written = scenario_.contract_answer < 0 ? 1 : scenario_.contract_answer;
        return written != 0 ? 1 : 0;
    }
    // A waveform: 0 off Windows 11, where the haptics class is not asked.
    if (Remembered(0) == 0) {
        // This 0 is remembered as the waveform's own answer. Had export 0 failed instead, its
        // Failure would have passed through and left both exports unevaluated.
        return 0;
    }
    // Export 0 is the version question, so export 1 maps to getter 0 and the first entry of
    // waveforms.
    int const getter = export_index - 1;
    GetStatics(kWaveforms);
    Arrival const arrival = Arrive(kFirstGetterSite + getter);
    if (arrival.code < 0) {
        Originate(arrival.code, kFirstGetterOrigin + getter);
        ThrowReported(arrival.code);
    }
    return scenario_.waveforms[getter];
}

void Oracle::GetStatics(int const class_index) {
    if (cached_[class_index]) {
        return;
    }
    if (std::int32_t const made = StringReference(); made < 0) { // the class name's
        ThrowReported(made);
    }
    Activated const found = FindStatics(class_index);
    if (found.result < 0) {
        if (found.made_here) {
            ThrowMadeHere(found.result);
        }
        ThrowReported(found.result);
    }
    // Kept for good if it is agile; otherwise it serves this call alone.
    if (scenario_.agility[class_index] == Agility::agile) {
        // A class that is not agile is fetched anew by the next evaluation, using up further
        // arrivals. If a nested call has cached the class meanwhile, setting the flag again still
        // counts as one reference.
        cached_[class_index] = true;
    }
}

Oracle::Activated Oracle::FindStatics(int const class_index) {
    Activated const activated = PlatformFactory(class_index);
    if (activated.result >= 0) {
        return activated;
    }
    ObjectRef set_aside;
    // Taking the information empties the slot before the modules write to it. If the scripted
    // arrival makes GetErrorInfo fail, set_aside stays null.
    if (Received const taken = GetErrorInfo(); taken.result >= 0) {
        set_aside = taken.object;
    }
    if (ModuleStatics(class_index)) {
        return {kOk, true};
    }
    // A null set_aside clears the slot. The platform's own result is returned, made_here included,
    // so the modules' failures do not reach the exception.
    thread_ = set_aside; // put back
    return activated;
}

Oracle::Activated Oracle::PlatformFactory(int const class_index) {
    Activated factory = RoGetActivationFactory(class_index);
    // One retry and no more: a scripted 0x800401F0 on the second attempt is returned as a failure.
    if (factory.result == kNotInitialized) {
        mta_ = true; // CoIncrementMTAUsage, once more
        ++mta_usages;
        factory = RoGetActivationFactory(class_index);
    }
    if (factory.result < 0) {
        return {factory.result, false};
    }
    if (!factory.object) {
        // Success without an object becomes a failure the library decides itself; made_here sends
        // GetStatics to ThrowMadeHere.
        return {kNoInterface, false, true};
    }
    return factory;
}

bool Oracle::ModuleStatics(int const class_index) {
    // Rows are indexed by class_index and must follow the order of the class constants. Within a
    // row, modules are tried from left to right.
    static constexpr int kPrefixes[kClassCount][3] = {{kFoundationMetadataModule, kFoundationModule, kWindowsModule},
                                                      {kHapticsModule, kDevicesModule, kWindowsModule}};
    for (int const module : kPrefixes[class_index]) {
        if (scenario_.module_files[module] == ModuleFile::missing) {
            continue;
        }
        if (scenario_.module_files[module] == ModuleFile::without_entry_point) {
            thread_ = nullptr; // dropped before the module is unloaded, as after any module that does not yield
            continue;
        }
        ModuleSetup const& setup = scenario_.modules[module];
        int const origin = kFirstModuleOrigin + module;
        // DllGetActivationFactory
        Activated made{kOk, false};
        if (setup.mode == ModuleSetup::fails) {
            Originate(kClassNotAvailable, origin);
            made = {kClassNotAvailable, false};
        } else if (setup.mode != ModuleSetup::yields_nothing) {
            // Modules draw on the same site script as the platform. With entries "fail, succeed",
            // the platform's activation takes the first and a module the second.
            made = ActivateAtSite(class_index, origin);
        }
        if (made.result < 0 && setup.leaves_error_info) {
            // Replaces what Originate just left. Being the module's own, the object is not counted
            // and answers neither face in QueryFace.
            thread_ = NewObject({}, 0, ModuleName(module), true);
        }
        if (made.result >= 0 && made.object && setup.mode == ModuleSetup::serves) {
            return true; // the factory answers the statics: this module stays loaded
        }
        thread_ = nullptr; // whatever the module left is dropped before it is unloaded
    }
    return false;
}

void Oracle::ThrowReported(std::int32_t const code) {
    // Leaves before GetErrorInfo, so no arrival is used and the thread keeps what it held.
    if (code == kOutOfMemory) {
        throw Failure{code, nullptr, {}, true};
    }
    Received const taken = GetErrorInfo();
    ObjectRef const info = taken.result >= 0 ? taken.object : nullptr;
    if (info) {
        // Result and object are both tested, since a scripted answer may succeed without handing
        // over an object.
        Received const restricted = QueryFace(info, kRestricted);
        if (restricted.result >= 0 && restricted.object) {
            Received const propagation = QueryFace(restricted.object, kPropagation);
            if (propagation.result >= 0 && propagation.object) {
                ++propagation_contexts; // CapturePropagationContext
            }
            Text reference; // GetReference: the debug reference, after a success
            if (restricted.object->shape.reference_result >= 0) {
                reference = restricted.object->shape.reference;
            }
            throw Failure{code, restricted.object, reference};
        }
    }
    // Legacy error information, or none: its description, originated afresh.
    Text message; // asked only where oleaut32 is there to free it
    if (info && scenario_.oleaut32 && !info->module_own && info->shape.description_result >= 0 &&
        !info->shape.description.null) {
        message = {false, CutTrailingSpace(info->shape.description.units)};
    }
    // The order of these tests matters: StringReference uses up an arrival, and is reached just
    // when there is a text to pass. If it fails, the origination goes ahead without the text.
    if (message.null || message.units.empty() || StringReference() < 0) {
        RoOriginateLanguageException(code, {});
    } else {
        RoOriginateLanguageException(code, message);
    }
    throw Failure{code, TakeOriginated(), {}};
}

void Oracle::ThrowMadeHere(std::int32_t const code) {
    // What the thread holds describes something else: only what this origination leaves is kept.
    ObjectRef kept;
    // Without this test, a failed origination would let TakeOriginated pick up an older object
    // still in the slot.
    if (RoOriginateLanguageException(code, {})) {
        kept = TakeOriginated();
    }
    throw Failure{code, kept, {}};
}

Oracle::ObjectRef Oracle::TakeOriginated() {
    // The slot is emptied even if the object then refuses the restricted face; in that case it is
    // released on return.
    Received const taken = GetErrorInfo();
    if (taken.result < 0 || !taken.object) {
        return nullptr;
    }
    Received const restricted = QueryFace(taken.object, kRestricted);
    return restricted.result >= 0 ? restricted.object : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// The stand-in, as standin.h and errorinfo.cpp describe it

Arrival Oracle::Arrive(int const site) {
    ++arrivals[site];
    Arrival arrival;
    // Past the end of the script a default Arrival is used. The index moves on before the nested
    // call runs, so a nested arrival at the same site gets the next entry.
    if (next_arrival_[site] < scenario_.arrivals[site].size()) {
        arrival = scenario_.arrivals[site][next_arrival_[site]++];
    }
    if (arrival.nested >= 0) {
        // Call finishes before push_back stores its result, so deeper callbacks come first. The
        // nested call shares thread_ and may take or replace what the outer call would have found
        // there.
        callbacks.push_back(Call(arrival.nested));
    }
    return arrival;
}

std::int32_t Oracle::StringReference() {
    // A failure here originates nothing, so ThrowReported finds whatever the thread already held.
    // Positive codes are flattened to kOk.
    Arrival const arrival = Arrive(kStringReferenceSite);
    return arrival.code < 0 ? arrival.code : kOk;
}

Oracle::Activated Oracle::RoGetActivationFactory(int const class_index) {
    // Counted before the checks: a first call without an apartment makes two activations and one
    // usage. Refused or unregistered classes use up no arrival at the activation site.
    ++activations;
    if (!mta_) {
        return {kNotInitialized, false};
    }
    if (!scenario_.registered[class_index]) {
        Originate(kClassNotRegistered, kCombaseOrigin);
        return {kClassNotRegistered, false};
    }
    return ActivateAtSite(class_index, kCombaseOrigin);
}

Oracle::Activated Oracle::ActivateAtSite(int const class_index, int const origin) {
    Arrival const arrival = Arrive(class_index == kApiInformation ? kApiInformationSite : kWaveformsSite);
    if (arrival.code < 0) {
        Originate(arrival.code, origin);
        return {arrival.code, false};
    }
    if (arrival.code > 0) {
        return {arrival.code, false}; // a success code, and no factory
    }
    return {kOk, true};
}

ObjectShape Oracle::UsualObject(std::string const& origin) {
    ObjectShape shape;
    shape.faces = kRestricted | kPropagation;
    shape.description = Ascii(origin + " failed");
    shape.restricted_description = Ascii(origin + " failed (restricted)");
    return shape;
}

void Oracle::Originate(std::int32_t const code, int const origin) {
    OriginObject const& choice = scenario_.origins[origin];
    std::string const name = OriginName(origin);
    switch (choice.kind) {
    case OriginObject::usual:
        Leave(UsualObject(name), code, name);
        break;
    case OriginObject::legacy: {
        ObjectShape shape;
        // The line break at the end is what ThrowReported cuts before originating the text afresh.
        shape.description = Ascii(name + " failed (legacy)\r\n");
        Leave(std::move(shape), code, name);
        break;
    }
    case OriginObject::described:
        Leave(scenario_.shapes[static_cast<std::size_t>(choice.shape)], code, name);
        break;
    case OriginObject::none:
        // A failure reported next can therefore carry an older object, whose code may differ and
        // so give an empty message().
        break; // the thread keeps what it held
    }
}

void Oracle::Leave(ObjectShape shape, std::int32_t const code, std::string origin) {
    // Zero means that the object describes the failing code itself. Read before the next line
    // moves shape away.
    std::int32_t const described = shape.described_code ? shape.described_code : code;
    thread_ = NewObject(std::move(shape), described, std::move(origin));
}

bool Oracle::RoOriginateLanguageException(std::int32_t const code, Text const& message) {
    // Attempts are counted, including those that fail and leave the slot untouched.
    ++originations;
    if (!scenario_.origination_works) {
        return false;
    }
    ObjectShape shape;
    shape.faces = kRestricted | kPropagation;
    if (message.null || message.units.empty()) {
        shape.description = Ascii(kOriginationOrigin);
    } else {
        shape.description = message;
        shape.restricted_description = message;
    }
    shape.restricted_answer = scenario_.origination_restricted_answer;
    shape.propagation_answer = scenario_.origination_propagation_answer;
    thread_ = NewObject(std::move(shape), code, kOriginationOrigin);
    return true;
}

Oracle::Received Oracle::GetErrorInfo() {
    Arrival const arrival = Arrive(kGetErrorInfoSite);
    if (arrival.code < 0) {
        return {arrival.code, nullptr}; // the thread keeps what it holds
    }
    ObjectRef taken = std::exchange(thread_, nullptr);
    // Worked out before taken is moved from. An empty slot gives kFalse, a success, so callers
    // must check the object as well.
    std::int32_t const result = taken ? kOk : kFalse;
    return {result, std::move(taken)};
}

Oracle::Received Oracle::QueryFace(ObjectRef const& object, unsigned const face) const {
    if (object->module_own) {
        return {kNoInterface, nullptr};
    }
    // A scripted answer overrides the faces bits. Any face other than kRestricted is read as
    // propagation, and object must not be null.
    std::optional<FaceAnswer> const& answer =
        face == kRestricted ? object->shape.restricted_answer : object->shape.propagation_answer;
    if (answer) {
        if (answer->result < 0) {
            return {answer->result, nullptr};
        }
        return {answer->result, answer->with_object ? object : nullptr};
    }
    if (object->shape.faces & face) {
        return {kOk, object};
    }
    return {kNoInterface, nullptr};
}

Oracle::ObjectRef Oracle::NewObject(ObjectShape shape, std::int32_t const code, std::string origin,
                                    bool const module_own) {
    return std::make_shared<Object>(this, std::move(shape), code, std::move(origin), module_own);
}

} // namespace fuzz
