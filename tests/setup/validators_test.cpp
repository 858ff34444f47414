/*
 * Runs each field rule over texts it must accept and texts it must refuse, then checks the
 * sentence shown on refusal. Limits are tested from both sides, such as 65535 and 65536 for
 * numbers, or 254 and 255 characters for text. Blank text is a matter of the rule: the optional
 * number takes it, the plain number does not.
 */
#include "setup/core/validators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace setup {
namespace {

struct RuleCases {
    const char* name;
    // A reference, so the rule must outlive the table; the cases bind it to the named rule
    // constants.
    const FieldRule& rule;
    std::vector<std::string> accepted;
    std::vector<std::string> refused;
};

TEST(FieldRules, AcceptWhatTheFieldHoldsAndRefuseTheRest) {
    // 4294967301 is 2^32 + 5 and would pass as 5 if the number wrapped to 32 bits before the range
    // check. "+530" reads as 5:30, while "+123" fails because 23 minutes is not a quarter hour.
    const RuleCases cases[] = {
        {"number",
         kNumberRule,
         {"0", "5", "65535", " 12 ", "00042"},
         {"", "abc", "65536", "99999", "-1", "+5", "5x", "1 2", "4294967301"}},
        {"optional number", kOptionalNumberRule, {"", "  ", "0", "65535"}, {"x", "65536", "-3"}},
        {"UTC",
         kUtcOffsetRule,
         {"+3", "3", "-0", "0", "+03", "-12", "+14", " -5 ", "+5:30", "+5:45", "-3:30", "+0530",
          "-0930", "+12:45", "+14:00", "-12:00", "+530", "9:30"},
         {"", "Moscow", "+15", "-13", "UTC+3", "+", "3.5", "++3", "+5:17", "+5:60", "+14:15",
          "-12:30", "+5:3", "+5:300", "+05300", "+:30", "5:", "+123", "+5 :30"}},
        {"address",
         kAddressRule,
         {"", "2:5020/1042", "2:5020/1042.5", "2:5020/1042@fidonet", "1:2/3.4@fido-net",
          "65535:65535/65535.65535"},
         {"fido node 5020", "2:5020", "5020/1042", "2:5020/", "2:5020/1042.", "2:5020/x",
          "2:5020/1042@", "2:5020/1042@fido net", "65536:1/1", "2:5020/1042 ", ":5020/1"}},
        {"zone list",
         kZoneListRule,
         {"", "1", "1,2,3", " 1 , 2 ", "65535"},
         {"1,,2", "1 2 3", "1,", ",1", "a", "70000"}},
        {"text",
         kTextRule,
         {"", std::string(254, 'x'), "\x8F\xA5"},
         {std::string(255, 'x'), std::string("a\0b", 3)}},
    };
    for (const auto& c : cases) {
        for (const auto& text : c.accepted)
            EXPECT_TRUE(c.rule.accepts(text)) << c.name << ": " << text;
        for (const auto& text : c.refused)
            EXPECT_FALSE(c.rule.accepts(text)) << c.name << ": " << text;
    }
}

TEST(FieldRules, RefusalNamesTheFieldAndWhatItTakes) {
    EXPECT_EQ(refusalText("UUE Depth", kNumberRule),
              "UUE Depth takes a whole number from 0 to 65535.");
}

}  // namespace
}  // namespace setup
