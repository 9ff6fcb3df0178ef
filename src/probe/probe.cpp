// platformhelpers-probe: loads PlatformHelpers as an application does and prints what each export answers.
//
//   platformhelpers-probe          a table, one export a line
//   platformhelpers-probe --json   one JSON object
//
// An export that throws is shown with the exception's type and HRESULT, and the probe then exits with 1.
//
// Only the C library's headers besides the library's own, so that every Windows flavour builds it as it is.

#include <PlatformHelpers/PlatformHelpers.h>

#include <stdio.h>
#include <string.h>

namespace {

namespace Waveforms = Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper;

struct Export {
    char const* name;
    bool is_truth_value;
    std::uint16_t (*read)();
};

std::uint16_t ReadIsRunningWin11() {
    return Brivel::PlatformHelpers::IsRunningWin11() ? 1 : 0;
}

// The types derived from winrt::hresult_error that the functions throw, as a host names them. A list of the
// probe's own, as any host's: winrt/errors.h defines no table where the platform's own header takes its place.
#define PROBE_ERROR_TYPES(X)                                                                                   \
    X(hresult_access_denied)                                                                                   \
    X(hresult_wrong_thread)                                                                                    \
    X(hresult_not_implemented)                                                                                 \
    X(hresult_invalid_argument)                                                                                \
    X(hresult_out_of_bounds)                                                                                   \
    X(hresult_no_interface)                                                                                    \
    X(hresult_class_not_available)                                                                             \
    X(hresult_class_not_registered)                                                                            \
    X(hresult_changed_state)                                                                                   \
    X(hresult_illegal_method_call)                                                                             \
    X(hresult_illegal_state_change)                                                                            \
    X(hresult_illegal_delegate_assignment)                                                                     \
    X(hresult_canceled)

// The type of the exception being handled; called only from inside a handler.
char const* HandledExceptionType() {
    try {
        throw;
    }
#define PROBE_CATCH(name)                                                                                      \
    catch (winrt::name const&) {                                                                               \
        return "winrt::" #name;                                                                                \
    }
    PROBE_ERROR_TYPES(PROBE_CATCH)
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

} // namespace

int main(int argc, char** argv) {
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--json") == 0) {
            json = true;
        } else {
            fprintf(stderr, "usage: %s [--json]\n", argv[0]);
            return 2;
        }
    }

    // Made here rather than at namespace scope: the addresses of imported functions are not constants.
    Export const exports[] = {
        {"IsRunningWin11", true, ReadIsRunningWin11},
        {"BrushContinuous", false, Waveforms::BrushContinuous},
        {"EraserContinuous", false, Waveforms::EraserContinuous},
        {"GalaxyPenContinuous", false, Waveforms::GalaxyPenContinuous},
        {"InkContinuous", false, Waveforms::InkContinuous},
        {"MarkerContinuous", false, Waveforms::MarkerContinuous},
        {"PencilContinuous", false, Waveforms::PencilContinuous},
    };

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
