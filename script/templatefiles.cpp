// WRITETOFILE and APPENDTOFILE: an expanded template into any file.
#include <cerrno>
#include <string>

#include "common/text.h"
#include "platform/platform.h"
#include "script/arguments.h"
#include "script/handlers.h"
#include "script/template.h"

namespace script {

namespace {

void expandIntoFile(ScriptRun& run, common::RunContext& ctx, bool append) {
    std::string templatePath, target;
    readWord(run, templatePath);
    readWord(run, target);
    if (!platform::fileExists(templatePath)) {
        common::writeLog(ctx, '!', "File not exist " + templatePath);
        return;
    }
    common::writeLog(ctx, '%',
                     (append ? "Appending template " : "Writing template ") + templatePath +
                         " to file " + target);
    std::unique_ptr<platform::File> out = platform::openFile(target, append ? "ab" : "wb");
    if (!out) {
        common::writeLog(ctx, '!',
                         common::withSystemError(
                             append ? "Can't open/create file" : "Can't create file", errno));
        return;
    }
    expandTemplate(ctx, *out, templatePath);
    const bool written = !out->hasFailed();
    if (!out->close() || !written) common::writeLog(ctx, '!', "Can't write " + target);
}

}  // namespace

void writeTemplateToFile(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    expandIntoFile(run, ctx, false);
}

void appendTemplateToFile(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    expandIntoFile(run, ctx, true);
}

}  // namespace script
