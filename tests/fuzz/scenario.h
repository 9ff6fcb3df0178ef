// What one fuzz input says the platform does while the library evaluates: a scenario, decoded from the input's
// bytes (FuzzedDataProvider), that both the stand-in (fuzzer.cpp) and the oracle (oracle.h) follow.
//
// A scenario holds
//   - which modules lie beside the library: every fallback class module there, or one of them missing or a
//     file of its name without DllGetActivationFactory; oleaut32 there or not;
//   - how the machine is set up for the whole input: the multithreaded apartment joined beforehand or not,
//     origination working or not (as Wine's does nothing), garbage in failed calls' out-values, each class
//     registered or not with an agile factory, a factory that is not, or one that answers IAgileObject with
//     no object, each fallback class module failing, serving, serving a factory without the statics or
//     succeeding with no factory (and leaving an error object of its own when it fails), the byte the
//     contract query writes, the value of each waveform;
//   - the error object each origin leaves when it fails: the stand-in's usual one, its legacy one, none, or
//     one the input describes (faces, the code it describes, what GetErrorDetails, GetDescription and GetReference
//     answer, four texts of any length and content, and how QueryInterface answers for each face);
//   - how each call that arrives at a site behaves, in order: as the platform does, failing with a code, or
//     answering a success code, and whether the platform first calls back into one of the exports;
//   - the exports the host calls, in order, each after the host left error information of its own on the
//     thread or not.
// Every byte string decodes to a scenario; an exhausted input reads as the plain Windows 11 machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fuzz {

// The places the stand-in steers per call (its sites), in the order the oracle counts them.
enum Site : int {
    kApiInformationSite, // the class's activation, through combase or a class module
    kWaveformsSite,
    kContractQuerySite, // IsApiContractPresent
    kFirstGetterSite,   // the six getters, in the order of the exports after IsRunningWin11
    kGetErrorInfoSite = kFirstGetterSite + 6,
    kStringReferenceSite, // WindowsCreateStringReference
    kSiteCount
};
char const* SiteName(int site);

// The seven exports, in the order of export_names.h: IsRunningWin11, then the six waveforms.
inline constexpr int kExportCount = 7;
char const* ExportName(int export_index);

// The two classes.
enum Class : int { kApiInformation, kWaveforms, kClassCount };
char const* ClassName(int class_index);

// The class modules the fallback finds, each named by a class name cut at a dot.
enum Module : int {
    kFoundationMetadataModule, // Windows.Foundation.Metadata
    kFoundationModule,         // Windows.Foundation
    kHapticsModule,            // Windows.Devices.Haptics
    kDevicesModule,            // Windows.Devices
    kWindowsModule,            // Windows, the shortest prefix of both classes
    kModuleCount
};
char const* ModuleName(int module);

// Where failures leave error objects: combase, each module, the contract query and the six getters.
enum Origin : int {
    kCombaseOrigin,
    kFirstModuleOrigin,
    kContractQueryOrigin = kFirstModuleOrigin + kModuleCount,
    kFirstGetterOrigin,
    kOriginCount = kFirstGetterOrigin + 6
};
char const* OriginName(int origin);
inline constexpr char kOriginationOrigin[] = "RoOriginateLanguageException";

// A platform string's text: null, or code units of any content.
struct Text {
    bool null = true;
    std::u16string units;
};

// How an error object answers QueryInterface for one face, in place of what its faces say.
struct FaceAnswer {
    std::int32_t result;
    bool with_object;
};

// An error object as the input describes it (StandinErrorObject, and the face answers beside it).
struct ObjectShape {
    unsigned faces = 0;              // kStandinRestrictedFace | kStandinPropagationFace
    std::int32_t described_code = 0; // 0: the failing code
    std::int32_t details_result = 0;
    std::int32_t description_result = 0;
    std::int32_t reference_result = 0;
    Text description;
    Text restricted_description;
    Text capability_sid;
    Text reference;
    std::optional<FaceAnswer> restricted_answer;
    std::optional<FaceAnswer> propagation_answer;
};

// Which object an origin leaves: the stand-in's usual one, its legacy one, one of the scenario's shapes, or
// none at all.
struct OriginObject {
    enum Kind { usual, legacy, described, none } kind = usual;
    int shape = 0;
};

struct ModuleSetup {
    enum Mode { fails, serves, serves_without_statics, yields_nothing } mode = fails;
    bool leaves_error_info = false;
};

// What lies beside the library under a module's name.
enum class ModuleFile { present, missing, without_entry_point };

enum class Agility { agile, not_agile, without_object };

// How one call arriving at a site behaves.
struct Arrival {
    std::int32_t code = 0; // 0: as the platform does; negative: fails with it; positive: that success code
    int nested = -1;       // the export the platform calls back into first, or -1
};

struct Scenario {
    ModuleFile module_files[kModuleCount] = {}; // all there but one at most
    bool oleaut32 = true;
    bool mta_joined = false;
    bool origination_works = true;
    bool garbage_on_failure = false;
    bool registered[kClassCount] = {true, true};
    Agility agility[kClassCount] = {Agility::agile, Agility::agile};
    ModuleSetup modules[kModuleCount];
    int contract_answer = -1;        // the byte the query writes; -1: the machine's own answer (present)
    std::uint16_t waveforms[6] = {}; // by getter
    std::vector<ObjectShape> shapes;
    OriginObject origins[kOriginCount];
    std::optional<FaceAnswer> origination_restricted_answer; // of what origination leaves
    std::optional<FaceAnswer> origination_propagation_answer;
    std::vector<Arrival> arrivals[kSiteCount]; // per site, in order; a call beyond them behaves as the platform
    struct Call {
        int export_index;
        bool after_host_failure; // the host left error information of its own on the thread first
    };
    std::vector<Call> calls; // the host's
};

// What a host that failed itself leaves on the thread before it calls: the stand-in's usual object, from
// "host", of E_FAIL.
inline constexpr char kHostOrigin[] = "host";
inline constexpr std::int32_t kHostFailure = static_cast<std::int32_t>(0x80004005u);

Scenario Decode(std::uint8_t const* data, std::size_t size);

// The module files a scenario may lay out, by number: 0 every module there; 1 to 5 that module missing; 6 to 10
// that module without DllGetActivationFactory.
inline constexpr int kLayoutCount = 2 * kModuleCount + 1;
void LayOut(Scenario& scenario, int layout);

// The scenario as text, for a failure report.
std::string Describe(Scenario const& scenario);

// A code, or a text, as a failure report shows it: "0x80070005", "null", "u\"abc\\u3000\" (4 units)".
std::string DescribeCode(std::int32_t code);
std::string DescribeText(Text const& text);

} // namespace fuzz
