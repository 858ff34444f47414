// mkdemo: writes the demo node (its configuration as pelorin.toml, nodelist,
// stored netmail, an inbound packet, scripts, templates and a file to attach)
// into a directory, always the same bytes, so that
// examples/node can be rebuilt. The demo writes the control files from
// pelorin.toml with "pelocfg --import" before the tracker runs.
//
// Usage: mkdemo DIRECTORY

#include <cstdio>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgheader.h"
#include "common/records.h"
#include "mailfmt/packet.h"
#include "platform/platform.h"
#include "setup/core/loadsave.h"
#include "setup/core/setupstate.h"
#include "setup/core/textconfig.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool writeFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::unique_ptr<platform::File> file = platform::openFile(path, "wb");
    // The chain stops at the first step that fails, and a file that cannot be opened is never
    // written to. A failed close counts as a failed write.
    bool ok = file && file->write(bytes.data(), bytes.size()) && file->close();
    if (!ok) std::fprintf(stderr, "mkdemo: can't write %s\n", path.c_str());
    return ok;
}

bool writeText(const std::string& path, std::string_view text) {
    // The file is opened in binary mode, so the CR LF line ends and the closing ^Z of the nodelist
    // reach the disk unchanged.
    return writeFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void append(Bytes& out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

common::MainConfig demoConfig() {
    // Starts from the defaults of the setup program, so a setting not named below follows any
    // change made there.
    common::MainConfig c = setup::defaultMainConfig();
    c.scanMask.assign("netmail/*.msg");
    c.mainAddress.assign("2:5020/1042");
    c.outbound.assign("outbound");
    c.sysopName.assign("Demo Sysop");
    c.insertIntl = 0;  // its messages carry their INTL lines
    c.nonStdFlags.assign("NPD,RQ");
    c.pktOutbound.assign("outbound");
    c.setAfterPack = common::kAttrSent;  // a packed message is not packed again
    return c;
}

// Run over every message in this order; a message deleted stops the rest.
const char* const kScriptFiles[] = {"scripts/dupes-loops.scr", "scripts/bounce-unlisted.scr",
                                    "scripts/forward-sysop.scr", "scripts/crash.scr",
                                    "scripts/attach-request.scr"};

setup::SetupState demoSetup() {
    setup::SetupState state;
    state.config = demoConfig();
    // The order of the array is kept in the list. Duplicates and loops must be deleted first, or
    // the later scripts could bounce or forward them.
    for (const char* name : kScriptFiles) {
        common::ScriptEntry e;
        e.fileName.assign(name);
        state.scriptList.nodes.push_back(e);
    }
    state.domainList.nodes.push_back(
        setup::defaultDomain("@fidonet", "outbound", 2, "1,2,3,4,5,6"));
    // A second address of the node, for zone 1. The nodelist above all must agree with it:
    // kNodelistBody lists 4567 under Host 123.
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
        // The inner cast keeps a byte of 0x80 or more from being sign-extended where char is
        // signed, which would upset the high bits.
        crc ^= static_cast<uint16_t>(static_cast<uint8_t>(c) << 8);
        // Bits leave at the top, and the polynomial is applied when the bit leaving is 1. The
        // single letter "A" starts as 0x4100 and ends as 0x58E5.
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// The first line names the list and carries the CRC of every line after it;
// lines end with CR LF and the file with ^Z.
std::string demoNodelist() {
    // The body is built first because the opening line needs its CRC. The CR LF of each line is
    // counted in the CRC; the opening line and the ^Z are not.
    std::string body;
    for (const char* line : kNodelistBody) body += std::string(line) + "\r\n";
    // December 18 is day 334 + 18 = 352 of a year without a leap day. The same number is the
    // extension of the file that main writes, so date, day number and file name change together.
    return ";A FidoNet Nodelist for Friday, December 18, 2026 -- Day number 352 : " +
           std::to_string(nodelistCrc(body)) + "\r\n" + body + "\x1A";
}

struct DemoMessage {
    const char* file;
    const char* from;
    const char* to;
    const char* subject;
    const char* dateTime;
    // Filled by position, net before node: 5020, 2000, 5099, 7 means from 5020/2000 to 5099/7.
    // There is no zone here; the zones stand in the INTL line of the body.
    uint16_t origNet, origNode, destNet, destNode, attribute;
    std::string body;
};

// A control line starts with byte 0x01 and ends with CR, so kludge("FMPT 3") gives 8 bytes. It has
// to begin a line of its own: text placed before it must end with CR, as "Ping." does in 5.msg.
std::string kludge(const std::string& text) { return "\x01" + text + "\r"; }

Bytes storedMessage(const DemoMessage& m) {
    // Header fields that are not assigned below keep the defaults of MsgHeader.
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
    // The NUL ends the message text, so a body must not contain one itself.
    out.push_back(0);
    return out;
}

// The stored netmail of the evening: mail in transit and mail the sysop wrote.
std::vector<DemoMessage> demoMessages() {
    // Both masks are constants, which lets the combined attributes below be narrowed from int to
    // 16 bits inside braces; with a value known only at run time that would not compile.
    const uint16_t pvt = common::kAttrPrivate;
    const uint16_t local = pvt | common::kAttrLocal;
    // The messages give the scripts something to act on. 1.msg goes to 2:5099/7, which the
    // nodelist lacks; 2.msg is crash mail; 3.msg attaches the file named in its subject, which
    // kDemoFiles must supply; 4.msg requests a file; 5.msg already has a Via line of 2:5020/1042
    // and so counts as a loop. The MSGIDs differ, so none of the five is a duplicate of another.
    return {
        {"1.msg", "Old Friend", "Bob Remote", "Re: nodelist", "21 Dec 26  19:40:00", 5020, 2000,
         5099, 7, pvt | common::kAttrInTransit,
         kludge("INTL 2:5099/7 2:5020/2000") + kludge("MSGID: 2:5020/2000 5f1e2a30") +
             "Bob,\r\rhow is the new modem doing?\r\rOld Friend\r"},
        {"2.msg", "Demo Sysop", "Carol Far", "Christmas", "22 Dec 26  20:05:10", 5020, 1042, 123,
         456, local | common::kAttrCrash,
         kludge("INTL 1:123/456 2:5020/1042") + kludge("MSGID: 2:5020/1042 5f1e3b01") +
             "Carol,\r\rmerry Christmas from Moscow!\r\rDemo Sysop\r"},
        {"3.msg", "Demo Sysop", "Carol Far", "files/points.txt", "22 Dec 26  20:07:44", 5020, 1042,
         123, 456, local | common::kAttrFileAttached,
         kludge("INTL 1:123/456 2:5020/1042") + kludge("MSGID: 2:5020/1042 5f1e3b02") +
             "Here is the list of my points.\r"},
        {"4.msg", "Demo Sysop", "Old Friend", "NODEDIFF", "22 Dec 26  20:09:30", 5020, 1042, 5020,
         2000, local | common::kAttrFileRequest,
         kludge("INTL 2:5020/2000 2:5020/1042") + kludge("MSGID: 2:5020/1042 5f1e3b03") +
             "Please send this week's nodediff.\r"},
        {"5.msg", "Carol Far", "Old Friend", "Are you there?", "22 Dec 26  07:15:42", 123, 456,
         5020, 2000, pvt | common::kAttrInTransit,
         kludge("INTL 2:5020/2000 1:123/456") + kludge("MSGID: 1:123/456 0000beef") + "Ping.\r" +
             kludge("Via 2:5020/1042 @20261222.131600.UTC+3 Pelorin 3.07/386") +
             kludge("Via 2:5020/100 @20261222.132000.UTC+3 Pelorin 3.07/386")},
    };
}

void appendWord(Bytes& out, uint16_t value) {
    // Low byte first, whatever the byte order of the machine: 5020 is 0x139C and is stored as 9C
    // 13.
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void appendText(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
    // A reader finds the end of the string by this NUL, so the text must not hold another.
    out.push_back(0);
}

// The packet from the hub that arrived in the inbound: Anna's message to the
// sysop, sent twice by her editor.
Bytes inboundPacket() {
    // A fixed time instead of the clock keeps the packet the same on every run. std::tm counts
    // years from 1900 and months from 0, so 2026 is stored as 126 and December as 11; the seconds
    // stay 0.
    std::tm made{};
    made.tm_year = 2026 - 1900;
    made.tm_mon = 11;
    made.tm_mday = 22;
    made.tm_hour = 23;
    made.tm_min = 45;
    Bytes out;
    append(out, mailfmt::encodePacketHeader(common::parseAddress("2:5020/100"),
                                            common::parseAddress("2:5020/1042"), "", made));
    // Built once, so both copies carry the same MSGID, by which the first script recognises the
    // second as a duplicate. FMPT adds the sender's point 3, because the words of the message hold
    // only nets and nodes.
    std::string text = kludge("INTL 2:5020/1042 2:5020/100") + kludge("FMPT 3") +
                       kludge("MSGID: 2:5020/100.3 5f1e0a01") +
                       "Hello,\r\rare we still on for Friday?\r\rAnna\r--- GoldED+/LNX 1.1.5\r";
    for (int copy = 0; copy < 2; ++copy) {
        appendWord(out, 2);  // message type
        // The order here is origin node, destination node, origin net, destination net, unlike
        // DemoMessage, which puts each net before its node. Both nets are 5020.
        appendWord(out, 100);
        appendWord(out, 1042);
        appendWord(out, 5020);
        appendWord(out, 5020);
        appendWord(out, common::kAttrPrivate);
        appendWord(out, 0);  // cost
        // The names start at a fixed offset in a packed message, so the date must fill its field:
        // 19 characters and the NUL make 20 bytes. A shorter date would shift all that follows.
        appendText(out, "22 Dec 26  23:40:11");
        appendText(out, "Demo Sysop");
        appendText(out, "Anna Point");
        appendText(out, "Meeting on Friday");
        appendText(out, text);
    }
    // A zero word stands where the type of a third message would be, and tells the reader to stop.
    appendWord(out, 0);  // end mark
    return out;
}

struct DemoFile {
    const char* path;
    // The length is taken up to the first NUL when the text is written, so a file with NUL bytes
    // cannot be kept here.
    const char* text;
};

// The script paths must match kScriptFiles, and the template paths must match those named inside
// the scripts. A path in a new directory also needs that directory in the list in main.
const DemoFile kDemoFiles[] = {
    {"scripts/dupes-loops.scr",
     "; Duplicates (a MSGID seen before in this run) and messages that this node\r\n"
     "; packed before (its own Via line) are logged and deleted.\r\n"
     "NOBREAK\r\n"
     "DUPE\r\n"
     "JNE notdupe\r\n"
     "OUTLOG Duplicate from ~O: ~S\r\n"
     "DELETE\r\n"
     ":notdupe\r\n"
     "LOOP\r\n"
     "JNE done\r\n"
     "OUTLOG Routing loop: ~O to ~D\r\n"
     "DELETE\r\n"
     ":done\r\n"},
    {"scripts/bounce-unlisted.scr",
     "; Mail for a system that is not in the nodelist goes back to its sender\r\n"
     "; with the reason, the local echo NOTICES hears of it, and it is deleted\r\n"
     "; here. Mail for this node and its points is never bounced, nor is a\r\n"
     "; bounce this node wrote.\r\n"
     "-TOADR3D 2:5020/1042\r\n"
     "NOCASE\r\n"
     "-FROMNAME Pelorin\r\n"
     "-TOLISTED\r\n"
     "BOUNCE templates/unlisted.tpl\r\n"
     "WRITETOJAMECHO echo/notices \"Pelorin\" 2:5020/1042 \"All\" templates/notice.tpl "
     "\"Bounced netmail\"\r\n"
     "DELETE\r\n"},
    {"scripts/forward-sysop.scr",
     "; Mail for the sysop at the node goes on to the point he reads mail at;\r\n"
     "; the original is marked received so that no later run forwards it again.\r\n"
     "TOADR 2:5020/1042\r\n"
     "-RCV\r\n"
     "NOCASE\r\n"
     "TONAME Demo Sysop\r\n"
     "FORWARD 2:5020/1042.1 templates/forward.tpl Demo Sysop\r\n"
     "SETRCV\r\n"},
    {"scripts/crash.scr",
     "; Crash mail written on this node is packed into the outbound at once;\r\n"
     "; the setup sets SNT after PACK, so it is packed once.\r\n"
     "LOC\r\n"
     "CRA\r\n"
     "-SNT\r\n"
     "PACK crash\r\n"},
    {"scripts/attach-request.scr",
     "; File attaches and file requests written on this node go to the mailer:\r\n"
     "; the attached files are listed in the flow file of the recipient, the\r\n"
     "; requested names in its request file, and the message is marked sent.\r\n"
     "LOC\r\n"
     "-SNT\r\n"
     "NOBREAK\r\n"
     "ATT\r\n"
     "JNE requests\r\n"
     "EXISTATTACH\r\n"
     "JNE missing\r\n"
     "ATTACH\r\n"
     "SETSNT\r\n"
     "JMP requests\r\n"
     ":missing\r\n"
     "OUTLOG Attached file missing: ~S for ~D\r\n"
     ":requests\r\n"
     "FRQ\r\n"
     "JNE done\r\n"
     "FREQ\r\n"
     "SETSNT\r\n"
     ":done\r\n"},
    {"templates/unlisted.tpl",
     "Hello ~F,\r\n"
     "\r\n"
     "your message to ~T at ~D could not be delivered: ~3T is not in the\r\n"
     "current nodelist. Please check the address and send it again.\r\n"
     "\r\n"
     "The message began:\r\n"
     "~I\r\n"},
    {"templates/forward.tpl", "Forwarded by ~N's node: ~F (~O) wrote to ~T:\r\n\r\n"},
    {"templates/notice.tpl", "Pelorin bounced a message to ~T at ~D today.\r\n"},
    {"files/points.txt", "2:5020/1042.1 Demo Sysop\r\n"},
};

}  // namespace

int main(int argc, char** argv) {
    // The exit status is 2 for wrong usage, 1 when a file could not be written and 0 when all
    // were.
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkdemo DIRECTORY\n");
        return 2;
    }
    std::string dir = argv[1];
    // The parent comes first, as the directories below are made inside it. All the files written
    // later go into it or into one of these six.
    platform::makeDirectory(dir);
    for (const char* sub : {"netmail", "scripts", "templates", "nodelist", "inbound", "files"})
        platform::makeDirectory(platform::joinPath(dir, sub));
    // The first failure ends the chain and, through ok, keeps both loops from writing more, so
    // just one file is reported. Files written before it stay in place.
    bool ok = writeText(platform::joinPath(dir, "pelorin.toml"),
                        setup::exportConfiguration(demoSetup())) &&
              writeText(platform::joinPath(dir, "nodelist/NODELIST.352"), demoNodelist()) &&
              writeFile(platform::joinPath(dir, "inbound/5f1e0b00.pkt"), inboundPacket());
    for (const DemoFile& f : kDemoFiles)
        ok = ok && writeText(platform::joinPath(dir, f.path), f.text);
    for (const DemoMessage& m : demoMessages())
        ok = ok &&
             writeFile(platform::joinPath(dir, std::string("netmail/") + m.file), storedMessage(m));
    return ok ? 0 : 1;
}
