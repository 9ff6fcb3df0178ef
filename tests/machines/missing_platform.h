// What the machines whose runtime is missing or incomplete share: each is an executable of its own, run with
// its machine's folder first on the loader's path, so that the library copy there finds that machine's
// combase beside itself, or none.
#pragma once

#include "case.h"
#include "exports.h"
#include "standin_client.h"

#include <cstdint>

namespace missing_platform {

constexpr std::int32_t kClassNotAvailable = static_cast<std::int32_t>(0x80040111u);

// Every export throws `code`, and again on a second round: nothing was remembered.
inline void ExpectEveryExportThrows(std::int32_t const code) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (auto const& entry : exports::kExports) {
            try {
                entry.call();
                ADD_FAILURE() << entry.name << " succeeded";
            } catch (winrt::hresult_error const& error) {
                EXPECT_EQ(error.code(), code) << entry.name;
            }
        }
    }
}

// The library decides these failures itself: what the thread holds (error information of something else,
// "host") is never taken. Where combase originates failures, the exception holds error information
// originated afresh and the host's object is replaced; where it cannot, the thread keeps the host's object
// and the exception holds none.
inline void ExpectOwnFailuresTakeNothingOfTheThread(std::int32_t const code) {
    for (bool const originates : {true, false}) {
        SCOPED_TRACE(originates ? "origination works" : "origination does nothing");
        STANDIN(StandinSetOriginationWorks)(originates);
        STANDIN(StandinLeaveErrorInfo)("host", static_cast<std::int32_t>(0x80004005u));
        try {
            Brivel::PlatformHelpers::IsRunningWin11();
            ADD_FAILURE() << "succeeded";
        } catch (winrt::hresult_error const& error) {
            EXPECT_EQ(error.code(), code);
            EXPECT_EQ(standin::MessageOf(error), originates ? "RoOriginateLanguageException" : "");
        }
        EXPECT_EQ(standin::ThreadErrorOrigin(), originates ? "" : "host");
        STANDIN(StandinSetThreadErrorInfo)(nullptr);
        EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 0);
    }
}

} // namespace missing_platform
