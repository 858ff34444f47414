// mkdemo: writes the demo node (control files, stored netmail, scripts) into
// a directory, always the same bytes, so that examples/node can be rebuilt.
//
// Usage: mkdemo DIRECTORY

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "common/msgheader.h"
#include "common/records.h"
#include "platform/platform.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool writeFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::unique_ptr<platform::File> file = platform::openFile(path, "wb");
    bool ok = file && file->write(bytes.data(), bytes.size()) && file->close();
    if (!ok) std::fprintf(stderr, "mkdemo: can't write %s\n", path.c_str());
    return ok;
}

bool writeText(const std::string& path, std::string_view text) {
    return writeFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void append(Bytes& out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

common::MainConfig demoConfig() {
    common::MainConfig c;
    common::setPelorinMagic(c);
    c.versionId = common::MainConfig::kVersion;
    c.scanMask.assign("netmail/*.msg");
    c.logFile.assign("pelorin.log");
    c.mainAddress.assign("2:5020/1042");
    c.utcOffset.assign("+3");
    c.outbound.assign("outbound");
    c.sysopName.assign("Demo Sysop");
    c.uueDepth = 5;
    c.nonStdFlags.assign("NPD,RQ");
    c.afterDeleteMove = 2;
    c.logMask = 0x017F;  // everything but Debug and Unknown
    c.pktOutbound.assign("outbound");
    c.clearBeforePack = 0x47EC;
    return c;
}

Bytes demoScriptList() {
    Bytes out;
    for (const char* name : {"scripts/unlisted.scr", "scripts/report.scr"}) {
        common::ScriptEntry e;
        e.fileName.assign(name);
        append(out, common::encodeScriptEntry(e));
    }
    return out;
}

Bytes demoDomains() {
    common::DomainRecord d;
    d.name.assign("@fidonet");
    d.outbound.assign("outbound");
    d.isDefault = 1;
    d.hasMainZone = 1;
    d.mainZone = 2;
    d.zones.assign("1,2,3,4,5,6");
    return common::encodeDomainRecord(d);
}

Bytes demoAkas() {
    Bytes out;
    common::AkaRecord a;
    a.zone.assign("1");
    a.net.assign("123");
    a.address.assign("1:123/4567");
    append(out, common::encodeAkaRecord(a));
    return out;
}

Bytes demoNodeIndex() {
    struct Node {
        uint16_t zone, net, node;
    };
    const Node nodes[] = {{1, 123, 456},   {1, 123, 4567},  {2, 5020, 100},
                          {2, 5020, 1042}, {2, 5020, 2000}, {2, 5030, 1}};
    Bytes out;
    for (const Node& n : nodes)
        append(out, common::encodeNodeIndexEntry({n.zone, n.net, n.node, 0}));
    return out;
}

struct DemoMessage {
    const char* file;
    const char* from;
    const char* to;
    const char* subject;
    const char* dateTime;
    uint16_t origNet, origNode, destNet, destNode, attribute;
    std::string body;
};

std::string kludge(const std::string& text) { return "\x01" + text + "\r"; }

Bytes storedMessage(const DemoMessage& m) {
    common::MsgHeader h;
    h.fromUserName.assign(m.from);
    h.toUserName.assign(m.to);
    h.subject.assign(m.subject);
    h.dateTime.assign(m.dateTime);
    h.origNet = m.origNet;
    h.origNode = m.origNode;
    h.destNet = m.destNet;
    h.destNode = m.destNode;
    h.attribute = m.attribute;
    Bytes out;
    append(out, common::encodeMsgHeader(h));
    out.insert(out.end(), m.body.begin(), m.body.end());
    out.push_back(0);
    return out;
}

std::vector<DemoMessage> demoMessages() {
    const uint16_t pvt = common::kAttrPrivate;
    std::string fromPoint = kludge("INTL 2:5020/1042 2:5020/100") + kludge("FMPT 3") +
                            kludge("MSGID: 2:5020/100.3 5f1e0a01");
    return {
        {"1.msg", "Anna Point", "Demo Sysop", "Meeting on Friday", "21 Dec 26  18:02:11", 5020, 100,
         5020, 1042, pvt,
         fromPoint + "Hello,\r\rare we still on for Friday?\r\rAnna\r--- GoldED+/LNX 1.1.5\r"},
        {"2.msg", "Demo Sysop", "Bob Remote", "Re: nodelist", "21 Dec 26  19:40:00", 5020, 1042,
         5099, 7, pvt | common::kAttrLocal,
         kludge("INTL 2:5099/7 2:5020/1042") + kludge("MSGID: 2:5020/1042 5f1e2a30") +
             "Bob,\r\ryour node is not in the current nodelist.\r\rDemo Sysop\r"},
        {"3.msg", "Anna Point", "Demo Sysop", "Meeting on Friday", "21 Dec 26  18:02:11", 5020, 100,
         5020, 1042, pvt,
         fromPoint + "Hello,\r\rare we still on for Friday?\r\rAnna\r--- GoldED+/LNX 1.1.5\r"},
        {"4.msg", "Carol Far", "Demo Sysop", "File request", "22 Dec 26  07:15:42", 123, 456, 5020,
         1042, pvt | common::kAttrInTransit,
         kludge("INTL 2:5020/1042 1:123/456") + kludge("MSGID: 1:123/456 0000beef") +
             kludge("FLAGS DIR NPD") + "Please send me the weekly list.\r" +
             kludge("Via 1:123/4567 @20261222.071600.UTC-5 Pelorin 3.07/386") +
             kludge("Via 2:5020/1042 @20261222.131600.UTC+3 Pelorin 3.07/386")},
        {"5.msg", "Dave Empty", "Demo Sysop", "", "22 Dec 26  09:00:00", 5030, 1, 5020, 1042, pvt,
         kludge("INTL 2:5020/1042 2:5030/1") + kludge("MSGID: 2:5030/1 00000005")},
    };
}

const char* kUnlistedScript =
    "; Mail for systems that are not in the nodelist: note it and hold it.\r\n"
    "-TOLISTED\r\n"
    "OUTLOG Unlisted destination ~D for ~T\r\n"
    "SETHLD\r\n";

const char* kReportScript =
    "; One line per verdict of the analysis.\r\n"
    "NOBREAK\r\n"
    "DUPE\r\n"
    "JNE notdupe\r\n"
    "OUTLOG Duplicate from ~O: ~S\r\n"
    ":notdupe\r\n"
    "LOOP\r\n"
    "JNE noloop\r\n"
    "OUTLOG Routing loop: ~O to ~D\r\n"
    ":noloop\r\n"
    "EMPTY\r\n"
    "JNE done\r\n"
    "OUTLOG Empty message from ~F (~O)\r\n"
    ":done\r\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkdemo DIRECTORY\n");
        return 2;
    }
    std::string dir = argv[1];
    platform::makeDirectory(dir);
    platform::makeDirectory(platform::joinPath(dir, "netmail"));
    platform::makeDirectory(platform::joinPath(dir, "scripts"));
    bool ok =
        writeFile(platform::joinPath(dir, "pelorin.cfg"), common::encodeMainConfig(demoConfig())) &&
        writeFile(platform::joinPath(dir, "pelorin.msk"), demoScriptList()) &&
        writeFile(platform::joinPath(dir, "pelorin.dmn"), demoDomains()) &&
        writeFile(platform::joinPath(dir, "pelorin.aka"), demoAkas()) &&
        writeFile(platform::joinPath(dir, "pelorin.ndx"), demoNodeIndex()) &&
        writeText(platform::joinPath(dir, "scripts/unlisted.scr"), kUnlistedScript) &&
        writeText(platform::joinPath(dir, "scripts/report.scr"), kReportScript);
    for (const DemoMessage& m : demoMessages())
        ok = ok &&
             writeFile(platform::joinPath(dir, std::string("netmail/") + m.file), storedMessage(m));
    return ok ? 0 : 1;
}
