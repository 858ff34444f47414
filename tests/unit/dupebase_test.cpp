/*
 * Checks that a base of message lines reports a line as new on its first insert and as known on
 * the next, however many lines it holds and however long they are.
 */
#include "common/dupebase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string msgid(int serial) { return "\x01MSGID: 2:5020/1 " + std::to_string(serial); }

TEST(DupeBase, KnowsEveryLineByteForByteAcrossSegmentsAndGrowth) {
    common::DupeBase base;
    const int lines = 200000;  // every segment through many sizes
    for (int i = 0; i < lines; ++i) ASSERT_TRUE(base.insert(msgid(i))) << i;
    EXPECT_EQ(base.size(), static_cast<size_t>(lines));
    for (int i = 0; i < lines; i += 997) EXPECT_FALSE(base.insert(msgid(i))) << i;
    // One added blank, another letter case or one byte less makes a different line, and the empty
    // line is a line too.
    EXPECT_TRUE(base.insert(msgid(1) + " "));
    EXPECT_TRUE(base.insert("\x01msgid: 2:5020/1 1"));
    EXPECT_TRUE(base.insert(""));
    EXPECT_FALSE(base.insert(""));
    const std::string longest(4096, 'x');
    EXPECT_TRUE(base.insert(longest));
    EXPECT_FALSE(base.insert(longest));
    EXPECT_TRUE(base.insert(longest.substr(1)));

    for (const size_t length : {65533, 65534, 65535}) {
        const std::string line(length, static_cast<char>('a' + length % 3));
        EXPECT_TRUE(base.insert(line)) << length << " bytes";
        // The negative serial was not used above, so this line must be new; the long line before
        // it must then still be found.
        EXPECT_TRUE(base.insert(msgid(-static_cast<int>(length)))) << "and a line behind it";
        EXPECT_FALSE(base.insert(line)) << length;
    }

    base.clear();
    EXPECT_EQ(base.size(), 0u);
    EXPECT_TRUE(base.insert(msgid(1)));
}

}  // namespace
