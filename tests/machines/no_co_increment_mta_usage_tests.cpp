// A machine whose combase lacks CoIncrementMTAUsage: a thread that never initialised the runtime cannot join
// the multithreaded apartment.

#include "machines/missing_platform.h"

namespace {

TEST(NoCoIncrementMTAUsage, NotInitialisedReachesTheHostAsHresultError) {
    missing_platform::ExpectEveryExportThrows(static_cast<std::int32_t>(0x800401F0u));
}

TEST(NoCoIncrementMTAUsage, TheFailureTakesNothingOfTheThread) {
    missing_platform::ExpectOwnFailuresTakeNothingOfTheThread(static_cast<std::int32_t>(0x800401F0u));
}

} // namespace
