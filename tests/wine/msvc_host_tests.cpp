// The MSVC-ABI DLL under Wine, from an MSVC-ABI host: the behaviours the GNU flavour's Wine suites prove.
// GoogleTest needs a C++ standard library, which this mode lacks here, so this is a small table-driven host
// on the C runtime alone: `msvc-host-tests CASE [ARGUMENT]` runs one case in its own process, prints what
// failed, and exits with 0 or 1. The host links PlatformHelpers.lib, so every call here crosses the module
// boundary as an MSVC application's does; the stand-in (StandinClasses.dll, GNU-built) is reached by name.

#include <PlatformHelpers/PlatformHelpers.h>

#include "standin.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

namespace Waveforms = Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper;
using Brivel::PlatformHelpers::IsRunningWin11;

// ---------------------------------------------------------------------------------------------------------
// Checks

int g_failures = 0;

void Failed(char const* const file, int const line, char const* const what) {
    printf("%s(%d): failed: %s\n", file, line, what);
    ++g_failures;
}

#define CHECK(condition) ((condition) ? (void)0 : Failed(__FILE__, __LINE__, #condition))
#define CHECK_EQ(actual, expected)                                                                             \
    do {                                                                                                       \
        long long const actual_value = static_cast<long long>(actual);                                         \
        long long const expected_value = static_cast<long long>(expected);                                     \
        if (actual_value != expected_value) {                                                                  \
            printf("%s(%d): failed: %s is %lld (0x%llX), expected %lld (0x%llX)\n", __FILE__, __LINE__, #actual,  \
                   actual_value, actual_value, expected_value, expected_value);                                \
            ++g_failures;                                                                                      \
        }                                                                                                      \
    } while (false)

// ---------------------------------------------------------------------------------------------------------
// The stand-in's controls, looked up by name in the class module the registry names

HMODULE g_standin = nullptr;

template <typename Function>
Function* Lookup(char const* const name) {
    if (!g_standin) {
        g_standin = LoadLibraryW(L"StandinClasses.dll");
    }
    auto* const function = reinterpret_cast<Function*>(GetProcAddress(g_standin, name));
    if (!function) {
        printf("the stand-in lacks %s\n", name);
        exit(1);
    }
    return function;
}

#define STANDIN(name) Lookup<decltype(name)>(#name)

constexpr char kContractQuery[] = "IsApiContractPresent";
constexpr char kApiInformation[] = "Windows.Foundation.Metadata.ApiInformation";
constexpr char kWaveforms[] = "Windows.Devices.Haptics.KnownSimpleHapticsControllerWaveforms";
constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80004005u);

// ---------------------------------------------------------------------------------------------------------
// The exports

constexpr char const* kWaveformNames[] = {"BrushContinuous",  "EraserContinuous", "GalaxyPenContinuous",
                                          "InkContinuous",    "MarkerContinuous", "PencilContinuous"};
constexpr std::uint16_t kWindows11Values[] = {0x100F, 0x1010, 0x1011, 0x100B, 0x100D, 0x100C};
constexpr int kWaveformCount = 6;

std::uint16_t ReadWaveform(int const which) {
    switch (which) {
    case 0: return Waveforms::BrushContinuous();
    case 1: return Waveforms::EraserContinuous();
    case 2: return Waveforms::GalaxyPenContinuous();
    case 3: return Waveforms::InkContinuous();
    case 4: return Waveforms::MarkerContinuous();
    default: return Waveforms::PencilContinuous();
    }
}

// What a call threw: the most derived type a handler named, and the code it carried.
struct Failure {
    bool thrown = false;
    char const* type = "";
    std::int32_t code = 0;
    char const* what = ""; // of a std::exception
};

// The type of the exception being handled, by the handlers a host writes; only inside a handler.
char const* HandledType() {
    try {
        throw;
    }
#define HOST_CATCH(name, code)                                                                                 \
    catch (winrt::name const&) {                                                                               \
        return #name;                                                                                          \
    }
    WINRT_HRESULT_ERRORS(HOST_CATCH)
#undef HOST_CATCH
    catch (winrt::hresult_error const&) {
        return "hresult_error";
    } catch (std::bad_alloc const&) {
        return "std::bad_alloc";
    } catch (...) {
        return "something else";
    }
}

