// A dry run before a real run: the dry run must leave every byte of the node
// as it was and show on stdout, marked, the lines the real run then logs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tracker_node.h"

namespace fixtures {

// Every file of the sandbox with its bytes, every directory with a '/'.
inline std::map<std::string, std::string> wholeTree(const Sandbox& box) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(box.dir())) {
        const std::string path = fs::relative(entry.path(), box.dir()).string();
        if (entry.is_directory())
            tree[path + "/"] = "";
        else
            tree[path] = box.read(path);
    }
    return tree;
}

// The lines of a dry run's output in the log's format, as logEntries shows
// a log's: without time stamp, seconds blanked, the marker taken out.
inline std::vector<std::string> dryRunEntries(const std::string& output, size_t* marked = nullptr) {
    const std::string marker = "(dry run) ";
    std::vector<std::string> out;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        start = end + 1;
        if (line.size() < 23 || line.compare(18, 5, "PLRN ") != 0) continue;
        line = line.substr(0, 2) + line.substr(18);
        if (const size_t at = line.find(marker); at != std::string::npos) {
            line.erase(at, marker.size());
            if (marked) ++*marked;
        }
        out.push_back(secondsBlanked(line));
    }
    return out;
}

// Runs pelorun with --dry-run and then for real, both with `args`: the dry
// run changes nothing and prints the lines the real run logs, in their
// order. Gives the real run's result; `marked` counts the dry run's marked
// lines.
inline RunResult runAfterDryRun(const Sandbox& box, std::vector<std::string> args,
                                const std::vector<std::string>& env = {},
                                size_t* marked = nullptr) {
    const std::map<std::string, std::string> before = wholeTree(box);
    const size_t logged = box.exists("pelorin.log") ? logEntries(box).size() : 0;
    std::vector<std::string> dryArgs = args;
    dryArgs.insert(dryArgs.begin(), "--dry-run");
    const RunResult dry = runProgram(PELORUN_PATH, dryArgs, box.dir(), env);
    EXPECT_EQ(wholeTree(box), before) << "a dry run changed the node";
    const RunResult real = runProgram(PELORUN_PATH, args, box.dir(), env);
    EXPECT_EQ(dry.exitCode, real.exitCode);
    std::vector<std::string> log;
    if (box.exists("pelorin.log")) log = logEntries(box);
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(std::min(logged, log.size())));
    EXPECT_EQ(dryRunEntries(dry.output, marked), log) << dry.output;
    return real;
}

}  // namespace fixtures
