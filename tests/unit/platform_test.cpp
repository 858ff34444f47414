// Directory search, file-exists test and path splitting and joining.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fixtures/sandbox.h"

namespace {

using Names = std::vector<std::string>;

// Each test gets its own directory holding names in mixed case, a hidden file, directories and
// links, some of which match *.msg without being regular files. The search helper runs findFirst
// and then findNext on one FindState until the result is not 0, and returns the names in the order
// found, so the tests check selection and order together.
class FindTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"2.msg", "10.MSG", "1.msg", "a.txt", "noext", ".hidden.msg",
                                 "Mixed.Msg", "12.msg.bak"})
            sandbox.write(name, "x");
        sandbox.mkdir("sub.msg");
        sandbox.mkdir("sub");
        sandbox.write("sub/3.msg", "x");
        // Links count as what they point at.
        ASSERT_EQ(symlink("2.msg", sandbox.path("link.msg").c_str()), 0);
        // The link targets are relative and are resolved from the directory of the link, not from
        // the working directory of the test.
        ASSERT_EQ(symlink("sub", sandbox.path("dirlink.msg").c_str()), 0);
    }
    Names search(const std::string& pattern) {
        Names out;
        platform::FindState state;
        // A first call that finds nothing skips the loop, so no match and an unknown directory
        // both give an empty list.
        for (int rc =
                 platform::findFirst(sandbox.path(pattern), platform::kSearchAttributes, state);
             rc == 0; rc = platform::findNext(state))
            out.push_back(state.name);
        return out;
    }
    fixtures::Sandbox sandbox;
};

TEST_F(FindTest, MatchesRegularFilesIgnoringCaseInNameOrder) {
    struct Case {
        const char* pattern;
        Names names;
    };
    // Numbers order the names, so 2.msg comes before 10.MSG. As in DOS, *.* also matches noext,
    // which has no dot. The directory sub.msg and the link to a directory do not appear although
    // their names match, and a backslash separates directories like a slash.
    const Case cases[] = {
        {"*.msg", {".hidden.msg", "1.msg", "2.msg", "10.MSG", "link.msg", "Mixed.Msg"}},
        {"*.MSG", {".hidden.msg", "1.msg", "2.msg", "10.MSG", "link.msg", "Mixed.Msg"}},
        {"*.*",
         {".hidden.msg", "1.msg", "2.msg", "10.MSG", "12.msg.bak", "a.txt", "link.msg", "Mixed.Msg",
          "noext"}},
        {"?.msg", {"1.msg", "2.msg"}},
        {"1*.m?g", {"1.msg", "10.MSG"}},
        {"NOEXT", {"noext"}},
        {"sub.msg", {}},
        {"sub/*.msg", {"3.msg"}},
        {"sub\\*.msg", {"3.msg"}},
        {"nodir/*.msg", {}},
        {"sub/", {}},
    };
    for (const Case& k : cases) EXPECT_EQ(search(k.pattern), k.names) << k.pattern;
}

TEST_F(FindTest, ReadsTheDirectoryOnceWhenTheSearchStarts) {
    platform::FindState state;
    ASSERT_EQ(platform::findFirst(sandbox.path("*.msg"), platform::kSearchAttributes, state), 0);
    // Both new names would sort behind .hidden.msg, the entry already returned, so a search that
    // read the directory again would show them.
    sandbox.write("0.msg", "x");
    sandbox.write("99.msg", "x");
    Names rest;
    while (platform::findNext(state) == 0) rest.push_back(state.name);
    EXPECT_EQ(rest, (Names{"1.msg", "2.msg", "10.MSG", "link.msg", "Mixed.Msg"}));
    EXPECT_EQ(platform::findNext(state), -1) << "stays at the end";
}

// Names of stored messages are kept as their numbers, the others as text:
// each comes back exactly as it is on the disk, in one name order.
TEST(FindNames, NumberedAndOtherNamesComeBackExactlyInNameOrder) {
    fixtures::Sandbox box;
    // Leading zeros and capitals must survive: 10.MSG, 10.msg and 010.msg share one number but are
    // three files. 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits, landing near the
    // start of the list.
    const Names sorted = {
        "0.msg",          "00.msg",          "1x.msg",           "5.msg",          "9.msg",
        "10.MSG",         "10.msg",          "010.msg",          "1073741822.msg", "1073741823.msg",
        "4294967297.msg", "99999999999.msg", "99999999999.msg.1"};
    // Creates the files in reverse, so a correct result cannot come from the order of creation.
    // 5.msg is left out because it is made as a link below.
    for (size_t i = sorted.size(); i-- > 0;)
        if (sorted[i] != "5.msg") box.write(sorted[i], "x");
    ASSERT_EQ(symlink("9.msg", box.path("5.msg").c_str()), 0);
    Names found;
    platform::FindState state;
    for (int rc = platform::findFirst(box.path("*.*"), platform::kSearchAttributes, state); rc == 0;
         rc = platform::findNext(state)) {
        found.push_back(state.name);
        EXPECT_EQ(state.isLink, state.name == "5.msg") << state.name;
    }
    EXPECT_EQ(found, sorted);
}

