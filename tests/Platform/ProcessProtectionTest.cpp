/*
 * Runs in a forked child so that denying inspection changes only the child. The child exits with 0
 * only if inspection was allowed before, the call succeeded and inspection is denied afterwards.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Processes/ProcessProtection.hpp"

using namespace tilio;

TEST(ProcessProtection, AProcessCanMakeItselfNonDumpable) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool before = ProcessProtection::isInspectionDenied();
        const bool made = ProcessProtection::denyInspection().ok();
        ::_exit(!before && made && ProcessProtection::isInspectionDenied() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
