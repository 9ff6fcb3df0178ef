// How much a remembered answer costs a host, against its floor and what a user might write instead.
//
// Every figure is per call per thread; the ratio table at the end compares CPU time per call per thread
// measured in this same run (the median of the repetitions, run in random interleaving so that no figure
// drifts with its place in the run). A last benchmark times the first call on a fresh instance of the
// library, with the activations and platform calls it made.

#include "floor.h"
#include "library_copy.h"
#include "standin.h"

#include <PlatformHelpers/PlatformHelpers.h>

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Waveforms = Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper;

template <auto Call>
void Remembered(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Call());
    }
}

int const kThreads = static_cast<int>(std::thread::hardware_concurrency());

#define FAST_PATH(name, function)                                                                              \
    BENCHMARK(Remembered<&function>)->Name(name)->Threads(1)->Threads(kThreads)->UseRealTime()

FAST_PATH("export/IsRunningWin11", Brivel::PlatformHelpers::IsRunningWin11);
FAST_PATH("export/BrushContinuous", Waveforms::BrushContinuous);
FAST_PATH("export/EraserContinuous", Waveforms::EraserContinuous);
FAST_PATH("export/GalaxyPenContinuous", Waveforms::GalaxyPenContinuous);
FAST_PATH("export/InkContinuous", Waveforms::InkContinuous);
FAST_PATH("export/MarkerContinuous", Waveforms::MarkerContinuous);
FAST_PATH("export/PencilContinuous", Waveforms::PencilContinuous);
FAST_PATH("floor/global", FloorValue);
FAST_PATH("call_once", CallOnceValue);
FAST_PATH("mutex", MutexValue);

// ---------------------------------------------------------------------------------------------------------
// The first call on a fresh instance

template <typename Function>
Function* Standin(char const* const name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_DEFAULT, name));
}

void FirstCallOnAFreshInstance(benchmark::State& state) {
    // A copy of the library, so each dlopen makes a new instance.
    library_copy::Copy const library("platformhelpers-bench-fresh");
    std::string const copy = library.File().c_str();
    auto* const calls = reinterpret_cast<int (*)(char const*)>(dlsym(dlopen("combase.so", RTLD_NOW), "StandinCalls"));
    char const* const kSites[] = {"Windows.Foundation.Metadata.ApiInformation",
                                  "Windows.Devices.Haptics.KnownSimpleHapticsControllerWaveforms",
                                  "IsApiContractPresent", "BrushContinuous"};
    std::map<std::string, int> before;
    for (char const* site : kSites) {
        before[site] = calls(site);
    }
    for (auto _ : state) {
        void* const library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto* const brush = reinterpret_cast<std::uint16_t (*)()>(
            dlsym(library, "_ZN6Brivel15PlatformHelpers43KnownSimpleHapticsControllerWaveformsHelper15BrushContinuousEv"));
        auto const start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(brush());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        dlclose(library);
    }
    for (char const* site : kSites) {
        state.counters[std::string(site).substr(std::string(site).rfind('.') + 1)] =
            benchmark::Counter(calls(site) - before[site], benchmark::Counter::kAvgIterations);
    }
}
BENCHMARK(FirstCallOnAFreshInstance)->Name("first-call/BrushContinuous")->UseManualTime()->Iterations(200);

// ---------------------------------------------------------------------------------------------------------
// The ratio table

constexpr char const* kExports[] = {"export/IsRunningWin11",      "export/BrushContinuous",
                                    "export/EraserContinuous",    "export/GalaxyPenContinuous",
                                    "export/InkContinuous",       "export/MarkerContinuous",
                                    "export/PencilContinuous"};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // CPU time per call per thread: the median of the repetitions where there are several.
        for (Run const& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                cpu_[run.run_name.str()] = run.GetAdjustedCPUTime();
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !cpu_.count(run.run_name.str())) {
                cpu_[run.run_name.str()] = run.GetAdjustedCPUTime();
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::string const n = "threads:" + std::to_string(kThreads);
        auto const at = [&](std::string const& name, std::string const& threads) {
            auto const found = cpu_.find(name + "/real_time/" + threads);
            return found == cpu_.end() ? 0.0 : found->second;
        };
        auto const ratio = [](double top, double bottom) { return bottom > 0 ? top / bottom : 0.0; };
        std::printf("\nRatios of CPU time per call per thread (N = %d threads)\n", kThreads);
        std::printf("%-46s %8s  %s\n", "ratio", "measured", "goal");
        std::vector<double> ratios;
        double slowest = 0;
        for (char const* const name : kExports) {
            for (std::string const& threads : {std::string("threads:1"), n}) {
                double const measured = ratio(at(name, threads), at("floor/global", threads));
                ratios.push_back(measured);
                std::printf("%-46s %8.2f  <= 1.10\n",
                            (std::string(name) + " / floor, " + (threads == n ? "N threads" : "1 thread")).c_str(),
                            measured);
            }
            slowest = std::max(slowest, at(name, n));
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("%-46s %8.2f  <= 1.05\n", "median of the above", ratios[ratios.size() / 2]);
        std::printf("%-46s %8.2f  >= 1.5\n", "call_once / slowest export, N threads", ratio(at("call_once", n), slowest));
        std::printf("%-46s %8.2f  >= 10\n", "mutex / slowest export, N threads", ratio(at("mutex", n), slowest));
    }

private:
    std::map<std::string, double> cpu_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Remember every answer before measuring the remembered path.
    Brivel::PlatformHelpers::IsRunningWin11();
    for (auto const read : {Waveforms::BrushContinuous, Waveforms::EraserContinuous, Waveforms::GalaxyPenContinuous,
                            Waveforms::InkContinuous, Waveforms::MarkerContinuous, Waveforms::PencilContinuous}) {
        read();
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
