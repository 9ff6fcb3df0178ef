// A host of the wrong ABI: a mingw-built host of the MSVC-ABI DLL (wrong_abi_host.cpp, beside the hosts)
// calls the library while the platform fails. The MSVC-ABI flavour's alone, whose sub-build builds that host
// with the GNU toolchain.

#include "case.h"
#include "wine/process.h"

namespace {

TEST(WrongAbi, AMingwHostOfTheMsvcAbiDllEndsWithTheUnhandledCxxException) {
    char command[] = "wrong-abi-host.exe";
    process::Result const ran = process::Run(command, [](char const*, DWORD) {});
    ASSERT_TRUE(ran.started) << "error " << static_cast<unsigned>(ran.error);
    EXPECT_EQ(ran.exit_code, 0xE06D7363u) << "0: the mingw host caught an MSVC-ABI exception";
}

} // namespace
