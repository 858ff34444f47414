// A fresh run context for script engine tests: recording log writer, a
// message file and script files in a sandbox.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgheader.h"
#include "common/runcontext.h"
#include "fixtures/layout.h"
#include "fixtures/sandbox.h"
#include "platform/platform.h"
#include "script/engine.h"

namespace scripttest {

struct LogLine {
    char level;
    std::string text;
    bool operator==(const LogLine&) const = default;
};

class ScriptHarness {
  public:
    ScriptHarness() {
        ctx.logWriter = [this](common::RunContext&, char level, std::string_view text) {
            log.push_back({level, std::string(text)});
            if (onLog) onLog(level, text);
        };
        header.fromUserName = "John Doe";
        header.toUserName = "Jane Roe";
        header.subject = "Hello World";
        writeMessage("Hello there\r");
    }

    // Lays the message file from `header` and `body`, opens it and loads the header.
    void writeMessage(const std::string& body) {
        fixtures::Bytes bytes = fixtures::layMessage(header, body);
        box.write("1.msg", bytes);
        ctx.message.path = box.path("1.msg");
        ctx.message.file = platform::openFile(ctx.message.path, "rb+");
        ctx.message.header = common::decodeMsgHeader(bytes);
        ctx.message.gone = false;
    }

    // Writes a script file and appends it to the script list.
    std::string addScript(const std::string& name, const std::string& text) {
        box.write(name, text);
        common::ScriptEntry entry;
        entry.fileName.assign(box.path(name));
        ctx.scriptList.push_back(entry);
        return box.path(name);
    }

    // Runs the script list; returns the texts logged at '-'.
    std::vector<std::string> run() {
        log.clear();
        script::runScripts(ctx);
        return userLines();
    }

    // Runs one script made of `text`.
    std::vector<std::string> runText(const std::string& text) {
        ctx.scriptList.clear();
        addScript("test.scr", text);
        return run();
    }

    // True when the last line of `lines` held, seen through the break rule.
    bool holds(const std::string& lines) { return runText(lines + "\nOUTLOG T\n") == one("T"); }

    std::vector<std::string> userLines() const { return linesAt('-'); }
    std::vector<std::string> linesAt(char level) const {
        std::vector<std::string> out;
        for (const LogLine& l : log)
            if (l.level == level) out.push_back(l.text);
        return out;
    }
    static std::vector<std::string> one(const std::string& text) { return {text}; }

    fixtures::Sandbox box;
    fixtures::HeaderFields header;
    common::RunContext ctx;
    std::vector<LogLine> log;
    std::function<void(char, std::string_view)> onLog;
};

}  // namespace scripttest
