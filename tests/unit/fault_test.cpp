// The fault seam of the platform layer: the n-th call of a kind fails with the
// injected errno, once; PELORIN_FAULTS arms the same from the environment,
// PELORIN_NOW fixes the clock.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/text.h"
#include "fixtures/sandbox.h"
#include "platform/platform.h"

namespace {

using platform::FaultKind;

// Armed faults and the fixed clock belong to the process, not to the fixture object, so each test
// must give them back when it ends.
class FaultTest : public testing::Test {
  protected:
    // Each digit equals its offset in the file, so a byte read or overwritten in a test shows its
    // position.
    void SetUp() override { sandbox.write("data", "0123456789"); }
    void TearDown() override {
        platform::clearFaults();
        unsetenv("PELORIN_FAULTS");
        unsetenv("PELORIN_NOW");
        // Unsetting the variables does not by itself change what was loaded from them; reading the
        // seams again after that brings back the real clock for the next test.
        platform::loadTestSeams();
    }
    std::string path(const char* name) const { return sandbox.path(name); }
    fixtures::Sandbox sandbox;
};

TEST_F(FaultTest, OpenFailsOnceWithTheInjectedError) {
    // Creating a file exclusively counts as an open too: the first open passes, createExclusive is
    // the second and fails, and the third passes.
    platform::injectFault(FaultKind::Open, 2, EACCES);
    EXPECT_TRUE(platform::openFile(path("data"), "rb"));
    // Cleared so that the value checked below must come from the failing call and not from an
    // earlier one.
    errno = 0;
    EXPECT_FALSE(platform::createExclusive(path("new")));
    EXPECT_EQ(errno, EACCES);
    EXPECT_FALSE(sandbox.exists("new"));
    EXPECT_TRUE(platform::openFile(path("data"), "rb")) << "the fault fires once";
}

TEST_F(FaultTest, ReadFailsForBlockAndByteReads) {
    auto file = platform::openFile(path("data"), "rb");
    ASSERT_TRUE(file);
    platform::injectFault(FaultKind::Read, 2, EIO);
    char buf[4];
    EXPECT_EQ(file->read(buf, 4), 4u);
    EXPECT_FALSE(file->hasFailed());
    errno = 0;
    EXPECT_EQ(file->getByte(), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(file->hasFailed()) << "an error, not the end of the file";
    // The failed call consumed nothing: after the block of four bytes the next byte is still the
    // one at offset 4.
    EXPECT_EQ(file->getByte(), '4');

    // A reader over getByte sees the failure as the end of its string.
    auto again = platform::openFile(path("data"), "rb");
    // Counting starts when the fault is armed, so the reads above do not matter: '0', '1' and '2'
    // are read and the fourth getByte fails.
    platform::injectFault(FaultKind::Read, 4, EIO);
    std::string s;
    common::readCString(*again, s);
    EXPECT_EQ(s, "012");
    EXPECT_TRUE(again->hasFailed());

    platform::injectFault(FaultKind::Read, 1, EIO);
    std::string whole;
    EXPECT_FALSE(platform::readWholeFile(path("data"), whole)) << "not taken for an empty file";
    EXPECT_TRUE(platform::readWholeFile(path("data"), whole));
    EXPECT_EQ(whole, "0123456789");
}

TEST_F(FaultTest, WriteAndFlushCountAsWrites) {
    auto file = platform::openFile(path("out"), "wb");
    ASSERT_TRUE(file);
    // The flush is the second call counted, so the fault hits the second write, "cd".
    platform::injectFault(FaultKind::Write, 3, ENOSPC);
    EXPECT_TRUE(file->write("ab"));
    EXPECT_TRUE(file->flush());
    errno = 0;
    EXPECT_FALSE(file->write("cd"));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(file->hasFailed());
    EXPECT_TRUE(file->write("ef"));
    // Closing succeeds although a write failed before, so a true result here does not vouch for
    // the earlier writes; their own results or hasFailed tell.
    EXPECT_TRUE(file->close());
    EXPECT_EQ(sandbox.read("out"), "abef") << "the failed write wrote nothing";
}

TEST_F(FaultTest, CloseReportsFailureAndStillCloses) {
    auto file = platform::openFile(path("out"), "wb");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("abc"));
    platform::injectFault(FaultKind::Close, 1, EIO);
    errno = 0;
    // A failed close has still given up the file, so calling it again cannot repair anything and
    // returns false as well.
    EXPECT_FALSE(file->close());
    EXPECT_EQ(errno, EIO);
    EXPECT_FALSE(file->close()) << "already closed";
}

// An injected failure takes the place of the real operation, so the files must be as before. Each
// fault is spent after one call, which is why the same operations succeed at the end.
TEST_F(FaultTest, RenameUnlinkAndMkdirLeaveTheFileSystemAlone) {
    platform::injectFault(FaultKind::Rename, 1, EXDEV);
    errno = 0;
    EXPECT_FALSE(platform::renameFile(path("data"), path("moved")));
    EXPECT_EQ(errno, EXDEV);
    EXPECT_TRUE(sandbox.exists("data"));
    EXPECT_FALSE(sandbox.exists("moved"));

    platform::injectFault(FaultKind::Unlink, 1, EPERM);
    errno = 0;
    EXPECT_FALSE(platform::removeFile(path("data")));
    EXPECT_EQ(errno, EPERM);
    EXPECT_TRUE(sandbox.exists("data"));

    platform::injectFault(FaultKind::Mkdir, 1, EROFS);
    errno = 0;
    EXPECT_FALSE(platform::makeDirectory(path("dir")));
    EXPECT_EQ(errno, EROFS);
    EXPECT_FALSE(sandbox.exists("dir"));

    EXPECT_TRUE(platform::renameFile(path("data"), path("moved")));
    EXPECT_TRUE(platform::makeDirectory(path("dir")));
    EXPECT_TRUE(platform::removeFile(path("moved")));
}

// Removals made several at a time take the seam's faults in the order given,
// and each path gets its own outcome.
TEST_F(FaultTest, RemovingManyFilesTakesTheFaultsInOrder) {
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(i);
        sandbox.write(name, "x");
        paths.push_back(path(name.c_str()));
    }
    // This path fails for a real reason, next to the injected one: its ENOENT must land in its own
    // place, the last, while the fault lands at index 2, the third removal.
    paths.push_back(path("missing"));
    platform::injectFault(FaultKind::Unlink, 3, EPERM);
    const std::vector<int> errors = platform::removeFiles(paths);
    ASSERT_EQ(errors.size(), paths.size());
    for (size_t i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(errors[i], i == 2 ? EPERM : 0);
        EXPECT_EQ(sandbox.exists("f" + std::to_string(i)), i == 2);
    }
    EXPECT_EQ(errors.back(), ENOENT);
    EXPECT_TRUE(platform::removeFiles({}).empty());
}

