// Outbound actions that list files for the mailer (ATTACH, FREQ) and the
// busy-flag commands.
#include <string>

#include "common/address.h"
#include "mailfmt/outbound.h"
#include "script/arguments.h"
#include "script/handlers.h"

namespace script {

namespace {

// A destination word, or the recipient's address when the word is missing.
struct Destination {
    std::string text;
    common::FidoAddress address;
    std::string domain;
};

Destination destinationOf(const common::RunContext& ctx, const std::string& word) {
    Destination out;
    out.text = word.empty() ? ctx.message.toAddressText : word;
    out.address = common::parseAddress(out.text);
    out.domain = common::domainPart(out.text);
    return out;
}

// Appends to the node's flow or request file at `path` under the busy-flag
// protocol when the run asks for it; `writeLines` fills the open file.
template <typename WriteLines>
void appendToNodeList(ScriptRun& run, common::RunContext& ctx, const std::string& basePath,
                      const std::string& path, const Destination& destination,
                      WriteLines writeLines) {
    mailfmt::NodeBusyGuard busy;
    if (run.busyFlags && !busy.acquire(ctx, basePath, destination.text)) {
        run.result = false;  // the message stays for a later run
        return;
    }
    if (std::unique_ptr<platform::File> file = mailfmt::openOutboundList(ctx, path)) {
        writeLines(*file);
        mailfmt::closeOutboundList(ctx, std::move(file));
    }
    busy.release(ctx);
}

}  // namespace

void attachFiles(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    std::string flavourWord, destinationWord, modeWord;
    readWord(run, flavourWord);
    readWord(run, destinationWord);
    readWord(run, modeWord);
    char flavour = mailfmt::chooseFlavour(ctx.message, flavourWord, 'f');
    Destination destination = destinationOf(ctx, destinationWord);
    std::string basePath;
    if (!mailfmt::nodeBasePath(ctx, destination.address, destination.domain, basePath)) return;
    appendToNodeList(run, ctx, basePath, mailfmt::flowFilePath(basePath, flavour), destination,
                     [&](platform::File& flow) {
                         mailfmt::writeAttachLines(ctx, flow, modeWord, destination.text);
                     });
}

void requestFiles(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    std::string destinationWord;
    readWord(run, destinationWord);
    Destination destination = destinationOf(ctx, destinationWord);
    std::string basePath;
    if (!mailfmt::nodeBasePath(ctx, destination.address, destination.domain, basePath)) return;
    appendToNodeList(run, ctx, basePath, mailfmt::requestFilePath(basePath), destination,
                     [&](platform::File& request) {
                         mailfmt::writeRequestLines(ctx, request, destination.text);
                     });
}

void testBusySystem(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    std::string word;
    readWord(run, word);
    bool busy = mailfmt::isNodeBusy(ctx, common::parseAddress(word), common::domainPart(word));
    run.previousResult = run.result;
    run.result = busy;
}

void setBusySystem(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    std::string word;
    readWord(run, word);
    mailfmt::setBusyFlag(ctx, common::parseAddress(word), common::domainPart(word));
    common::writeLog(ctx, '+', "Created Busy Flag for " + word);
}

void unsetBusySystem(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    std::string word;
    readWord(run, word);
    mailfmt::clearBusyFlags(ctx, common::parseAddress(word), common::domainPart(word));
    common::writeLog(ctx, '+', "Killed Busy Flags for " + word);
}

}  // namespace script
