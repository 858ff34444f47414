// The template expander over a fresh run context: ~I and ~B once the message
// is gone, a template that cannot be opened, a large binary template, and
// the JAM posting's temporary file on every way out, out of memory included.
#include "script/template.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

#include "script_harness.h"

namespace {

// The next allocation of exactly this many bytes fails (0: none). Single
// threaded tests only.
std::size_t failingAllocationSize = 0;

}  // namespace

// g++ takes the malloc/free pair of the replaced operators for a mismatch
// once it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Replaces the global operator for the whole test program. An armed failure strikes once and is
// cleared before the throw, so code handling the exception can allocate that size again. The test
// for size 0 keeps an empty request from matching the unarmed value.
void* operator new(std::size_t size) {
    if (size != 0 && size == failingAllocationSize) {
        failingAllocationSize = 0;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The library's nothrow form (a sort's temporary buffer) pairs with the same delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // Does not look at failingAllocationSize, so a nothrow request of the same size cannot use up
    // the armed failure. It returns null when malloc does.
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using scripttest::ScriptHarness;

// Runs in the sandbox directory, where pelorin.tmp is made.
class InSandbox {
  public:
    // getcwd with a null buffer allocates the path with malloc, which is why the destructor
    // releases it with free. The old directory is taken before chdir changes it.
    explicit InSandbox(const std::string& dir) : old_(getcwd(nullptr, 0)) {
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    // Tests declare this object after the harness, so it is destroyed first and the process has
    // left the sandbox directory before the harness goes.
    ~InSandbox() {
        EXPECT_EQ(chdir(old_), 0);
        std::free(old_);
    }

  private:
    char* old_;
};

// Expands a template text into out.txt and returns what was written. Opening with "wb" empties the
// file, so one harness can serve many calls. The result of expandTemplate goes to `ok` when the
// caller passes it.
std::string expandToString(ScriptHarness& h, const std::string& templateText, bool* ok = nullptr,
                           script::TemplateTarget target = script::TemplateTarget::PlainFile) {
    h.box.write("t.tpl", templateText);
    {
        // The inner block closes and destroys the output file before its contents are read back.
        auto out = platform::openFile(h.box.path("out.txt"), "wb");
        bool r = script::expandTemplate(h.ctx, *out, h.box.path("t.tpl"), target);
        if (ok) *ok = r;
        EXPECT_TRUE(out->close());
    }
    return h.box.read("out.txt");
}

// The two message macros expand to nothing and log one error each, while ~F still gives its value
// and the expansion as a whole succeeds.
TEST(Template, MessageMacrosAfterTheMessageIsGoneWriteNothing) {
    ScriptHarness h;
    h.ctx.message.gone = true;
    bool ok = false;
    EXPECT_EQ(expandToString(h, "a~Ib~Bc~F", &ok), "abcJohn Doe");
    EXPECT_TRUE(ok);
    const scripttest::LogLine gone{
        '!', "Error processing ~I or ~B macros : Message file does not exist"};
    EXPECT_EQ(h.log, (std::vector<scripttest::LogLine>{gone, gone}));
}

// The output stays at position 0: the template is found missing before anything is written.
TEST(Template, OneThatCannotBeOpenedWritesNothing) {
    ScriptHarness h;
    auto out = platform::openFile(h.box.path("out.txt"), "wb");
    EXPECT_FALSE(script::expandTemplate(h.ctx, *out, h.box.path("none.tpl"),
                                        script::TemplateTarget::MailText));
    EXPECT_EQ(h.log,
              (std::vector<scripttest::LogLine>{
                  {'^', "Can't open " + h.box.path("none.tpl") + ": No such file or directory"}}));
    EXPECT_EQ(out->tell(), 0);
}

TEST(Template, UnixLineEndsBecomeCrInMailTextOnly) {
    using script::TemplateTarget;
    struct Case {
        std::string tpl, mail, plain;
    };
    const std::vector<Case> cases = {
        {"a\nb\n", "a\rb\r", "a\nb\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"\n\n\r\n\n", "\r\r\r\n\r", "\n\n\r\n\n"},
        {"\n\r", "\r\r", "\n\r"},
        {"~F\n", "John Doe\r", "John Doe\n"},
        {"x~\ny", "x\ry", "x\ny"},  // a code that is no macro is template text
        {"~I\n", "Hello there\r\r", "Hello there\r\n"},
    };
    ScriptHarness h;
    for (const Case& c : cases) {
        EXPECT_EQ(expandToString(h, c.tpl, nullptr, TemplateTarget::MailText), c.mail) << c.tpl;
        EXPECT_EQ(expandToString(h, c.tpl, nullptr, TemplateTarget::PlainFile), c.plain) << c.tpl;
    }
}

// In names, subject and address each control byte, 0x7F included, becomes one blank, so a CR and
// 0x01 inside a name cannot begin a control line of their own. Bytes from 0x80 up stay. The body
// keeps its CRs, and its 0x01 comes out as '@'.
TEST(Template, ControlBytesOfMacroValuesAreBlanks) {
    ScriptHarness h;
    h.header.fromUserName = "A\r\x01INTL 9:9/9 2:5020/1042\r--- X\r";
    h.header.toUserName = "B\n\t\x7f\xe9\x80\xff";
    h.header.subject = "\x1b[2Jhi";
    // The harness has already laid a message with the old names; writing again brings the changed
    // header into the file and the context.
    h.writeMessage("line\r\x01PID: x\r");
    h.ctx.message.fromAddressText = "2:5020/7\r";
    for (const auto target : {script::TemplateTarget::MailText, script::TemplateTarget::PlainFile})
        EXPECT_EQ(
            expandToString(h, "~F|~T|~S|~O|~B", nullptr, target),
            "A  INTL 9:9/9 2:5020/1042 --- X |B   \xe9\x80\xff| [2Jhi|2:5020/7 |line\r@PID: x\r");
}

TEST(Template, LargeBinaryTemplateIsCopiedByteForByte) {
    ScriptHarness h;
    std::string big(3 << 20, '\0');
    // 251 is prime and does not divide 7919, so the bytes run through all values from 0 to 250,
    // NUL, CR and LF among them. The tildes are then replaced, as they would start macros.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) % 251);
    for (char& c : big)
        if (c == '~') c = 'x';
    EXPECT_EQ(expandToString(h, big), big);
}

TEST(NewMessageActions, OnceTheMessageIsGoneForwardDoesNothingAndBounceAnswersWithoutText) {
    ScriptHarness h;
    h.ctx.message.directory = h.box.dir() + "/";
    h.ctx.message.fromAddressText = "2:5020/7";
    h.ctx.message.gone = true;
    h.box.write("t.tpl", "[~I]");
    const std::string tpl = h.box.path("t.tpl");
    h.runText("FORWARD 2:5020/1 " + tpl + "\nBOUNCE " + tpl + "\n");
    EXPECT_EQ(h.linesAt('!'),
              (std::vector<std::string>{
                  "Message file does not exist",
                  "Error processing ~I or ~B macros : Message file does not exist"}));
    EXPECT_EQ(h.linesAt('#'), std::vector<std::string>{"Bounced to 2:5020/7"});
    const std::string made = h.box.read("2.msg");
    ASSERT_GT(made.size(), 190u);
    EXPECT_NE(made.find("[]\r--- Pelorin"), std::string::npos);
    EXPECT_FALSE(h.box.exists("3.msg"));
}

// One command line that posts t.tpl to the message base "base" in the sandbox; the quoted
// arguments are fixed.
std::string jamLine(const ScriptHarness& h) {
    return "WRITETOJAMECHO " + h.box.path("base") + " \"A\" 1:1/1 \"B\" " + h.box.path("t.tpl") +
           " \"S\"\n";
}

TEST(WriteToJamEchoAction, NoMemoryForTheTextEndsTheRunWithoutATemporaryFile) {
    ScriptHarness h;
    InSandbox here(h.box.dir());
    const std::string text(100003, 'x');
    h.box.write("t.tpl", text);
    const std::string tear = "\r--- Pelorin 3.07/386 netmail tracker for FidoNet nodes";
    const std::string origin =
        "\r * Origin: Pelorin 3.07/386 netmail tracker for FidoNet nodes (1:1/1)";
    // The length of the whole posting, tear and origin lines included, plus one byte for the
    // string's closing NUL. The odd text length of 100003 makes it unlikely that another
    // allocation has this size.
    failingAllocationSize = text.size() + tear.size() + origin.size() + 1;
    int code = -1;
    try {
        h.runText(jamLine(h));
    } catch (const common::FatalExit& e) {
        code = e.code;
    }
    // Disarms the failure in case no allocation matched, so that it cannot strike in a later test.
    failingAllocationSize = 0;
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(h.box.exists("pelorin.tmp"));
    EXPECT_EQ(h.box.read("base.jdx"), "");
    // Running out of memory is told by the exit code 2 alone, without an error line in the log.
    EXPECT_TRUE(h.linesAt('!').empty());
}

TEST(WriteToJamEchoAction, TemporaryFileThatCannotBeWrittenPostsNothing) {
    ScriptHarness h;
    InSandbox here(h.box.dir());
    h.box.write("t.tpl", "text");
    // A write to the temporary file fails with ENOSPC, as on a full disk. Faults are cleared right
    // after the run, before the results are read.
    platform::injectFault(platform::FaultKind::Write, 1, ENOSPC, "pelorin.tmp");
    h.runText(jamLine(h));
    platform::clearFaults();
    EXPECT_EQ(h.linesAt('!'), std::vector<std::string>{"Can't write pelorin.tmp"});
    EXPECT_TRUE(h.linesAt('%').empty());
    EXPECT_FALSE(h.box.exists("pelorin.tmp"));
    // 1024 bytes are the fixed header of a JAM header file: the base was created, but no message
    // header follows it and there is no index file.
    EXPECT_EQ(h.box.read("base.jhr").size(), 1024u);
    EXPECT_FALSE(h.box.exists("base.jdx"));
}

}  // namespace
