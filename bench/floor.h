#pragma once

#include <cstdint>

#define BENCH_FLOOR_API __attribute__((visibility("default"), noinline))

BENCH_FLOOR_API std::uint16_t FloorValue();
BENCH_FLOOR_API std::uint16_t CallOnceValue();
BENCH_FLOOR_API std::uint16_t MutexValue();
