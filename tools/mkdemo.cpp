// mkdemo: writes the demo node (its configuration as pelorin.toml, nodelist,
// stored netmail, scripts) into a directory, always the same bytes, so that
// examples/node can be rebuilt. The demo writes the control files from
// pelorin.toml with "pelocfg --import" before the tracker runs.
//
// Usage: mkdemo DIRECTORY

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgheader.h"
#include "common/records.h"
#include "platform/platform.h"
#include "setup/core/loadsave.h"
#include "setup/core/setupstate.h"
#include "setup/core/textconfig.h"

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
    common::MainConfig c = setup::defaultMainConfig();
    c.scanMask.assign("netmail/*.msg");
    c.mainAddress.assign("2:5020/1042");
    c.outbound.assign("outbound");
    c.sysopName.assign("Demo Sysop");
    c.insertIntl = 0;  // its messages carry their INTL lines
    c.nonStdFlags.assign("NPD,RQ");
    c.pktOutbound.assign("outbound");
    return c;
}

setup::SetupState demoSetup() {
    setup::SetupState state;
    state.config = demoConfig();
    for (const char* name : {"scripts/unlisted.scr", "scripts/report.scr"}) {
        common::ScriptEntry e;
        e.fileName.assign(name);
        state.scriptList.nodes.push_back(e);
    }
    state.domainList.nodes.push_back(
        setup::defaultDomain("@fidonet", "outbound", 2, "1,2,3,4,5,6"));
    common::AkaRecord a;
    a.zone.assign("1");
    a.net.assign("123");
    a.address.assign("1:123/4567");
    state.akaList.nodes.push_back(a);
    return state;
}

// A small weekly nodelist; pelondx compiles it into pelorin.ndx when the demo
// runs. 2:5099/7 is missing from it on purpose.
const char* const kNodelistBody[] = {
    ";A",
    ";A Demo nodelist of the Pelorin example node: a small part of zones 1 and 2.",
    ";A Every system, name and address in it is made up.",
    ";A",
    ";S Send corrections to the Demo Sysop at 2:5020/1042.",
    ";",
    "Zone,1,North_America,Sterling_VA,Zone_1_Coordinator,-Unpublished-,300,CM,IBN",
    "Region,12,Eastern_Canada,Montreal_QC,Region_12_Coordinator,-Unpublished-,300,CM,IBN",
    "Host,123,Montreal_Net,Montreal_QC,Net_123_Coordinator,1-514-555-0123,9600,CM,V34,IBN",
    ",456,Carols_BBS,Montreal_QC,Carol_Far,1-514-555-0456,9600,CM,V34,XA,IBN:bbs.example.org",
    ",4567,Canadian_Gate,Laval_QC,Demo_Sysop,-Unpublished-,300,CM,IBN:gate.example.org",
    "Hold,4600,Summer_Cottage,Sherbrooke_QC,Away_Sysop,-Unpublished-,300",
    ";",
    "Zone,2,Europe,Amsterdam,Zone_2_Coordinator,-Unpublished-,300,CM,IBN,INA:z2.example.org",
    "Region,50,Russia,Moscow,Region_50_Coordinator,-Unpublished-,300,CM,IBN",
    "Host,5020,Moscow_Net,Moscow,Net_5020_Coordinator,-Unpublished-,300,CM,IBN",
    "Hub,100,Moscow_Hub,Moscow,Ivan_Hub,-Unpublished-,300,CM,IBN:hub.example.net",
    ",1042,Pelorin_Demo,Moscow,Demo_Sysop,-Unpublished-,300,CM,IBN:demo.example.net",
    ",2000,Old_Friends_BBS,Zelenograd,Old_Friend,7-495-555-2000,33600,V34,XA,IBN",
    "Down,2001,Broken_Disk,Moscow,Unlucky_Sysop,-Unpublished-,300",
    "Host,5030,St_Petersburg_Net,St_Petersburg,Net_5030_Coordinator,-Unpublished-,300,CM,IBN",
    ",1,Neva_Station,St_Petersburg,Dave_Empty,-Unpublished-,300,CM,IBN",
};

// CRC-16 (polynomial 0x1021, start 0), as nodelists carry it in their first line.
uint16_t nodelistCrc(std::string_view text) {
    uint16_t crc = 0;
    for (char c : text) {
        crc ^= static_cast<uint16_t>(static_cast<uint8_t>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// The first line names the list and carries the CRC of every line after it;
// lines end with CR LF and the file with ^Z.
std::string demoNodelist() {
    std::string body;
    for (const char* line : kNodelistBody) body += std::string(line) + "\r\n";
    return ";A FidoNet Nodelist for Friday, December 18, 2026 -- Day number 352 : " +
           std::to_string(nodelistCrc(body)) + "\r\n" + body + "\x1A";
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
        {"6.msg", "Bob Remote", "Demo Sysop", "Re: nodelist", "22 Dec 26  11:30:05", 5099, 7, 5020,
         1042, pvt,
         kludge("INTL 2:5020/1042 2:5099/7") + kludge("MSGID: 2:5099/7 6a3b0c11") +
             kludge("REPLY: 2:5020/1042 5f1e2a30") +
             "Thanks, I have asked my coordinator for the listing.\r\rBob\r"},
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
    "FROMLISTED\r\n"
    "JNE unlisted\r\n"
    "OUTLOG Listed sender ~O (~F)\r\n"
    "JMP checked\r\n"
    ":unlisted\r\n"
    "OUTLOG Unlisted sender ~O (~F)\r\n"
    ":checked\r\n"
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
    platform::makeDirectory(platform::joinPath(dir, "nodelist"));
    bool ok = writeText(platform::joinPath(dir, "pelorin.toml"),
                        setup::exportConfiguration(demoSetup())) &&
              writeText(platform::joinPath(dir, "nodelist/NODELIST.352"), demoNodelist()) &&
              writeText(platform::joinPath(dir, "scripts/unlisted.scr"), kUnlistedScript) &&
              writeText(platform::joinPath(dir, "scripts/report.scr"), kReportScript);
    for (const DemoMessage& m : demoMessages())
        ok = ok &&
             writeFile(platform::joinPath(dir, std::string("netmail/") + m.file), storedMessage(m));
    return ok ? 0 : 1;
}
