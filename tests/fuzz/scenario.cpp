/*
 * Turns a fuzz input's bytes into a Scenario and renders a Scenario as text for a failure report.
 * Decode runs one Decoder over the bytes from front to back of its own code, so the order and
 * ranges of its reads are the input format: changing one changes what saved inputs mean. Choices
 * are arranged so that a false flag or the lowest number gives the plain case, which is what a
 * spent input yields. The name tables serve both the public name functions and Describe, and must
 * follow the enums in scenario.h.
 */
#include "scenario.h"

#include "export_names.h"
#include "failure_rows.h"
#include "standin.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>

namespace fuzz {
namespace {

// Indexed by Site, so the order must match that enum. The fixed bound rejects a name too many, but
// one too few would compile and leave a null pointer at the end.
constexpr char const* kSiteNames[kSiteCount] = {
    "Windows.Foundation.Metadata.ApiInformation",
    "Windows.Devices.Haptics.KnownSimpleHapticsControllerWaveforms",
    "IsApiContractPresent",
    "BrushContinuous",
    "EraserContinuous",
    "GalaxyPenContinuous",
    "InkContinuous",
    "MarkerContinuous",
    "PencilContinuous",
    "GetErrorInfo",
    "WindowsCreateStringReference",
};

// Indexed by Module, longest prefix first within each class; OriginName reads it too, shifted by
// kFirstModuleOrigin.
constexpr char const* kModuleNames[kModuleCount] = {"Windows.Foundation.Metadata", "Windows.Foundation",
                                                    "Windows.Devices.Haptics", "Windows.Devices", "Windows"};

// The codes an input names by a small number: every row of the failure table, then success codes besides S_OK
// (S_FALSE, 2, the largest).
#define FUZZ_ROW_CODE(hresult, type) hresult,
// The row macro supplies a comma after each code, which is why none stands before 1u. Adding a row
// moves the numbers of the codes behind it and so changes how existing inputs decode.
constexpr std::uint32_t kNamedCodes[] = {PLATFORMHELPERS_TEST_FAILURE_ROWS(FUZZ_ROW_CODE) 1u, 2u, 0x7FFFFFFFu};
#undef FUZZ_ROW_CODE
constexpr std::size_t kNamedCodeCount = sizeof(kNamedCodes) / sizeof(kNamedCodes[0]);

// What a method of an error object may answer.
constexpr std::uint32_t kResults[] = {0u, 1u, 2u, 0x80004005u, 0x80004001u, 0x8007000Eu, 0x80004002u};

// Code units an input names by a small number: every unit the trailing cut removes, units next to them that
// it keeps, zero, surrogates, the byte order mark and a few letters.
constexpr char16_t kUnits[] = {
    0x0000, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2005, 0x2009,
    0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0x0008, 0x000E, 0x001F, 0x0021, 0x0084, 0x0086, 0x009F, 0x00A1,
    0x167F, 0x1681, 0x180E, 0x1FFF, 0x200B, 0x200C, 0x2027, 0x202A, 0x202E, 0x2030, 0x205E, 0x2060, 0x2FFF, 0x3001,
    0xFEFF, 0xD800, 0xDC00, 0xDFFF, 0xFFFF, 0x00E9, 0x4E2D, u'a',   u'b',   u'Z',   u'0',   u'.',   u'(',   u')',
};
// 56 units, so a selector byte of 0 to 55 names one of them in Unit.
constexpr std::size_t kUnitCount = sizeof(kUnits) / sizeof(kUnits[0]);

// A text's body is repeated this many times, up to a length past what 16 bits count, then a short tail
// follows. (Longer texts only make inputs slower: each is copied many times, by the stand-in, the oracle and
// the sanitizers' allocator.)
constexpr std::size_t kRepeats[] = {1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 100, 3000, 70000};
// Bounds the repeated body only. The tail of up to 8 units comes on top, so a text can reach 70008
// units, beyond the 65535 that 16 bits count.
constexpr std::size_t kLongestText = 70000; // code units

// Reads typed values from one shared FuzzedDataProvider, each call using up input that later calls
// no longer see. Once the bytes run out, a flag reads false, a range gives its low end and an
// array pick gives the first element, so decoding always finishes without an error path.
class Decoder {
public:
    // The provider keeps a pointer into the input rather than a copy, so the bytes must outlive
    // the decoder.
    Decoder(std::uint8_t const* const data, std::size_t const size) : in_(data, size) {}

