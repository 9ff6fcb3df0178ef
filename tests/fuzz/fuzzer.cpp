// The fuzz target: each input is a scenario of what the platform hands back (scenario.h), played against a
// fresh instance of the library on the stand-in, and through the oracle (oracle.h). The input fails where the
// host sees anything else than the oracle says: an answer, an exception's type, code(), message(), the error
// information and debug reference it holds, the calls back into the library from the platform; where the
// platform is asked a different number of times (nothing remembered but a success, a later call asking
// again); where an error object is released too often (AddressSanitizer) or not at all (the stand-in's count
// of live objects), a string is not freed (LeakSanitizer), or a failed call's out-value is touched.
//
// A success is remembered for the life of an instance, so every input loads the library afresh and unloads
// it after (the fuzzer checks that it really went), and resets the stand-in's machine. The library is loaded
// through a link in a folder that lays out beside it the modules the scenario has there (the layouts are made
// once, in a temporary folder removed at exit). The library's own edges reach libFuzzer as extra counters: it
// is built with -fsanitize-coverage=inline-bool-flag, whose flags live in each instance and are folded into a
// table of the fuzzer's before the instance goes, since libFuzzer cannot follow the counters of a module that
// is unloaded.
//
// PLATFORMHELPERS_FUZZ_KEEP_GOING=1 in the environment makes a difference not fail the input: the input stops
// there, and at exit each kind of difference is listed with how often it was seen and its first scenario.

#include "export_names.h"
#include "failure_rows.h"
#include "oracle.h"
#include "scenario.h"
#include "standin_client.h"

#include <PlatformHelpers/PlatformHelpers.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

using namespace fuzz;

namespace {

[[noreturn]] __attribute__((format(printf, 1, 2))) void Die(char const* const format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::fprintf(stderr, "platformhelpers fuzzer: ");
    std::vfprintf(stderr, format, arguments);
    std::fprintf(stderr, "\n");
    va_end(arguments);
    std::abort();
}

// ---------------------------------------------------------------------------------------------------------
// The library's edges

constexpr std::size_t kMostEdges = 4096;
__attribute__((section("__libfuzzer_extra_counters"), used)) std::uint8_t g_edge_counters[kMostEdges];
bool* g_flags_begin = nullptr; // the loaded instance's flags
bool* g_flags_end = nullptr;
std::vector<bool> g_edges_seen; // every edge any instance took
std::size_t g_edges_hit = 0;

void FoldEdges() {
    for (bool* flag = g_flags_begin; flag < g_flags_end; ++flag) {
        if (*flag) {
            std::size_t const edge = static_cast<std::size_t>(flag - g_flags_begin);
            g_edge_counters[edge] = 1;
            if (!g_edges_seen[edge]) {
                g_edges_seen[edge] = true;
                ++g_edges_hit;
            }
        }
    }
    g_flags_begin = g_flags_end = nullptr;
}

void PrintEdges() {
    std::fprintf(stderr, "PlatformHelpers: %zu of %zu edges taken\n", g_edges_hit, g_edges_seen.size());
}

} // namespace

// Called by each instance of the library as it loads, with its flags (one per edge, all false).
extern "C" void __sanitizer_cov_bool_flag_init(bool* const begin, bool* const end) {
    std::size_t const edges = static_cast<std::size_t>(end - begin);
    if (edges > kMostEdges) {
        Die("the library has %zu edges, more than the %zu counters kept for them", edges, kMostEdges);
    }
    g_flags_begin = begin;
    g_flags_end = end;
    g_edges_seen.resize(edges);
}

