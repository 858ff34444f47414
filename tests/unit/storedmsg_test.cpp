// The stored-message module: the text frame, the one whole read, the header
// rewrite, the copy with every byte behind the header, and the text read
// from the file in line parts.
#include "mailfmt/storedmsg.h"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/layout.h"
#include "fixtures/sandbox.h"

namespace {

// Builds the string from the iterator range, so NUL bytes inside the message are kept.
std::string toText(const fixtures::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The text begins at byte 190, right behind the header. Input that is shorter than the header or
// ends with it gives an empty text, and so does a NUL at byte 190.
TEST(StoredMessage, TextEndsAtTheFirstNulOrTheEnd) {
    const std::string header(190, 'h');
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {header.substr(0, 100), ""},
        {header, ""},
        {header + "Text\r", "Text\r"},
        {header + "Text\r" + std::string(1, '\0') + "after", "Text\r"},
        {header + std::string(1, '\0') + "after", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(mailfmt::storedText(c.bytes), c.text) << c.bytes.size();
}

// Reads a message, changes its subject in place, then copies it with the same header. Equal files
// show that both paths write the same header.
TEST(StoredMessage, ReadRewriteAndCopyKeepEveryByteBehindTheHeader) {
    fixtures::Sandbox box;
    fixtures::HeaderFields h;
    h.fromUserName = "Sysop";
    h.subject = "Hello";
    // What must stand behind the header at the end: the text, its closing NUL and the bytes after
    // it, which storedText does not return.
    const std::string rest = std::string("Text\r") + '\0' + "trailing";
    box.write("1.msg", toText(fixtures::layMessage(h, "Text\r")) + "trailing");
    box.write("short.msg", std::string(100, 'x'));

    std::string bytes;
    common::MsgHeader header;
    std::unique_ptr<platform::File> file = mailfmt::openStoredMessage(box.path("1.msg"));
    ASSERT_TRUE(file);
    ASSERT_EQ(mailfmt::readStoredMessage(*file, bytes, header), mailfmt::StoredRead::Whole);
    EXPECT_EQ(header.subject.str(), "Hello");
    EXPECT_EQ(mailfmt::storedText(bytes), "Text\r");

    header.subject.assign("Changed");
    ASSERT_TRUE(mailfmt::rewriteStoredHeader(*file, header));
    std::unique_ptr<platform::File> copy = platform::openFile(box.path("2.msg"), "wb");
    ASSERT_TRUE(mailfmt::copyStoredMessage(*file, header, *copy));
    // Both files are closed, and each close is checked, before they are read back by path.
    ASSERT_TRUE(copy->close());
    ASSERT_TRUE(file->close());
    EXPECT_EQ(box.read("2.msg"), box.read("1.msg"));
    EXPECT_EQ(box.read("1.msg").substr(190), rest);

    // 100 bytes cannot hold the 190-byte header, so the read reports Short.
    std::unique_ptr<platform::File> shortFile = mailfmt::openStoredMessage(box.path("short.msg"));
    EXPECT_EQ(mailfmt::readStoredMessage(*shortFile, bytes, header), mailfmt::StoredRead::Short);
    EXPECT_TRUE(mailfmt::removeStoredMessage(box.path("short.msg")));
    EXPECT_FALSE(box.exists("short.msg"));
}

// Line parts of at most 254 bytes end after a line feed and are cut at a NUL;
// the parts after a NUL are still read.
TEST(StoredMessage, TextReaderGivesLineParts) {
    fixtures::Sandbox box;
    // The second line has 303 characters before its line feed. Its first part takes "two" and 251
    // x, 254 bytes together; the second takes the other 49 x and the line feed. Of "a", NUL, "b"
    // only "a" is left, and "last" ends with the file instead of a line feed.
    const std::string text = "one\ntwo" + std::string(300, 'x') + "\n" + "a" + '\0' + "b\nlast";
    box.write("1.msg", std::string(190, 'h') + text);
    std::unique_ptr<platform::File> file = mailfmt::openStoredMessage(box.path("1.msg"));
    mailfmt::BoundedReader reader = mailfmt::storedTextReader(*file);
    std::vector<std::string> parts;
    for (std::string part; reader.linePart(part);) parts.push_back(part);
    const std::vector<std::string> expected = {"one\n", "two" + std::string(251, 'x'),
                                               std::string(49, 'x') + "\n", "a", "last"};
    EXPECT_EQ(parts, expected);
}

}  // namespace
