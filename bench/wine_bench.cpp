// How much a remembered answer costs a host of the real DLL under Wine, which runs PE code natively: each
// export against a floor DLL built with the same toolchain and flags and called the same way (through
// __imp_), and against what a user might write instead, at 1 thread and at N (one per processor). Debian
// ships Google Benchmark for Linux only, so this is a small harness of its own: a calibration round, then R
// rounds that each run every case once in a shuffled order; a case's figure is the median of its rounds.
//
//   platformhelpers-wine-bench [ROUNDS]   the figures and the ratio table, then the first call (below)
//   platformhelpers-wine-bench first-call one first call of BrushContinuous in this fresh process
//
// The first call runs where ApiInformation is registered to the stand-in's class module and the haptics
// class is found beside the program, with combase and the stand-in already loaded (as the Linux benchmark
// has them): it reports its time and what it asked of the platform.

#include "floor.h"
#include "standin.h"
#include "wine/process.h"

#include <PlatformHelpers/PlatformHelpers.h>

#include <windows.h>

#include <atomic>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

namespace Waveforms = Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper;

// Each loop calls through the import address table, as any host does; the sum keeps the calls.
#define BENCH_LOOP(name, call)                                                                                 \
    unsigned name(unsigned long long const calls) {                                                            \
        unsigned sum = 0;                                                                                      \
        for (unsigned long long i = 0; i < calls; ++i) {                                                       \
            sum += static_cast<unsigned>(call);                                                                \
        }                                                                                                      \
        return sum;                                                                                            \
    }
BENCH_LOOP(LoopIsRunningWin11, Brivel::PlatformHelpers::IsRunningWin11())
BENCH_LOOP(LoopBrush, Waveforms::BrushContinuous())
BENCH_LOOP(LoopEraser, Waveforms::EraserContinuous())
BENCH_LOOP(LoopGalaxyPen, Waveforms::GalaxyPenContinuous())
BENCH_LOOP(LoopInk, Waveforms::InkContinuous())
BENCH_LOOP(LoopMarker, Waveforms::MarkerContinuous())
BENCH_LOOP(LoopPencil, Waveforms::PencilContinuous())
BENCH_LOOP(LoopFloor, FloorValue())
BENCH_LOOP(LoopCallOnce, CallOnceValue())
BENCH_LOOP(LoopMutex, MutexValue())
#undef BENCH_LOOP

struct Subject {
    char const* name;
    unsigned (*loop)(unsigned long long calls);
};

constexpr Subject kSubjects[] = {
    {"export/IsRunningWin11", LoopIsRunningWin11}, {"export/BrushContinuous", LoopBrush},
    {"export/EraserContinuous", LoopEraser},       {"export/GalaxyPenContinuous", LoopGalaxyPen},
    {"export/InkContinuous", LoopInk},             {"export/MarkerContinuous", LoopMarker},
    {"export/PencilContinuous", LoopPencil},       {"floor/global", LoopFloor},
    {"call_once", LoopCallOnce},                   {"mutex", LoopMutex},
};
constexpr int kSubjectCount = sizeof(kSubjects) / sizeof(kSubjects[0]);
constexpr int kExportCount = 7;
constexpr int kFloor = 7, kCallOnce = 8, kMutex = 9;
constexpr int kMaxRounds = 64;
constexpr double kTargetSeconds = 0.02; // per case and round

