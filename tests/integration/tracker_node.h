// A minimal node for runs of the tracker: control files laid by offset in a
// sandbox, netmail/ for the messages, and readers of the log.
#pragma once

#include <string>
#include <vector>

#include "fixtures/layout.h"
#include "fixtures/sandbox.h"

namespace fixtures {

// scanMask netmail/*.msg, log pelorin.log, every level recorded.
inline CfgFields nodeConfig() {
    CfgFields cfg;
    cfg.scanMask = "netmail/*.msg";
    cfg.logFile = "pelorin.log";
    cfg.mainAddress = "2:5020/100";
    return cfg;
}

// pelorin.cfg as given, one domain, one node index entry, netmail/ (empty).
inline void layNode(const Sandbox& box, const CfgFields& cfg = nodeConfig()) {
    box.write("pelorin.cfg", layMainConfig(cfg));
    box.write("pelorin.dmn", layDomainRecord({"@fidonet", "out", 1, 1, 2, "1,2,3"}));
    box.write("pelorin.ndx", layNodeIndexEntry(2, 5020, 100));
    box.mkdir("netmail");
}

inline void layPlainMessage(const Sandbox& box, const std::string& name) {
    HeaderFields h;
    h.fromUserName = "Sysop";
    h.toUserName = "Point";
    h.subject = "Hello";
    h.origNet = 5020;
    h.origNode = 100;
    h.destNet = 5020;
    h.destNode = 100;
    box.write("netmail/" + name, layMessage(h, kludge("MSGID: 2:5020/100 00000001") + "Hi\r"));
}

// `text` with the seconds of every run summary in it shown as "*", as in
// "Run ended: 2 messages in * s; ...".
inline std::string secondsBlanked(std::string text) {
    const std::string mark = " messages in ";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        const size_t from = at + mark.size();
        const size_t to = text.find(" s;", from);
        if (to != std::string::npos && to - from <= 12) text.replace(from, to - from, "*");
    }
    return text;
}

// The summary of a run that scanned no message and did nothing, on the
// console and as a log text.
inline const std::string kNothingDoneText =
    "Run ended: 0 messages in * s; 0 packed, 0 moved, 0 copied, 0 deleted, 0 bounced, "
    "0 forwarded, 0 created, 0 posted, 0 attached, 0 unpacked, 0 errors";
inline const std::string kNothingDone = "Netmail : " + kNothingDoneText + "\n";

// The log's lines without their time stamps, the seconds of run summaries
// blanked: "<level> PLRN <path> <text>".
inline std::vector<std::string> logEntries(const Sandbox& box,
                                           const std::string& name = "pelorin.log") {
    std::vector<std::string> out;
    std::string all = box.read(name);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        // "c dd Mon hh:mm:ss PLRN ...": the stamp is the 16 characters after "c ".
        out.push_back(
            secondsBlanked(line.size() >= 18 ? line.substr(0, 2) + line.substr(18) : line));
        start = end + 1;
    }
    return out;
}

// The summary line that ends the log of every run that loaded its control files.
inline bool isRunSummary(const std::string& entry) {
    return entry.starts_with("# PLRN  Run ended: ");
}

// The log's entries without the summary line of the last run, when there is one.
inline std::vector<std::string> entriesBeforeSummary(const Sandbox& box) {
    std::vector<std::string> out = logEntries(box);
    if (!out.empty() && isRunSummary(out.back())) out.pop_back();
    return out;
}

inline bool hasEntry(const Sandbox& box, const std::string& entry) {
    for (const std::string& e : logEntries(box))
        if (e == entry) return true;
    return false;
}

}  // namespace fixtures
