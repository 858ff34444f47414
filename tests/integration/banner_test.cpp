/*
 * Runs pelorun without arguments in a new sandbox and checks how its output begins.
 */
#include <gtest/gtest.h>

#include "fixtures/sandbox.h"

TEST(Banner, FirstLineNamesProductAndVersion) {
    fixtures::Sandbox box;
    fixtures::RunResult r = fixtures::runProgram(PELORUN_PATH, {}, box.dir());
    EXPECT_EQ(r.output.rfind("Pelorin 3.07/386 ", 0), 0u) << r.output;
}
