// The README's "Your own node" steps, taken from the README itself and run
// as a shell session: every "$ " line (with the here-document that follows
// it) in order, in a scratch root laid out as the package and Debian's binkd
// leave a system (the spool /var/spool/ftn with its inbound, outbound and a
// nodelist, an empty /var/lib/pelorin, the installed examples), every
// absolute path of the steps taken inside it, the built programs on the PATH.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/readback.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> readmeSection(const std::string& heading) {
    std::ifstream in(std::string(SOURCE_DIR) + "/README.md");
    std::vector<std::string> out;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("## ")) inside = line == heading;
        if (inside) out.push_back(line);
    }
    return out;
}

// The shell input of the section: each "$ " line without its prompt and,
// behind a line with <<'EOF', the here-document up to EOF, indentation off.
std::string shellSteps(const std::vector<std::string>& section) {
    std::string script;
    for (size_t i = 0; i < section.size(); ++i) {
        const std::string& line = section[i];
        const size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos || line.compare(indent, 2, "$ ") != 0) continue;
        script += line.substr(indent + 2) + "\n";
        if (line.find("<<'EOF'") == std::string::npos) continue;
        while (++i < section.size()) {
            const std::string& body = section[i];
            const std::string text = body.size() > indent ? body.substr(indent) : "";
            script += text + "\n";
            if (text == "EOF") break;
        }
    }
    return script;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

TEST(Readme, YourOwnNodeStepsRunInAScratchRootToACleanCheckAndARunThatActs) {
    std::string steps = shellSteps(readmeSection("## Your own node"));
    ASSERT_NE(steps.find("pelorun --check\n"), std::string::npos) << steps;

    Sandbox box;
    for (const char* dir :
         {"root/var/spool/ftn/inb", "root/var/spool/ftn/outb", "root/var/spool/ftn/nodelist",
          "root/var/lib/pelorin", "root/usr/share/doc/pelorin/examples"})
        fs::create_directories(box.path(dir));
    fs::copy_file(std::string(SOURCE_DIR) + "/examples/node/nodelist/NODELIST.352",
                  box.path("root/var/spool/ftn/nodelist/NODELIST.352"));
    fs::copy(std::string(SOURCE_DIR) + "/examples/node",
             box.path("root/usr/share/doc/pelorin/examples/node"), fs::copy_options::recursive);
    const std::string root = box.path("root");
    replaceAll(steps, " /var/", " " + root + "/var/");
    replaceAll(steps, "\"/var/", "\"" + root + "/var/");
    replaceAll(steps, " /usr/share/doc/", " " + root + "/usr/share/doc/");
    box.write("steps.sh", "set -e\n" + steps);

    const std::string build = fs::path(PELORUN_PATH).parent_path();
    RunResult r = runProgram("/bin/sh", {box.path("steps.sh")}, box.dir(),
                             {"PATH=" + build + ":/usr/bin:/bin"});
    ASSERT_EQ(r.exitCode, 0) << steps << r.output;
    EXPECT_NE(r.output.find("Checked the configuration and 1 script: no problems.\n"),
              std::string::npos)
        << r.output;

    const std::string message = root + "/var/spool/ftn/msg/netmail/1.msg";
    const std::vector<std::string> log = logEntries(box, "root/var/lib/pelorin/pelorin.log");
    const std::vector<std::string> expected = {
        "^ PLRN " + message + " Unlisted To Address",
        "- PLRN " + message + " Unlisted destination 2:5099/7 for Bob Remote",
        "# PLRN " + message + " Seting HLD Flag",
        "# PLRN  Run ended: 1 messages in * s; 0 packed, 0 moved, 0 copied, 0 deleted, 0 bounced, "
        "0 forwarded, 0 created, 0 posted, 0 attached, 0 unpacked, 0 errors"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(readMsgHeader(box.read("root/var/spool/ftn/msg/netmail/1.msg")).attribute & 0x0200,
              0x0200);
    EXPECT_FALSE(box.exists("root/var/lib/pelorin/pelorin.bsy"));
    // Nothing of the steps reached outside the scratch root.
    EXPECT_EQ(steps.find(" /var/"), std::string::npos) << steps;
    EXPECT_EQ(steps.find(" /usr/"), std::string::npos) << steps;
}

}  // namespace
}  // namespace fixtures