namespace {

// ---------------------------------------------------------------------------------------------------------
// The stand-in's controls, looked up once

// clang-format off
#define FUZZ_CONTROLS(X)                                                                                       \
    X(StandinReset) X(StandinInject) X(StandinOnCall) X(StandinSetGarbageOnFailure) X(StandinGarbageTouches)   \
    X(StandinSetAgile) X(StandinSetAgileWithoutObject) X(StandinSetRegistered) X(StandinSetModuleServes)       \
    X(StandinSetModuleYieldsNoStatics) X(StandinSetModuleYieldsNothing) X(StandinSetModuleLeavesErrorInfo)    \
    X(StandinSetContractAnswer) X(StandinSetWaveform) X(StandinCalls) X(StandinRoGetActivationFactoryCalls)   \
    X(StandinMtaUsages) X(StandinLiveReferences) X(StandinThreadErrorOrigin) X(StandinSetLegacyErrorInfo)      \
    X(StandinSetSilentFailures) X(StandinLeaveErrorInfo) X(StandinSetErrorObject) X(StandinSetFaceAnswer)      \
    X(StandinErrorObjectOrigin) X(StandinSetOriginationWorks) X(StandinLiveErrorObjects)                       \
    X(StandinPropagationContexts) X(StandinSetThreadErrorInfo)
// clang-format on

struct Controls {
#define FUZZ_CONTROL_MEMBER(name) decltype(&::name) name;
    FUZZ_CONTROLS(FUZZ_CONTROL_MEMBER)
#undef FUZZ_CONTROL_MEMBER
    std::int32_t (*CoIncrementMTAUsage)(void** cookie);
};
Controls g_standin{};

// The layout the platform projection's header gives hresult_error, which a host of it reads: the debug
// reference (a BSTR) at 0, the error information at 16.
constexpr std::size_t kDebugReferenceOffset = 0;
constexpr std::size_t kErrorInfoOffset = 16;
static_assert(sizeof(winrt::hresult_error) == 24);

template <typename Value>
Value Member(winrt::hresult_error const& error, std::size_t const offset) {
    Value value;
    std::memcpy(&value, reinterpret_cast<unsigned char const*>(&error) + offset, sizeof(value));
    return value;
}

// A platform string's text: its length is the one stored before it, in bytes.
Text TextOf(char16_t const* const string) {
    Text text;
    if (string) {
        std::uint32_t bytes;
        std::memcpy(&bytes, reinterpret_cast<unsigned char const*>(string) - sizeof(bytes), sizeof(bytes));
        text = {false, std::u16string(string, bytes / sizeof(char16_t))};
    }
    return text;
}

std::string OriginOf(void* const object) {
    char buffer[256];
    g_standin.StandinErrorObjectOrigin(object, buffer, sizeof(buffer));
    return buffer;
}

// Which of the failure table's types the exception being handled is caught as; inside a handler only.
std::string CaughtType() {
    std::string type = "hresult_error";
    int matches = 0;
#define FUZZ_MATCH(hresult, name)                                                                                      \
    try {                                                                                                              \
        throw;                                                                                                         \
    } catch (winrt::name const&) {                                                                                     \
        type = #name;                                                                                                  \
        ++matches;                                                                                                     \
    } catch (...) {                                                                                                    \
    }
    PLATFORMHELPERS_TEST_ERROR_TYPES(FUZZ_MATCH)
#undef FUZZ_MATCH
    return matches > 1 ? "more than one of the table's types" : type;
}

// ---------------------------------------------------------------------------------------------------------
// A difference

struct Disagreement {
    std::string what;   // its kind
    std::string detail; // what was expected and seen
};

bool g_keep_going = false;
int g_objects_before = 0; // error objects alive before the input: none, unless an earlier one kept some
struct Tally {
    long count = 0;
    std::string first; // the first one's detail and scenario
};
std::map<std::string, Tally> g_tallies;

void PrintTallies() {
    if (g_tallies.empty()) {
        return;
    }
    std::fprintf(stderr, "\n==== Differences from the platform's rules, by kind\n");
    for (auto const& [what, tally] : g_tallies) {
        std::fprintf(stderr, "\n%ld x %s; the first:\n%s", tally.count, what.c_str(), tally.first.c_str());
    }
}

// ---------------------------------------------------------------------------------------------------------
// One input

// Folders of links that lay the modules out beside the library as a scenario says (the library finds its
// platform beside the path it was loaded by), one for each layout a scenario may have. All are made before
// the first input, and the stand-in's combase and oleaut32 are opened through each once: the loader then
// knows them by those names too, and an input that meets a layout first allocates nothing that stays.
std::filesystem::path const& Layouts() {
    static std::filesystem::path const* const folder = new std::filesystem::path(
        std::filesystem::temp_directory_path() / ("platformhelpers-fuzz-" + std::to_string(getpid())));
    return *folder;
}

void RemoveLayouts() {
    std::error_code ignored;
    std::filesystem::remove_all(Layouts(), ignored);
}

// Layouts of fuzzers that ended without removing theirs (a failing input ends the process at once).
void RemoveStaleLayouts() {
    std::error_code failed;
    for (auto const& entry : std::filesystem::directory_iterator(Layouts().parent_path(), failed)) {
        std::string const name = entry.path().filename().string();
        std::string const prefix = "platformhelpers-fuzz-";
        if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() &&
            name.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
            pid_t const owner = static_cast<pid_t>(std::stol(name.substr(prefix.size())));
            if (kill(owner, 0) != 0 && errno == ESRCH) {
                std::filesystem::remove_all(entry.path(), failed);
            }
        }
    }
}