double Seconds(LARGE_INTEGER const from, LARGE_INTEGER const to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// One measurement: `threads` threads released together, each making `calls` calls; nanoseconds per call per
// thread, averaged over the threads.
struct Run {
    Subject const* subject;
    unsigned long long calls;
    std::atomic<int> arrived{0};
    std::atomic<bool> go{false};
    double seconds[256];
    unsigned sink[256];
};

struct Worker {
    Run* run;
    int index;
};

DWORD WINAPI Work(void* const argument) {
    Worker const worker = *static_cast<Worker*>(argument);
    Run& run = *worker.run;
    run.arrived.fetch_add(1);
    while (!run.go.load(std::memory_order_acquire)) {
        YieldProcessor();
    }
    LARGE_INTEGER start, stop;
    QueryPerformanceCounter(&start);
    run.sink[worker.index] = run.subject->loop(run.calls);
    QueryPerformanceCounter(&stop);
    run.seconds[worker.index] = Seconds(start, stop);
    return 0;
}

double Measure(Subject const& subject, int const threads, unsigned long long const calls) {
    Run run;
    run.subject = &subject;
    run.calls = calls;
    HANDLE handles[256];
    Worker workers[256];
    for (int t = 0; t < threads; ++t) {
        workers[t] = Worker{&run, t};
        handles[t] = CreateThread(nullptr, 0, Work, &workers[t], 0, nullptr);
    }
    while (run.arrived.load() < threads) {
        YieldProcessor();
    }
    run.go.store(true, std::memory_order_release);
    double total = 0;
    for (int t = 0; t < threads; ++t) {
        WaitForSingleObject(handles[t], INFINITE);
        CloseHandle(handles[t]);
        total += run.seconds[t];
    }
    return total / threads / static_cast<double>(calls) * 1e9;
}

double Median(double* const values, int const count) {
    for (int i = 1; i < count; ++i) { // insertion sort: a few dozen values
        for (int j = i; j > 0 && values[j] < values[j - 1]; --j) {
            double const swap = values[j];
            values[j] = values[j - 1];
            values[j - 1] = swap;
        }
    }
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

unsigned g_random = 20261223;
unsigned Random() {
    g_random ^= g_random << 13;
    g_random ^= g_random >> 17;
    g_random ^= g_random << 5;
    return g_random;
}

#if defined(_MSC_VER)
constexpr char kFlavour[] = "MSVC ABI";
constexpr char kAlternatives[] = "call_once and mutex: InitOnceExecuteOnce and SRWLOCK, which MSVC's std::call_once "
                                 "and std::mutex are built on";
#else
constexpr char kFlavour[] = "GNU ABI";
constexpr char kAlternatives[] = "call_once and mutex: std::call_once and std::mutex of GCC 12's libstdc++";
#endif

// ---------------------------------------------------------------------------------------------------------
// The first call, in a fresh process

int FirstCall() {
    LoadLibraryW(L"combase.dll");
    HMODULE const standin = LoadLibraryW(L"StandinClasses.dll");
    auto const calls = reinterpret_cast<decltype(StandinCalls)*>(GetProcAddress(standin, "StandinCalls"));
    if (!calls) {
        printf("the stand-in is not reachable\n");
        return 1;
    }
    LARGE_INTEGER start, stop;
    QueryPerformanceCounter(&start);
    std::uint16_t const value = Waveforms::BrushContinuous();
    QueryPerformanceCounter(&stop);
    printf("%.0f %u %d %d %d %d\n", Seconds(start, stop) * 1e9, static_cast<unsigned>(value),
           calls("Windows.Foundation.Metadata.ApiInformation"),
           calls("Windows.Devices.Haptics.KnownSimpleHapticsControllerWaveforms"), calls("IsApiContractPresent"),
           calls("BrushContinuous"));
    return 0;
}

// Runs `count` fresh processes of this program for the first call; the median time, and the counts if they
// were the same every time.
void FirstCalls(int const count) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    double times[kMaxRounds];
    int measured = 0;
    int counts[4] = {-1, -1, -1, -1};
    bool same = true;
    for (int i = 0; i < count && measured < kMaxRounds; ++i) {
        char command[MAX_PATH + 32];
        snprintf(command, sizeof(command), "\"%s\" first-call", self);
        char output[256] = {};
        DWORD length = 0;
        process::Result const ran = process::Run(command, [&](char const* const data, DWORD const size) {
            DWORD const room = sizeof(output) - 1 - length;
            DWORD const kept = size < room ? size : room;
            memcpy(output + length, data, kept);
            length += kept;
        });
        if (!ran.started) {
            break;
        }
        double nanoseconds = 0;
        unsigned value = 0;
        int seen[4];
        if (sscanf(output, "%lf %u %d %d %d %d", &nanoseconds, &value, &seen[0], &seen[1], &seen[2], &seen[3]) == 6) {
            times[measured++] = nanoseconds;
            for (int k = 0; k < 4; ++k) {
                same = same && (counts[k] < 0 || counts[k] == seen[k]);
                counts[k] = seen[k];
            }
        }
    }
    if (!measured) {
        printf("\nfirst call: not measured (the stand-in's prefix is needed)\n");
        return;
    }
    printf("\nFirst call of BrushContinuous in a fresh process, combase and the stand-in loaded: median %.1f us of "
           "%d\n",
           Median(times, measured) / 1000, measured);
    printf("  asked the platform: ApiInformation activated %d, haptics activated %d, IsApiContractPresent %d, "
           "BrushContinuous %d%s\n",
           counts[0], counts[1], counts[2], counts[3], same ? "" : " (varied between runs)");
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "first-call") == 0) {
        return FirstCall();
    }
    int const rounds = argc >= 2 ? atoi(argv[1]) : 15;
    if (rounds < 1 || rounds > kMaxRounds) {
        printf("usage: %s [ROUNDS (1 to %d)] | first-call\n", argv[0], kMaxRounds);
        return 2;
    }
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    int const n = system.dwNumberOfProcessors < 256 ? static_cast<int>(system.dwNumberOfProcessors) : 255;
    int const thread_counts[2] = {1, n};

    // Every answer is remembered before the remembered path is measured.
    for (int s = 0; s < kExportCount; ++s) {
        kSubjects[s].loop(1);
    }

    // Calibration: the number of calls that takes about kTargetSeconds per case.
    unsigned long long calls[kSubjectCount][2];
    for (int s = 0; s < kSubjectCount; ++s) {
        for (int t = 0; t < 2; ++t) {
            double const per_call = Measure(kSubjects[s], thread_counts[t], 100000) * 1e-9;
            double const wanted = kTargetSeconds / (per_call > 0 ? per_call : 1e-9);
            calls[s][t] = wanted < 10000 ? 10000 : static_cast<unsigned long long>(wanted);
        }
    }

    // The rounds: every case once each, in an order of its own.
    static double results[kSubjectCount][2][kMaxRounds];
    int order[kSubjectCount * 2];
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < kSubjectCount * 2; ++i) {
            order[i] = i;
        }
        for (int i = kSubjectCount * 2 - 1; i > 0; --i) {
            int const j = static_cast<int>(Random() % static_cast<unsigned>(i + 1));
            int const swap = order[i];
            order[i] = order[j];
            order[j] = swap;
        }
        for (int const entry : order) {
            int const s = entry / 2, t = entry % 2;
            results[s][t][round] = Measure(kSubjects[s], thread_counts[t], calls[s][t]);
        }
    }
    double median[kSubjectCount][2];
    printf("PlatformHelpers.dll (%s) under Wine: ns per call per thread, median of %d interleaved rounds, N = %d "
           "threads\n",
           kFlavour, rounds, n);
    printf("%-30s %10s %10s\n", "", "1 thread", "N threads");
    for (int s = 0; s < kSubjectCount; ++s) {
        for (int t = 0; t < 2; ++t) {
            median[s][t] = Median(results[s][t], rounds);
        }
        printf("%-30s %10.2f %10.2f\n", kSubjects[s].name, median[s][0], median[s][1]);
    }
    printf("(%s)\n", kAlternatives);

    printf("\nRatios of time per call per thread (N = %d threads)\n", n);
    printf("%-46s %8s  %s\n", "ratio", "measured", "goal");
    double ratios[kExportCount * 2];
    double slowest = 0;
    for (int s = 0; s < kExportCount; ++s) {
        for (int t = 0; t < 2; ++t) {
            ratios[s * 2 + t] = median[s][t] / median[kFloor][t];
            char label[80];
            snprintf(label, sizeof(label), "%s / floor, %s", kSubjects[s].name, t ? "N threads" : "1 thread");
            printf("%-46s %8.2f  <= 1.10\n", label, ratios[s * 2 + t]);
        }
        slowest = median[s][1] > slowest ? median[s][1] : slowest;
    }
    printf("%-46s %8.2f  <= 1.05\n", "median of the above", Median(ratios, kExportCount * 2));
    printf("%-46s %8.2f  >= 1.5\n", "call_once / slowest export, N threads", median[kCallOnce][1] / slowest);
    printf("%-46s %8.2f  >= 10\n", "mutex / slowest export, N threads", median[kMutex][1] / slowest);

    FirstCalls(21);
    return 0;
}
