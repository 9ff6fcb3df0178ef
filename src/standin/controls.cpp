// The controls tests steer the machine by, and the two calls the fallback modules make (standin.h).

#include "internal.h"

using namespace standin;

namespace {

// Lets tests steer the simulated machine and read back what happened. Most setters store a value
// in the shared machine under its mutex, keyed by call site, class, module or error origin, and
// activation or error code picks it up later. The readers return counters, or text copied into the
// caller's buffer. StandinReset puts factories, error information and settings back between tests.
// The last functions serve the fallback modules, which log their events here and get their
// factories through the same ActivateAtSite as the other entry points.
std::size_t CopyOut(std::string const& text, char* const buffer, std::size_t const size) {
    // A null buffer or a size of 0 writes nothing, which makes the call a plain question for the
    // length. The test also keeps `size - 1` below from wrapping round.
    if (buffer && size > 0) {
        // Leaves room for the terminator: "abcdef" into a buffer of 4 copies 3 characters, writes
        // "abc" with its zero, and returns 6.
        std::size_t const count = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), count);
        buffer[count] = '\0';
    }
    // The full length without the terminator, even after a cut: a result of `size` or more tells
    // the caller that text is missing.
    return text.size();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Steering

STANDIN_EXPORT void StandinInject(char const* const site, std::int32_t const hresult, int const count) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    // Creates the site's entry if this is its first mention, so a test can prepare a site before
    // anything calls it. Just the injection is replaced; a callback, overrun or hold set earlier
    // stays.
    Site& entry = machine.sites[site];
    entry.injected = hresult;
    entry.injected_count = count;
}

STANDIN_EXPORT void StandinOnCall(char const* const site, void (*const callback)(void*), void* const context) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    Site& entry = machine.sites[site];
    // Function and context change under one lock, so they are never seen mismatched. The context
    // is kept as a bare pointer, and the caller must keep it alive for as long as the site may be
    // called.
    entry.callback = callback;
    entry.callback_context = context;
}

STANDIN_EXPORT void StandinOverrun(char const* const site, int const bytes) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.sites[site].overrun = bytes;
}

STANDIN_EXPORT void StandinSetGarbageOnFailure(bool const garbage) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.garbage_on_failure = garbage;
}

STANDIN_EXPORT int StandinGarbageTouches() {
    return GarbageTouches();
}

// Sets the flag and returns at once. A test that has to know a call has arrived follows it with
// StandinWaitHeld.
STANDIN_EXPORT void StandinHold(char const* const site) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.sites[site].held = true;
}

STANDIN_EXPORT void StandinWaitHeld(char const* const site, int const count) {
    Machine& machine = TheMachine();
    // A unique_lock because the wait gives the mutex up while it sleeps; otherwise no other thread
    // could change the count it waits for.
    std::unique_lock lock(machine.mutex);
    Site& entry = machine.sites[site];
    // The condition is checked before sleeping, so a count already reached returns immediately.
    // There is no time limit. `entry` is used across the wait, so the container of sites must keep
    // its entries in place when others are added.
    machine.changed.wait(lock, [&] { return entry.waiting >= count; });
}

STANDIN_EXPORT void StandinRelease(char const* const site) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.sites[site].held = false;
    // Wakes all sleepers, since threads waiting for different sites and counts share this one
    // condition variable; waking a single one could pick a thread whose condition is still false.
    machine.changed.notify_all();
}

STANDIN_EXPORT void StandinSetAgile(char const* const class_name, bool const agile) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    // Stored inverted, so a class no test has mentioned counts as agile. NewFactory reads it, so
    // set it before the activation it is meant for.
    machine.non_agile[class_name] = !agile;
}

STANDIN_EXPORT void StandinSetAgileWithoutObject(char const* const class_name, bool const without_object) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.agile_without_object[class_name] = without_object;
}

STANDIN_EXPORT void StandinSetRegistered(char const* const class_name, bool const registered) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    // Also inverted, so known classes start out registered. IsRegistered reads it;
    // StandinModuleGetActivationFactory does not, so a fallback module can still serve a class
    // unregistered here.
    machine.unregistered[class_name] = !registered;
}

STANDIN_EXPORT void StandinSetModuleServes(char const* const module, bool const serves) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.serving_modules[module] = serves;
}

