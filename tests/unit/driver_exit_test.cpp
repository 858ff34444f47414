// The tracker's way out of a run: every exception becomes an exit code, and
// is caught, so that the guards of the running action run and the busy file
// is removed.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/runcontext.h"
#include "tracker/driver.h"

namespace {

struct Outcome {
    int exitCode;
    std::string out, err;
    int guardsRun;
};

// Runs `stages` behind a guard, as an action holds one around its files.
Outcome runThrowing(const std::function<void()>& stages, bool progressPending = false) {
    common::RunContext ctx;
    ctx.progressPending = progressPending;
    int guardsRun = 0;
    struct Guard {
        int& count;
        ~Guard() { ++count; }
    };
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = tracker::runToExitCode(ctx, [&] {
        Guard guard{guardsRun};
        stages();
    });
    std::string out = ::testing::internal::GetCapturedStdout();
    return {code, out, ::testing::internal::GetCapturedStderr(), guardsRun};
}

TEST(DriverExit, EveryExceptionEndsWithItsCodeAfterTheGuards) {
    common::RunContext ctx;
    struct Case {
        const char* name;
        std::function<void()> stages;
        int exitCode;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"fatal exit", [&] { common::fatalExit(ctx, 5); }, 5, ""},
        {"memory", [] { throw std::bad_alloc(); }, 2, ""},
        {"other exception", [] { throw std::length_error("vector too long"); }, 1,
         "pelorun: vector too long\n"},
        {"not an exception class", [] { throw 42; }, 1, "pelorun: unknown exception\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = runThrowing(c.stages);
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.guardsRun, 1);
    }
    EXPECT_EQ(runThrowing([] {}).exitCode, 0);
}

TEST(DriverExit, PendingProgressLineIsEndedBeforeTheErrorLine) {
    const Outcome o = runThrowing([] { throw std::runtime_error("x"); }, true);
    EXPECT_EQ(o.out, "\n");
    EXPECT_EQ(o.err, "pelorun: x\n");
}

}  // namespace
