// Actions that write a new stored message from a template: BOUNCE, FORWARD,
// MAKEMSG.
#include <cerrno>
#include <string>

#include "common/address.h"
#include "common/cleanup.h"
#include "common/lookup.h"
#include "common/text.h"
#include "mailfmt/msgfile.h"
#include "platform/platform.h"
#include "script/arguments.h"
#include "script/handlers.h"
#include "script/template.h"

namespace script {

namespace {

constexpr const char* kForwardTemplate = "fwd.tpl";

// What writeNetmailHeader takes besides the file.
struct NewHeader {
    std::string fromName;
    common::FidoAddress origin;
    std::string toName;
    common::FidoAddress destination;
    std::string subject;
    std::string msgidDomain;
};

// A new message open in the directory of the scan mask ("." when empty),
// removed again unless it is finished.
struct NewMessage {
    std::unique_ptr<platform::File> file;
    std::string path;
    common::FileCleanup unfinished;
};

bool createMessage(common::RunContext& ctx, NewMessage& out) {
    const std::string& directory = ctx.message.directory;
    out.file = mailfmt::allocateMessageFile(ctx, directory.empty() ? "." : directory, out.path);
    if (!out.file) {
        common::writeLog(ctx, '!', common::withSystemError("Can't Create New Message", errno));
        return false;
    }
    out.unfinished.hold(out.path);
    return true;
}

bool writeHeader(common::RunContext& ctx, const NewHeader& h, platform::File& file) {
    return mailfmt::writeNetmailHeader(ctx, h.fromName, h.origin, h.toName, h.destination,
                                       h.subject, h.msgidDomain, file);
}

// Closes the message after its tear line. True when every write went through;
// else the incomplete message is removed and "Can't write <path>" logged.
bool finishMessage(common::RunContext& ctx, NewMessage& m, bool headerWritten) {
    writeTearLine(*m.file);
    const bool written = headerWritten && !m.file->hasFailed();
    if (m.file->close() && written) {
        m.unfinished.keep();
        return true;
    }
    m.unfinished.removeNow();
    common::writeLog(ctx, '!', "Can't write " + m.path);
    return false;
}

}  // namespace

void bounceMessage(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    NewMessage m;
    if (!createMessage(ctx, m)) return;
    std::string templatePath;
    readWord(run, templatePath);
    const common::CurrentMessage& cur = ctx.message;
    const NewHeader h{common::kProductName,
                      common::parseAddress(common::ownAddressFor(ctx, cur.fromAddress)),
                      cur.header.fromUserName.str(),
                      cur.fromAddress,
                      "Bounced message",
                      common::domainPart(cur.fromAddressText)};
    const bool headerWritten = writeHeader(ctx, h, *m.file);
    expandTemplate(ctx, *m.file, templatePath);
    if (!finishMessage(ctx, m, headerWritten)) return;
    common::writeLog(ctx, '#', "Bounced to " + cur.fromAddressText);
    ++ctx.summary.bounced;
}

void forwardMessage(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    std::string destinationWord, templatePath;
    readWord(run, destinationWord);
    readWord(run, templatePath);
    std::string toName(readRestOfLine(run));
    if (toName.empty()) toName = "SysOp";
    NewMessage m;
    if (!createMessage(ctx, m)) return;
    const common::FidoAddress destination = common::parseAddress(destinationWord);
    const std::string own = common::ownAddressFor(ctx, destination);
    const NewHeader h{
        common::kProductName, common::parseAddress(own),        toName,
        destination,          ctx.message.header.subject.str(), common::domainPart(own)};
    const bool headerWritten = writeHeader(ctx, h, *m.file);
    if (!expandTemplate(ctx, *m.file, templatePath)) expandTemplate(ctx, *m.file, kForwardTemplate);
    copyMessageText(ctx, *m.file, true);
    if (!finishMessage(ctx, m, headerWritten)) return;
    common::writeLog(ctx, '#', "Forwarded to " + destinationWord);
    ++ctx.summary.forwarded;
}

void makeMessage(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    std::string fromName, fromWord, toName, toWord, subject, templatePath;
    readQuotedText(run, fromName);
    readWord(run, fromWord);
    readQuotedText(run, toName);
    readWord(run, toWord);
    readQuotedText(run, subject);
    readWord(run, templatePath);
    const NewHeader h{fromName, common::parseAddress(fromWord),
                      toName,   common::parseAddress(toWord),
                      subject,  common::domainPart(fromWord)};
    if (!platform::fileExists(templatePath)) {
        common::writeLog(ctx, '!', "File not exist " + templatePath);
        return;
    }
    NewMessage m;
    if (!createMessage(ctx, m)) return;
    const bool headerWritten = writeHeader(ctx, h, *m.file);
    expandTemplate(ctx, *m.file, templatePath);
    if (!finishMessage(ctx, m, headerWritten)) return;
    common::writeLog(ctx, '#', "Created Message");
    ++ctx.summary.created;
}

}  // namespace script