TEST_F(FindTest, FileExistsFindsFilesOnly) {
    struct Case {
        const char* path;
        bool exists;
    };
    // A path with a wildcard counts as existing when some file matches it. Case is ignored, while
    // directories and links to them do not count.
    const Case cases[] = {
        {"2.msg", true},  {"2.MSG", true},    {"*.txt", true},        {"sub/3.MSG", true},
        {"sub", false},   {"sub.msg", false}, {"missing", false},     {"nodir/2.msg", false},
        {"*.zip", false}, {"link.msg", true}, {"dirlink.msg", false}, {"sub\\3.msg", true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(platform::fileExists(sandbox.path(k.path)), k.exists) << k.path;
    EXPECT_FALSE(platform::fileExists(""));
}

TEST(NameOrder, DigitRunsCompareAsNumbers) {
    // 011 counts as 11 and so stands between 10 and 100, and B sorts between a10 and c because
    // case is ignored. The last two numbers do not fit in 64 bits, so digit runs cannot be
    // compared by converting them to an integer.
    const Names sorted = {"1.msg",
                          "2.msg",
                          "9.msg",
                          "10.msg",
                          "011.msg",
                          "100.msg",
                          "a2",
                          "a10",
                          "B",
                          "c",
                          "x99999999999999999999",
                          "x100000000000000000000"};
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_TRUE(platform::nameLess(sorted[i], sorted[i + 1]))
            << sorted[i] << " < " << sorted[i + 1];
        EXPECT_FALSE(platform::nameLess(sorted[i + 1], sorted[i])) << sorted[i + 1];
    }
    EXPECT_TRUE(platform::nameLess("7", "007")) << "fewer leading zeros first";
    // Names that differ only in case must still be ordered one way: exactly one of the two calls
    // may be true, or sorting would treat two files as equal.
    EXPECT_NE(platform::nameLess("A", "a"), platform::nameLess("a", "A")) << "a strict order";
}

TEST(SplitPath, DriveDirectoryNameAndExtension) {
    struct Case {
        const char* path;
        const char *drive, *directory, *name, *extension;
    };
    // The directory keeps its last separator and the extension its dot, so the four parts put
    // together give the path again. Only the last dot of the last component starts an extension:
    // c.tar.gz splits into c.tar and .gz, and dir.d/file has none. A drive needs a letter before
    // the colon, so 1:2 is a plain name.
    const Case cases[] = {
        {"C:\\NETMAIL\\12.MSG", "C:", "\\NETMAIL\\", "12", ".MSG"},
        {"/var/mail/*.msg", "", "/var/mail/", "*", ".msg"},
        {"a\\b/c.tar.gz", "", "a\\b/", "c.tar", ".gz"},
        {"dir.d/file", "", "dir.d/", "file", ""},
        {"netmail/", "", "netmail/", "", ""},
        {"netmail\\", "", "netmail\\", "", ""},
        {"README", "", "", "README", ""},
        {"c:file.txt", "c:", "", "file", ".txt"},
        {"d:", "d:", "", "", ""},
        {"1:2", "", "", "1:2", ""},
        {"", "", "", "", ""},
    };
    for (const Case& k : cases) {
        platform::PathParts p = platform::splitPath(k.path);
        EXPECT_EQ(p.drive, k.drive) << k.path;
        EXPECT_EQ(p.directory, k.directory) << k.path;
        EXPECT_EQ(p.name, k.name) << k.path;
        EXPECT_EQ(p.extension, k.extension) << k.path;
    }
}

TEST(JoinPath, OneSeparatorUnlessEmptyOrAlreadyThere) {
    struct Case {
        const char *directory, *name, *joined;
    };
    // An empty directory adds no separator, since that would turn the name into a path from the
    // root. A backslash at the end counts as a separator, and an empty name still gets one after
    // the directory.
    const Case cases[] = {
        {"", "pelorin.tmp", "pelorin.tmp"}, {"out", "a.pkt", "out/a.pkt"},
        {"out/", "a.pkt", "out/a.pkt"},     {"OUT\\", "a.pkt", "OUT\\a.pkt"},
        {"/", "a.pkt", "/a.pkt"},           {"dir.d", "", "dir.d/"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(platform::joinPath(k.directory, k.name), k.joined)
            << k.directory << " + " << k.name;
}

}  // namespace

TEST(FileRead, ReadUntilStopsBehindTheStopByteAtTheLimitOrAtTheEnd) {
    fixtures::Sandbox box;
    box.write("t", std::string("ab\0cdef", 7));
    auto file = platform::openFile(box.path("t"), "rb");
    ASSERT_TRUE(file);
    std::string out;
    // The stop byte is read and counted too: "ab" and the NUL make 3. The next call starts at "cd"
    // and ends at its limit of 2, and the third adds the remaining "ef" to what out already holds.
    // Reaching the end is not a failure.
    EXPECT_EQ(file->readUntil(out, '\0', 10), 3u);
    EXPECT_EQ(out, std::string("ab\0", 3));
    out.clear();
    EXPECT_EQ(file->readUntil(out, '\0', 2), 2u);
    EXPECT_EQ(out, "cd");
    EXPECT_EQ(file->readUntil(out, '\0', 10), 2u);  // appended, cut by the end
    EXPECT_EQ(out, "cdef");
    EXPECT_FALSE(file->hasFailed());

    // One read call for the seam, whatever the count of bytes.
    auto again = platform::openFile(box.path("t"), "rb");
    out.clear();
    platform::injectFault(platform::FaultKind::Read, 2, EIO);
    // No 'x' occurs, so this call takes all 7 bytes. It must count as one read for the fault to
    // hit the second call, which then returns 0 with hasFailed set, unlike a plain end of file.
    EXPECT_EQ(again->readUntil(out, 'x', 10), 7u);
    EXPECT_EQ(again->readUntil(out, 'x', 10), 0u);
    EXPECT_TRUE(again->hasFailed());
    // This test has no fixture whose destructor would clear the fault.
    platform::clearFaults();
}

TEST(FileOpen, ADirectoryDoesNotOpenAsAFile) {
    fixtures::Sandbox box;
    box.mkdir("d.pkt");
    // Cleared first, so that EISDIR can only come from the call below. The C library on Linux lets
    // a directory be opened for reading, so a successful open alone would not tell a file from a
    // directory.
    errno = 0;
    EXPECT_FALSE(platform::openFile(box.path("d.pkt"), "rb"));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(platform::syncFileSystem(box.path("d.pkt")));
    EXPECT_FALSE(platform::syncFileSystem(box.path("missing")));
}

// Links::Refuse: a link as the last component fails with ELOOP in every mode
// and leaves its target as it was; links on the way and plain files open.
TEST(FileOpen, RefusedLinksLeaveTheirTargetAlone) {
    fixtures::Sandbox box;
    box.write("target", "kept");
    box.mkdir("real");
    ASSERT_EQ(symlink(box.path("target").c_str(), box.path("link").c_str()), 0);
    ASSERT_EQ(symlink("real", box.path("dir").c_str()), 0);
    // The order of the modes matters. The two r modes come first, while real/f does not exist yet,
    // and must fail; wb and wb+ each leave "ab", then the two append modes make it "abab" and
    // "ababab".
    for (const char* mode : {"rb", "rb+", "wb", "wb+", "ab", "a+b"}) {
        errno = 0;
        EXPECT_FALSE(platform::openFile(box.path("link"), mode, platform::Links::Refuse)) << mode;
        EXPECT_EQ(errno, ELOOP) << mode;
        EXPECT_EQ(box.read("target"), "kept") << mode;
        EXPECT_TRUE(platform::openFile(box.path("link"), "rb")) << "followed by default";

        // Here the link is the directory on the way, not the last component, so Refuse must let it
        // pass.
        auto file = platform::openFile(box.path("dir/f"), mode, platform::Links::Refuse);
        if (mode[0] == 'r') {
            EXPECT_FALSE(file) << mode;
            continue;
        }
        ASSERT_TRUE(file) << mode;
        EXPECT_TRUE(file->write("ab") && file->close()) << mode;
    }
    EXPECT_EQ(box.read("real/f"), "ababab") << "w truncates, a appends";
    auto update = platform::openFile(box.path("real/f"), "rb+", platform::Links::Refuse);
    ASSERT_TRUE(update);
    char first = 0;
    // Reading one byte and then writing must put the X right behind it, turning "ababab" into
    // "aXabab". C streams need a reposition between the two, which the caller does not have to do
    // here.
    EXPECT_EQ(update->read(&first, 1), 1u);
    EXPECT_TRUE(update->write("X") && update->close());
    EXPECT_EQ(box.read("real/f"), "aXabab");
    EXPECT_TRUE(platform::isSymbolicLink(box.path("link")));
    EXPECT_TRUE(platform::isSymbolicLink(box.path("dir")));
    // Only the last component is looked at: dir is a link, but the file reached through it is not.
    EXPECT_FALSE(platform::isSymbolicLink(box.path("dir/f")));
    EXPECT_FALSE(platform::isSymbolicLink(box.path("missing")));
}
