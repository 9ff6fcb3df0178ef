// A stack buffer overrun in a module built as the MSVC-ABI library is (stack-overrun.dll: the /GS cookie, the
// same runtime subset) ends the process at once. The MSVC-ABI flavour's alone: the GNU ABI's guard is checked
// through the library itself (stack_cookie_tests.cpp, faulty_platform_tests.cpp).

#include "case.h"
#include "wine/child.h"

namespace {

TEST(StackOverrun, InAModuleBuiltAsTheLibraryIsEndsTheProcess) {
    EXPECT_EQ(child::Run("stack-overrun"), 0xC0000409u) << "STATUS_STACK_BUFFER_OVERRUN; exit code 2: unnoticed";
}

} // namespace
