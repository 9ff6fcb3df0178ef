// The MSVC-ABI host's harness and main: the cases of tests/ that every harness compiles (case.h, through
// wine/msvc_host.h), on the C runtime alone, since GoogleTest needs a C++ standard library this flavour lacks
// here; and, in its own table below, the cases only this host has so far.
//   msvc-host-tests --list    every case, a line each: the Wine prefix it runs in ("own" or "standin"), its
//                             name (a shared case's as GoogleTest names it)
//   msvc-host-tests CASE      runs one case in this process, prints what failed, exits with 0 or 1
// CTest registers exactly what --list prints (msvc-tests.cmake), so a case written anywhere the host
// compiles always runs.
//
// The host links PlatformHelpers.lib, so every call here crosses the module boundary as an MSVC
// application's does; the stand-in (StandinClasses.dll, GNU-built) is reached by name.

#include "case.h"
#include "exports.h"
#include "failure_rows.h"
#include "standin.h"
#include "wine/loader_entry.h"
#include "wine/process.h"
#include "wine/reload.h"
#include "wine/stack_cookie.h"

#include <PlatformHelpers/PlatformHelpers.h>

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

// ---------------------------------------------------------------------------------------------------------
// The harness: the registered cases and their failures

namespace harness {
// In the order the cases registered: each file's in its order, the files in the link's.
Case* g_first = nullptr;
Case* g_last = nullptr;
namespace {
std::atomic<int> g_failures{0};
} // namespace

void Register(Case* const entry) {
    entry->next = nullptr;
    (g_last ? g_last->next : g_first) = entry;
    g_last = entry;
}

std::atomic<int>& Failures() {
    return g_failures;
}
} // namespace harness

