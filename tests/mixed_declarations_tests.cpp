// A host that holds both declarations of the exception types, one in each of two units
// (projection/mixed_units.h), built twice: with the platform's header's unit first on the link line
// (suite MixedDeclarationsPlatformUnitFirst) and with the library's first (MixedDeclarationsLibraryUnitFirst).
// Each unit must answer as its own declaration does, whatever bodies a linker kept: were a member of one
// declaration merged with the other's, one unit would read through a body of the other (message() returns
// another type: a garbage text or a crash), or make a failure as the other does (the platform's constructor
// from a code originates the failure; the library's does not). Shared by every harness (case.h).

#include "case.h"
#include "exports.h"
#include "projection/mixed_units.h"
#include "standin_client.h"

#if !defined(MIXED_DECLARATIONS_SUITE)
#error "MIXED_DECLARATIONS_SUITE names the order the units are linked in"
#endif

namespace {

constexpr std::uint32_t kAccessDenied = 0x80070005u;

// The library's failure both units catch: access denied, which the platform describes.
void MakeTheLibraryFail() {
    StandinErrorObject const object{kStandinRestrictedFace | kStandinPropagationFace,
                                    0,
                                    0,
                                    0,
                                    0,
                                    {u"the plain one", 13},
                                    {u"denied here \r\n", 14},
                                    {nullptr, 0},
                                    {nullptr, 0}};
    STANDIN(StandinSetErrorObject)(standin::kContractQuery, &object);
    STANDIN(StandinInject)(standin::kContractQuery, standin::Code(kAccessDenied), 1);
}

text::Text Show(mixed::Seen const& seen) {
    text::Text shown = text::Text().Format("code 0x%08X, %u units \"", static_cast<unsigned>(seen.code),
                                           static_cast<unsigned>(seen.size));
    for (std::uint32_t i = 0; i < seen.size && i < 64; ++i) {
        auto const unit = static_cast<unsigned>(seen.units[i]);
        if (unit >= 0x20 && unit < 0x7F) {
            shown.Append(static_cast<char>(unit));
        } else {
            shown.Format("\\u%04X", unit);
        }
    }
    return shown.Append("\"");
}

bool Says(mixed::Seen const& seen, char16_t const* const text) {
    std::uint32_t length = 0;
    while (text[length]) {
        ++length;
    }
    if (seen.size != length) {
        return false;
    }
    for (std::uint32_t i = 0; i < length; ++i) {
        if (seen.units[i] != text[i]) {
            return false;
        }
    }
    return true;
}

struct Unit {
    char const* name;
    mixed::Seen (*catches)();
    mixed::Made (*makes)();
};
constexpr Unit kUnits[] = {{"the platform's header's unit", mixed::PlatformUnitCatches, mixed::PlatformUnitMakes},
                           {"the library's header's unit", mixed::LibraryUnitCatches, mixed::LibraryUnitMakes}};

TEST(MIXED_DECLARATIONS_SUITE, EachUnitReadsTheLibrarysFailureThroughItsOwnDeclaration) {
    for (Unit const& unit : kUnits) {
        MakeTheLibraryFail();
        mixed::Seen const seen = unit.catches();
        ASSERT_TRUE(seen.caught) << unit.name << " did not catch hresult_access_denied";
        EXPECT_TRUE(Says(seen, u"denied here")) << unit.name << " read " << Show(seen).c_str();
        EXPECT_EQ(seen.code, standin::Code(kAccessDenied)) << unit.name;
        EXPECT_TRUE(seen.copies_agree) << unit.name << ": its copies answer otherwise";
    }
    STANDIN(StandinSetErrorObject)(standin::kContractQuery, nullptr);
    EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 0);
}

TEST(MIXED_DECLARATIONS_SUITE, EachUnitMakesFailuresAsItsOwnDeclarationDoes) {
    ASSERT_TRUE(Brivel::PlatformHelpers::IsRunningWin11()); // combase is loaded, as in a host that has called
    int const before = STANDIN(StandinCalls)("RoOriginateLanguageException");
    mixed::Made const platform = mixed::PlatformUnitMakes();
    int const after_platform = STANDIN(StandinCalls)("RoOriginateLanguageException");
    mixed::Made const library = mixed::LibraryUnitMakes();
    int const after_library = STANDIN(StandinCalls)("RoOriginateLanguageException");

    EXPECT_EQ(after_library, after_platform) << "the library's declaration originated a failure made from a code";
    mixed::Made const* const both[] = {&platform, &library};
    for (mixed::Made const* const made : both) {
        char const* const unit = made == &platform ? kUnits[0].name : kUnits[1].name;
        EXPECT_EQ(made->type.code, standin::Code(kAccessDenied)) << unit;
        EXPECT_EQ(made->from_code.code, standin::Code(0x80004005u)) << unit;
        EXPECT_TRUE(made->type.copies_agree && made->from_code.copies_agree) << unit;
    }
    if (standin::kOriginates) {
        // Here origination leaves error information the message() reads; under Wine it does nothing, and
        // both units' failures hold none.
        EXPECT_EQ(after_platform - before, 2) << "the platform's declaration did not originate its failures";
        EXPECT_TRUE(Says(platform.type, u"RoOriginateLanguageException")) << Show(platform.type).c_str();
        EXPECT_TRUE(Says(library.type, u"")) << Show(library.type).c_str();
    } else {
        EXPECT_TRUE(Says(platform.type, u"") == Says(library.type, u"")) << Show(platform.type).c_str() << " and "
                                                                          << Show(library.type).c_str();
    }
    EXPECT_EQ(STANDIN(StandinLiveErrorObjects)(), 0);
}

} // namespace
