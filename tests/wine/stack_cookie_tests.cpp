// The DLL's stack cookie (the GNU ABI's stack protector guard, or the MSVC ABI's /GS cookie), named by its
// load configuration: seeded and random from process to process, whether the loader or the entry point
// seeded it; the probe modules (cookie_probe.cpp) show each way a module's cookie is seeded. Shared by every
// harness (case.h).

#include "case.h"
#include "wine/child.h"
#include "wine/stack_cookie.h"

namespace {

using stack_cookie::kProcesses;
using stack_cookie::kUnseeded;
using stack_cookie::Seen;

struct SeenByChildren {
    Seen seen[kProcesses]{};

    SeenByChildren() {
        for (Seen& each : seen) {
            text::Text printed;
            EXPECT_EQ(child::Run("cookies", &printed), 0u);
            EXPECT_TRUE(stack_cookie::ReadSeen(printed.c_str(), &each)) << printed;
        }
    }
};

TEST(StackCookie, TheLibrarysDiffersBetweenProcesses) {
    SeenByChildren const children;
    EXPECT_TRUE(stack_cookie::Seeded(children.seen, &Seen::library));
    EXPECT_TRUE(stack_cookie::Differs(children.seen, &Seen::library));
}

TEST(StackCookie, IsRandomisedByTheLoaderBeforeTheEntryPoint) {
    SeenByChildren const children;
    EXPECT_TRUE(stack_cookie::Seeded(children.seen, &Seen::loader_at_entry));
    EXPECT_TRUE(stack_cookie::Differs(children.seen, &Seen::loader_at_entry));
}

TEST(StackCookie, IsSeededByTheEntryPointWhereTheLoaderDidNot) {
    SeenByChildren const children;
    for (Seen const& each : children.seen) {
        EXPECT_EQ(each.runtime_at_entry, kUnseeded);
    }
    EXPECT_TRUE(stack_cookie::Seeded(children.seen, &Seen::runtime_after_entry));
    EXPECT_TRUE(stack_cookie::Differs(children.seen, &Seen::runtime_after_entry));
}

// The shipped DLL's own entry point: a copy whose load configuration no longer names the cookie, so that no
// loader seeds it, has it seeded, and differently in each process.
TEST(StackCookie, IsSeededByTheLibrarysOwnEntryPointWhereTheLoaderDidNot) {
    SeenByChildren const children;
    EXPECT_TRUE(stack_cookie::Seeded(children.seen, &Seen::library_entry_point))
        << text::Text().Format("%llx", children.seen[0].library_entry_point);
    EXPECT_TRUE(stack_cookie::Differs(children.seen, &Seen::library_entry_point));
}

} // namespace
