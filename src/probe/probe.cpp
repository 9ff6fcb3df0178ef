// platformhelpers-probe: loads PlatformHelpers as an application does and prints what each export answers.
//
//   platformhelpers-probe          a table, one export a line
//   platformhelpers-probe --json   one JSON object
//
// An export that throws is shown with the exception's type and HRESULT, and the probe then exits with 1.

#include <PlatformHelpers/PlatformHelpers.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

namespace Waveforms = Brivel::PlatformHelpers::KnownSimpleHapticsControllerWaveformsHelper;

struct Export {
    char const* name;
    bool is_truth_value;
    std::uint16_t (*read)();
};

constexpr Export kExports[] = {
    {"IsRunningWin11", true, [] { return static_cast<std::uint16_t>(Brivel::PlatformHelpers::IsRunningWin11()); }},
    {"BrushContinuous", false, Waveforms::BrushContinuous},
    {"EraserContinuous", false, Waveforms::EraserContinuous},
    {"GalaxyPenContinuous", false, Waveforms::GalaxyPenContinuous},
    {"InkContinuous", false, Waveforms::InkContinuous},
    {"MarkerContinuous", false, Waveforms::MarkerContinuous},
    {"PencilContinuous", false, Waveforms::PencilContinuous},
};

template <typename Exception>
bool Is(std::exception_ptr const& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (Exception const&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Most derived first: every hresult_ type is also an hresult_error.
struct Kind {
    char const* name;
    bool (*matches)(std::exception_ptr const&);
};
constexpr Kind kKinds[] = {
    {"winrt::hresult_access_denied", Is<winrt::hresult_access_denied>},
    {"winrt::hresult_wrong_thread", Is<winrt::hresult_wrong_thread>},
    {"winrt::hresult_not_implemented", Is<winrt::hresult_not_implemented>},
    {"winrt::hresult_invalid_argument", Is<winrt::hresult_invalid_argument>},
    {"winrt::hresult_out_of_bounds", Is<winrt::hresult_out_of_bounds>},
    {"winrt::hresult_no_interface", Is<winrt::hresult_no_interface>},
    {"winrt::hresult_class_not_available", Is<winrt::hresult_class_not_available>},
    {"winrt::hresult_class_not_registered", Is<winrt::hresult_class_not_registered>},
    {"winrt::hresult_changed_state", Is<winrt::hresult_changed_state>},
    {"winrt::hresult_illegal_method_call", Is<winrt::hresult_illegal_method_call>},
    {"winrt::hresult_illegal_state_change", Is<winrt::hresult_illegal_state_change>},
    {"winrt::hresult_illegal_delegate_assignment", Is<winrt::hresult_illegal_delegate_assignment>},
    {"winrt::hresult_canceled", Is<winrt::hresult_canceled>},
    {"winrt::hresult_error", Is<winrt::hresult_error>},
    {"std::bad_alloc", Is<std::bad_alloc>},
};

struct Outcome {
    bool failed = false;
    std::uint16_t value = 0;
    char const* type = "";
    std::uint32_t hresult = 0;
};

Outcome Run(Export const& entry) {
    Outcome outcome;
    std::exception_ptr failure;
    try {
        outcome.value = entry.read();
        return outcome;
    } catch (winrt::hresult_error const& error) {
        outcome.hresult = static_cast<std::uint32_t>(error.code().value);
        failure = std::current_exception();
    } catch (std::bad_alloc const&) {
        outcome.hresult = static_cast<std::uint32_t>(winrt::error_out_of_memory);
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    outcome.failed = true;
    outcome.type = "unknown exception";
    for (Kind const& kind : kKinds) {
        if (kind.matches(failure)) {
            outcome.type = kind.name;
            break;
        }
    }
    return outcome;
}

std::string Answer(Export const& entry, std::uint16_t const value) {
    char text[16];
    if (entry.is_truth_value) {
        return value ? "true" : "false";
    }
    std::snprintf(text, sizeof(text), "0x%04" PRIX16, value);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else {
            std::fprintf(stderr, "usage: %s [--json]\n", argv[0]);
            return 2;
        }
    }

    bool any_failed = false;
    if (json) {
        std::printf("{");
    }
    for (std::size_t i = 0; i < std::size(kExports); ++i) {
        Export const& entry = kExports[i];
        Outcome const outcome = Run(entry);
        any_failed |= outcome.failed;
        if (json) {
            std::printf("%s\n  \"%s\": ", i == 0 ? "" : ",", entry.name);
            if (outcome.failed) {
                std::printf("{\"error\": \"%s\", \"hresult\": \"0x%08" PRIX32 "\"}", outcome.type, outcome.hresult);
            } else if (entry.is_truth_value) {
                std::printf("%s", outcome.value ? "true" : "false");
            } else {
                std::printf("%u", static_cast<unsigned>(outcome.value));
            }
        } else if (outcome.failed) {
            std::printf("%-20s error: %s (0x%08" PRIX32 ")\n", entry.name, outcome.type, outcome.hresult);
        } else {
            std::printf("%-20s %s\n", entry.name, Answer(entry, outcome.value).c_str());
        }
    }
    if (json) {
        std::printf("\n}\n");
    }
    return any_failed ? 1 : 0;
}