// The library, in the folder of the scenario's layout.
std::filesystem::path LaidOut(Scenario const& scenario) {
    std::string name = scenario.oleaut32 ? "o" : "-";
    for (ModuleFile const file : scenario.module_files) {
        name += static_cast<char>('0' + static_cast<int>(file));
    }
    return Layouts() / name / "libPlatformHelpers.so";
}

void MakeLayouts() {
    std::filesystem::path const stage = std::filesystem::path(PLATFORMHELPERS_LIBRARY).parent_path();
    for (int oleaut32 = 0; oleaut32 < 2; ++oleaut32) {
        for (int layout = 0; layout < kLayoutCount; ++layout) {
            Scenario scenario;
            scenario.oleaut32 = oleaut32 != 0;
            LayOut(scenario, layout);
            std::filesystem::path const library = LaidOut(scenario);
            std::filesystem::path const folder = library.parent_path();
            std::filesystem::create_directories(folder);
            std::filesystem::create_symlink(PLATFORMHELPERS_LIBRARY, library);
            std::filesystem::create_symlink(PLATFORMHELPERS_STANDIN_COMBASE, folder / "combase.so");
            if (scenario.oleaut32) {
                std::filesystem::create_symlink(PLATFORMHELPERS_STANDIN_OLEAUT32, folder / "oleaut32.so");
            }
            for (int m = 0; m < kModuleCount; ++m) {
                std::string const file = std::string(ModuleName(m)) + ".so";
                if (scenario.module_files[m] == ModuleFile::present) {
                    std::filesystem::create_symlink(stage / file, folder / file);
                } else if (scenario.module_files[m] == ModuleFile::without_entry_point) {
                    std::filesystem::create_symlink(stage / "without-factory" / "Windows.Devices.Haptics.so",
                                                    folder / file);
                }
            }
            for (char const* const platform : {"combase.so", "oleaut32.so"}) {
                if (void* const module = dlopen((folder / platform).c_str(), RTLD_NOW)) {
                    dlclose(module);
                }
            }
        }
    }
}

// A fresh instance of the library: loaded for one input, unloaded after it.
class Instance {
public:
    explicit Instance(std::filesystem::path file)
        : file_(std::move(file)), handle_(dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) {
            Die("cannot load %s: %s", file_.c_str(), dlerror());
        }
        for (int e = 0; e < kExportCount; ++e) {
            functions_[e] = dlsym(handle_, exports::kNames[e].itanium_name);
            if (!functions_[e]) {
                Die("the library lacks %s", exports::kNames[e].name);
            }
        }
    }
    ~Instance() {
        FoldEdges();
        dlclose(handle_);
        if (dlopen(file_.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            Die("the library stayed loaded after dlclose, so the next input would not meet a fresh instance");
        }
    }
    Instance(Instance const&) = delete;
    Instance& operator=(Instance const&) = delete;

    std::uint16_t Call(int const e) const {
        if (e == 0) {
            return reinterpret_cast<bool (*)()>(functions_[0])() ? 1 : 0;
        }
        return reinterpret_cast<std::uint16_t (*)()>(functions_[e])();
    }

private:
    std::filesystem::path file_;
    void* handle_;
    void* functions_[kExportCount] = {};
};

// The input being played: what the stand-in's calls pick their behaviour from.
struct Run {
    Run(Scenario const& scenario, Instance const& library) : scenario(scenario), library(library) {}

    Scenario const& scenario;
    Instance const& library;
    std::size_t next_arrival[kSiteCount] = {};
    std::vector<Outcome> callbacks; // what each call back into the library from the platform saw

