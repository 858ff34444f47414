#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tracker_node.h"

namespace fixtures {
namespace {

const std::string kDemoNode = std::string(SOURCE_DIR) + "/examples/node";

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Demo, CommittedNodeIsWhatTheGeneratorWrites) {
    // mkdemo is built beside pelorun.
    std::string mkdemo = std::filesystem::path(PELORUN_PATH).parent_path() / "mkdemo";
    if (!std::filesystem::exists(mkdemo)) GTEST_SKIP() << "mkdemo not built";
    Sandbox box;
    RunResult r = runProgram(mkdemo, {box.path("node")}, box.dir());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kDemoNode)) {
        if (!entry.is_regular_file()) continue;
        std::string relative = std::filesystem::relative(entry.path(), kDemoNode);
        EXPECT_EQ(box.read("node/" + relative), readFile(entry.path())) << relative;
        ++files;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(box.path("node")))
        if (entry.is_regular_file()) --files;
    EXPECT_EQ(files, 0u) << "the generator and the committed node hold different files";
}

TEST(Demo, DemoScriptImportsTheConfigurationCompilesTheNodelistAndRunsTheTracker) {
    Sandbox box;
    std::string build = std::filesystem::path(PELORUN_PATH).parent_path();
    RunResult r = runProgram("/bin/sh", {std::string(SOURCE_DIR) + "/examples/run-demo.sh", build},
                             box.dir());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("nodelist/NODELIST.352: 15 systems\n"), std::string::npos) << r.output;
    EXPECT_FALSE(box.exists("demo-run/pelorin.bsy"));
    std::vector<std::string> log = logEntries(box, "demo-run/pelorin.log");
    for (const std::string& e : log) EXPECT_NE(e[0], '!') << e;
    auto logged = [&log](const std::string& entry) {
        return std::find(log.begin(), log.end(), entry) != log.end();
    };
    EXPECT_TRUE(logged("- PLRN netmail/2.msg Unlisted destination 2:5099/7 for Bob Remote"));
    EXPECT_TRUE(logged("- PLRN netmail/3.msg Duplicate from 2:5020/100.3: Meeting on Friday"));
    EXPECT_TRUE(logged("- PLRN netmail/4.msg Listed sender 1:123/456 (Carol Far)"));
    EXPECT_TRUE(logged("^ PLRN netmail/6.msg Unlisted From Address"));
    EXPECT_TRUE(logged("- PLRN netmail/6.msg Unlisted sender 2:5099/7 (Bob Remote)"));
    EXPECT_FALSE(logged("^ PLRN netmail/4.msg Unlisted From Address"));
    for (const char* made :
         {"pelorin.ndx", "pelorin.cfg", "pelorin.msk", "pelorin.dmn", "pelorin.aka"})
        EXPECT_FALSE(std::filesystem::exists(kDemoNode + "/" + made))
            << made << " is made at demo time, never committed";
#ifdef PELOCFG_PATH
    // The control files imported give the committed text back.
    RunResult exported = runProgram(PELOCFG_PATH, {"--export", "-"}, box.path("demo-run"));
    EXPECT_EQ(exported.exitCode, 0);
    EXPECT_EQ(exported.output, readFile(kDemoNode + "/pelorin.toml"));
#endif
}

}  // namespace
}  // namespace fixtures