TEST_F(FaultTest, EnvironmentArmsWellFormedItemsOnly) {
    // An item is kind, call number and errno value, with colons between. Only the first two are
    // well formed; an unknown kind, call number 0, a non-number, a missing part or trailing
    // letters make the item arm nothing, without spoiling the others.
    setenv("PELORIN_FAULTS",
           "write:3:28,rename:1:13,bogus:1:5,unlink:0:5,mkdir:x:5,"
           "open:1,close:1:2z,,read:",
           1);
    platform::loadTestSeams();
    auto file = platform::openFile(path("out"), "wb");
    ASSERT_TRUE(file) << "open:1 was malformed";
    EXPECT_TRUE(file->write("a"));
    EXPECT_TRUE(file->write("b"));
    errno = 0;
    EXPECT_FALSE(file->write("c"));
    EXPECT_EQ(errno, 28);
    EXPECT_TRUE(file->close()) << "close:1:2z was malformed";
    errno = 0;
    EXPECT_FALSE(platform::renameFile(path("out"), path("moved")));
    EXPECT_EQ(errno, 13);
    // These two succeed because "mkdir:x:5" and "unlink:0:5" armed nothing.
    EXPECT_TRUE(platform::makeDirectory(path("dir")));
    EXPECT_TRUE(platform::removeFile(path("out")));
}

