// Fuzz target: the template expander. The input is two files (see
// fuzzing.h): the template, and the current message's file, whose header and
// stored text feed the macros and the ~I and ~B copies (absent: the message
// is gone). A template without "~" must come out unchanged but for its line
// ends: an LF that does not follow a CR comes out as CR.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/msgheader.h"
#include "fuzzing.h"
#include "platform/platform.h"
#include "script/template.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "template: %s\n", what);
    std::abort();
}

// The template as mail text: every LF not right behind a CR as CR.
std::string withMailLineEnds(const std::string& text) {
    std::string out = text;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out[i] = '\r';
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto files = fuzzing::splitInput(data, size, 2);
    fuzzing::clearWorkDirectory();
    common::RunContext ctx = fuzzing::quietContext();
    fuzzing::setUpNode(ctx);
    const std::string templateText = files[0].value_or("");
    const std::string templatePath = fuzzing::writeWorkFile("fuzz.tpl", templateText);
    common::CurrentMessage& m = ctx.message;
    if (files[1]) {
        m.path = fuzzing::writeWorkFile("1.msg", *files[1]);
        m.file = platform::openFile(m.path, "rb+");
        m.gone = !m.file;
        const std::string& bytes = *files[1];
        m.header =
            common::decodeMsgHeader({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    }
    m.fromAddressText = "2:5020/2.3@fidonet";
    m.toAddressText = "2:5020/1";
    m.fromAddress = {2, 5020, 2, 3};
    m.toAddress = {2, 5020, 1, 0};

    const std::string outPath = fuzzing::writeWorkFile("out.txt", "");
    auto out = platform::openFile(outPath, "wb");
    if (!out) fail("output not created");
    script::expandTemplate(ctx, *out, templatePath, script::TemplateTarget::MailText);
    script::writeTearLine(*out);
    script::writeOriginLine(*out, m.fromAddressText);
    if (!out->close()) fail("output not written");
    m.file.reset();

    std::string written;
    if (!platform::readWholeFile(outPath, written)) fail("output not read");
    if (templateText.find('~') == std::string::npos &&
        written.compare(0, templateText.size(), withMailLineEnds(templateText)) != 0)
        fail("template without macros changed");
    return 0;
}