    // What a host sees of one call of an export.
    Outcome Call(int const e) const {
        Outcome outcome;
        try {
            outcome.value = library.Call(e);
        } catch (winrt::hresult_error const& error) {
            outcome.kind = Outcome::hresult_error;
            outcome.type = CaughtType();
            outcome.code = error.code();
            auto const message = error.message();
            outcome.message.assign(reinterpret_cast<char16_t const*>(message.c_str()), message.size());
            outcome.debug_reference = TextOf(Member<char16_t const*>(error, kDebugReferenceOffset));
            void* const info = Member<void*>(error, kErrorInfoOffset);
            if (info) {
                outcome.held = OriginOf(info);
            }
            // A copy shares the error information and answers the same, with no debug reference of its own.
            winrt::hresult_error const copy = error;
            auto const copied = copy.message();
            if (copy.code() != error.code() || Member<void*>(copy, kErrorInfoOffset) != info ||
                Member<void const*>(copy, kDebugReferenceOffset) != nullptr ||
                !SameUnits(std::u16string(reinterpret_cast<char16_t const*>(copied.c_str()), copied.size()),
                           outcome.message)) {
                outcome.copy_alike = false;
            }
        } catch (std::bad_alloc const&) {
            outcome.kind = Outcome::bad_alloc;
        } catch (...) {
            outcome.kind = Outcome::other;
        }
        return outcome;
    }
};
Run* g_run = nullptr;

