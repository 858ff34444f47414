// Reads and writes of a file straight from and to the system (readWhole,
// readAt, writeAt): whole contents of any size, the stream's own position and
// buffered bytes kept in order, one call each for the fault seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "fixtures/sandbox.h"
#include "platform/platform.h"

namespace {

class WholeFile : public testing::Test {
  protected:
    void TearDown() override { platform::clearFaults(); }
    fixtures::Sandbox box;
};

TEST_F(WholeFile, ReadsEverySizeWholeAndReusesTheBuffer) {
    std::string out = "left over";
    for (size_t size : {0, 1, 16383, 16384, 16385, 100000}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
        box.write("f", bytes);
        auto file = platform::openFile(box.path("f"), "rb+");
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->readWhole(out)) << size;
        EXPECT_EQ(out, bytes) << size;
        EXPECT_EQ(file->getByte(), size ? static_cast<unsigned char>(bytes[0]) : -1)
            << "the stream's position stays at the start";
    }
}

// A file longer than the limit is read only as far as one byte past it.
TEST_F(WholeFile, ReadsNoFurtherThanOnePastTheLimit) {
    constexpr size_t kLimit = 20000;  // beyond the first read's 16 KB
    std::string bytes(100000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    for (size_t size : {size_t{0}, size_t{190}, kLimit - 1, kLimit, kLimit + 1, bytes.size()}) {
        box.write("f", bytes.substr(0, size));
        auto file = platform::openFile(box.path("f"), "rb");
        ASSERT_TRUE(file);
        std::string out;
        ASSERT_TRUE(file->readWhole(out, kLimit)) << size;
        EXPECT_EQ(out, bytes.substr(0, std::min(size, kLimit + 1))) << size;
    }
}

TEST_F(WholeFile, WritesAtAnOffsetAfterWhatTheStreamHolds) {
    box.write("f", "0123456789");
    auto file = platform::openFile(box.path("f"), "rb+");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("ab", 2));  // still in the stream's buffer
    ASSERT_TRUE(file->writeAt(8, "XYZ"));
    uint8_t two[2] = {};
    EXPECT_EQ(file->readAt(1, two, 2), 2u);
    EXPECT_EQ(std::string(two, two + 2), "b2");
    ASSERT_TRUE(file->write("c", 1));  // goes on at the stream's own position
    ASSERT_TRUE(file->close());
    EXPECT_EQ(box.read("f"), "abc34567XYZ");
    EXPECT_EQ(platform::openFile(box.path("f"), "rb")->readAt(9, two, 2), 2u) << "short at the end";
}

TEST_F(WholeFile, ReadsAfterAWriteAtSeeItsBytes) {
    box.write("f", "0123456789");
    auto file = platform::openFile(box.path("f"), "rb+");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getByte(), '0');  // the stream has read ahead
    ASSERT_TRUE(file->writeAt(2, "XY"));
    std::string rest;
    for (int c = file->getByte(); c >= 0; c = file->getByte()) rest.push_back(static_cast<char>(c));
    EXPECT_EQ(rest, "1XY456789");
    EXPECT_EQ(file->tell(), 10);
    ASSERT_TRUE(file->seek(0));
    EXPECT_EQ(file->getByte(), '0');
    ASSERT_TRUE(file->seek(0));  // within what the stream holds
    ASSERT_TRUE(file->writeAt(0, "A"));
    EXPECT_EQ(file->getByte(), 'A');
}

TEST_F(WholeFile, EachIsOneCallForTheFaultSeam) {
    box.write("f", "0123456789");
    auto file = platform::openFile(box.path("f"), "rb+");
    ASSERT_TRUE(file);
    std::string out;
    platform::injectFault(platform::FaultKind::Read, 2, EIO);
    EXPECT_TRUE(file->readWhole(out));
    EXPECT_FALSE(file->readWhole(out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(file->hasFailed());

    file = platform::openFile(box.path("f"), "rb+");
    platform::injectFault(platform::FaultKind::ShortWrite, 1, ENOSPC);
    EXPECT_FALSE(file->writeAt(0, "abcd"));
    EXPECT_TRUE(file->hasFailed());
    file.reset();
    EXPECT_EQ(box.read("f"), "ab23456789") << "half the bytes, then the error";
}

}  // namespace