template <typename Call>
Failure FailureOf(Call const call) {
    Failure failure;
    try {
        call();
        return failure;
    } catch (winrt::hresult_error const& error) {
        failure.code = error.code();
        failure.type = HandledType();
    } catch (std::exception const& error) {
        failure.what = error.what();
        failure.type = HandledType();
    } catch (...) {
        failure.type = HandledType();
    }
    failure.thrown = true;
    return failure;
}

// ---------------------------------------------------------------------------------------------------------
// Threads

template <typename Result>
struct Caller {
    Caller() = default;
    explicit Caller(Result (*const function)()) : call(function) {}

    Result (*call)() = nullptr;
    Result result{};
    Failure failure;
    HANDLE thread = nullptr;

    void Start() {
        thread = CreateThread(
            nullptr, 0,
            [](void* const self) -> DWORD {
                auto& caller = *static_cast<Caller*>(self);
                caller.failure = FailureOf([&] { caller.result = caller.call(); });
                return 0;
            },
            this, 0, nullptr);
    }
    void Join() {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
};

// Long enough for a started thread to reach the guard it will wait on.
void LetThreadsArrive() {
    Sleep(100);
}

// ---------------------------------------------------------------------------------------------------------
// Cases

// Wine's own runtime: not Windows 11, and the haptics class never approached.
void WineRuntime(char const*) {
    for (int round = 0; round < 2; ++round) {
        CHECK(!IsRunningWin11());
        for (int i = 0; i < kWaveformCount; ++i) {
            CHECK_EQ(ReadWaveform(i), 0);
        }
    }
    CHECK(!GetModuleHandleW(L"Windows.Devices.Haptics.dll"));
    CHECK(!GetModuleHandleW(L"StandinClasses.dll"));
}

// ApiInformation registered to the stand-in's class module; the haptics class found by the fallback beside
// the host.
void StandinClasses(char const*) {
    CHECK(!GetModuleHandleW(L"Windows.Devices.Haptics.dll"));
    CHECK(IsRunningWin11());
    for (int i = 0; i < kWaveformCount; ++i) {
        CHECK_EQ(ReadWaveform(i), kWindows11Values[i]);
    }
    CHECK(GetModuleHandleW(L"Windows.Devices.Haptics.dll"));
    CHECK_EQ(STANDIN(StandinCalls)(kApiInformation), 1);
    CHECK_EQ(STANDIN(StandinCalls)(kWaveforms), 1);
    CHECK_EQ(STANDIN(StandinLiveReferences)(), 2); // the two cached factories, nothing else
}

void ConcurrentFirstCallersWait(char const*) {
    STANDIN(StandinHold)(kContractQuery);
    Caller<bool> callers[8];
    for (auto& caller : callers) {
        caller.call = IsRunningWin11;
        caller.Start();
    }
    STANDIN(StandinWaitHeld)(kContractQuery, 1);
    LetThreadsArrive();
    CHECK_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
    STANDIN(StandinRelease)(kContractQuery);
    for (auto& caller : callers) {
        caller.Join();
        CHECK(!caller.failure.thrown);
        CHECK(caller.result);
    }
    CHECK_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
}

void AWaiterTakesOverAfterAFailure(char const*) {
    STANDIN(StandinHold)(kContractQuery);
    STANDIN(StandinInject)(kContractQuery, kFail, 1);
    Caller<bool> first(IsRunningWin11);
    first.Start();
    STANDIN(StandinWaitHeld)(kContractQuery, 1);
    Caller<bool> waiting(IsRunningWin11);
    waiting.Start();
    LetThreadsArrive();
    STANDIN(StandinRelease)(kContractQuery);
    first.Join();
    waiting.Join();
    CHECK(first.failure.thrown);
    CHECK_EQ(first.failure.code, kFail);
    CHECK(!waiting.failure.thrown);
    CHECK(waiting.result);
    CHECK_EQ(STANDIN(StandinCalls)(kContractQuery), 2);
}

void NestedEvaluation(char const*) {
    CHECK_EQ(Waveforms::PencilContinuous(), 0x100C);
    CHECK_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
    CHECK(IsRunningWin11());
    CHECK_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
}

// One row of the failure table (ARGUMENT: the HRESULT in hexadecimal, then the type a host catches), through
// both frames, then directly, then the retry.
void FailureTableRow(char const* const row) {
    char* end = nullptr;
    auto const code = static_cast<std::int32_t>(strtoul(row, &end, 16));
    char const* const expected_type = *end == ' ' ? end + 1 : "";
    bool const out_of_memory = strcmp(expected_type, "std::bad_alloc") == 0;

    STANDIN(StandinInject)(kContractQuery, code, 1);
    Failure const nested = FailureOf(Waveforms::BrushContinuous); // BrushContinuous, then IsRunningWin11 inside
    STANDIN(StandinInject)(kContractQuery, code, 1);
    Failure const direct = FailureOf(IsRunningWin11);
    Failure const* const failures[] = {&nested, &direct};
    for (Failure const* const failure : failures) {
        CHECK(failure->thrown);
        if (strcmp(failure->type, expected_type) != 0) {
            printf("caught as %s, expected %s\n", failure->type, expected_type);
            ++g_failures;
        }
        if (out_of_memory) {
            CHECK(strcmp(failure->what, "bad allocation") == 0); // caught as std::exception, with MSVC's message
        } else {
            CHECK_EQ(failure->code, code); // caught as winrt::hresult_error, with the code
        }
    }
    // Nothing was remembered: both ask again, and now succeed.
    CHECK(IsRunningWin11());
    CHECK_EQ(Waveforms::BrushContinuous(), 0x100F);
    CHECK_EQ(STANDIN(StandinCalls)(kContractQuery), 3);
}

// Binding the exports by their decorated names, as a host without the import library does.
void BindByDecoratedName(char const*) {
    HMODULE const library = GetModuleHandleW(L"PlatformHelpers.dll");
    auto const is_running_win11 =
        reinterpret_cast<bool (*)()>(GetProcAddress(library, "?IsRunningWin11@PlatformHelpers@Brivel@@YA_NXZ"));
    CHECK(is_running_win11 && is_running_win11());
    for (int i = 0; i < kWaveformCount; ++i) {
        char name[160];
        snprintf(name, sizeof(name), "?%s@KnownSimpleHapticsControllerWaveformsHelper@PlatformHelpers@Brivel@@YAGXZ",
                 kWaveformNames[i]);
        auto const read = reinterpret_cast<std::uint16_t (*)()>(GetProcAddress(library, name));
        CHECK(read != nullptr);
        if (read) {
            CHECK_EQ(read(), kWindows11Values[i]);
        }
    }
}

// The exit code of this host run again with `arguments`, in a process of its own.
DWORD ExitCodeOfSelf(wchar_t const* const arguments) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t command[MAX_PATH + 256];
    _snwprintf(command, sizeof(command) / sizeof(command[0]), L"\"%ls\" %ls", self, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
        printf("the child did not start: error %lu\n", GetLastError());
        ++g_failures;
        return 0;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return code;
}

// The stack cookie the load configuration names was randomised by the loader.
void StackCookieIsRandomised(char const*) {
    auto* const base = reinterpret_cast<unsigned char*>(GetModuleHandleW(L"PlatformHelpers.dll"));
    auto const* const dos = reinterpret_cast<IMAGE_DOS_HEADER const*>(base);
    auto const* const nt = reinterpret_cast<IMAGE_NT_HEADERS64 const*>(base + dos->e_lfanew);
    IMAGE_DATA_DIRECTORY const& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG];
    CHECK(entry.VirtualAddress != 0);
    auto const* const config = reinterpret_cast<IMAGE_LOAD_CONFIG_DIRECTORY64 const*>(base + entry.VirtualAddress);
    CHECK(config->SecurityCookie != 0);
    if (config->SecurityCookie) {
        std::uint64_t const cookie = *reinterpret_cast<std::uint64_t const*>(config->SecurityCookie);
        CHECK(cookie != 0x00002B992DDFA232ull);
        CHECK(cookie != 0);
    }
}