TEST_F(FaultTest, EnvironmentFixesTheClockUntilItIsReadWithout) {
    for (const char* bad : {"", "12x", "-5"}) {
        setenv("PELORIN_NOW", bad, 1);
        platform::loadTestSeams();
        // The real clock must be past this value for the check to mean that nothing was fixed, so
        // the machine running the test needs a clock that is set.
        EXPECT_GT(platform::now(), 1766581200) << "'" << bad << "' fixes nothing";
    }
    setenv("PELORIN_NOW", "1766581200", 1);
    platform::loadTestSeams();
    EXPECT_EQ(platform::now(), 1766581200);
    unsetenv("PELORIN_NOW");
    platform::loadTestSeams();
    EXPECT_GT(platform::now(), 1766581200);
}

TEST_F(FaultTest, NoEnvironmentArmsNothing) {
    // SetUp does not unset the variables, so this relies on the process being started without a
    // fault for the first removal.
    platform::loadTestSeams();
    EXPECT_TRUE(platform::removeFile(path("data")));
}

TEST_F(FaultTest, SeekTruncateAndShortWriteMarkTheFileFailed) {
    auto file = platform::openFile(path("data"), "rb+");
    ASSERT_TRUE(file);
    platform::injectFault(FaultKind::Seek, 1, EIO);
    EXPECT_FALSE(file->seek(4));
    EXPECT_TRUE(file->hasFailed());

    // Opened anew for each kind of fault, so that hasFailed starts out false and the mark comes
    // from the call under test.
    file = platform::openFile(path("data"), "rb+");
    platform::injectFault(FaultKind::Truncate, 1, EIO);
    EXPECT_FALSE(file->truncate(2));
    EXPECT_TRUE(file->hasFailed());
    EXPECT_EQ(file->size(), 10) << "nothing cut";

    file = platform::openFile(path("data"), "rb+");
    // Unlike a Write fault, which writes nothing, this one lets half of the data through: "ab"
    // goes to offsets 0 and 1, then of "CDEF" only "CD" to 2 and 3, and the old bytes from 4 on
    // stay.
    platform::injectFault(FaultKind::ShortWrite, 2, ENOSPC);
    EXPECT_TRUE(file->write("ab"));
    errno = 0;
    EXPECT_FALSE(file->write("CDEF"));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(file->hasFailed());
    EXPECT_TRUE(file->close());
    EXPECT_EQ(sandbox.read("data"), "abCD456789") << "half the bytes reached the file";
}

TEST_F(FaultTest, PatternCountsOnlyCallsOnMatchingFiles) {
    // The optional fourth part is a file name pattern, matched without regard to case: "*.PKT"
    // covers a.pkt. The three writes to the log are not counted, so the second write to the packet
    // is the one that fails.
    setenv("PELORIN_FAULTS", "write:2:28:*.PKT", 1);
    platform::loadTestSeams();
    auto other = platform::openFile(path("log"), "wb");
    auto packet = platform::openFile(path("a.pkt"), "wb");
    ASSERT_TRUE(other && packet);
    EXPECT_TRUE(other->write("1") && other->write("2") && other->write("3"));
    EXPECT_TRUE(packet->write("x"));
    EXPECT_FALSE(packet->write("y"));
    EXPECT_TRUE(packet->write("z"));
}

// A stream opened for update switches from reading to writing and back
// without a seek of the caller's.
TEST_F(FaultTest, UpdateStreamsSwitchBetweenReadingAndWriting) {
    // The C library wants a reposition between reading and writing on one update stream, so the
    // file class has to do it while keeping the place: read 0-1, write "xy" at 2-3, read '4' at 4,
    // write "Z" at 5.
    auto file = platform::openFile(path("data"), "rb+");
    ASSERT_TRUE(file);
    char two[2];
    ASSERT_EQ(file->read(two, 2), 2u);
    EXPECT_TRUE(file->write("xy"));
    EXPECT_EQ(file->getByte(), '4');
    EXPECT_TRUE(file->write("Z"));
    EXPECT_FALSE(file->hasFailed());
    EXPECT_TRUE(file->close());
    EXPECT_EQ(sandbox.read("data"), "01xy4Z6789");
}

}  // namespace
