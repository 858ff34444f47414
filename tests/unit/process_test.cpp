// The argument words of a started program: blanks separate, double quotes
// group, nothing else is special.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

TEST(SplitArguments, BlanksSeparateAndQuotesGroup) {
    using Words = std::vector<std::string>;
    struct Case {
        std::string text;
        Words words;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {" a  b ", {"a", "b"}},
        {"\"q  w\" x", {"q  w", "x"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"\"\" x", {"", "x"}},
        {"\"open to the end  ", {"open to the end  "}},
        {"$(id) `id`;x|y>z &w *", {"$(id)", "`id`;x|y>z", "&w", "*"}},
        {"tab\there new\nline 'single quoted'", {"tab\there", "new\nline", "'single", "quoted'"}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::splitArguments(c.text), c.words) << c.text;
}

}  // namespace
