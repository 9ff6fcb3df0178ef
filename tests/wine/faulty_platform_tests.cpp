// The DLL on Wine under a platform that misbehaves as a faulty class module or an unusual host can: one that
// writes past the out-value it was given, one that raises a structured exception inside a call, and a host
// whose vectored exception handler calls the library while a C++ exception of the library's is first seen.
// Shared by every harness (case.h). The host catches structured exceptions with __try/__except, as
// MSVC-built hosts do.

#include "case.h"
#include "exports.h"
#include "standin_client.h"
#include "wine/child.h"

#include <windows.h>

namespace {

namespace windows11 = exports::windows11;
using Brivel::PlatformHelpers::IsRunningWin11;
using standin::kContractQuery;
using standin::kWaveforms;

std::uint16_t CallIsRunningWin11() {
    return IsRunningWin11() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------------
// A class module that writes past its out-value: the stack check of the stack frame it wrote into ends the process
// before anything of the overrun is used.

struct OverrunCase {
    char const* name;
    char const* site; // where the platform writes past its out-value
    char const* call; // the export the child calls
    int bytes;
};

text::Text Describe(OverrunCase const& c) {
    return text::Text().Format("%d bytes past the out-value at %s", c.bytes, c.site);
}

constexpr OverrunCase kOverruns[] = {
    {"ContractQuery10", kContractQuery, "IsRunningWin11", 10},
    {"ContractQuery34", kContractQuery, "IsRunningWin11", 34},
    {"ContractQuery96", kContractQuery, "IsRunningWin11", 96},
    {"Getter10", "BrushContinuous", "BrushContinuous", 10},
    {"Getter34", "BrushContinuous", "BrushContinuous", 34},
    {"Getter96", "BrushContinuous", "BrushContinuous", 96},
    // The haptics class is found through Windows.Devices.Haptics.dll beside the host: its
    // DllGetActivationFactory writes the factory into the library's stack frame.
    {"DllGetActivationFactory10", kWaveforms, "BrushContinuous", 10},
    {"DllGetActivationFactory34", kWaveforms, "BrushContinuous", 34},
    {"DllGetActivationFactory96", kWaveforms, "BrushContinuous", 96},
};

// As a debugger sees it: the fast fail of a failed stack check, FAST_FAIL_STACK_COOKIE_CHECK_FAILURE (2),
// raised once, as a second chance that cannot be continued; the exit status alone is the same for every
// fast-fail code. arm64 Wine on qemu cannot start a process under a debugger (its wineserver handshake fails
// an assertion), so there the exit status is all this sees; the contract check reads the code from the DLL.
TEST_TABLE(Sites, Overrun, EndsTheProcessInTheFailedStackCheck, OverrunCase, kOverruns) {
    OverrunCase const& c = GetParam();
    text::Text const arguments = text::Text().Format("overrun \"%s\" %d %s", c.site, c.bytes, c.call);
#if defined(_M_ARM64) || defined(__aarch64__)
    EXPECT_EQ(child::Run(arguments.c_str()), 0xC0000409u) << "STATUS_STACK_BUFFER_OVERRUN; exit code 2: unnoticed";
#else
    process::Debugged const seen = child::RunDebugged(arguments.c_str());
    EXPECT_EQ(seen.exit_code, 0xC0000409u) << "STATUS_STACK_BUFFER_OVERRUN; exit code 2: unnoticed";
    ASSERT_TRUE(seen.failed_fast) << "no STATUS_STACK_BUFFER_OVERRUN was raised";
    EXPECT_EQ(seen.parameters, 1u);
    EXPECT_EQ(seen.fast_fail, 2u) << "not FAST_FAIL_STACK_COOKIE_CHECK_FAILURE";
    EXPECT_FALSE(seen.first_chance);
    EXPECT_FALSE(seen.continuable);
#endif
}

// ---------------------------------------------------------------------------------------------------------
// A structured exception inside a platform call, caught by the host's __except: the guards of the
// evaluations it unwound are let go, so the next caller evaluates again, on any thread.

constexpr DWORD kAccessViolation = 0xC0000005;
constexpr DWORD kRaised = 0xE0424242; // a code of the host's own, as RaiseException takes them

struct Raising {
    DWORD code;
    int remaining = 1;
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

// Calls `call` under __except, as an MSVC-style host does; the code caught, or 0 if nothing was raised. (The
// code is taken in the filter: clang for mingw-w64 does not keep it for the handler's block.)
DWORD StructuredExceptionOf(std::uint16_t (*const call)()) {
    DWORD code = 0;
    __try {
        call();
    } __except (code = GetExceptionCode(), EXCEPTION_EXECUTE_HANDLER) {
    }
    return code;
}

struct RaiseCase {
    char const* name;
    char const* site;
    DWORD code;
    std::uint16_t (*call)();
    std::uint16_t answer;
};

text::Text Describe(RaiseCase const& c) {
    return text::Text().Format("0x%lx raised at %s", static_cast<unsigned long>(c.code), c.site);
}

RaiseCase const kRaises[] = {
    {"InTheContractQuery", kContractQuery, kRaised, CallIsRunningWin11, 1},
    {"InTheNestedContractQuery", kContractQuery, kRaised, exports::Waveforms::BrushContinuous,
     windows11::kBrushContinuous},
    {"InAGetter", "EraserContinuous", kRaised, exports::Waveforms::EraserContinuous, windows11::kEraserContinuous},
    {"InDllGetActivationFactory", kWaveforms, kRaised, exports::Waveforms::InkContinuous, windows11::kInkContinuous},
    {"AccessViolationInAGetter", "PencilContinuous", kAccessViolation, exports::Waveforms::PencilContinuous,
     windows11::kPencilContinuous},
};

TEST_TABLE(Sources, StructuredException, LetsTheGuardGoSoThatAnyThreadEvaluatesAgain, RaiseCase, kRaises) {
    RaiseCase const& c = GetParam();
    Raising raising{c.code};
    STANDIN(StandinOnCall)(c.site, RaiseOnce, &raising);
    EXPECT_EQ(StructuredExceptionOf(c.call), c.code);

    threads::Thread<std::uint16_t (*)()> other_thread(c.call);
    EXPECT_EQ(other_thread.Join("another thread's call"), c.answer);
    EXPECT_FALSE(other_thread.Threw()) << "another thread's call";
    EXPECT_NO_THROW(EXPECT_EQ(c.call(), c.answer) << "the same thread's call");
    STANDIN(StandinOnCall)(c.site, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// A vectored exception handler that calls the library when it first sees a C++ exception (as crash reporters
// and loggers do) runs while the library's exception is being dispatched: the library holds no lock then.

// What the C++ runtime raises for a throw: MSVC's, or libgcc's.
#if defined(_MSC_VER)
constexpr DWORD kCxxException = 0xE06D7363;
#else
constexpr DWORD kCxxException = 0x20474343;
#endif

struct Nested {
    int depth = 0;
    bool called = false;
    bool returned = false;
    std::int32_t code = 0;
} g_nested;

LONG CALLBACK CallTheLibraryOnFirstSight(EXCEPTION_POINTERS* const exception) {
    if (exception->ExceptionRecord->ExceptionCode != kCxxException || g_nested.depth > 0) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    ++g_nested.depth; // one nested level: the handler sees its own call's exception, and lets it pass
    g_nested.called = true;
    try {
        IsRunningWin11();
        g_nested.returned = true;
    } catch (winrt::hresult_error const& error) {
        g_nested.code = error.code();
    }
    --g_nested.depth;
    return EXCEPTION_CONTINUE_SEARCH;
}

void CallBackCatching(void*) {
    try {
        IsRunningWin11();
    } catch (winrt::hresult_illegal_method_call const&) {
    }
}

TEST(VectoredHandler, CallingTheLibraryOnARejectedReentryGetsIllegalMethodCallThenTheAnswer) {
    // The contract query calls back into IsRunningWin11 on the evaluating thread, which is refused with
    // hresult_illegal_method_call; the handler sees that exception first and calls IsRunningWin11 itself.
    STANDIN(StandinOnCall)(kContractQuery, CallBackCatching, nullptr);
    void* const handler = AddVectoredExceptionHandler(1, CallTheLibraryOnFirstSight);
    threads::Thread<std::uint16_t (*)()> call(CallIsRunningWin11);
    std::uint16_t const answer = call.Join("IsRunningWin11 with the handler installed");
    RemoveVectoredExceptionHandler(handler);
    STANDIN(StandinOnCall)(kContractQuery, nullptr, nullptr);

    EXPECT_EQ(answer, 1);
    EXPECT_FALSE(call.Threw());
    EXPECT_TRUE(g_nested.called);
    EXPECT_FALSE(g_nested.returned);
    EXPECT_EQ(g_nested.code, standin::Code(0x8000000Eu));
    EXPECT_TRUE(IsRunningWin11());
    EXPECT_EQ(STANDIN(StandinCalls)(kContractQuery), 1);
}

// ---------------------------------------------------------------------------------------------------------
// An __except filter that calls the library when it sees one of the library's C++ exceptions (as crash
// reporters and loggers do) runs while that failure is dispatched, before anything unwinds: the evaluation
// that failed is still in progress on the filter's thread then. A call of another export answers (and
// evaluates, if it must); a call of the failing one is refused with hresult_illegal_method_call, as a call
// into its own evaluation; and once the filter lets the failure go on, it reaches the host's C++ handler
// further up, and the next call asks again.

struct Filtered {
    bool saw = false;            // the filter saw the library's exception
    std::uint16_t eraser = 0;    // what EraserContinuous answered from the filter
    bool eraser_threw = false;
    std::int32_t brush_code = 0; // what BrushContinuous, the failing export, threw from the filter
} g_filtered;

LONG CallTheLibraryFromTheFilter(DWORD const code) {
    if (code != kCxxException || g_filtered.saw) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    g_filtered.saw = true;
    try {
        g_filtered.eraser = exports::Waveforms::EraserContinuous();
    } catch (...) {
        g_filtered.eraser_threw = true;
    }
    try {
        exports::Waveforms::BrushContinuous();
    } catch (winrt::hresult_error const& error) {
        g_filtered.brush_code = error.code();
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// BrushContinuous under a filter that calls the library; nothing here to unwind, as __try requires.
void BrushUnderTheFilter() {
    __try {
        static_cast<void>(exports::Waveforms::BrushContinuous());
    } __except (CallTheLibraryFromTheFilter(GetExceptionCode())) {
    }
}

// 1: the failure reached the host's C++ handler above the filter; 0: nothing was thrown.
std::uint16_t CatchBelowTheFilter() {
    try {
        BrushUnderTheFilter();
    } catch (winrt::hresult_access_denied const&) {
        return 1;
    }
    return 0;
}

TEST(ExceptFilter, CallingTheLibraryWhileItsFailureIsDispatchedAnswersOrRefusesTheCallIntoItself) {
    ASSERT_TRUE(IsRunningWin11());
    STANDIN(StandinInject)("BrushContinuous", standin::Code(0x80070005u), 1);
    threads::Thread<std::uint16_t (*)()> call(CatchBelowTheFilter);
    std::uint16_t const caught = call.Join("BrushContinuous under the filter"); // a lock held would hang here

    EXPECT_EQ(caught, 1) << "the failure did not reach the C++ handler above the filter";
    EXPECT_FALSE(call.Threw());
    EXPECT_TRUE(g_filtered.saw) << "the filter never saw the library's exception";
    EXPECT_FALSE(g_filtered.eraser_threw);
    EXPECT_EQ(g_filtered.eraser, windows11::kEraserContinuous) << "another export, from the filter";
    EXPECT_EQ(g_filtered.brush_code, standin::Code(0x8000000Eu)) << "the failing export, from the filter";
    EXPECT_EQ(exports::Waveforms::BrushContinuous(), windows11::kBrushContinuous);
    EXPECT_EQ(STANDIN(StandinCalls)("BrushContinuous"), 2) << "the failure was remembered";
    EXPECT_EQ(STANDIN(StandinCalls)("EraserContinuous"), 1);
}

} // namespace