    // False on a spent input; callers therefore negate it wherever the plain machine's setting is
    // true.
    bool Flag() { return in_.ConsumeBool(); }
    template <typename T>
    T InRange(T const low, T const high) {
        return in_.ConsumeIntegralInRange<T>(low, high);
    }

    // Any code: one of the named ones, or any 32 bits.
    std::int32_t Code() {
        // The range includes its upper end, one past the last index: that extra value selects the
        // raw 32 bits below.
        std::size_t const pick = InRange<std::size_t>(0, kNamedCodeCount);
        if (pick < kNamedCodeCount) {
            return static_cast<std::int32_t>(kNamedCodes[pick]);
        }
        return in_.ConsumeIntegral<std::int32_t>();
    }

    // What a method answers: S_OK unless the input says otherwise.
    std::int32_t Result() {
        // Again one value more than the table has. A spent input picks 0, which is S_OK, the first
        // entry.
        std::size_t const pick = InRange<std::size_t>(0, std::size(kResults));
        if (pick < std::size(kResults)) {
            // The cast brings back the sign that marks a failure: 0x80004005 becomes -2147467259,
            // while 1 and 2 stay positive.
            return static_cast<std::int32_t>(kResults[pick]);
        }
        return Code();
    }

    // One byte selects the kind of unit: 0 to 55 a named unit, 56 to 239 a lowercase letter (56 %
    // 26 is 4, so 'e'), and 240 to 255 any 16 bits, lone surrogates included.
    char16_t Unit() {
        std::uint8_t const pick = in_.ConsumeIntegral<std::uint8_t>();
        if (pick < kUnitCount) {
            return kUnits[pick];
        }
        if (pick < 0xF0) {
            return static_cast<char16_t>(u'a' + pick % 26);
        }
        return in_.ConsumeIntegral<std::uint16_t>();
    }

    // Reads the length first, from 0 to most inclusive, then that many units; the zeros it starts
    // with are all overwritten.
    std::u16string Units(std::size_t const most) {
        std::u16string units(InRange<std::size_t>(0, most), u'\0');
        for (char16_t& unit : units) {
            unit = Unit();
        }
        return units;
    }

    // Builds null, or a body repeated and followed by a short tail. A few input bytes can thus
    // make a very long text, and the tail lets its end differ from the repeated part. Non-null but
    // empty is possible too, when body and tail both have no units.
    Text TextValue() {
        Text text;
        text.null = !Flag();
        if (text.null) {
            return text;
        }
        std::u16string const body = Units(24);
        std::size_t repeat = in_.PickValueInArray(kRepeats);
        // Guards the division against an empty body. For 24 units and a repeat of 70000 the cap is
        // 70000 / 24 = 2916, giving 69984 units before the tail.
        if (!body.empty()) {
            repeat = std::min(repeat, kLongestText / body.size());
        }
        text.units.reserve(body.size() * repeat + 8);
        for (std::size_t i = 0; i < repeat; ++i) {
            text.units += body;
        }
        text.units += Units(8);
        return text;
    }

    // Without a flag there is no override and the object's faces decide. With one, the result and
    // the object are chosen independently, so a failure with an object or a success with null can
    // occur.
    std::optional<FaceAnswer> Answer() {
        if (!Flag()) {
            return std::nullopt;
        }
        std::int32_t const result = Result();
        return FaceAnswer{result, !Flag()};
    }

