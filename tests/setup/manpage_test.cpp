// pelorin.toml(5) against the text configuration: every key the export
// writes has an entry under the section of its table.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "setup/core/loadsave.h"
#include "setup/core/textconfig.h"

namespace setup {
namespace {

const std::string kPage = "docs/man/pelorin.toml.5";
const std::string kTopLevel = "TOP-LEVEL KEYS";

// Keys by table ("[config]", "[[domain]]", ...; kTopLevel before the first).
std::map<std::string, std::set<std::string>> exportedKeys(const std::string& text) {
    std::map<std::string, std::set<std::string>> out;
    // Keys such as scripts stand before the first table, so reading starts under a name that no
    // header line, which begins with "[", can produce.
    std::string table = kTopLevel;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("[")) table = line;
        const size_t equals = line.find(" = ");
        // Indented lines are items of a multi-line array and could hold " = " inside a string;
        // without this test they would count as keys.
        if (equals != std::string::npos && !line.starts_with("#") && !line.starts_with(" "))
            out[table].insert(line.substr(0, equals));
    }
    return out;
}

// The ".TP" then ".B key" entries of the page, by the ".SH" section they are in.
std::map<std::string, std::set<std::string>> pageEntries() {
    std::ifstream in(std::string(SOURCE_DIR) + "/" + kPage);
    std::map<std::string, std::set<std::string>> out;
    std::string section;
    std::string previous;
    for (std::string line; std::getline(in, line); previous = line) {
        if (line.starts_with(".SH ")) section = line.substr(4);
        // A ".B" line counts only directly below ".TP", so bold text inside a description is not
        // taken for an entry. ".B uueDepth" gives "uueDepth".
        if (previous == ".TP" && line.starts_with(".B ")) out[section].insert(line.substr(3));
    }
    return out;
}

TEST(TomlManPage, HasAnEntryForEveryKeyOfEveryTable) {
    SetupState state;
    state.config = defaultMainConfig();
    // One entry in each list makes the export write its table. Names and addresses are filled in
    // because the export leaves out, for example, a script without a file name or a link without
    // an address.
    state.scriptList.nodes.resize(1);
    state.scriptList.nodes[0].fileName.assign("a.scr");
    state.domainList.nodes.resize(1);
    state.akaList.nodes.resize(1);
    state.akaList.nodes[0].zone.assign("2");
    state.akaList.nodes[0].net.assign("5020");
    state.akaList.nodes[0].address.assign("2:5020/1");
    state.linkList.nodes.resize(1);
    state.linkList.nodes[0].address.assign("2:5020/999");
    const auto exported = exportedKeys(exportConfiguration(state));
    // Without this check an empty export would pass, as the loop below would have nothing to
    // compare.
    ASSERT_TRUE(exported.contains("[config]"));
    // Not const: operator[] below adds an empty set for a section the page lacks, so its keys are
    // all reported as missing.
    auto documented = pageEntries();
    for (const auto& [table, keys] : exported) {
        std::string missing;
        for (const std::string& key : keys)
            if (!documented[table].contains(key)) missing += " " + key;
        EXPECT_EQ(missing, "") << kPage << " has no entry for these keys of " << table << ":"
                               << missing << "\n(add them under \".SH " << table
                               << "\" as .TP, .B key, what it does, Setup: and Default:)";
    }
}

}  // namespace
}  // namespace setup
