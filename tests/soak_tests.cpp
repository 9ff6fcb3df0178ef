// Soak of the call frame: many fresh instances of the library, each hit by 64 threads released together,
// every thread calling all seven exports in its own shuffled order. Bounded: the instance count is fixed.

#include "export_names.h"
#include "library_copy.h"
#include "standin_client.h"

#include <PlatformHelpers/PlatformHelpers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <barrier>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kInstances = 100;
constexpr int kThreads = 64;
constexpr std::uint16_t kFailed = 0xFFFF; // never a value the stand-in is steered to give

// Every export by its name in this library's symbol table, the platform call behind it and its answer.
constexpr auto const& kExports = exports::kNames;
constexpr std::size_t kCount = exports::kExportCount;

// A fresh instance: a copy of the library, loaded on its own and unloaded afterwards.
class Instance {
public:
    explicit Instance(std::filesystem::path const& file) : handle_(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_TRUE(handle_) << dlerror();
        for (std::size_t i = 0; i < kCount; ++i) {
            functions_[i] = reinterpret_cast<void*>(dlsym(handle_, kExports[i].itanium_name));
            EXPECT_TRUE(functions_[i]) << kExports[i].itanium_name;
        }
    }
    ~Instance() { dlclose(handle_); }

    // The answer of export i as a number, or kFailed if it threw the injected access-denied error.
    std::uint16_t Call(std::size_t const i) const {
        try {
            if (i == 0) {
                return reinterpret_cast<bool (*)()>(functions_[0])() ? 1 : 0;
            }
            return reinterpret_cast<std::uint16_t (*)()>(functions_[i])();
        } catch (winrt::hresult_access_denied const&) {
            return kFailed;
        }
    }

private:
    void* handle_;
    std::array<void*, kCount> functions_{};
};

struct Totals {
    long calls = 0;
    long failures_seen = 0;
};

Totals Soak(int const failures_per_site) {
    library_copy::Copy const library("platformhelpers-soak");
    std::filesystem::path const copy = library.File().c_str();
    STANDIN(StandinCalls)("IsApiContractPresent"); // loads the stand-in before the first instance

    Totals totals;
    std::mt19937 random(20261222);
    for (int instance_number = 0; instance_number < kInstances; ++instance_number) {
        std::array<int, kCount> before{};
        for (std::size_t i = 0; i < kCount; ++i) {
            before[i] = STANDIN(StandinCalls)(kExports[i].site);
            STANDIN(StandinInject)(kExports[i].site, standin::Code(0x80070005u), failures_per_site);
        }
        std::vector<std::array<std::uint16_t, kCount>> seen(kThreads);
        std::vector<std::array<std::size_t, kCount>> orders(kThreads);
        for (auto& order : orders) {
            for (std::size_t i = 0; i < order.size(); ++i) {
                order[i] = i;
            }
            std::shuffle(order.begin(), order.end(), random);
        }
        {
            Instance const instance(copy);
            std::barrier start(kThreads);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                    start.arrive_and_wait();
                    for (std::size_t const i : orders[t]) {
                        seen[t][i] = instance.Call(i);
                    }
                });
            }
            for (auto& thread : threads) {
                thread.join();
            }
        }
        EXPECT_FALSE(standin::IsLoaded(copy.c_str())) << "the instance was not unloaded, so the next is not fresh";

        for (std::size_t i = 0; i < kCount; ++i) {
            int const calls = STANDIN(StandinCalls)(kExports[i].site) - before[i];
            totals.calls += calls;
            EXPECT_EQ(calls, failures_per_site + 1) << kExports[i].site << " in instance " << instance_number;
            for (int t = 0; t < kThreads; ++t) {
                if (seen[t][i] == kFailed && failures_per_site > 0) {
                    ++totals.failures_seen;
                } else {
                    EXPECT_EQ(seen[t][i], kExports[i].windows11_value) << kExports[i].site << ", thread " << t;
                }
            }
        }
        if (testing::Test::HasFailure()) {
            break;
        }
    }
    return totals;
}

TEST(Soak, EveryExportAsksThePlatformOncePerInstanceAndAllThreadsAgree) {
    Totals const totals = Soak(0);
    std::printf("soak: %d instances x %d threads x 7 exports, %ld platform calls\n", kInstances, kThreads,
                totals.calls);
}

TEST(Soak, AFailedFirstEvaluationIsRetriedAndNoThreadSeesAnUngivenValue) {
    Totals const totals = Soak(1);
    std::printf("soak with failures: %d instances x %d threads x 7 exports, %ld platform calls, %ld failures seen\n",
                kInstances, kThreads, totals.calls, totals.failures_seen);
}

} // namespace
