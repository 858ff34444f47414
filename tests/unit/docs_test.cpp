// The script reference and its man page against the code: every command word
// of the table is documented once with its arguments, and the recipes shown
// in the reference are the files the recipe tests run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "script/commands.h"

namespace {

std::string readSource(const std::string& relative) {
    std::ifstream in(std::string(SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The cells of a Markdown table row; "\|" stays inside its cell.
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::string cell;
    for (size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (row[i] == '|') {
            out.push_back(cell);
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return out;
}

struct DocumentedCommand {
    std::string word;
    std::vector<std::string> cells;
};

// Rows of the tables under "## Command reference" whose first cell is a word
// in backquotes.
std::vector<DocumentedCommand> documentedCommands() {
    std::vector<DocumentedCommand> out;
    bool inReference = false;
    for (const std::string& line : lines(readSource("docs/scripts.md"))) {
        if (line.starts_with("## ")) inReference = line == "## Command reference";
        if (!inReference || !line.starts_with("| `")) continue;
        std::vector<std::string> row = cells(line);
        std::string first = row.front();
        out.push_back({first.substr(2, first.find('`', 2) - 2), row});
    }
    return out;
}

TEST(ScriptReference, DocumentsEveryCommandWordOnceWithArgumentsLogAndExample) {
    std::multiset<std::string> documented;
    for (const DocumentedCommand& command : documentedCommands()) {
        documented.insert(command.word);
        ASSERT_EQ(command.cells.size(), 5u) << command.word;
        for (const std::string& cell : command.cells)
            EXPECT_FALSE(cell.find_first_not_of(' ') == std::string::npos) << command.word;
        // The example uses the command itself, perhaps behind prefixes.
        EXPECT_NE(command.cells[4].find(command.word), std::string::npos) << command.word;
    }
    std::multiset<std::string> table;
    for (const script::ScriptCommand& row : script::commandTable())
        table.insert(std::string(row.word));
    EXPECT_EQ(documented, table);
}

// An indented block of the reference: each line behind four blanks, empty
// lines as they are.
std::string asIndentedBlock(const std::string& file) {
    std::string out;
    for (const std::string& line : lines(file)) out += (line.empty() ? "" : "    " + line) + "\n";
    return out;
}

TEST(ScriptReference, ShowsEveryRecipeAsItIsAndEveryRecipeIsTested) {
    const std::string reference = readSource("docs/scripts.md");
    const std::string recipeTests = readSource("tests/integration/recipes_test.cpp");
    int scripts = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(SOURCE_DIR) + "/docs/recipes")) {
        const std::string name = entry.path().filename().string();
        const std::string file = readSource("docs/recipes/" + name);
        EXPECT_NE(reference.find(asIndentedBlock(file)), std::string::npos) << name;
        EXPECT_NE(reference.find("`recipes/" + name + "`"), std::string::npos) << name;
        if (!name.ends_with(".scr")) continue;
        ++scripts;
        EXPECT_NE(recipeTests.find("\"" + name + "\""), std::string::npos) << name;
    }
    EXPECT_EQ(scripts, 11);
}

// The entries of a man page's section: the word of each ".B" line that
// follows ".TP", its escapes undone.
std::vector<std::string> manPageEntries(const std::string& page, const std::string& section) {
    std::vector<std::string> out;
    const std::vector<std::string> all = lines(readSource(page));
    bool inside = false;
    for (size_t i = 1; i < all.size(); ++i) {
        if (all[i].starts_with(".SH ")) inside = all[i] == ".SH " + section;
        if (!inside || all[i - 1] != ".TP" || !all[i].starts_with(".B ")) continue;
        std::string word;
        const std::string text = all[i].substr(3);
        for (size_t k = 0; k < text.size(); ++k) {
            if (text[k] == '\\' && k + 1 < text.size()) {
                word += text[k + 1] == 'e' ? '\\' : text[k + 1];
                ++k;
            } else {
                word += text[k];
            }
        }
        out.push_back(word);
    }
    return out;
}

// Commands are added to the table by many hands: the failure says which
// ones the page lacks, or which entries name no command.
TEST(ScriptsManPage, HasOneEntryForEveryCommandOfTheTable) {
    const std::vector<std::string> entries =
        manPageEntries("docs/man/pelorin-scripts.5", "COMMAND REFERENCE");
    const std::multiset<std::string> documented(entries.begin(), entries.end());
    std::multiset<std::string> table;
    for (const script::ScriptCommand& row : script::commandTable())
        table.insert(std::string(row.word));
    std::string missing;
    std::string extra;
    for (const std::string& word : table)
        if (!documented.contains(word)) missing += " " + word;
    for (const std::string& word : documented)
        if (!table.contains(word) || documented.count(word) > 1) extra += " " + word;
    EXPECT_EQ(missing, "")
        << "docs/man/pelorin-scripts.5, COMMAND REFERENCE, has no entry for:" << missing
        << "\n(add one per command in its group: .TP, .B WORD, what it does, then the "
           "Arguments:, Log: and Example: lines, as for the others)";
    EXPECT_EQ(extra, "") << "entries of pelorin-scripts.5 that are no command, or twice:" << extra;
}

TEST(Readme, EveryLinkedDocumentExists) {
    const std::string readme = readSource("README.md");
    int links = 0;
    for (size_t at = readme.find("]("); at != std::string::npos; at = readme.find("](", at + 2)) {
        const std::string target = readme.substr(at + 2, readme.find(')', at) - at - 2);
        ++links;
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string(SOURCE_DIR) + "/" + target))
            << target;
    }
    EXPECT_GT(links, 0);
}

}  // namespace
