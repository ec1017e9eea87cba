// Test programs that die on purpose, one way per test. They are never run on
// their own: the test bed runs each through run_gtest.sh and expects it to be
// reported failed (CMakeLists.txt beside this file).
#include <windows.h>

#include <gtest/gtest.h>

namespace {

// Every frame holds a page, so the stack runs out after a few hundred calls;
// the volatile accesses keep the compiler from turning the recursion into a
// loop.
int Deeper(volatile char* caller, int depth)
{
    volatile char page[4096];
    page[0] = static_cast<char>(depth);
    if (caller)
        page[1] = caller[0];
    return Deeper(page, depth + 1) + page[2];
}

TEST(DiesOnPurpose, StackOverflow) { EXPECT_NE(12345, Deeper(nullptr, 0)); }

TEST(DiesOnPurpose, AccessViolation)
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    SUCCEED();
}

// What the exit code alone cannot tell from a pass: the program ends with 0
// in the middle of its run.
TEST(DiesOnPurpose, EndsEarlyWithZero) { ExitProcess(0); }

// Kept with the others so that the run_gtest.sh check of a whole, passing
// result is shown on the same program.
TEST(RunsToItsEnd, Passes) { EXPECT_EQ(4, 2 + 2); }

} // namespace