// A stack buffer overrun in a module built like the library ends the process at once.
void StackOverrunEndsTheProcess(char const*) {
    CHECK_EQ(ExitCodeOfSelf(L"overrun-child"), 0xC0000409u); // STATUS_STACK_BUFFER_OVERRUN
}

void OverrunChild(char const*) {
    HMODULE const module = LoadLibraryW(L"stack-overrun.dll");
    auto const overrun = reinterpret_cast<int (*)(int)>(GetProcAddress(module, "Overrun"));
    CHECK(overrun != nullptr);
    if (overrun) {
        overrun(64);
    }
    printf("the overrun went unnoticed\n");
    exit(2);
}

// ---------------------------------------------------------------------------------------------------------
// A faulty platform

// A class module that writes past its out-value (ARGUMENT: "SITE BYTES EXPORT", EXPORT IsRunningWin11 or
// BrushContinuous), in a child: the stack check of the frame it wrote into ends the process at once.
void Overrun(char const* const argument) {
    wchar_t arguments[256];
    _snwprintf(arguments, sizeof(arguments) / sizeof(arguments[0]), L"platform-overrun-child \"%hs\"", argument);
    CHECK_EQ(ExitCodeOfSelf(arguments), 0xC0000409u); // STATUS_STACK_BUFFER_OVERRUN; 2: unnoticed
}

