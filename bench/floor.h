// The comparison points of the fast-path benchmarks, in a library of their own, so that every call crosses a
// module boundary exactly as a call of an export does: on Windows through the importer's __imp_ entry.
#pragma once

#include <cstdint>

#if defined(_WIN32) && defined(bench_floor_EXPORTS)
#define BENCH_FLOOR_API __declspec(dllexport)
#elif defined(_WIN32)
#define BENCH_FLOOR_API __declspec(dllimport)
#else
#define BENCH_FLOOR_API __attribute__((visibility("default")))
#endif

// A global behind a call, with no guard.
BENCH_FLOOR_API std::uint16_t FloorValue();

// What a user might write instead of the call frame.
BENCH_FLOOR_API std::uint16_t CallOnceValue();
BENCH_FLOOR_API std::uint16_t MutexValue();
