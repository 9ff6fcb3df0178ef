// What the machines whose runtime is missing or incomplete share: each is an executable of its own, run with
// its machine's folder first on the loader's path, so that the library copy there finds that machine's
// combase beside itself, or none.
#pragma once

#include "exports.h"

#include <gtest/gtest.h>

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

} // namespace missing_platform