void PlatformOverrunChild(char const* const argument) {
    char site[128] = {};
    int bytes = 0;
    char call[32] = {};
    if (sscanf(argument, "%127s %d %31s", site, &bytes, call) != 3) {
        printf("platform-overrun-child SITE BYTES EXPORT\n");
        exit(64);
    }
    bool const waveform = strcmp(call, "BrushContinuous") == 0;
    if (waveform && !IsRunningWin11()) {
        exit(3);
    }
    STANDIN(StandinOverrun)(site, bytes);
    if (waveform) {
        Waveforms::BrushContinuous();
    } else {
        IsRunningWin11();
    }
    printf("the overrun went unnoticed\n");
    exit(2);
}

constexpr DWORD kAccessViolation = 0xC0000005;
constexpr DWORD kRaised = 0xE0424242; // a code of the host's own, as RaiseException takes them

struct Raising {
    DWORD code;
    int remaining;
};

// A site's callback: raises once, then lets calls through.
void RaiseOnce(void* const context) {
    auto& raising = *static_cast<Raising*>(context);
    if (raising.remaining == 0) {
        return;
    }
    --raising.remaining;
    if (raising.code == kAccessViolation) {
        int* volatile nowhere = nullptr;
        *nowhere = 1;
    } else {
        RaiseException(raising.code, 0, 0, nullptr);
    }
}

// The code of the structured exception that `call` raised, caught by __except; 0 if none was.
template <typename Result>
DWORD StructuredExceptionOf(Result (*const call)()) {
    DWORD code = 0;
    __try {
        call();
    } __except (code = GetExceptionCode(), EXCEPTION_EXECUTE_HANDLER) {
    }
    return code;
}

// Waits for a caller for at most 30 s; a caller that never returns fails the case and ends the process.
template <typename Result>
void JoinInTime(Caller<Result>& caller, char const* const what) {
    if (WaitForSingleObject(caller.thread, 30000) != WAIT_OBJECT_0) {
        printf("%s never returned: a guard is still held\n", what);
        exit(1);
    }
    CloseHandle(caller.thread);
}

// A structured exception inside a platform call, caught by the host's __except (ARGUMENT: the source): then a
// call from another thread and one from the same thread both evaluate again and answer.
void StructuredException(char const* const source) {
    struct Source {
        char const* name;
        char const* site;
        DWORD code;
        std::uint16_t (*call)();
        std::uint16_t answer;
    };
    static constexpr Source kSources[] = {
        {"contract-query", kContractQuery, kRaised, [] { return static_cast<std::uint16_t>(IsRunningWin11()); }, 1},
        {"nested-contract-query", kContractQuery, kRaised, [] { return Waveforms::BrushContinuous(); }, 0x100F},
        {"getter", "EraserContinuous", kRaised, [] { return Waveforms::EraserContinuous(); }, 0x1010},
        {"dll-get-activation-factory", kWaveforms, kRaised, [] { return Waveforms::InkContinuous(); }, 0x100B},
        {"access-violation-in-a-getter", "PencilContinuous", kAccessViolation,
         [] { return Waveforms::PencilContinuous(); }, 0x100C},
    };
    Source const* found = nullptr;
    for (Source const& candidate : kSources) {
        if (strcmp(candidate.name, source) == 0) {
            found = &candidate;
        }
    }
    if (!found) {
        printf("no such source: %s\n", source);
        exit(64);
    }
    Raising raising{found->code, 1};
    STANDIN(StandinOnCall)(found->site, RaiseOnce, &raising);
    CHECK_EQ(StructuredExceptionOf(found->call), found->code);

    Caller<std::uint16_t> other(found->call);
    other.Start();
    JoinInTime(other, "another thread's call");
    CHECK(!other.failure.thrown);
    CHECK_EQ(other.result, found->answer);
    Failure const same = FailureOf([&] { CHECK_EQ(found->call(), found->answer); });
    CHECK(!same.thrown);
    STANDIN(StandinOnCall)(found->site, nullptr, nullptr);
}

