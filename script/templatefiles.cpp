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

// The target's name and the template's, after the log line of the action;
// false when the template does not exist (logged).
bool readTemplateAndTarget(ScriptRun& run, common::RunContext& ctx, bool append,
                           std::string& templatePath, std::string& target) {
    templatePath = argumentText(run, 0);
    target = argumentText(run, 1);
    if (!platform::fileExists(templatePath)) {
        common::writeLog(ctx, '!', "File not exist " + templatePath);
        return false;
    }
    common::logAction(ctx, '%',
                      (append ? "Appending template " : "Writing template ") + templatePath +
                          " to file " + target);
    return true;
}

void logCantCreate(common::RunContext& ctx, const char* what, int error) {
    common::writeLog(ctx, '!', common::withSystemError(what, error));
}

// A dry run expands the template into the discard file; the target would
// exist for the later actions.
void writeNowhere(common::RunContext& ctx, const std::string& templatePath,
                  const std::string& target) {
    if (std::unique_ptr<platform::File> out = platform::openDiscard()) {
        expandTemplate(ctx, *out, templatePath, TemplateTarget::PlainFile);
        out->close();
    }
    ctx.dry.removed.erase(target);
    ctx.dry.made.insert(target);
}

// The expanded template goes to a new file that replaces the target (the file
// its links lead to) only when it is whole: a template that cannot be read
// leaves the old file as it was. A dry run writes it nowhere.
void writeIntoFile(common::RunContext& ctx, const std::string& templatePath,
                   const std::string& named) {
    const std::string target = platform::followLinks(named);
    if (platform::pathKind(target) == platform::PathKind::Directory) {
        logCantCreate(ctx, "Can't create file", EISDIR);
        return;
    }
    if (ctx.dryRun) {
        writeNowhere(ctx, templatePath, named);
        return;
    }
    bool created = false;
    bool opened = false;
    const bool replaced = platform::replaceFile(target, [&](platform::File& out) {
        created = true;
        opened = expandTemplate(ctx, out, templatePath, TemplateTarget::PlainFile);
        return opened && !out.hasFailed();
    });
    if (replaced) return;
    if (!created)
        logCantCreate(ctx, "Can't create file", errno);
    else if (opened)
        common::writeLog(ctx, '!', "Can't write " + named);
}

void appendIntoFile(common::RunContext& ctx, const std::string& templatePath,
                    const std::string& target) {
    std::unique_ptr<platform::File> out = platform::openFile(target, "ab");
    if (!out) {
        logCantCreate(ctx, "Can't open/create file", errno);
        return;
    }
    expandTemplate(ctx, *out, templatePath, TemplateTarget::PlainFile);
    const bool written = !out->hasFailed();
    if (!out->close() || !written) common::writeLog(ctx, '!', "Can't write " + target);
}

}  // namespace

void writeTemplateToFile(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    std::string templatePath, target;
    if (readTemplateAndTarget(run, ctx, false, templatePath, target))
        writeIntoFile(ctx, templatePath, target);
}

void appendTemplateToFile(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    std::string templatePath, target;
    if (!readTemplateAndTarget(run, ctx, true, templatePath, target)) return;
    if (ctx.dryRun)
        writeNowhere(ctx, templatePath, target);
    else
        appendIntoFile(ctx, templatePath, target);
}

}  // namespace script
