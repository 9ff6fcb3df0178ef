// The harness's hosts' main, and nothing else: the cases are those of a case set (case-sets.cmake), which every
// harness compiles (case.h, through harness.h), linked into each host beside this file. It stands on the C
// runtime alone, since GoogleTest needs a C++ standard library the MSVC-ABI flavour lacks here; the Linux
// build builds and runs the same hosts.
//   HOST --list    every case, a line each: the case's name as GoogleTest names it (for a row of a table,
//                  with what the row is, as GoogleTest's listing shows it)
//   HOST CASE      runs one case in this process, prints what failed, exits with 0 or 1
// CTest registers exactly what --list prints (harness-cases.cmake), so every case a host compiles runs, on
// the machine of its case set.
//
// The hosts link the library (PlatformHelpers.lib in the MSVC ABI), so every call crosses the module boundary
// as an application's does; the stand-in is reached by name.

#include "case.h"

#include <stdio.h>
#include <string.h>

// ---------------------------------------------------------------------------------------------------------
// The harness: the registered cases and their failures

namespace harness {
namespace {
// In the order the cases registered: each file's in its order, the files in the link's.
Case* g_first = nullptr;
Case* g_last = nullptr;
std::atomic<int> g_failures{0};
std::atomic<Trace*> g_innermost_trace{nullptr};
} // namespace

std::atomic<Trace*>& Trace::Innermost() {
    return g_innermost_trace;
}

void Register(Case* const entry) {
    entry->next = nullptr;
    (g_last ? g_last->next : g_first) = entry;
    g_last = entry;
}

std::atomic<int>& Failures() {
    return g_failures;
}

Case const* First() {
    return g_first;
}
} // namespace harness

// ---------------------------------------------------------------------------------------------------------
// main

namespace {

// Runs one case; the number of its failed checks (a C++ exception out of it is one).
int Run(harness::Case const& entry) {
    try {
        if (entry.row) {
            printf("%s: %s\n", entry.name, entry.describe(entry.row).c_str());
            entry.run(entry.row);
        } else {
            entry.plain();
        }
    } catch (...) {
        printf("%s: failed: the case threw\n", entry.name);
        ++harness::Failures();
    }
    return harness::Failures().load();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--list") == 0) {
        for (harness::Case const* entry = harness::First(); entry; entry = entry->next) {
            if (entry->row) {
                printf("%s  # GetParam() = %s\n", entry->name, entry->describe(entry->row).c_str());
            } else {
                printf("%s\n", entry->name);
            }
        }
        return 0;
    }
    if (argc == 2) {
        for (harness::Case const* entry = harness::First(); entry; entry = entry->next) {
            if (strcmp(argv[1], entry->name) == 0) {
                int const failures = Run(*entry);
                printf("%s: %s\n", entry->name, failures ? "FAILED" : "passed");
                fflush(stdout);
                return failures ? 1 : 0;
            }
        }
    }
    printf("usage: %s --list | CASE\n", argc ? argv[0] : "harness host");
    return 64;
}