STANDIN_EXPORT void StandinSetModuleYieldsNothing(char const* const module, bool const nothing) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    // Takes precedence over StandinSetModuleServes: the module then reports success with a null
    // factory, whatever class is asked for.
    machine.modules_yielding_nothing[module] = nothing;
}

STANDIN_EXPORT void StandinSetModuleYieldsNoStatics(char const* const module, bool const no_statics) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    // Matters just for a module that serves the class: its factory is still created, but refuses
    // the statics interface with E_NOINTERFACE.
    machine.modules_without_statics[module] = no_statics;
}

STANDIN_EXPORT void StandinSetModuleLeavesErrorInfo(char const* const module, bool const leaves) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    // StandinModuleGetActivationFactory does not act on this flag; a module has to ask for it
    // through StandinModuleLeavesErrorInfo.
    machine.modules_leaving_error_info[module] = leaves;
}

STANDIN_EXPORT void StandinSetContractMajor(std::uint16_t const major) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    // The highest major reported present for the universal contract. It has no effect while
    // StandinSetContractAnswer forces an answer.
    machine.contract_major = major;
}

STANDIN_EXPORT void StandinSetWaveform(char const* const getter, std::uint16_t const value) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    // The name has to match one in kWaveformSlots exactly; a value under another name is stored,
    // but no getter reads it.
    machine.waveforms[getter] = value;
}

STANDIN_EXPORT void StandinSetContractAnswer(int const byte) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    // A value from 0 to 255 is given back as that raw byte, so 2 yields a Present of 2, not 1.
    // Anything else, such as 256, becomes -1, which returns to comparing name and major.
    machine.contract_answer = byte >= 0 && byte <= 0xFF ? byte : -1;
}

// Holds no lock itself, as ReclaimFactories takes the registry's. Interface pointers obtained
// before the reset are invalid after it, so no other thread may still be using one.
STANDIN_EXPORT void StandinReset() {
    ReclaimFactories();
    ResetErrorInfo();
    TheMachine().Reset();
}

// ---------------------------------------------------------------------------------------------------------
// Counts and what was asked

STANDIN_EXPORT int StandinCalls(char const* const site) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    // Looks up without creating, so asking about a site leaves no entry behind; an unknown site
    // counts as 0 calls.
    auto const found = machine.sites.find(site);
    return found == machine.sites.end() ? 0 : found->second.calls;
}

STANDIN_EXPORT int StandinRoGetActivationFactoryCalls() {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return machine.ro_calls;
}

STANDIN_EXPORT int StandinMtaUsages() {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return machine.mta_usages;
}

STANDIN_EXPORT int StandinLiveReferences() {
    return LiveReferences();
}

STANDIN_EXPORT std::size_t StandinLastContractName(char* const buffer, std::size_t const size) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    // Copied while the lock is held, because a contract question on another thread may replace the
    // string meanwhile.
    return CopyOut(machine.last_contract, buffer, size);
}

STANDIN_EXPORT std::uint16_t StandinLastContractMajor() {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return machine.last_major;
}

STANDIN_EXPORT std::size_t StandinModuleLog(char* const buffer, std::size_t const size) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return CopyOut(machine.module_log, buffer, size);
}

STANDIN_EXPORT std::size_t StandinThreadErrorOrigin(char* const buffer, std::size_t const size) {
    return CopyOut(ThreadErrorOrigin(), buffer, size);
}

// ---------------------------------------------------------------------------------------------------------
// Error information

STANDIN_EXPORT void StandinLeaveErrorInfo(char const* const origin, std::int32_t const code) {
    Originate(code, origin);
}

STANDIN_EXPORT void StandinSetLegacyErrorInfo(char const* const origin, bool const legacy) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.legacy_error_info[origin] = legacy;
}

STANDIN_EXPORT void StandinSetSilentFailures(char const* const origin, bool const silent) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.silent_failures[origin] = silent;
}

STANDIN_EXPORT void StandinSetDescribedCode(char const* const origin, std::int32_t const code) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.described_codes[origin] = code;
}

