// The stand-in as a platform keeps the rule the library keeps: it is never torn down under its callers. On
// POSIX, in every harness (case.h).

#include "case.h"
#include "standin_client.h"

#include <PlatformHelpers/PlatformHelpers.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

TEST(Standin, AProcessExitsWhileAThreadIsInsideAHeldCall) {
    pid_t const child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        STANDIN(StandinHold)(standin::kContractQuery);
        std::thread([] { Brivel::PlatformHelpers::IsRunningWin11(); }).detach();
        STANDIN(StandinWaitHeld)(standin::kContractQuery, 1);
        std::exit(0); // static destructors run with the thread still waiting inside the platform
    }
    int status = 0;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the process did not exit: the stand-in was torn down under the waiting thread";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(WIFEXITED(status)) << "the process ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace
