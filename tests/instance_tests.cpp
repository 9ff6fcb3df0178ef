// Fresh instances of the library beside the one the host links (library_copy.h), loaded, asked everything and
// unloaded, as a host that loads and frees the library at run time has them: unloading runs nothing of the
// library's own, so what an instance took of the platform stays taken. Shared by every harness (case.h).

#include "case.h"
#include "exports.h"
#include "library_copy.h"
#include "standin_client.h"

namespace {

// Loads the copy, calls every export of that instance, and unloads it: how many answered as on Windows 11,
// or -1 if the instance did not load or stayed loaded.
int AskEverything(library_copy::Copy const& copy) {
    library_copy::Instance instance(copy);
    EXPECT_TRUE(instance.loaded()) << instance.error();
    if (!instance.loaded()) {
        return -1;
    }
    int answered = 0;
    for (exports::Export const& entry : exports::kExports) {
        EXPECT_TRUE(instance.Find(entry)) << entry.name;
        if (instance.Find(entry)) {
            std::uint16_t const answer = instance.Call(entry);
            EXPECT_EQ(answer, entry.windows11_value) << entry.name;
            answered += answer == entry.windows11_value ? 1 : 0;
        }
    }
    bool const unloaded = instance.Unload();
    EXPECT_TRUE(unloaded) << "the instance stayed loaded";
    return unloaded ? answered : -1;
}

// An instance that is loaded, asked everything, unloaded and loaded again asks the platform again, while the
// statics the first instance cached stay held (nothing is released at unload), and, where the stand-in is
// combase, the multithreaded apartment it joined stays joined.
TEST(Instances, AnInstanceUnloadedAndLoadedAgainAsksAgainAndReleasesNothing) {
    // The stand-in is reached first, so that on POSIX the leak checkers at exit still find the file behind
    // the factories the unloaded instance keeps (their suppressions name the stand-in's code).
    ASSERT_EQ(STANDIN(StandinLiveReferences)(), 0);
    library_copy::Copy const copy("platformhelpers-reloaded");
    ASSERT_TRUE(copy.made());
    EXPECT_EQ(AskEverything(copy), 7);
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 2) << "the unloaded instance released its statics";
    EXPECT_EQ(AskEverything(copy), 7);
    EXPECT_EQ(STANDIN(StandinCalls)(standin::kApiInformation), 2);
    EXPECT_EQ(STANDIN(StandinCalls)(standin::kWaveforms), 2);
    EXPECT_EQ(STANDIN(StandinLiveReferences)(), 4) << "both instances' statics, each class's";
    if (standin::kCountsApartmentUsage) {
        // The first instance joined the MTA, which nothing of the library leaves; the second found it joined.
        EXPECT_EQ(STANDIN(StandinMtaUsages)(), 1);
    }
}

// Each instance looks combase up once and keeps it, and keeps the class module the fallback found the class
// in (under Wine the haptics class's, beside the host): every load and unload leaves one more reference to
// each, for the life of the process. (The first instance is not counted: under Wine the first activation of
// each class loads what it needs for good.)
TEST(Instances, EachLoadAndUnloadKeepsOneMoreReferenceToCombaseAndToTheModuleThatYielded) {
    constexpr int kRounds = 3;
    ASSERT_EQ(STANDIN(StandinLiveReferences)(), 0);
    library_copy::Copy const copy("platformhelpers-references");
    ASSERT_TRUE(copy.made());
    ASSERT_EQ(AskEverything(copy), 7);
    int const combase = library_copy::References("combase");
    if (combase < 0) {
        GTEST_SKIP() << "combase's references cannot be counted here: the loader keeps it loaded for good";
    }
    // Under Wine the haptics class comes from the class module beside the host; on POSIX from combase.
    bool const found_by_the_fallback = standin::kHapticsClassFromAModule;
    int const haptics = found_by_the_fallback ? library_copy::References("Windows.Devices.Haptics") : 0;
    ASSERT_GE(haptics, 0) << "the haptics class's module is not loaded";
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(AskEverything(copy), 7) << "round " << round;
    }
    EXPECT_EQ(library_copy::References("combase") - combase, kRounds);
    if (found_by_the_fallback) {
        EXPECT_EQ(library_copy::References("Windows.Devices.Haptics") - haptics, kRounds);
    }
}

} // namespace