constexpr int kSiteIds[kSiteCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// A call arrives at a site: it takes the next behaviour the scenario gives there, calls back into the library
// first if that says so, then answers as it says.
void OnArrival(void* const context) {
    int const site = *static_cast<int const*>(context);
    Run& run = *g_run;
    Arrival arrival;
    if (run.next_arrival[site] < run.scenario.arrivals[site].size()) {
        arrival = run.scenario.arrivals[site][run.next_arrival[site]++];
    }
    if (arrival.nested >= 0) {
        run.callbacks.push_back(run.Call(arrival.nested));
    }
    g_standin.StandinInject(SiteName(site), arrival.code, arrival.code != 0 ? 1 : 0);
}

StandinText Units(Text const& text) {
    return {text.null ? nullptr : text.units.data(), static_cast<std::uint32_t>(text.units.size())};
}

void SetAnswer(char const* const origin, unsigned const face, std::optional<FaceAnswer> const& answer) {
    if (answer) {
        StandinFaceAnswer const given{answer->result, answer->with_object};
        g_standin.StandinSetFaceAnswer(origin, face, &given);
    }
}

// The machine as the scenario sets it up, before the library is loaded.
void SetUp(Scenario const& scenario) {
    if (scenario.mta_joined) {
        void* cookie = nullptr;
        g_standin.CoIncrementMTAUsage(&cookie);
    }
    g_standin.StandinSetOriginationWorks(scenario.origination_works);
    g_standin.StandinSetGarbageOnFailure(scenario.garbage_on_failure);
    for (int c = 0; c < kClassCount; ++c) {
        g_standin.StandinSetRegistered(ClassName(c), scenario.registered[c]);
        g_standin.StandinSetAgile(ClassName(c), scenario.agility[c] != Agility::not_agile);
        g_standin.StandinSetAgileWithoutObject(ClassName(c), scenario.agility[c] == Agility::without_object);
    }
    for (int m = 0; m < kModuleCount; ++m) {
        ModuleSetup const& module = scenario.modules[m];
        g_standin.StandinSetModuleServes(ModuleName(m), module.mode == ModuleSetup::serves ||
                                                            module.mode == ModuleSetup::serves_without_statics);
        g_standin.StandinSetModuleYieldsNoStatics(ModuleName(m), module.mode == ModuleSetup::serves_without_statics);
        g_standin.StandinSetModuleYieldsNothing(ModuleName(m), module.mode == ModuleSetup::yields_nothing);
        g_standin.StandinSetModuleLeavesErrorInfo(ModuleName(m), module.leaves_error_info);
    }
    g_standin.StandinSetContractAnswer(scenario.contract_answer);
    for (int g = 0; g < 6; ++g) {
        g_standin.StandinSetWaveform(SiteName(kFirstGetterSite + g), scenario.waveforms[g]);
    }
    for (int o = 0; o < kOriginCount; ++o) {
        OriginObject const& origin = scenario.origins[o];
        if (origin.kind == OriginObject::legacy) {
            g_standin.StandinSetLegacyErrorInfo(OriginName(o), true);
        } else if (origin.kind == OriginObject::none) {
            g_standin.StandinSetSilentFailures(OriginName(o), true);
        } else if (origin.kind == OriginObject::described) {
            ObjectShape const& shape = scenario.shapes[static_cast<std::size_t>(origin.shape)];
            StandinErrorObject const object{shape.faces,
                                            shape.described_code,
                                            shape.details_result,
                                            shape.description_result,
                                            shape.reference_result,
                                            Units(shape.description),
                                            Units(shape.restricted_description),
                                            Units(shape.capability_sid),
                                            Units(shape.reference)};
            g_standin.StandinSetErrorObject(OriginName(o), &object);
            SetAnswer(OriginName(o), kStandinRestrictedFace, shape.restricted_answer);
            SetAnswer(OriginName(o), kStandinPropagationFace, shape.propagation_answer);
        }
    }
    SetAnswer(kOriginationOrigin, kStandinRestrictedFace, scenario.origination_restricted_answer);
    SetAnswer(kOriginationOrigin, kStandinPropagationFace, scenario.origination_propagation_answer);
    for (int site = 0; site < kSiteCount; ++site) {
        g_standin.StandinOnCall(SiteName(site), OnArrival, const_cast<int*>(&kSiteIds[site]));
    }
}

std::string Count(char const* const what, int const expected, int const seen) {
    return std::string(what) + ": expected " + std::to_string(expected) + ", seen " + std::to_string(seen);
}

// What the stand-in counted against what the oracle says, after a call of the host's; "" where they agree.
Disagreement CompareCounts(Oracle const& oracle) {
    for (int site = 0; site < kSiteCount; ++site) {
        int const seen = g_standin.StandinCalls(SiteName(site));
        if (seen != oracle.arrivals[site]) {
            return {std::string("calls at ") + SiteName(site), Count("calls", oracle.arrivals[site], seen)};
        }
    }
    struct {
        char const* what;
        int expected;
        int seen;
    } const counts[] = {
        {"RoGetActivationFactory calls", oracle.activations, g_standin.StandinRoGetActivationFactoryCalls()},
        {"multithreaded apartment usages", oracle.mta_usages, g_standin.StandinMtaUsages()},
        {"RoOriginateLanguageException calls", oracle.originations, g_standin.StandinCalls(kOriginationOrigin)},
        {"propagation contexts captured", oracle.propagation_contexts, g_standin.StandinPropagationContexts()},
        {"references held on factories", oracle.LiveReferences(), g_standin.StandinLiveReferences()},
        {"error objects alive", oracle.LiveErrorObjects(), g_standin.StandinLiveErrorObjects() - g_objects_before},
        {"touches of a failed call's out-value", 0, g_standin.StandinGarbageTouches()},
    };
    for (auto const& count : counts) {
        if (count.expected != count.seen) {
            return {count.what, Count(count.what, count.expected, count.seen)};
        }
    }
    char origin[256];
    g_standin.StandinThreadErrorOrigin(origin, sizeof(origin));
    if (oracle.ThreadOrigin() != origin) {
        return {"the thread's error information",
                "expected from \"" + oracle.ThreadOrigin() + "\", seen from \"" + origin + "\""};
    }
    return {};
}

// Plays the scenario; the first difference, or none.
Disagreement Play(Scenario const& scenario, Instance const& library, Oracle& oracle) {
    Run run(scenario, library);
    g_run = &run;
    Disagreement found;
    for (std::size_t i = 0; i < scenario.calls.size() && found.what.empty(); ++i) {
        int const e = scenario.calls[i].export_index;
        std::string const call = "call " + std::to_string(i + 1) + " (" + ExportName(e) + ")";
        if (scenario.calls[i].after_host_failure) {
            g_standin.StandinLeaveErrorInfo(kHostOrigin, kHostFailure);
        }
        Outcome const seen = run.Call(e);
        Outcome const expected = oracle.HostCall(scenario.calls[i]);
        if (std::string const what = Difference(expected, seen); !what.empty()) {
            found = {what, call + ": expected " + Describe(expected) + "\n  seen " + Describe(seen)};
            break;
        }
        std::size_t const callbacks = std::max(run.callbacks.size(), oracle.callbacks.size());
        for (std::size_t c = 0; c < callbacks; ++c) {
            if (c >= run.callbacks.size() || c >= oracle.callbacks.size()) {
                found = {"calls back into the library", call + ": expected " + std::to_string(oracle.callbacks.size()) +
                                                            " calls back, seen " +
                                                            std::to_string(run.callbacks.size())};
                break;
            }
            if (std::string const what = Difference(oracle.callbacks[c], run.callbacks[c]); !what.empty()) {
                found = {what + " (of a call back into the library)",
                         call + ", call back " + std::to_string(c + 1) + ": expected " + Describe(oracle.callbacks[c]) +
                             "\n  seen " + Describe(run.callbacks[c])};
                break;
            }
        }
        if (found.what.empty()) {
            found = CompareCounts(oracle);
            if (!found.what.empty()) {
                found.detail = "after " + call + ": " + found.detail;
            }
        }
    }
    g_run = nullptr;
    return found;
}

void Report(Scenario const& scenario, Disagreement const& found) {
    std::string const text = found.detail + "\nScenario:\n" + Describe(scenario);
    if (!g_keep_going) {
        std::fprintf(stderr, "\n==== The library differs from the platform's rules: %s\n%s", found.what.c_str(),
                     text.c_str());
        std::abort();
    }
    Tally& tally = g_tallies[found.what];
    if (tally.count++ == 0) {
        tally.first = text;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The stand-in, by its path (the sanitizers' dlopen does not search the run path), before any instance of
    // the library finds the same file beside itself; and its oleaut32, which stays loaded too.
    void* const combase = dlopen(PLATFORMHELPERS_STANDIN_COMBASE, RTLD_NOW);
    void* const oleaut32 = dlopen(PLATFORMHELPERS_STANDIN_OLEAUT32, RTLD_NOW);
    if (!combase || !oleaut32) {
        Die("cannot load the stand-in: %s", dlerror());
    }
    standin::g_runtime.store(combase);
#define FUZZ_CONTROL_LOOKUP(name) g_standin.name = STANDIN(name);
    FUZZ_CONTROLS(FUZZ_CONTROL_LOOKUP)
#undef FUZZ_CONTROL_LOOKUP
    g_standin.CoIncrementMTAUsage = reinterpret_cast<std::int32_t (*)(void**)>(dlsym(combase, "CoIncrementMTAUsage"));
    if (!g_standin.CoIncrementMTAUsage) {
        Die("the stand-in lacks CoIncrementMTAUsage");
    }
    if (dlopen(PLATFORMHELPERS_LIBRARY, RTLD_NOW | RTLD_NOLOAD)) {
        Die("the library is loaded before the first input");
    }
    char const* const keep_going = std::getenv("PLATFORMHELPERS_FUZZ_KEEP_GOING");
    g_keep_going = keep_going && std::strcmp(keep_going, "1") == 0;
    RemoveStaleLayouts();
    RemoveLayouts();
    MakeLayouts();
    std::atexit(RemoveLayouts);
    std::atexit(PrintTallies);
    std::atexit(PrintEdges);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* const data, std::size_t const size) {
    Scenario const scenario = Decode(data, size);
    g_standin.StandinReset();
    g_objects_before = g_standin.StandinLiveErrorObjects();
    SetUp(scenario);
    Disagreement found;
    {
        Oracle oracle(scenario);
        {
            Instance const library(LaidOut(scenario));
            found = Play(scenario, library, oracle);
        }
        // Every error object is released once: after the thread lets go of its own, none is left.
        g_standin.StandinSetThreadErrorInfo(nullptr);
        int const kept = g_standin.StandinLiveErrorObjects() - g_objects_before;
        if (found.what.empty() && kept != 0) {
            found = {"error objects alive at the end",
                     Count("error objects alive once the thread let go of its own", 0, kept)};
        }
    }
    g_standin.StandinReset();
    if (!found.what.empty()) {
        Report(scenario, found);
    }
    return 0;
}
