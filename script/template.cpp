#include "script/template.h"

#include <cerrno>
#include <utility>

#include "common/text.h"
#include "mailfmt/storedmsg.h"
#include "script/macros.h"

namespace script {

namespace {

constexpr int kSoh = 1;

void putByte(platform::File& out, int c) {
    const char byte = static_cast<char>(c);
    out.write(&byte, 1);
}

// A macro value: its control bytes as blanks.
void writeValue(platform::File& out, std::string value) {
    for (char& c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    out.write(value);
}

// Writes the macro `code` (its choice byte read for ~3); false for a code that
// is no macro, which the caller writes as template text.
bool expandMacro(common::RunContext& ctx, mailfmt::BoundedReader& in, platform::File& out,
                 int code) {
    std::string value;
    switch (common::upperAscii(static_cast<char>(code))) {
        case 'I':
            copyMessageText(ctx, out, false);
            return true;
        case 'B':
            copyMessageText(ctx, out, true);
            return true;
        case '3': {
            const int choice = in.next();  // -1 at the end of the template
            writeValue(out, threePartAddress(ctx, choice < 0 ? '\0' : static_cast<char>(choice)));
            return true;
        }
        default:
            if (!messageMacroValue(ctx, static_cast<char>(code), value)) return false;
            writeValue(out, std::move(value));
            return true;
    }
}

// Skips a control line up to and including its CR; false at the end of the file.
bool skipControlLine(mailfmt::BoundedReader& in) {
    for (int c = in.next(); c >= 0; c = in.next())
        if (c == '\r') return true;
    return false;
}

// The text from `in` on, as copyMessageText describes it.
void copyText(mailfmt::BoundedReader& in, platform::File& out, bool showControlLines) {
    for (int c = in.next(); c > 0; c = in.next()) {
        if (c == kSoh) {
            if (!showControlLines) {
                if (!skipControlLine(in)) return;
                continue;
            }
            c = '@';
        }
        if (c == '-') {
            putByte(out, c);
            c = in.next();
            if (c == '-') c = '+';
        }
        if (c == ' ') {
            putByte(out, c);
            c = in.next();
            if (c == '*') c = '+';
        }
        if (c <= 0) return;  // the text ended right behind a "-" or a blank
        putByte(out, c);
    }
}

}  // namespace

bool expandTemplate(common::RunContext& ctx, platform::File& out, const std::string& templatePath,
                    TemplateTarget target) {
    std::unique_ptr<platform::File> in = platform::openFile(templatePath, "rb");
    if (!in) {
        common::writeLog(ctx, '^', common::withSystemError("Can't open " + templatePath, errno));
        return false;
    }
    mailfmt::BoundedReader reader(*in, in->size());
    const bool mailText = target == TemplateTarget::MailText;
    bool afterCr = false;  // the last template byte written was a CR
    for (int c = reader.next(); c >= 0; c = reader.next()) {
        if (c == '~') {
            const int code = reader.next();
            if (expandMacro(ctx, reader, out, code < 0 ? '~' : code)) {
                afterCr = false;
                continue;
            }
            c = code < 0 ? '~' : code;
        }
        putByte(out, mailText && c == '\n' && !afterCr ? '\r' : c);
        afterCr = c == '\r';
    }
    // A template that could not be read whole makes an incomplete text.
    if (in->hasFailed()) out.markFailed();
    in->close();
    return true;
}

void copyMessageText(common::RunContext& ctx, platform::File& out, bool showControlLines) {
    common::CurrentMessage& m = ctx.message;
    if (m.gone || !m.file) {
        common::writeLog(ctx, '!',
                         "Error processing ~I or ~B macros : Message file does not exist");
        return;
    }
    const bool failedBefore = m.file->hasFailed();
    mailfmt::BoundedReader in = mailfmt::storedTextReader(*m.file);
    copyText(in, out, showControlLines);
    // A text that could not be read whole makes an incomplete copy.
    if (m.file->hasFailed() && !failedBefore) out.markFailed();
}

void writeTearLine(platform::File& out) {
    out.write(std::string("\r--- ") + common::kProductName + " " + common::kVersionText + " " +
              kCreditText);
}

void writeOriginLine(platform::File& out, std::string_view originAddressText) {
    out.write(std::string("\r * Origin: ") + common::kProductName + " " + common::kVersionText +
              " " + kCreditText + " (" + std::string(originAddressText) + ")");
}

}  // namespace script
