// platformhelpers-probe: loads PlatformHelpers as an application does and prints what each export answers.
//
//   platformhelpers-probe          a table, one export a line
//   platformhelpers-probe --json   one JSON object
//   platformhelpers-probe --help   how to run it
//
// An export that throws is shown with the exception's type and HRESULT, and the probe then exits with 1; an
// option it does not know, with 2.
//
// Only the C library's headers besides the library's own, so that every Windows flavour builds it as it is.

#include <PlatformHelpers/PlatformHelpers.h>

#include <platformhelpers_exports.h> // the exports' list, made from PlatformHelpers.h

#include <stdio.h>
#include <string.h>

namespace {

struct Export {
    char const* name;
    bool is_truth_value;
    std::uint16_t (*read)();
};

template <typename Result>
constexpr bool kIsTruthValue = false;
template <>
constexpr bool kIsTruthValue<bool> = true;

// Each export as a call that answers a number (IsRunningWin11 0 or 1).
#define PROBE_READ(function, name, result)                                                                     \
    std::uint16_t Read##name() { return static_cast<std::uint16_t>(function()); }
PLATFORMHELPERS_EXPORT_LIST(PROBE_READ)
#undef PROBE_READ

// The type of the exception being handled; called only from inside a handler. The types derived from
// winrt::hresult_error are the failure table's (winrt/errors.h): the probe is built with the library's own
// declaration of them.
char const* HandledExceptionType() {
    try {
        throw;
    }
#define PROBE_CATCH(name, code)                                                                                \
    catch (winrt::name const&) {                                                                               \
        return "winrt::" #name;                                                                                \
    }
    PROJECTION_HRESULT_ERRORS(PROBE_CATCH)
#undef PROBE_CATCH
    catch (winrt::hresult_error const&) {
        return "winrt::hresult_error";
    } catch (std::bad_alloc const&) {
        return "std::bad_alloc";
    } catch (...) {
        return "unknown exception";
    }
}

struct Outcome {
    bool failed = false;
    std::uint16_t value = 0;
    char const* type = "";
    std::uint32_t hresult = 0;
};

Outcome Run(Export const& entry) {
    Outcome outcome;
    try {
        outcome.value = entry.read();
        return outcome;
    } catch (winrt::hresult_error const& error) {
        outcome.hresult = static_cast<std::uint32_t>(error.code().value);
        outcome.type = HandledExceptionType();
    } catch (std::bad_alloc const&) {
        outcome.hresult = 0x8007000Eu; // out of memory
        outcome.type = HandledExceptionType();
    } catch (...) {
        outcome.type = HandledExceptionType();
    }
    outcome.failed = true;
    return outcome;
}

void Usage(FILE* const out, char const* const program) {
    fprintf(out, "usage: %s [--json | --help]\n"
                 "Prints what each export of PlatformHelpers answers on this system, one a line, or with --json\n"
                 "one JSON object. Exits with 1 if an export throws.\n",
            program);
}

} // namespace

int main(int argc, char** argv) {
    char const* const program = argc ? argv[0] : "platformhelpers-probe";
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            Usage(stdout, program);
            return 0;
        } else {
            fprintf(stderr, "%s: unknown option %s\n", program, argv[i]);
            Usage(stderr, program);
            return 2;
        }
    }

    // Made here rather than at namespace scope: the addresses of imported functions are not constants.
#define PROBE_EXPORT(function, name, result) {#name, kIsTruthValue<result>, Read##name},
    Export const exports[] = {PLATFORMHELPERS_EXPORT_LIST(PROBE_EXPORT)};
#undef PROBE_EXPORT

    bool any_failed = false;
    if (json) {
        printf("{");
    }
    for (unsigned i = 0; i < sizeof(exports) / sizeof(exports[0]); ++i) {
        Export const& entry = exports[i];
        Outcome const outcome = Run(entry);
        any_failed |= outcome.failed;
        if (json) {
            printf("%s\n  \"%s\": ", i == 0 ? "" : ",", entry.name);
            if (outcome.failed) {
                printf("{\"error\": \"%s\", \"hresult\": \"0x%08X\"}", outcome.type, outcome.hresult);
            } else if (entry.is_truth_value) {
                printf("%s", outcome.value ? "true" : "false");
            } else {
                printf("%u", static_cast<unsigned>(outcome.value));
            }
        } else if (outcome.failed) {
            printf("%-20s error: %s (0x%08X)\n", entry.name, outcome.type, outcome.hresult);
        } else if (entry.is_truth_value) {
            printf("%-20s %s\n", entry.name, outcome.value ? "true" : "false");
        } else {
            printf("%-20s 0x%04X\n", entry.name, static_cast<unsigned>(outcome.value));
        }
    }
    if (json) {
        printf("\n}\n");
    }
    return any_failed ? 1 : 0;
}