// A vectored exception handler that calls the library when it first sees a C++ exception (as crash reporters
// and loggers do) runs while the library's exception is being dispatched: the library holds no lock then.
constexpr DWORD kMsvcCxxException = 0xE06D7363;

struct Nested {
    int depth;
    bool called;
    bool returned;
    std::int32_t code;
} g_nested;

LONG CALLBACK CallTheLibraryOnFirstSight(EXCEPTION_POINTERS* const exception) {
    if (exception->ExceptionRecord->ExceptionCode != kMsvcCxxException || g_nested.depth > 0) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    ++g_nested.depth; // one nested level: the handler sees its own call's exception, and lets it pass
    g_nested.called = true;
    Failure const failure = FailureOf([] { IsRunningWin11(); });
    g_nested.returned = !failure.thrown;
    g_nested.code = failure.code;
    --g_nested.depth;
    return EXCEPTION_CONTINUE_SEARCH;
}

void CallBackCatching(void*) {
    FailureOf([] { IsRunningWin11(); });
}

// The contract query calls back into IsRunningWin11 on the evaluating thread, which is refused with
// hresult_illegal_method_call; the handler sees that exception first and calls IsRunningWin11 itself: it
// gets hresult_illegal_method_call, and the evaluation then answers.
void VectoredHandler(char const*) {
    STANDIN(StandinOnCall)(kContractQuery, CallBackCatching, nullptr);
    void* const handler = AddVectoredExceptionHandler(1, CallTheLibraryOnFirstSight);
    Caller<bool> caller(IsRunningWin11);
    caller.Start();
    JoinInTime(caller, "IsRunningWin11 with the handler installed");
    RemoveVectoredExceptionHandler(handler);
    STANDIN(StandinOnCall)(kContractQuery, nullptr, nullptr);

    CHECK(!caller.failure.thrown);
    CHECK(caller.result);
    CHECK(g_nested.called);
    CHECK(!g_nested.returned);
    CHECK_EQ(g_nested.code, static_cast<std::int32_t>(0x8000000Eu));
    CHECK_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
}

struct Case {
    char const* name;
    void (*run)(char const* argument);
};

constexpr Case kCases[] = {
    {"wine-runtime", WineRuntime},
    {"standin-classes", StandinClasses},
    {"concurrent-first-callers-wait", ConcurrentFirstCallersWait},
    {"a-waiter-takes-over-after-a-failure", AWaiterTakesOverAfterAFailure},
    {"nested-evaluation", NestedEvaluation},
    {"failure-table", FailureTableRow},
    {"bind-by-decorated-name", BindByDecoratedName},
    {"stack-cookie-is-randomised", StackCookieIsRandomised},
    {"stack-overrun-ends-the-process", StackOverrunEndsTheProcess},
    {"overrun-child", OverrunChild},
    {"overrun", Overrun},
    {"platform-overrun-child", PlatformOverrunChild},
    {"structured-exception", StructuredException},
    {"vectored-handler", VectoredHandler},
};

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2) {
        for (Case const& entry : kCases) {
            if (strcmp(argv[1], entry.name) == 0) {
                entry.run(argc >= 3 ? argv[2] : "");
                printf("%s: %s\n", entry.name, g_failures ? "FAILED" : "passed");
                return g_failures ? 1 : 0;
            }
        }
    }
    printf("usage: %s CASE [ARGUMENT]; cases:", argc ? argv[0] : "msvc-host-tests");
    for (Case const& entry : kCases) {
        printf(" %s", entry.name);
    }
    printf("\n");
    return 2;
}