STANDIN_EXPORT void StandinSetErrorObject(char const* const origin, StandinErrorObject const* const object) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    // A null object removes the origin's entry altogether, which differs from storing a shape with
    // empty texts.
    if (!object) {
        machine.error_objects.erase(origin);
        return;
    }
    // Null units give a default PlatformText, while non-null units of length 0 give a present but
    // empty string. The length counts code units, so zeros inside the text survive. The text is
    // copied, and the caller may free its own afterwards.
    auto const text = [](StandinText const& given) {
        return given.units ? PlatformText{false, std::u16string(given.units, given.length)} : PlatformText{};
    };
    // Filled by position, so the order here has to follow the members of ErrorObjectShape.
    machine.error_objects[origin] = ErrorObjectShape{object->faces,
                                                    object->described_code,
                                                    object->details_result,
                                                    object->description_result,
                                                    object->reference_result,
                                                    text(object->description),
                                                    text(object->restricted_description),
                                                    text(object->capability_sid),
                                                    text(object->reference)};
}

STANDIN_EXPORT void StandinSetFaceAnswer(char const* const origin, unsigned const face,
                                         StandinFaceAnswer const* const answer) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    FaceAnswers& answers = machine.face_answers[origin];
    // Faces are compared as whole values, not as bits: set one face per call. For any other value
    // `slot` is null and no answer changes.
    FaceAnswer* const slot = face == kStandinRestrictedFace    ? &answers.restricted
                             : face == kStandinPropagationFace ? &answers.propagation
                                                               : nullptr;
    if (slot) {
        *slot = answer ? FaceAnswer{true, answer->result, answer->with_object} : FaceAnswer{};
    }
}

STANDIN_EXPORT std::size_t StandinErrorObjectOrigin(void* const object, char* const buffer, std::size_t const size) {
    return CopyOut(ErrorObjectOrigin(object), buffer, size);
}

STANDIN_EXPORT int StandinStringsHandedOut() {
    return StringsHandedOut();
}

STANDIN_EXPORT int StandinStringsNotFreed() {
    return StringsNotFreed();
}

STANDIN_EXPORT void StandinSetOriginationWorks(bool const works) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.origination_works = works;
}

STANDIN_EXPORT int StandinLiveErrorObjects() {
    return LiveErrorObjects();
}

STANDIN_EXPORT int StandinPropagationContexts() {
    return PropagationContexts();
}

// ---------------------------------------------------------------------------------------------------------
// For the fallback modules

STANDIN_EXPORT void StandinNoteModule(char const* const event, char const* const module) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    // Entries are parted by one space with none in front: event "load" of module "a", then "free"
    // of "b", gives "load:a free:b".
    if (!machine.module_log.empty()) {
        machine.module_log += ' ';
    }
    machine.module_log += std::string(event) + ':' + module;
}

STANDIN_EXPORT std::int32_t StandinModuleGetActivationFactory(char const* const module, HSTRING const class_id,
                                                              void** const factory) {
    if (!factory) {
        return E_POINTER;
    }
    Machine& machine = TheMachine();
    std::string const class_name = Narrow(class_id);
    ClassKind kind;
    bool serves;
    bool without_statics;
    bool nothing;
    {
        std::lock_guard lock(machine.mutex);
        // KindOf runs just when the module serves, so `kind` may be unset otherwise. It is used
        // after the `serves` test below, which also turns away a class name KindOf does not know.
        serves = machine.serving_modules[module] && KindOf(class_name, &kind);
        without_statics = machine.modules_without_statics[module];
        nothing = machine.modules_yielding_nothing[module];
    }
    // Answered before the other settings are considered and without entering ActivateAtSite, so a
    // result injected for the class does not apply here.
    if (nothing) {
        *factory = nullptr;
        return S_OK;
    }
    if (!serves) {
        return Fail(Originate(CLASS_E_CLASSNOTAVAILABLE, module), factory);
    }
    // The lock was given back above because NewFactory takes the same mutex. The module's name
    // goes along as the origin for a failure injected at the class's site.
    return ActivateAtSite(kind, class_name, module, IID_IActivationFactory, factory, !without_statics);
}

STANDIN_EXPORT bool StandinModuleLeavesErrorInfo(char const* const module) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return machine.modules_leaving_error_info[module];
}

STANDIN_EXPORT void StandinSetThreadErrorInfo(void* const info) {
    SetThreadErrorInfo(info);
}