namespace {

namespace Waveforms = Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper;
using Brivel::PlatformHelpers::IsRunningWin11;

// ---------------------------------------------------------------------------------------------------------
// Checks of the cases below

void Failed(char const* const file, int const line, char const* const what) {
    printf("%s(%d): failed: %s\n", file, line, what);
    ++harness::Failures();
}

#define CHECK(condition) ((condition) ? (void)0 : Failed(__FILE__, __LINE__, #condition))
#define CHECK_EQ(actual, expected)                                                                             \
    do {                                                                                                       \
        long long const actual_value = static_cast<long long>(actual);                                         \
        long long const expected_value = static_cast<long long>(expected);                                     \
        if (actual_value != expected_value) {                                                                  \
            printf("%s(%d): failed: %s is %lld (0x%llX), expected %lld (0x%llX)\n", __FILE__, __LINE__, #actual,  \
                   actual_value, actual_value, expected_value, expected_value);                                \
            ++harness::Failures();                                                                             \
        }                                                                                                      \
    } while (false)
#define CHECK_STR(actual, expected)                                                                            \
    do {                                                                                                       \
        if (strcmp((actual), (expected)) != 0) {                                                               \
            printf("%s(%d): failed: %s is \"%s\", expected \"%s\"\n", __FILE__, __LINE__, #actual, (actual),      \
                   (expected));                                                                                \
            ++harness::Failures();                                                                             \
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

struct Text {
    char text[1024];
};

Text ModuleLog() {
    Text log{};
    STANDIN(StandinModuleLog)(log.text, sizeof(log.text));
    return log;
}

// ---------------------------------------------------------------------------------------------------------
// What a call threw

struct Failure {
    bool thrown = false;
    char const* type = "";
    std::int32_t code = 0;
    char message[256] = {}; // of a winrt::hresult_error, as ASCII ('?' for anything else)
    char const* what = "";  // of a std::exception
};

// The type of the exception being handled, by the handlers a host writes; only inside a handler.
char const* HandledType() {
    try {
        throw;
    }
#define HOST_CATCH(type)                                                                                       \
    catch (winrt::type const&) {                                                                               \
        return #type;                                                                                          \
    }
    PLATFORMHELPERS_TEST_ERROR_TYPES(HOST_CATCH)
#undef HOST_CATCH
    catch (winrt::hresult_error const&) {
        return "hresult_error";
    } catch (std::bad_alloc const&) {
        return "bad_alloc";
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
        projection::message_text const message = error.message();
        for (unsigned i = 0; i < message.size() && i + 1 < sizeof(failure.message); ++i) {
            wchar_t const unit = message.c_str()[i];
            failure.message[i] = unit < 0x80 ? static_cast<char>(unit) : '?';
        }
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
// Threads and processes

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
    bool Running() const { return WaitForSingleObject(thread, 0) == WAIT_TIMEOUT; }
    // Waits for the caller for at most 30 s; one that never returns fails the case and ends the process.
    void Join(char const* const what = "a caller") {
        if (WaitForSingleObject(thread, 30000) != WAIT_OBJECT_0) {
            printf("%s never returned: a guard is still held\n", what);
            exit(1);
        }
        CloseHandle(thread);
    }
};

// Runs this host again with `arguments`, in a process of its own: its exit code, and what it printed.
DWORD RunSelf(char const* const arguments, Text* const output = nullptr) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    char command[MAX_PATH + 512];
    snprintf(command, sizeof(command), "\"%s\" %s", self, arguments);
    Text printed{};
    DWORD length = 0;
    process::Result const ran = process::Run(command, [&](char const* const data, DWORD const size) {
        DWORD const room = sizeof(printed.text) - 1 - length;
        DWORD const kept = size < room ? size : room;
        memcpy(printed.text + length, data, kept);
        length += kept;
    });
    if (!ran.started) {
        printf("the child did not start: error %lu\n", ran.error);
        ++harness::Failures();
        return 0;
    }
    if (output) {
        *output = printed;
    } else {
        fputs(printed.text, stdout);
    }
    return ran.exit_code;
}

// ---------------------------------------------------------------------------------------------------------
// The machines

// Wine's own runtime: not Windows 11, and the haptics class never activated.
void WineRuntime(char const*) {
    for (int round = 0; round < 2; ++round) {
        for (auto const& entry : exports::kExports) {
            CHECK_EQ(entry.call(), 0);
        }
    }
    CHECK(!GetModuleHandleW(L"Windows.Devices.Haptics.dll"));
    CHECK(!GetModuleHandleW(L"StandinClasses.dll"));
}

// ApiInformation registered to the stand-in's class module; the haptics class found by the fallback beside
// the host.
void StandinClasses(char const*) {
    CHECK(!GetModuleHandleW(L"Windows.Devices.Haptics.dll"));
    for (auto const& entry : exports::kExports) {
        CHECK_EQ(entry.call(), entry.windows11_value);
    }
    CHECK(GetModuleHandleW(L"Windows.Devices.Haptics.dll"));
    CHECK_EQ(STANDIN(StandinCalls)(kApiInformation), 1);
    CHECK_EQ(STANDIN(StandinCalls)(kWaveforms), 1);
    CHECK_EQ(STANDIN(StandinLiveReferences)(), 2); // the two cached factories, nothing else
}

// ---------------------------------------------------------------------------------------------------------
// Activation

// The library's own loads never search the current directory: a class module only there is not loaded,
// and one beside the application is.
void CurrentDirectoryIsNotSearched(char const*) {
    wchar_t folder[MAX_PATH];
    GetModuleFileNameW(nullptr, folder, MAX_PATH);
    wcscpy(wcsrchr(folder, L'\\'), L"\\elsewhere"); // Windows.Foundation.dll, which yields ApiInformation
    CHECK(SetCurrentDirectoryW(folder));
    STANDIN(StandinSetRegistered)(kApiInformation, false);
    STANDIN(StandinSetModuleServes)("Windows.Foundation.Metadata", false);
    STANDIN(StandinSetModuleServes)("Windows.Foundation", true);
    CHECK(FailureOf(IsRunningWin11).thrown);
    CHECK(!GetModuleHandleW(L"Windows.Foundation.dll")); // the current directory was not searched

    STANDIN(StandinSetModuleServes)("Windows.Foundation.Metadata", true);
    CHECK(IsRunningWin11()); // the module beside the application was found
    CHECK(!GetModuleHandleW(L"Windows.Foundation.dll"));
}

// The library's loads search the folders a host added with AddDllDirectory too (the default DLL directories).
void AddedDllDirectoryIsSearched(char const*) {
    wchar_t folder[MAX_PATH];
    GetModuleFileNameW(nullptr, folder, MAX_PATH);
    wcscpy(wcsrchr(folder, L'\\'), L"\\elsewhere"); // Windows.Foundation.dll, which yields ApiInformation
    DLL_DIRECTORY_COOKIE const added = AddDllDirectory(folder);
    CHECK(added != nullptr);
    STANDIN(StandinSetRegistered)(kApiInformation, false);
    STANDIN(StandinSetModuleServes)("Windows.Foundation.Metadata", false);
    STANDIN(StandinSetModuleServes)("Windows.Foundation", true);
    Failure const failure = FailureOf(IsRunningWin11);
    CHECK(!failure.thrown); // the module in the added folder was found
    CHECK(GetModuleHandleW(L"Windows.Foundation.dll") != nullptr);
    RemoveDllDirectory(added);
}

// Modules that yield nothing are unloaded: Windows.dll beside the host, which has no DllGetActivationFactory,
// and one whose factory is S_OK and null.
void ModulesThatYieldNothingAreUnloaded(char const*) {
    CHECK(IsRunningWin11());
    STANDIN(StandinSetModuleServes)("Windows.Devices.Haptics", false);
    CHECK_STR(FailureOf(Waveforms::BrushContinuous).type, "hresult_class_not_registered");
    CHECK_STR(ModuleLog().text, "load:Windows.Devices.Haptics unload:Windows.Devices.Haptics load:Windows.Devices "
                                "unload:Windows.Devices load:Windows unload:Windows");
    CHECK(!GetModuleHandleW(L"Windows.dll"));

    STANDIN(StandinSetModuleServes)("Windows.Devices.Haptics", true);
    STANDIN(StandinSetModuleYieldsNothing)("Windows.Devices.Haptics", true);
    STANDIN(StandinSetModuleServes)("Windows.Devices", true);
    CHECK_EQ(Waveforms::BrushContinuous(), 0x100F);
    CHECK_STR(ModuleLog().text, "load:Windows.Devices.Haptics unload:Windows.Devices.Haptics load:Windows.Devices "
                                "unload:Windows.Devices load:Windows unload:Windows load:Windows.Devices.Haptics "
                                "unload:Windows.Devices.Haptics load:Windows.Devices");
    CHECK(!GetModuleHandleW(L"Windows.Devices.Haptics.dll"));
    CHECK(GetModuleHandleW(L"Windows.Devices.dll") != nullptr);
}

// combase is loaded and its entry points looked up once per process: the activations that follow, failing
// or not, load it no more (wine_standin_tests.cpp).
void CombaseIsLookedUpOnce(char const*) {
    CHECK(IsRunningWin11());
    constexpr int kFailures = 20;
    STANDIN(StandinInject)(kWaveforms, kFail, kFailures + 1);
    // The first activation of the class raises combase's load count once, for good (what Wine loads for a
    // class it does not know); the count is taken after it.
    CHECK(FailureOf(Waveforms::BrushContinuous).thrown);
    unsigned short before = 0;
    CHECK(loader_entry::LoadCountOf(L"combase.dll", &before));
    for (int i = 0; i < kFailures; ++i) {
        CHECK(FailureOf(Waveforms::BrushContinuous).thrown);
    }
    unsigned short after = 0;
    CHECK(loader_entry::LoadCountOf(L"combase.dll", &after));
    CHECK_EQ(after, before); // combase was not loaded again
    CHECK_EQ(Waveforms::BrushContinuous(), 0x100F);
}

// Unloading runs nothing of the library's own: a copy that is loaded, asked everything, unloaded and loaded
// again asks the platform again, while the statics the first load cached stay held (wine_standin_tests.cpp).
void ACopyUnloadedAndLoadedAgainReleasesNothing(char const*) {
    wchar_t copy[MAX_PATH];
    CHECK(reload::Copy(L"PlatformHelpers.dll", copy));
    reload::Round const first = reload::AskEverything(copy);
    CHECK(first.loaded && first.unloaded);
    CHECK_EQ(first.answered, 7);
    CHECK_EQ(STANDIN(StandinLiveReferences)(), 2); // the unloaded copy released nothing
    reload::Round const second = reload::AskEverything(copy);
    CHECK(second.loaded && second.unloaded);
    CHECK_EQ(second.answered, 7);
    CHECK_EQ(STANDIN(StandinCalls)(kApiInformation), 2);
    CHECK_EQ(STANDIN(StandinCalls)(kWaveforms), 2);
    CHECK_EQ(STANDIN(StandinLiveReferences)(), 4); // both loads' statics, each class's
    DeleteFileW(copy);
}

// DllMain asked the loader for no thread attach and detach notifications.
void ThreadNotificationsAreOff(char const*) {
    std::uint32_t flags = 0;
    CHECK(loader_entry::FlagsOf(L"PlatformHelpers.dll", &flags));
    CHECK((flags & loader_entry::kNoThreadNotifications) != 0);
}

// Binding the exports by their decorated names, as a host without the import library does.
void BindByDecoratedName(char const*) {
    HMODULE const library = GetModuleHandleW(L"PlatformHelpers.dll");
    for (auto const& entry : exports::kExports) {
        auto const function = GetProcAddress(library, entry.msvc_name);
        CHECK(function != nullptr);
        if (!function) {
            continue;
        }
        if (&entry == &exports::kIsRunningWin11) {
            CHECK(reinterpret_cast<bool (*)()>(function)());
        } else {
            CHECK_EQ(reinterpret_cast<std::uint16_t (*)()>(function)(), entry.windows11_value);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Stack cookies

using stack_cookie::kProcesses;
using stack_cookie::kUnseeded;
using stack_cookie::Seen;

// In a child: the library's cookie, and what the two probe modules saw.
void CookiesChild(char const*) {
    stack_cookie::PrintSeen();
}

// What each of kProcesses children saw.
struct SeenByChildren {
    Seen seen[kProcesses]{};

    SeenByChildren() {
        for (Seen& each : seen) {
            Text output{};
            CHECK_EQ(RunSelf("cookies-child", &output), 0);
            CHECK(stack_cookie::ReadSeen(output.text, &each));
        }
    }
};

// The library's stack cookie is random: neither the unseeded value nor 0, and not the same in every process.
void StackCookieDiffersBetweenProcesses(char const*) {
    SeenByChildren const children;
    CHECK(stack_cookie::Seeded(children.seen, &Seen::library));
    CHECK(stack_cookie::Differs(children.seen, &Seen::library));
}

// The loader randomises a cookie that a module's load configuration names, before its entry point runs.
void StackCookieIsRandomisedByTheLoader(char const*) {
    SeenByChildren const children;
    CHECK(stack_cookie::Seeded(children.seen, &Seen::loader_at_entry));
    CHECK(stack_cookie::Differs(children.seen, &Seen::loader_at_entry));
}

// Where the loader did not (no load configuration names the cookie), the runtime's entry point seeds it.
void StackCookieIsSeededByTheRuntime(char const*) {
    SeenByChildren const children;
    for (Seen const& each : children.seen) {
        CHECK_EQ(each.runtime_at_entry, kUnseeded);
    }
    CHECK(stack_cookie::Seeded(children.seen, &Seen::runtime_after_entry));
    CHECK(stack_cookie::Differs(children.seen, &Seen::runtime_after_entry));
}

// The shipped DLL's own entry point: a copy whose load configuration no longer names the cookie, so that no
// loader seeds it, has it seeded, and differently in each process.
void StackCookieIsSeededByTheLibrarysEntryPoint(char const*) {
    SeenByChildren const children;
    CHECK(stack_cookie::Seeded(children.seen, &Seen::library_entry_point));
    CHECK(stack_cookie::Differs(children.seen, &Seen::library_entry_point));
}

// A stack buffer overrun in a module built like the library ends the process at once.
void StackOverrunEndsTheProcess(char const*) {
    CHECK_EQ(RunSelf("overrun-child"), 0xC0000409u); // STATUS_STACK_BUFFER_OVERRUN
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

// A class module that writes past its out-value (argument: "SITE BYTES EXPORT", EXPORT IsRunningWin11 or
// BrushContinuous), in a child: the stack check of the stack frame it wrote into ends the process at once.
// As a debugger sees it: the fast fail of a failed stack check, FAST_FAIL_STACK_COOKIE_CHECK_FAILURE (2),
// raised once, as a second chance that cannot be continued; the exit status alone is the same for every
// fast-fail code. arm64 Wine on qemu cannot start a process under a debugger (its wineserver handshake fails
// an assertion), so there the exit status is all this sees; the contract check reads the code from the DLL.
void Overrun(char const* const argument) {
#if defined(_M_ARM64) || defined(__aarch64__)
    char arguments[256];
    snprintf(arguments, sizeof(arguments), "platform-overrun-child \"%s\"", argument);
    CHECK_EQ(RunSelf(arguments), 0xC0000409u); // STATUS_STACK_BUFFER_OVERRUN; 2: unnoticed
#else
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    char command[MAX_PATH + 512];
    snprintf(command, sizeof(command), "\"%s\" platform-overrun-child \"%s\"", self, argument);
    process::Debugged const seen = process::RunDebugged(command);
    CHECK(seen.started);
    CHECK_EQ(seen.exit_code, 0xC0000409u); // STATUS_STACK_BUFFER_OVERRUN; 2: unnoticed
    CHECK(seen.failed_fast);
    CHECK_EQ(seen.parameters, 1);
    CHECK_EQ(seen.fast_fail, 2); // FAST_FAIL_STACK_COOKIE_CHECK_FAILURE
    CHECK(!seen.first_chance);
    CHECK(!seen.continuable);
#endif
}

void PlatformOverrunChild(char const* const argument) {
    char site[128] = {};
    int bytes = 0;
    char call[32] = {};
    if (sscanf(argument, "%127s %d %31s", site, &bytes, call) != 3) {
        printf("platform-overrun-child \"SITE BYTES EXPORT\"\n");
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

// A structured exception inside a platform call, caught by the host's __except (argument: the source):
// then a call from another thread and one from the same thread both evaluate again and answer.
void StructuredException(char const* const source) {
    struct Source {
        char const* name;
        char const* site;
        DWORD code;
        std::uint16_t (*call)();
        std::uint16_t answer;
    };
    static constexpr Source kSources[] = {
        {"contract-query", kContractQuery, kRaised, exports::CallIsRunningWin11, 1},
        {"nested-contract-query", kContractQuery, kRaised, exports::CallBrushContinuous, 0x100F},
        {"getter", "EraserContinuous", kRaised, exports::CallEraserContinuous, 0x1010},
        {"dll-get-activation-factory", kWaveforms, kRaised, exports::CallInkContinuous, 0x100B},
        {"access-violation-in-a-getter", "PencilContinuous", kAccessViolation, exports::CallPencilContinuous,
         0x100C},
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
    other.Join("another thread's call");
    CHECK(!other.failure.thrown);
    CHECK_EQ(other.result, found->answer);
    Failure const same = FailureOf([&] { CHECK_EQ(found->call(), found->answer); });
    CHECK(!same.thrown);
    STANDIN(StandinOnCall)(found->site, nullptr, nullptr);
}

// A vectored exception handler that calls the library when it first sees a C++ exception (as crash
// reporters and loggers do) runs while the library's exception is being dispatched: the library holds no
// lock then.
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
    caller.Join("IsRunningWin11 with the handler installed");
    RemoveVectoredExceptionHandler(handler);
    STANDIN(StandinOnCall)(kContractQuery, nullptr, nullptr);

    CHECK(!caller.failure.thrown);
    CHECK(caller.result);
    CHECK(g_nested.called);
    CHECK(!g_nested.returned);
    CHECK_EQ(g_nested.code, static_cast<std::int32_t>(0x8000000Eu));
    CHECK_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
}

// ---------------------------------------------------------------------------------------------------------
// The table of the cases only this host has

struct OwnCase {
    char const* prefix; // the Wine prefix it runs in: "own" or "standin"; null for a child, never listed
    char const* name;
    void (*run)(char const* argument);
    char const* argument;
};

constexpr OwnCase kOwnCases[] = {
    {"own", "wine-runtime", WineRuntime, ""},
    {"standin", "standin-classes", StandinClasses, ""},
    {"standin", "current-directory-is-not-searched", CurrentDirectoryIsNotSearched, ""},
    {"standin", "added-dll-directory-is-searched", AddedDllDirectoryIsSearched, ""},
    {"standin", "combase-is-looked-up-once", CombaseIsLookedUpOnce, ""},
    {"standin", "a-copy-unloaded-and-loaded-again-releases-nothing", ACopyUnloadedAndLoadedAgainReleasesNothing, ""},
    {"standin", "modules-that-yield-nothing-are-unloaded", ModulesThatYieldNothingAreUnloaded, ""},
    {"standin", "thread-notifications-are-off", ThreadNotificationsAreOff, ""},
    {"standin", "bind-by-decorated-name", BindByDecoratedName, ""},
    {"standin", "stack-cookie-differs-between-processes", StackCookieDiffersBetweenProcesses, ""},
    {"standin", "stack-cookie-is-randomised-by-the-loader", StackCookieIsRandomisedByTheLoader, ""},
    {"standin", "stack-cookie-is-seeded-by-the-runtime", StackCookieIsSeededByTheRuntime, ""},
    {"standin", "stack-cookie-is-seeded-by-the-librarys-entry-point", StackCookieIsSeededByTheLibrarysEntryPoint, ""},
    {"standin", "stack-overrun-ends-the-process", StackOverrunEndsTheProcess, ""},
    {"standin", "overrun.contract-query.10", Overrun, "IsApiContractPresent 10 IsRunningWin11"},
    {"standin", "overrun.contract-query.34", Overrun, "IsApiContractPresent 34 IsRunningWin11"},
    {"standin", "overrun.contract-query.96", Overrun, "IsApiContractPresent 96 IsRunningWin11"},
    {"standin", "overrun.getter.10", Overrun, "BrushContinuous 10 BrushContinuous"},
    {"standin", "overrun.getter.34", Overrun, "BrushContinuous 34 BrushContinuous"},
    {"standin", "overrun.getter.96", Overrun, "BrushContinuous 96 BrushContinuous"},
    // The haptics class's module beside the host writes the factory it yields past the library's out-value.
    {"standin", "overrun.dll-get-activation-factory.10", Overrun,
     "Windows.Devices.Haptics.KnownSimpleHapticsControllerWaveforms 10 BrushContinuous"},
    {"standin", "overrun.dll-get-activation-factory.34", Overrun,
     "Windows.Devices.Haptics.KnownSimpleHapticsControllerWaveforms 34 BrushContinuous"},
    {"standin", "overrun.dll-get-activation-factory.96", Overrun,
     "Windows.Devices.Haptics.KnownSimpleHapticsControllerWaveforms 96 BrushContinuous"},
    {"standin", "structured-exception.contract-query", StructuredException, "contract-query"},
    {"standin", "structured-exception.nested-contract-query", StructuredException, "nested-contract-query"},
    {"standin", "structured-exception.getter", StructuredException, "getter"},
    {"standin", "structured-exception.dll-get-activation-factory", StructuredException,
     "dll-get-activation-factory"},
    {"standin", "structured-exception.access-violation-in-a-getter", StructuredException,
     "access-violation-in-a-getter"},
    {"standin", "vectored-handler", VectoredHandler, ""},
    {nullptr, "overrun-child", OverrunChild, ""},
    {nullptr, "cookies-child", CookiesChild, ""},
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// main

// The Wine prefix the shared cases run in: this host is the simulated Windows 11 machine's.
constexpr char kSharedPrefix[] = "standin";

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--list") == 0) {
        for (harness::Case const* entry = harness::g_first; entry; entry = entry->next) {
            printf("%s %s\n", kSharedPrefix, entry->name);
        }
        for (OwnCase const& entry : kOwnCases) {
            if (entry.prefix) {
                printf("%s %s\n", entry.prefix, entry.name);
            }
        }
        return 0;
    }
    if (argc >= 2 && strcmp(argv[1], "platform-overrun-child") == 0) {
        PlatformOverrunChild(argc >= 3 ? argv[2] : "");
        return 2;
    }
    if (argc == 2) {
        for (harness::Case const* entry = harness::g_first; entry; entry = entry->next) {
            if (strcmp(argv[1], entry->name) == 0) {
                if (entry->row) {
                    printf("%s: %s\n", entry->name, entry->describe(entry->row).c_str());
                    entry->run(entry->row);
                } else {
                    entry->plain();
                }
                int const failures = harness::Failures().load();
                printf("%s: %s\n", entry->name, failures ? "FAILED" : "passed");
                return failures ? 1 : 0;
            }
        }
        for (OwnCase const& entry : kOwnCases) {
            if (strcmp(argv[1], entry.name) == 0) {
                entry.run(entry.argument);
                int const failures = harness::Failures().load();
                if (entry.prefix) {
                    printf("%s: %s\n", entry.name, failures ? "FAILED" : "passed");
                }
                return failures ? 1 : 0;
            }
        }
    }
    printf("usage: %s --list | CASE\n", argc ? argv[0] : "msvc-host-tests");
    return 64;
}
