/*
 * Compares two tables with fixed expectations: the command words whose argument shapes take a
 * template, and the texts accepted as a complete address. Neither test runs a script or needs a
 * message.
 */
#include <gtest/gtest.h>

#include <set>

#include "common/address.h"
#include "script/check.h"
#include "script/commands.h"

namespace {

TEST(ScriptCheckTable, TemplatesOfTheMailWritersAreLookedFor) {
    // The set drops repeats and the table's order, so a row with two template arguments counts
    // once.
    std::set<std::string> withTemplate;
    for (const script::ScriptCommand& row : script::commandTable())
        for (const script::ArgumentShape& argument : row.arguments)
            if (argument.takes == script::ArgumentTakes::Template ||
                argument.takes == script::ArgumentTakes::ForwardTemplate)
                withTemplate.insert(std::string(row.word));
    EXPECT_EQ(withTemplate,
              (std::set<std::string>{"WRITETOJAMECHO", "APPENDTOFILE", "BOUNCE", "FORWARD",
                                     "MAKEMSG", "MAKEPKT", "WRITETOFILE"}));
}

TEST(AddressText, WholeAddressesOnly) {
    struct Case {
        const char* text;
        bool whole;
    };
    // A number may carry leading zeros but not exceed 65535, so 0001042 passes and 70000 fails.
    // After the @ at least one character must follow, with no blank or control character.
    const Case cases[] = {
        {"2:5020/1042", true},
        {"2:5020/1042.5", true},
        {"1:1/0@fidonet", true},
        {"65535:65535/65535.65535", true},
        {"0:0/0", true},
        {"", false},
        {"2:5020", false},
        {"5020/1042", false},
        {"2:5020/", false},
        {"2:5020/1042.", false},
        {"2:5020/1042@", false},
        {"2:5020/70000", false},
        {"2:50x0/1", false},
        {"fido node 5020", false},
        {"2:5020/1 ", false},
        {"2:5020/1@a b", false},
        {"-2:5020/1", false},
        {"2:5020/0001042", true},
        {"2:5020/1@fido\x01", false},
    };
    for (const Case& c : cases) EXPECT_EQ(common::isAddressText(c.text), c.whole) << c.text;
}

}  // namespace
