// The GNU-ABI DLL's stack protector guard, its own and named by its load configuration: random in every
// process, whether the loader or the entry point seeded it.

#include "wine/child.h"
#include "wine/stack_cookie.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using stack_cookie::kUnseeded;

stack_cookie::Seen SeenByAChild() {
    std::string printed;
    EXPECT_EQ(child::Run("cookies", &printed), 0u);
    stack_cookie::Seen seen{};
    EXPECT_TRUE(stack_cookie::ReadSeen(printed.c_str(), &seen)) << printed;
    return seen;
}

TEST(StackCookie, TheLibrarysDiffersInEveryProcess) {
    stack_cookie::Seen const first = SeenByAChild();
    stack_cookie::Seen const second = SeenByAChild();
    EXPECT_NE(first.library, kUnseeded);
    EXPECT_NE(first.library, 0u);
    EXPECT_NE(first.library, second.library);
}

TEST(StackCookie, IsRandomisedByTheLoaderBeforeTheEntryPoint) {
    stack_cookie::Seen const first = SeenByAChild();
    stack_cookie::Seen const second = SeenByAChild();
    EXPECT_NE(first.loader_at_entry, kUnseeded);
    EXPECT_NE(first.loader_at_entry, 0u);
    EXPECT_NE(first.loader_at_entry, second.loader_at_entry);
}

TEST(StackCookie, IsSeededByTheEntryPointWhereTheLoaderDidNot) {
    stack_cookie::Seen const first = SeenByAChild();
    stack_cookie::Seen const second = SeenByAChild();
    EXPECT_EQ(first.runtime_at_entry, kUnseeded);
    EXPECT_NE(first.runtime_after_entry, kUnseeded);
    EXPECT_NE(first.runtime_after_entry, 0u);
    EXPECT_NE(first.runtime_after_entry, second.runtime_after_entry);
}

} // namespace