    ObjectShape Shape() {
        ObjectShape shape;
        // Any number up to both flags combined; this covers no face, either one and both as long
        // as the flags are the two lowest bits.
        shape.faces = InRange<unsigned>(0, kStandinRestrictedFace | kStandinPropagationFace);
        // Zero stands for the failing code, so a Code() that happens to read 0 means the same as
        // no flag.
        shape.described_code = Flag() ? Code() : 0;
        shape.details_result = Result();
        shape.description_result = Result();
        shape.reference_result = Result();
        shape.description = TextValue();
        shape.restricted_description = TextValue();
        shape.capability_sid = TextValue();
        shape.reference = TextValue();
        shape.restricted_answer = Answer();
        shape.propagation_answer = Answer();
        return shape;
    }

private:
    FuzzedDataProvider in_;
};

std::string Hex(std::uint32_t const value) {
    // Needs 11 bytes: "0x", eight digits and the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "0x%08X", value);
    return buffer;
}

std::string DescribeAnswer(std::optional<FaceAnswer> const& answer) {
    if (!answer) {
        return "as its faces say";
    }
    return DescribeCode(answer->result) + (answer->with_object ? " with the face" : " with null");
}

} // namespace

// Like the other name functions here, it checks no bounds: the caller must pass a valid index.
char const* SiteName(int const site) {
    return kSiteNames[site];
}

char const* ExportName(int const export_index) {
    return exports::kNames[export_index].name;
}

char const* ClassName(int const class_index) {
    // Borrows the activation sites' entries, which hold the full class names. Anything but
    // kApiInformation gives the waveforms class.
    return kSiteNames[class_index == kApiInformation ? kApiInformationSite : kWaveformsSite];
}

char const* ModuleName(int const module) {
    return kModuleNames[module];
}

// Maps the three runs of Origin onto two tables. Origin 3 is a module, 3 - 1 = 2,
// "Windows.Devices.Haptics"; origin 7 is the first getter, site 2 + (7 - 6) = 3,
// "BrushContinuous". This relies on the contract query and the six getters standing in the same
// order in Site and Origin.
char const* OriginName(int const origin) {
    if (origin == kCombaseOrigin) {
        return "combase";
    }
    if (origin < kContractQueryOrigin) {
        return kModuleNames[origin - kFirstModuleOrigin];
    }
    return kSiteNames[kContractQuerySite + (origin - kContractQueryOrigin)];
}

Scenario Decode(std::uint8_t const* const data, std::size_t const size) {
    Decoder in(data, size);
    Scenario scenario;
    LayOut(scenario, in.InRange(0, kLayoutCount - 1));
    scenario.oleaut32 = !in.Flag();
    scenario.mta_joined = in.Flag();
    scenario.origination_works = !in.Flag();
    scenario.garbage_on_failure = in.Flag();
    for (int c = 0; c < kClassCount; ++c) {
        scenario.registered[c] = !in.Flag();
        scenario.agility[c] = static_cast<Agility>(in.InRange(0, 2));
    }
    for (ModuleSetup& module : scenario.modules) {
        module.mode = static_cast<ModuleSetup::Mode>(in.InRange(0, 3));
        module.leaves_error_info = in.Flag();
    }
    // -1 lies outside the byte range, so it can't be confused with a written 0.
    scenario.contract_answer = in.Flag() ? in.InRange(0, 255) : -1;
    for (int g = 0; g < 6; ++g) {
        // The exports table starts with IsRunningWin11, so getter g is entry 1 + g; its Windows 11
        // value is the default.
        scenario.waveforms[g] =
            in.Flag() ? in.InRange<std::uint16_t>(0, 0xFFFF) : exports::kNames[1 + g].windows11_value;
    }
    // The shapes come before the origins because their number bounds which shape an origin may
    // pick.
    int const spec_count = in.InRange(0, 4);
    for (int i = 0; i < spec_count; ++i) {
        scenario.shapes.push_back(in.Shape());
    }
    for (OriginObject& origin : scenario.origins) {
        // 0 to 2 are the fixed kinds and the rest name shapes: with two shapes the range is 0 to
        // 4, and 4 means shape 1. With no shapes, described can't come up.
        int const pick = in.InRange(0, 2 + spec_count);
        origin.kind = pick == 0   ? OriginObject::usual
                      : pick == 1 ? OriginObject::legacy
                      : pick == 2 ? OriginObject::none
                                  : OriginObject::described;
        // Negative for the three fixed kinds, so it may be used as an index only when the kind is
        // described.
        origin.shape = pick - 3;
    }
    scenario.origination_restricted_answer = in.Answer();
    scenario.origination_propagation_answer = in.Answer();
    // Up to 24 arrivals in total, not per site; those drawn for the same site keep the order in
    // which they were read.
    int const arrival_count = in.InRange(0, 24);
    for (int i = 0; i < arrival_count; ++i) {
        int const site = in.InRange(0, kSiteCount - 1);
        Arrival arrival;
        arrival.code = in.Flag() ? in.Code() : 0;
        // Shifted down by one so that 0 reads as -1, no call back, and 1 to 7 as exports 0 to 6.
        arrival.nested = in.InRange(0, kExportCount) - 1;
        scenario.arrivals[site].push_back(arrival);
    }
    // At least one call, so even an empty input evaluates an export: IsRunningWin11, without a
    // prior host failure.
    int const call_count = in.InRange(1, 8);
    for (int i = 0; i < call_count; ++i) {
        int const export_index = in.InRange(0, kExportCount - 1);
        scenario.calls.push_back({export_index, in.Flag()});
    }
    return scenario;
}

void LayOut(Scenario& scenario, int const layout) {
    // Clears whatever an earlier layout set, so the same scenario can be laid out again with at
    // most one module changed.
    for (ModuleFile& file : scenario.module_files) {
        file = ModuleFile::present;
    }
    if (layout > 0) {
        // Numbers 1 to 5 and 6 to 10 both run over modules 0 to 4: layout 3 makes module 2
        // missing, layout 8 (7 % 5 = 2) leaves that same module without its entry point.
        scenario.module_files[(layout - 1) % kModuleCount] =
            layout <= kModuleCount ? ModuleFile::missing : ModuleFile::without_entry_point;
    }
}

std::string DescribeCode(std::int32_t const code) {
    return Hex(static_cast<std::uint32_t>(code));
}

std::string DescribeText(Text const& text) {
    if (text.null) {
        return "null";
    }
    std::string shown = "u\"";
    // Shows at most 48 units so that a text of 70000 stays readable; the count at the end is still
    // the full length.
    std::size_t const shown_units = std::min<std::size_t>(text.units.size(), 48);
    for (std::size_t i = 0; i < shown_units; ++i) {
        char16_t const unit = text.units[i];
        if (unit >= 0x21 && unit < 0x7F && unit != u'"' && unit != u'\\') {
            shown += static_cast<char>(unit);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof(buffer), "\\u%04X", static_cast<unsigned>(unit));
            shown += buffer;
        }
    }
    if (shown_units < text.units.size()) {
        shown += "...";
    }
    return shown + "\" (" + std::to_string(text.units.size()) + " units)";
}

