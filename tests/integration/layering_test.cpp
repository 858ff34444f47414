// The libraries depend one way: platform <- common <- mailfmt <- script <-
// tracker, and the setup on common and platform only. No source includes a
// header of a layer above its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"platform", {"platform"}},
    {"common", {"platform", "common"}},
    {"mailfmt", {"platform", "common", "mailfmt"}},
    {"script", {"platform", "common", "mailfmt", "script"}},
    {"tracker", {"platform", "common", "mailfmt", "script", "tracker"}},
    {"setup", {"platform", "common", "setup"}},
};

TEST(Layering, NoIncludePointsUpALayer) {
    int checked = 0;
    for (const auto& [layer, allowed] : kMayInclude) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(SOURCE_DIR) / layer)) {
            std::string ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                if (line.rfind("#include \"", 0) != 0) continue;
                std::string target = line.substr(10, line.find('/', 10) - 10);
                if (!kMayInclude.count(target)) continue;  // own folder's files, e.g. "finalcut.h"
                EXPECT_TRUE(allowed.count(target))
                    << entry.path().string() << ":" << number << ": " << line;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
