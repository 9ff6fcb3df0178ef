// An MSVC-ABI host built with the platform's own projection (tests/projection: its <winrt/base.h> as the
// tests declare it, from the types' published identity alone), which comes first; the library's header then
// uses it. Every row of the failure table reaches this host as the projection's type, caught as that type
// and as hresult_error, by reference and by value, through IsRunningWin11 and through BrushContinuous, and
// reads through the projection's own inline members: the code, the stand-in's restricted description, the
// marker; the error objects it held are all released. msvc_foreign_projection_other.cpp includes the two
// headers the other way round, in the same program.
//   msvc-foreign-projection --list   every case, a line each: the prefix it runs in, its name
//   msvc-foreign-projection CASE     runs one case, prints what failed, exits with 0 or 1

#include <winrt/base.h>

#include "exports.h"
#include "failure_rows.h"
#include "projection/foreign_host.h"
#include "standin.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

// msvc_foreign_projection_other.cpp: the code of a failure (injected by `inject`) caught as hresult_error in
// a translation unit that includes the library's header first.
int32_t CodeCaughtWithTheLibrarysHeaderFirst(void (*inject)(char const*, int32_t, int));

namespace {

int g_failures = 0;

void Failed(int const line, char const* const what, char const* const context) {
    printf("msvc_foreign_projection.cpp(%d): failed: %s (%s)\n", line, what, context);
    ++g_failures;
}

#define CHECK(condition, context) ((condition) ? (void)0 : Failed(__LINE__, #condition, context))

HMODULE g_standin = nullptr; // no function-local statics: their initialisation needs the static runtime

template <typename Function>
Function* Lookup(char const* const name) {
    if (!g_standin) {
        g_standin = LoadLibraryW(L"StandinClasses.dll");
    }
    auto* const function = reinterpret_cast<Function*>(GetProcAddress(g_standin, name));
    if (!function) {
        printf("the stand-in lacks %s\n", name);
        exit(1);
    }
    return function;
}
#define STANDIN(name) Lookup<decltype(name)>(#name)

// One row of the failure table, as foreign_projection_tests.cpp runs it.
void Row(foreign_host::Row const& row) {
    exports::Export const* const entries[] = {&exports::kIsRunningWin11, &exports::kWaveforms[0]};
    int throws = 0;
    for (exports::Export const* const entry : entries) {
        for (foreign_host::Handler const handler : foreign_host::kHandlers) {
            char context[160];
            snprintf(context, sizeof(context), "%s, caught %s", entry->name, foreign_host::NameOf(handler));
            STANDIN(StandinInject)("IsApiContractPresent", static_cast<int32_t>(row.hresult), 1);
            foreign_host::Seen const seen = row.catch_as(entry->call, handler);
            ++throws;
            CHECK(seen.thrown, context);
            CHECK(seen.caught, context);
            if (!seen.caught) {
                continue;
            }
            if (row.out_of_memory()) {
                CHECK(strcmp(seen.what, "bad allocation") == 0, context);
                continue;
            }
            CHECK(seen.code == static_cast<int32_t>(row.hresult), context);
            CHECK(strcmp(seen.message.text, "IsApiContractPresent failed (restricted)") == 0, context);
            CHECK(seen.error_info, context);
            CHECK(seen.debug_magic == 0xAABBCCDDu, context);
            if (!row.derived()) {
                STANDIN(StandinInject)("IsApiContractPresent", static_cast<int32_t>(row.hresult), 1);
                CHECK(!foreign_host::CaughtAsADerivedType(entry->call), context);
            }
        }
    }
    if (row.out_of_memory()) {
        CHECK(STANDIN(StandinPropagationContexts)() == 0, "out of memory");
    } else {
        CHECK(STANDIN(StandinLiveErrorObjects)() == 0, "a reference was kept, or taken twice");
        CHECK(STANDIN(StandinPropagationContexts)() >= throws, "told of every exception");
    }
    CHECK(Brivel::PlatformHelpers::IsRunningWin11(), "nothing was remembered");
}

// The case names of the rows: foreign-projection.hresult_access_denied_80070005 and so on.
void NameOf(foreign_host::Row const& row, char (&name)[96]) {
    snprintf(name, sizeof(name), "foreign-projection.%s_%08X", row.type, row.hresult);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--list") == 0) {
        for (foreign_host::Row const& row : foreign_host::kRows) {
            char name[96];
            NameOf(row, name);
            printf("standin %s\n", name);
        }
        printf("standin foreign-projection.either-order-of-inclusion\n");
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "foreign-projection.either-order-of-inclusion") == 0) {
        CHECK(CodeCaughtWithTheLibrarysHeaderFirst(STANDIN(StandinInject)) == static_cast<int32_t>(0x80004005u),
              "the library's header first");
        printf("%s: %s\n", argv[1], g_failures ? "FAILED" : "passed");
        return g_failures ? 1 : 0;
    }
    for (foreign_host::Row const& row : foreign_host::kRows) {
        char name[96];
        NameOf(row, name);
        if (argc == 2 && strcmp(argv[1], name) == 0) {
            Row(row);
            printf("%s: %s\n", name, g_failures ? "FAILED" : "passed");
            return g_failures ? 1 : 0;
        }
    }
    printf("usage: %s --list | CASE\n", argc ? argv[0] : "msvc-foreign-projection");
    return 64;
}