// Writes one indented line per aspect of the scenario. The three tables below are indexed by the
// numeric values of Agility, ModuleSetup::Mode and ModuleFile, so reordering one of those enums
// without its table would misreport a scenario.
std::string Describe(Scenario const& scenario) {
    static constexpr char const* kAgility[] = {"agile", "not agile", "IAgileObject without an object"};
    static constexpr char const* kModes[] = {"fails", "serves", "serves a factory without the statics",
                                             "succeeds without a factory"};
    static constexpr char const* kFiles[] = {"there", "missing", "without DllGetActivationFactory"};
    std::string out;
    auto line = [&out](std::string const& text) { out += "  " + text + "\n"; };
    std::string files = "beside the library:";
    for (int m = 0; m < kModuleCount; ++m) {
        files += std::string(" ") + kModuleNames[m] + " " + kFiles[static_cast<int>(scenario.module_files[m])] + ";";
    }
    line(files + " oleaut32 " + (scenario.oleaut32 ? "there" : "missing"));
    line(std::string("multithreaded apartment joined beforehand: ") + (scenario.mta_joined ? "yes" : "no") +
         "; origination works: " + (scenario.origination_works ? "yes" : "no") +
         "; garbage in failed calls' out-values: " + (scenario.garbage_on_failure ? "yes" : "no"));
    for (int c = 0; c < kClassCount; ++c) {
        line(std::string(ClassName(c)) + ": " + (scenario.registered[c] ? "registered" : "not registered") +
             ", factories " + kAgility[static_cast<int>(scenario.agility[c])]);
    }
    for (int m = 0; m < kModuleCount; ++m) {
        line(std::string("module ") + kModuleNames[m] + ": " + kModes[scenario.modules[m].mode] +
             (scenario.modules[m].leaves_error_info ? ", leaves an error object of its own when it fails" : ""));
    }
    line("contract query writes " + (scenario.contract_answer < 0 ? std::string("the machine's answer")
                                                                  : std::to_string(scenario.contract_answer)));
    std::string waveforms = "waveforms:";
    for (int g = 0; g < 6; ++g) {
        waveforms += " " + std::to_string(scenario.waveforms[g]);
    }
    line(waveforms);
    for (std::size_t i = 0; i < scenario.shapes.size(); ++i) {
        ObjectShape const& shape = scenario.shapes[i];
        line("object " + std::to_string(i) + ": faces " + std::to_string(shape.faces) + ", describes " +
             (shape.described_code ? DescribeCode(shape.described_code) : std::string("the failing code")) +
             ", GetErrorDetails " + DescribeCode(shape.details_result) + ", GetDescription " +
             DescribeCode(shape.description_result) + ", GetReference " + DescribeCode(shape.reference_result));
        line("  description " + DescribeText(shape.description));
        line("  restricted description " + DescribeText(shape.restricted_description));
        line("  capability SID " + DescribeText(shape.capability_sid));
        line("  reference " + DescribeText(shape.reference));
        line("  asked for the restricted face: " + DescribeAnswer(shape.restricted_answer) +
             "; for the propagation face: " + DescribeAnswer(shape.propagation_answer));
    }
    std::string origins = "objects left:";
    for (int o = 0; o < kOriginCount; ++o) {
        // The shape number printed here matches the "object N" lines above, and is read only for
        // the described kind.
        OriginObject const& origin = scenario.origins[o];
        origins += std::string(" ") + OriginName(o) + "=" +
                   (origin.kind == OriginObject::usual    ? std::string("usual")
                    : origin.kind == OriginObject::legacy ? std::string("legacy")
                    : origin.kind == OriginObject::none   ? std::string("none")
                                                          : "object " + std::to_string(origin.shape));
    }
    line(origins);
    line("origination's object asked for the restricted face: " +
         DescribeAnswer(scenario.origination_restricted_answer) +
         "; for the propagation face: " + DescribeAnswer(scenario.origination_propagation_answer));
    for (int site = 0; site < kSiteCount; ++site) {
        // A site without arrivals gets no line: all its calls behave as the platform does.
        if (scenario.arrivals[site].empty()) {
            continue;
        }
        std::string calls = std::string("calls at ") + kSiteNames[site] + ":";
        for (Arrival const& arrival : scenario.arrivals[site]) {
            calls += " [";
            if (arrival.nested >= 0) {
                calls += std::string("calls ") + ExportName(arrival.nested) + ", then ";
            }
            // Failures and success codes share the wording "answers"; the hex code tells them
            // apart by its top bit.
            calls += arrival.code == 0 ? std::string("as the platform does") : "answers " + DescribeCode(arrival.code);
            calls += "]";
        }
        line(calls);
    }
    std::string calls = "the host calls:";
    for (Scenario::Call const& call : scenario.calls) {
        calls += std::string(" ") + (call.after_host_failure ? "(after a failure of its own) " : "") +
                 ExportName(call.export_index);
    }
    line(calls);
    return out;
}

} // namespace fuzz
