// The busy lock: created exclusively with the owner's process id and lock,
// taken over only when it holds a process id whose lock is free.
#include "common/busyfile.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fixtures/sandbox.h"
#include "platform/platform.h"

namespace {

using common::BusyState;

class BusyFileTest : public ::testing::Test {
  protected:
    void TearDown() override { platform::clearFaults(); }
    std::string path() const { return box.path("pelorin.bsy"); }
    std::string ownId() const { return std::to_string(getpid()) + "\n"; }
    fixtures::Sandbox box;
};

TEST_F(BusyFileTest, OwnerHoldsItWithItsProcessIdUntilReleased) {
    common::BusyLock lock = common::takeBusyLock(path());
    EXPECT_EQ(lock.state(), BusyState::Taken);
    EXPECT_EQ(lock.staleProcess(), 0);
    EXPECT_EQ(box.read("pelorin.bsy"), ownId());

    // The lock belongs to the open file, so a second take in this process is
    // refused as another process would be.
    common::BusyLock second = common::takeBusyLock(path());
    EXPECT_EQ(second.state(), BusyState::Busy);
    second.release();
    EXPECT_EQ(box.read("pelorin.bsy"), ownId()) << "a refused run leaves the file alone";

    lock.release();
    EXPECT_FALSE(box.exists("pelorin.bsy"));
    lock.release();
    EXPECT_EQ(common::takeBusyLock(path()).state(), BusyState::Taken);
    EXPECT_FALSE(box.exists("pelorin.bsy")) << "released when the lock goes out of scope";
}

TEST_F(BusyFileTest, FileWithoutProcessIdAlwaysMeansBusy) {
    const std::vector<std::string> contents = {"",
                                               "held for maintenance\n",
                                               "0\n",
                                               "-12\n",
                                               "12x\n",
                                               " 12\n",
                                               "12 13\n",
                                               "99999999999999999999\n",
                                               std::string("12\0", 3)};
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        box.write("pelorin.bsy", content);
        EXPECT_EQ(common::takeBusyLock(path()).state(), BusyState::Busy);
        EXPECT_EQ(box.read("pelorin.bsy"), content);
    }
    // A file of another letter case is another file, but the search finds it.
    std::remove(path().c_str());
    box.write("PELORIN.BSY", "4242\n");
    EXPECT_EQ(common::takeBusyLock(path()).state(), BusyState::Busy);
    EXPECT_EQ(box.read("PELORIN.BSY"), "4242\n");
    EXPECT_FALSE(box.exists("pelorin.bsy"));
}

TEST_F(BusyFileTest, ProcessIdWithAFreeLockIsTakenOver) {
    for (const char* content : {"4242\n", "4242", "4242\r\n"}) {
        SCOPED_TRACE(content);
        box.write("pelorin.bsy", content);
        common::BusyLock lock = common::takeBusyLock(path());
        EXPECT_EQ(lock.state(), BusyState::Taken);
        EXPECT_EQ(lock.staleProcess(), 4242);
        EXPECT_EQ(box.read("pelorin.bsy"), ownId());
        EXPECT_EQ(common::takeBusyLock(path()).state(), BusyState::Busy);
        lock.release();
        EXPECT_FALSE(box.exists("pelorin.bsy"));
    }
}

// The taken-over file is replaced whole, never emptied and written again in
// place (a run killed in between would leave a file without a process id);
// when no draft can be made it is written over in place.
TEST_F(BusyFileTest, StaleFileIsReplacedWholeNotRewritten) {
    for (bool draftFails : {false, true}) {
        SCOPED_TRACE(draftFails);
        box.write("pelorin.bsy", "4242\n");
        const int stale = open(path().c_str(), O_RDONLY);
        ASSERT_GE(stale, 0);
        if (draftFails)
            platform::injectFault(platform::FaultKind::Open, 1, ENOSPC, "pelorin.bsy.*");
        common::BusyLock lock = common::takeBusyLock(path());
        EXPECT_EQ(lock.state(), BusyState::Taken);
        EXPECT_EQ(lock.staleProcess(), 4242);
        EXPECT_EQ(box.read("pelorin.bsy"), ownId());
        char old[16] = {};
        ASSERT_GE(pread(stale, old, sizeof old - 1, 0), 0);
        EXPECT_EQ(std::string(old), draftFails ? ownId() : "4242\n");
        EXPECT_FALSE(box.exists("pelorin.bsy." + std::to_string(getpid())));
        close(stale);
        lock.release();
        EXPECT_FALSE(box.exists("pelorin.bsy"));
    }
}

TEST_F(BusyFileTest, ProcessIdWhoseLockIsHeldIsBusy) {
    box.write("pelorin.bsy", "4242\n");
    const int holder = open(path().c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(common::takeBusyLock(path()).state(), BusyState::Busy);
    EXPECT_EQ(box.read("pelorin.bsy"), "4242\n");
    close(holder);
    EXPECT_EQ(common::takeBusyLock(path()).staleProcess(), 4242);
}

// Only the file this run holds is removed: not one it could not create, not
// one put in place of its own.
TEST_F(BusyFileTest, ReleaseRemovesOnlyTheFileThisRunHolds) {
    platform::injectFault(platform::FaultKind::Open, 1, EACCES);
    common::BusyLock notCreated = common::takeBusyLock(path());
    EXPECT_EQ(notCreated.state(), BusyState::NotCreated);
    box.write("pelorin.bsy", "made later\n");
    notCreated.release();
    EXPECT_EQ(box.read("pelorin.bsy"), "made later\n");
    std::remove(path().c_str());

    common::BusyLock lock = common::takeBusyLock(path());
    ASSERT_EQ(lock.state(), BusyState::Taken);
    std::remove(path().c_str());
    box.write("pelorin.bsy", "maintenance\n");
    lock.release();
    EXPECT_EQ(box.read("pelorin.bsy"), "maintenance\n");
}

// Without a lock the file cannot be told stale later: it stays without a
// process id, as one made by hand, and still keeps other runs out.
TEST_F(BusyFileTest, OwnerWithoutALockLeavesNoProcessId) {
    platform::injectFault(platform::FaultKind::Lock, 1, ENOLCK);
    common::BusyLock lock = common::takeBusyLock(path());
    EXPECT_EQ(lock.state(), BusyState::Taken);
    EXPECT_EQ(box.read("pelorin.bsy"), "");
    EXPECT_EQ(common::takeBusyLock(path()).state(), BusyState::Busy);
    lock.release();
    EXPECT_FALSE(box.exists("pelorin.bsy"));
}

// The file appears with the process id already in it (a run killed right
// after creating it must not leave an empty one, which would mean busy for
// good); the private name it is made under is gone again. Without hard links
// the file is made under its own name.
TEST_F(BusyFileTest, AppearsWithItsProcessIdAndLeavesNoOtherName) {
    const std::string draft = "pelorin.bsy." + std::to_string(getpid());
    box.write(draft, "left by a dead run with this id");
    for (int linkError : {0, EPERM}) {
        SCOPED_TRACE(linkError);
        if (linkError) platform::injectFault(platform::FaultKind::Link, 1, linkError);
        common::BusyLock lock = common::takeBusyLock(path());
        EXPECT_EQ(lock.state(), BusyState::Taken);
        EXPECT_EQ(box.read("pelorin.bsy"), ownId());
        EXPECT_FALSE(box.exists(draft));
        lock.release();
        EXPECT_FALSE(box.exists("pelorin.bsy"));
    }
}

}  // namespace
