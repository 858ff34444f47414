// The cleanup guard: a file an action made for its own use is removed on
// every way out of the action, unless the action keeps it.
#include "common/cleanup.h"

#include <gtest/gtest.h>

#include "common/runcontext.h"
#include "fixtures/sandbox.h"

namespace {

TEST(FileCleanup, RemovesOnEveryWayOutUnlessKept) {
    fixtures::Sandbox box;
    for (const char* name : {"plain", "fatal", "kept", "outer", "inner"}) box.write(name, "x");
    { common::FileCleanup guard(box.path("plain")); }
    EXPECT_FALSE(box.exists("plain"));

    common::RunContext ctx;
    try {
        common::FileCleanup outer(box.path("outer"));
        common::FileCleanup inner(box.path("inner"));
        common::FileCleanup fatal(box.path("fatal"));
        common::fatalExit(ctx, 7);
    } catch (const common::FatalExit& e) {
        EXPECT_EQ(e.code, 7);
        EXPECT_FALSE(box.exists("fatal"));
        EXPECT_FALSE(box.exists("outer")) << "nested guards each remove their own file";
        EXPECT_FALSE(box.exists("inner"));
    }
    {
        common::FileCleanup guard(box.path("kept"));
        guard.keep();
    }
    EXPECT_TRUE(box.exists("kept"));
    common::FileCleanup missing(box.path("never-made"));
    EXPECT_FALSE(missing.removeNow());
    EXPECT_FALSE(missing.holding());
}

}  // namespace
