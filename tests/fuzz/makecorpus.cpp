// Writes the seed corpus of the fuzz targets: `fuzz_make_corpus <dir>` lays
// <dir>/<target>/<seed> with the byte-layout fixtures.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/layout.h"
#include "fuzzing.h"
#include "script/commands.h"

namespace {

using fixtures::Bytes;
using fixtures::operator+;
using Files = std::vector<std::optional<std::string>>;

// The iterator range copies NUL bytes and the full length. Going through a C string would cut a
// laid header at its first zero byte.
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Lays one seed at root/target/name. A rerun replaces seeds of the same name and removes nothing,
// so seeds put beside them by other means stay.
void writeSeed(const std::filesystem::path& root, const std::string& target,
               const std::string& name, const std::string& bytes) {
    // An existing directory is no error here, so each seed can ask for its target's directory; a
    // failure to create it throws.
    std::filesystem::create_directories(root / target);
    // Binary mode keeps CR, LF and ^Z as given on a platform that translates text files, where the
    // byte offsets would otherwise shift.
    std::ofstream out(root / target / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The header of a message from node 5020/2 to 5020/1. It sets no zone or point, so seeds that need
// them add INTL, FMPT and TOPT lines naming the same nodes; keep the two in step when changing an
// address.
fixtures::HeaderFields sampleHeader() {
    fixtures::HeaderFields h;
    h.fromUserName = "John Doe";
    h.toUserName = "Jane Roe";
    h.subject = "Hello";
    h.origNet = 5020;
    h.origNode = 2;
    h.destNet = 5020;
    h.destNode = 1;
    h.attribute = 0x0001;
    return h;
}

void analysisSeeds(const std::filesystem::path& root) {
    using fixtures::kludge;
    // One full uuencoded line: 'M' is 77, and 77 - 32 = 45 data bytes, which take 45 / 3 * 4 = 60
    // characters. A different count of '#' would no longer match the length letter.
    const std::string uue = "M" + std::string(60, '#') + "\r";
    // The address lines agree with the header: FMPT 3 fits the .3 in MSGID, giving 2:5020/2.3 as
    // the origin, and TOPT 4 makes the destination 2:5020/1.4. Three uuencoded lines in a row
    // follow ordinary text.
    writeSeed(
        root, "analysis", "full",
        text(fixtures::layMessage(
            sampleHeader(), kludge("INTL 2:5020/1 2:5020/2") + kludge("FMPT 3") + kludge("TOPT 4") +
                                kludge("MSGID: 2:5020/2.3 0badcafe") +
                                kludge("FLAGS DIR IMM NPD XXX") + "Hello\r\n" + uue + uue + uue +
                                kludge("Via 2:5020/1 @20261222.130000 Pelorin 3.07/386"))));
    writeSeed(root, "analysis", "nokludges",
              text(fixtures::layMessage(sampleHeader(), "Just text\rsecond line\r")));
    // The two 36-byte names put the subject at offset 72, so 77 bytes keep the five letters of
    // "Hello" and lose its NUL along with the rest of the header.
    writeSeed(root, "analysis", "short",
              text(fixtures::layMsgHeader(sampleHeader())).substr(0, 77));
    // Three line lengths in one body: a kludge with a 300-digit value, a line of 5000 characters,
    // and a last line with no CR to end it.
    writeSeed(root, "analysis", "longlines",
              text(fixtures::layMessage(sampleHeader(), kludge("MSGID: " + std::string(300, '9')) +
                                                            std::string(5000, 'x') + "\r" +
                                                            "tail without end")));
    // The header alone, so the message text has length zero while the header itself is whole.
    writeSeed(root, "analysis", "emptybody", text(fixtures::layMsgHeader(sampleHeader())));
}

// The target's input is the script text itself. The two fault seeds at the end put their control
// byte behind a ';', so that it stands in a comment line of the script and adds no command.
void scriptSeeds(const std::filesystem::path& root) {
    writeSeed(root, "script", "conditions",
              "; conditions and prefixes\n"
              "SUBJ files.zip\n-INSUBJ foo\n&TONAME Jane Roe\n|FROMNAME x\n^PVT\n"
              "FROMADR 2:5020/2\nTOADR3D 2:5020/1\nTOZONE 2\nFROMPOINT 0\nINTL\nMSGID\n"
              "TOLISTED\nFROMLISTED\nEMPTY\nINBODY world\nMSGSIZE 10\nUUE\nK/S\nA/S\nDIR\n"
              "VIA\nLOOP\nDUPE\nINFROMNAME john\nNOCASE\nINTONAME JANE\nHOUR 13\n"
              "EXISTFILE 1.msg\nEXISTATTACH\nJE :done\nOUTLOG not found\n:done\nOUTLOG end\n");
    writeSeed(root, "script", "control",
              "LOGSTART [\nLOGEND ]\nOUTLOG ~F ~T ~S ~O ~D ~N ~V ~3F ~3T ~~ ~\n"
              "LOGDROP\nBREAK\nNOBREAK\nREALCASE\n:again\nGOTO again\n");
    // The first line is a single 300-character word ended by CR LF, the second a command with 5000
    // tildes ended by LF, so long words, long arguments and both line ends meet in one script.
    writeSeed(root, "script", "longline",
              std::string(300, 'A') + "\r\nOUTLOG " + std::string(5000, '~') + "\nJNE nowhere\n");
    writeSeed(root, "script", "actions",
              "SETPVT\nCLEARCRA\nSETSUBJ new subject\nSETTONAME Someone\nSETTOZONE 3\n"
              "WRITETOFILE out.txt body.tpl\nAPPENDTOFILE out.txt body.tpl\nSEMAPHORE flag.sem\n"
              "MAKEMSG body.tpl\nBOUNCE body.tpl\nFORWARD 2:5020/2 Joe\nPACK\nPACKPKT\n"
              "ATTACH\nFREQ\nMAKEPKT\nSTRIPPATH\nCOPY sub\nMOVE sub\nDELETE\nOUTLOG after\n");
    // The first line is made of prefix characters with no command word behind them, the second has
    // a word but no prefix.
    writeSeed(root, "script", "unknown", "-&|^\nBOGUS command\n");
    // Last byte 0x8D: the second read fails, inside the message's body.
    writeSeed(root, "script", "readfault", "NOBREAK\nINBODY world\nMSGSIZE 10\n;\x8d");
    // Last byte 0x80: the first write fails (a header rewrite).
    writeSeed(root, "script", "writefault", "SETPVT\nSETSUBJ changed\n;\x80");
}

// A packed message between the same two nodes as sampleHeader. Fields not set here, such as the
// date, keep the fixture's defaults, and the text is taken as given, with its kludges and final CR
// supplied by the caller.
fixtures::PackedMessageFields packedNetmail(const std::string& toName, const std::string& text) {
    fixtures::PackedMessageFields m;
    m.origNode = 2;
    m.destNode = 1;
    m.origNet = 5020;
    m.destNet = 5020;
    m.attribute = 0x0001;
    m.toUserName = toName;
    m.fromUserName = "John Doe";
    m.subject = "Hello";
    m.text = text;
    return m;
}

// Packets laid by the fixtures; the seeds named peer-* beside them were
// written by crashmail's crashwrite and by a crashmail SCAN and are kept as
// they came.
void packetSeeds(const std::filesystem::path& root) {
    using fixtures::kludge;
    const fixtures::PacketHeaderFields header;
    // The base of several seeds below, which cut it, extend it or change its first byte. It has
    // two messages so that damage to the second leaves one whole message that must still be
    // counted and stored.
    const std::string two = text(fixtures::layPacket(
        header, {packedNetmail("Jane Roe", kludge("INTL 2:5020/1 2:5020/2") + "Hi\r"),
                 packedNetmail("Joe", "second\r")}));
    writeSeed(root, "packet", "twonetmails", two);
    // The AREA line is in the second message on purpose: the kind becomes Echomail for the whole
    // packet, and the netmail already framed before it is dropped from the expected result.
    writeSeed(root, "packet", "echomail",
              text(fixtures::layPacket(header, {packedNetmail("Jane Roe", "first\r"),
                                                packedNetmail("All", "AREA:TEST\rx\r")})));
    fixtures::PackedMessageFields attach = packedNetmail("Jane Roe", "files\r");
    // With every bit set, the stored attribute must come out as 0xFFFF & 0x7413 = 0x7413. That
    // includes the file-attach bit, for which the target leaves the subject out of its comparison.
    attach.attribute = 0xFFFF;
    attach.subject = "C:\\OUT\\A.ZIP B.ZIP";
    writeSeed(root, "packet", "attach", text(fixtures::layPacket(header, {attach})));
    // The six bytes are the two-byte end mark, the text's NUL, its CR and "nd", so the second text
    // stops at "seco". The expected result is Damaged with one message and the damage at the
    // second message's start.
    writeSeed(root, "packet", "truncated", two.substr(0, two.size() - 6));
    fixtures::PacketHeaderFields type0;
    // The packet type at offset 18 is no longer 2, so the expected kind is NotType2 and nothing is
    // stored, although the message behind the header is whole.
    type0.packetType = 0;
    writeSeed(root, "packet", "type0", text(fixtures::layPacket(type0, {attach})));
    // '\2' and 13 zeros are the 14 fixed bytes of a message. Of the 300 'T', 254 are kept as the
    // addressee and the 255th is dropped; the other 45 become the sender, and the 'S' run is the
    // subject. The packet then ends without a text, so it is Damaged at offset 58 with no message.
    writeSeed(root, "packet", "longfields",
              text(fixtures::layPacketHeader(header)) + std::string(1, '\2') +
                  std::string(13, '\0') + std::string(30, 'D') + std::string(1, '\0') +
                  std::string(300, 'T') + std::string(1, '\0') + std::string(80, 'S') +
                  std::string(1, '\0'));
    // The extra bytes follow the end mark, so both messages count as whole and the damage offset
    // is the one just behind that mark.
    writeSeed(root, "packet", "afterend", two + "junk");
    // 0xFFFF is not the zero end mark, so it is read as a message start; the other 186 bytes then
    // hold no NUL and the date never ends. The last byte, 0xFF, also asks for the faulted pass:
    // 127 % 16 + 1 makes the 16th read fail, 127 / 16 the 7th store.
    writeSeed(root, "packet", "garbage",
              text(fixtures::layPacketHeader(header)) + std::string(200, '\xff'));
    // In blocks of 7 bytes (the first byte); the second read fails (0x81),
    // the second store (0xA2).
    writeSeed(root, "packet", "smallblocks", '\7' + two.substr(1));
    // 0x81 - 0x80 = 1 gives read 1 + 1 % 16 = 2 and store 1 / 16 = 0, meaning no store fails. The
    // byte also lies behind the end mark, so even the clean pass sees a Damaged packet with two
    // whole messages.
    writeSeed(root, "packet", "readfault", two + "\x81");
    writeSeed(root, "packet", "storefault", two + "\xa2");
}

// The version is a parameter so that seeds can differ from a normal configuration in that field
// alone: loaderSeeds passes 7, setupSeeds passes 2.
std::string validConfig(uint32_t version = 1) {
    fixtures::CfgFields cfg;
    cfg.versionId = version;
    cfg.scanMask = "*.msg";
    cfg.logFile = "pelorin.log";
    cfg.mainAddress = "2:5020/1";
    cfg.outbound = "out";
    cfg.sysopName = "Sys Op";
    cfg.afterDeleteMove = 2;
    return text(fixtures::layMainConfig(cfg));
}

std::string domains() {
    fixtures::DomainFields d;
    d.name = "fidonet";
    d.outbound = "out";
    d.isDefault = 1;
    d.zones = "1,2";
    return text(fixtures::layDomainRecord(d));
}

// The records cover a fixed net with a point address and a "*" net with a node address.
std::string akas() {
    return text(fixtures::layAkaRecord("1", "5020", "1:5020/1.7") +
                fixtures::layAkaRecord("2", "*", "2:5020/10"));
}

// Three shapes of link: a plain address with a password, a point with a domain and an empty
// password, and a password with no address.
std::string links() {
    return text(fixtures::layLinkRecord("2:5020/1", "S3cret") +
                fixtures::layLinkRecord("2:5020/1.7@fidonet", "") +
                fixtures::layLinkRecord("", "LOST"));
}

std::string scripts() {
    return text(fixtures::layScriptEntry("first.scr") + fixtures::layScriptEntry("second.scr"));
}

// The entry for zone 2 precedes the one for zone 1, so the index is not in ascending order.
std::string nodeIndex() {
    return text(fixtures::layNodeIndexEntry(2, 5020, 1) + fixtures::layNodeIndexEntry(1, 1, 1));
}

// The order inside joinInput must be that of the target's file list: cfg, msk, dmn, aka, ndx, lnk.
// An entry of {} leaves the file missing from the directory, while "" creates it with no bytes;
// the two are different cases for the loader.
void loaderSeeds(const std::filesystem::path& root) {
    const std::string cfg = validConfig();
    writeSeed(root, "loader", "valid",
              fuzzing::joinInput({cfg, scripts(), domains(), akas(), nodeIndex(), links()}));
    writeSeed(root, "loader", "missing", fuzzing::joinInput({cfg, {}, domains(), {}, {}, {}}));
    // Seven letters replace seven bytes, so every later field keeps its offset and the damage
    // stays within the leading text.
    writeSeed(root, "loader", "badmagic",
              fuzzing::joinInput({"PELORIX" + cfg.substr(7), {}, domains(), {}, {}, {}}));
    writeSeed(root, "loader", "version", fuzzing::joinInput({validConfig(7), {}, {}, {}, {}, {}}));
    // The domain file here is one whole record followed by 20 bytes of a second, so a good record
    // comes before the cut one.
    writeSeed(root, "loader", "truncated",
              fuzzing::joinInput({cfg.substr(0, 900), scripts().substr(0, 300),
                                  domains() + domains().substr(0, 20), akas().substr(0, 764),
                                  nodeIndex().substr(0, 11), links().substr(0, 400)}));
    writeSeed(root, "loader", "emptyindex", fuzzing::joinInput({cfg, "", domains(), "", "", ""}));
}

// One byte goes before the joined files, and there are five of them, without the node index that
// loaderSeeds has. The two version seeds hold the same configuration and differ in that byte, 0
// against 1. It is built as std::string(1, '\0') because the literal "\0" would convert to an
// empty string.
void setupSeeds(const std::filesystem::path& root) {
    const std::string cfg = validConfig();
    writeSeed(
        root, "setuploader", "valid",
        std::string(1, '\0') + fuzzing::joinInput({cfg, scripts(), domains(), akas(), links()}));
    writeSeed(root, "setuploader", "versionyes",
              std::string(1, '\0') + fuzzing::joinInput({validConfig(2), {}, domains(), {}, {}}));
    writeSeed(root, "setuploader", "versionno",
              std::string(1, '\1') + fuzzing::joinInput({validConfig(2), {}, {}, {}, {}}));
    writeSeed(root, "setuploader", "nocfg",
              std::string(1, '\2') + fuzzing::joinInput({{}, scripts(), {}, akas(), links()}));
    // Dropping the first byte of the script list shifts every later field by one, whereas the
    // other non-empty files are cut at their ends.
    writeSeed(root, "setuploader", "shortcfg",
              std::string(1, '\0') +
                  fuzzing::joinInput({cfg.substr(0, 40), scripts().substr(1),
                                      domains().substr(0, 768), "", links().substr(0, 263)}));
    writeSeed(root, "setuploader", "badmagic",
              std::string(1, '\0') + fuzzing::joinInput({cfg.substr(0, 5), {}, {}, {}, {}}));
}

void templateSeeds(const std::filesystem::path& root) {
    using fixtures::kludge;
    // The body holds lines that look like a tear line and an origin line, and its last line has no
    // CR, so quoting it has to deal with both.
    const std::string message = text(fixtures::layMessage(
        sampleHeader(), kludge("INTL 2:5020/1 2:5020/2") + kludge("MSGID: 2:5020/2 0badcafe") +
                            "Text\r--- old\r * Origin: old\r-- *-"));
    // The template comes first and the message second. The macros appear in both letter cases,
    // with a width digit, with letters outside the usual set, and as a lone '~' at the very end.
    writeSeed(root, "template", "macros",
              fuzzing::joinInput({"~F ~t ~S ~o ~D ~n ~V ~3F ~3t ~3x ~~ ~q\r~I\r~b\r~", message}));
    // The template breaks off after the digit of "~3", and {} means there is no message to take
    // the values from.
    writeSeed(root, "template", "gone", fuzzing::joinInput({"a~Ib~Bc~3", {}}));
    // The length 11 is needed because the literal has a NUL after "bytes": without it the string
    // would stop at five characters. The message is cut at 100 bytes, inside its 190-byte header.
    writeSeed(
        root, "template", "plain",
        fuzzing::joinInput({std::string("bytes\0\r\n\x01\xff\0", 11), message.substr(0, 100)}));
}

// A base of one message (BaseMsgNum 100) in ".jhr", ".jdx" and ".jdt".
std::vector<std::optional<std::string>> jamBase(std::optional<std::string> fault = {}) {
    fixtures::JamBaseHeaderFields base;
    // The message number set below equals this base number, which makes the message the first
    // record of the index. Changing one without the other breaks that match.
    base.baseMsgNum = 100;
    base.activeMsgs = 1;
    fixtures::JamMessageHeaderFields header;
    header.messageNumber = 100;
    // Must equal the length of "Hello", the whole content of the text file returned below.
    header.txtLen = 5;
    const Bytes jhr = fixtures::layJamBaseHeader(base) +
                      fixtures::layJamMessage(header, {{0, 0, "1:2/3"}, {2, 0, "Me"}});
    // The order is header file, index, text, fault byte. The index points to 1024 because the base
    // header fills the first 1024 bytes of ".jhr" and the message header follows directly. Without
    // an argument the fault entry is absent.
    return {text(jhr), text(fixtures::layJamIndexRecord(1024)), "Hello", std::move(fault)};
}

void jambaseSeeds(const std::filesystem::path& root) {
    // No file exists at all, so the base has to be created from nothing.
    writeSeed(root, "jambase", "new", fuzzing::joinInput({{}, {}, {}, {}}));
    writeSeed(root, "jambase", "existing", fuzzing::joinInput(jamBase()));
    auto shortBase = jamBase();
    // 1000 bytes end inside the 1024-byte base header, while the index still points to a message
    // at 1024.
    shortBase[0] = shortBase[0]->substr(0, 1000);
    writeSeed(root, "jambase", "shortjhr", fuzzing::joinInput(shortBase));
    auto oddIndex = jamBase();
    *oddIndex[1] += "1234";
    // Four bytes behind the 8-byte record make the index 12 bytes long, which is not a whole
    // number of records.
    writeSeed(root, "jambase", "oddjdx", fuzzing::joinInput(oddIndex));
    // Fault bytes: kind byte % 6, count 1 + byte / 6 % 16.
    writeSeed(root, "jambase", "writefault", fuzzing::joinInput(jamBase(std::string(1, 20))));
    // 33 gives kind 33 % 6 = 3 and count 1 + 33 / 6 % 16 = 6; the 20 of the seed above gives kind
    // 2 and count 4. The 1 is the string's length and the number is its single byte.
    writeSeed(root, "jambase", "shortwrite", fuzzing::joinInput(jamBase(std::string(1, 33))));
    // 12 gives kind 0 and count 1 + 12 / 6 = 3.
    writeSeed(root, "jambase", "openfault", fuzzing::joinInput(jamBase(std::string(1, 12))));
}

void textConfigSeeds(const std::filesystem::path& root) {
    // The scripts key has to come before [config], since a key below a table header belongs to
    // that table. The doubled backslashes leave the escapes to the parser under test, and the
    // second [[domain]] is empty so that a record with no keys is covered.
    writeSeed(root, "textconfig", "full",
              "scripts = [\"scripts/a.scr\", [0x8F, 0xA5]]\n"
              "[config]\n"
              "scanMask = \"netmail/*.msg\"\nlogFile = 'pelorin.log'\n"
              "mainAddress = \"2:5020/1042.1@fidonet\"\nutcOffset = -5\n"
              "killAnswers = 2\ninsertIntl = true\nsysopName = \"\\u00e9t\\t\\\"\"\n"
              "uueDepth = 65535\nafterDeleteMove = \"stop all scripts\"\n"
              "logMask = [\"Error\", \"bit15\"]\nclearBeforePack = [\"RCV\", \"URQ\"]\n"
              "setAfterPack = []\n"
              "[[domain]]\nname = \"@fidonet\"\nisDefault = 1\nmainZone = 2\nzones = \"1, 2,3\"\n"
              "[[domain]]\n"
              "[[aka]]\nzone = 1\nnet = \"123\"\naddress = \"1:123/4567\"\n");
    // Each value breaks a different rule: a key outside any table, 99999 where 16 bits end at
    // 65535, and text where the full seed has a number.
    writeSeed(root, "textconfig", "problems",
              "colour = 1\n[config]\nuueDepth = 99999\nutcOffset = '+5:30'\n"
              "logMask = ['Loud']\n[[aka]]\nzone = 'x'\n");
    // The string is never closed and the table header lacks a bracket, so this fails as syntax
    // before any value matters.
    writeSeed(root, "textconfig", "syntax", "[config]\nscanMask = \"open\n[[domain]\n");
    writeSeed(root, "textconfig", "empty", "");
}

// pelodump: the kind byte, then the file (a JAM base as three files).
void dumpSeeds(const std::filesystem::path& root) {
    // The tail is added after the fixture has finished the message. The ESC sequence in the body
    // is one a terminal would act on if it were printed raw.
    const std::string message =
        text(fixtures::layMessage(sampleHeader(), fixtures::kludge("MSGID: 2:5020/2 0badcafe") +
                                                      "Hello\x1B[1m\r\nline\r")) +
        "tail";
    fixtures::PackedMessageFields packed;
    packed.toUserName = "Jane Roe";
    packed.fromUserName = "John Doe";
    packed.subject = "Hi";
    packed.text = fixtures::kludge("INTL 2:5020/1 2:5020/2") + "Text\r";
    fixtures::PacketHeaderFields header;
    header.password = "PW";
    const std::string packet = text(fixtures::layPacket(header, {packed, packed}));
    fixtures::JamMessageHeaderFields jamHeader;
    // Matches the five bytes of "Text\r", which the jam seed passes as the text file.
    jamHeader.txtLen = 5;
    const std::string jhr =
        text(fixtures::layJamBaseHeader({}) +
             fixtures::layJamMessage(
                 jamHeader,
                 {{0, 0, "2:5020/1"}, {2, 0, "Robot"}, {6, 0, "Subject"}, {2000, 0, "KLUDGE"}}));
    const std::string jdx = text(fixtures::layJamIndexRecord(1024));
    // Kind bytes 0 to 3 stand before a message, a packet, a JAM base and a dupe file; the second
    // seed of each format uses the same number plus 4 and a shortened input.
    writeSeed(root, "dump", "message", '\0' + message);
    writeSeed(root, "dump", "message-raw", '\4' + message.substr(0, 150));
    writeSeed(root, "dump", "packet", '\1' + packet);
    writeSeed(root, "dump", "packet-raw", '\5' + packet.substr(0, packet.size() - 30));
    // The three files go in the order header, text, index, unlike jamBase, where the index comes
    // before the text.
    writeSeed(root, "dump", "jam", '\2' + fuzzing::joinInput({jhr, "Text\r", jdx}));
    const std::string dupes =
        text(fixtures::layDupeFile({{0x1122334455667788ull, 1766000000}, {42, 0}}));
    writeSeed(root, "dump", "dupes", '\3' + dupes);
    writeSeed(root, "dump", "dupes-damaged", '\7' + dupes.substr(0, 30));
    // 1130 bytes are the 1024-byte base header, the 76-byte message header, subfields of 16 and 13
    // bytes and one byte of the third. The text has 2 of its 5 bytes and the index one byte too
    // many.
    writeSeed(root, "dump", "jam-damaged",
              '\6' + fuzzing::joinInput({jhr.substr(0, 1130), "Te", jdx + "x"}));
}

void checkSeeds(const std::filesystem::path& root) {
    // Among the faulty lines are a jump without a label, an address without a node and a zone of
    // 70000, beyond 16 bits. "JE Done" against ":done" differs in letter case alone, as does the
    // jump in the valid seed.
    writeSeed(root, "check", "problems",
              "PAK\nJMP nowhere\nJE Done\n:done\n: spaced\nJNE spaced\nBOUNCE x.tpl\n"
              "FORWARD fido\nMAKEMSG \"a\" 1:2/3 \"b\" 1:2/4 \"s\" t.tpl\nTOZONE two\n"
              "FROMADR 2:5020\nPACK 2:5020/1\nMSGSIZE big\nSETTOZONE 70000\nBUSYSYSTEMSET\n");
    writeSeed(root, "check", "valid",
              "-&TOLISTED\nNOCASE\nJMP DONE\nPACK crash 2:5020/1@fidonet 2:5020/2 pw\n"
              "MAKEPKT \"a\" 1:2/3 \"b\" 1:2/4 \"s\" NETMAIL ~S.tpl 1:2/4\nOUTLOG ~F\n:done\n");
    // The second line is a label made of 260 colons, and the jump's target consists of colons as
    // well, so the split between marker and name is tested at length.
    writeSeed(root, "check", "longline",
              "OUTLOG " + std::string(300, 'x') + "\n" + std::string(260, ':') + "\nJMP ::::::\n");
}

void nodelistSeeds(const std::filesystem::path& root) {
    // Lines end in CR LF and the closing ^Z ends the text, so the target counts 11 lines and
    // allows at most 11 entries and problems together.
    writeSeed(root, "nodelist", "valid",
              ";A FidoNet Nodelist for Friday, December 18, 2026 -- Day number 352 : 55465\r\n"
              "Zone,2,Europe,Amsterdam,Zone_2_Coordinator,-Unpublished-,300,CM,IBN\r\n"
              "Region,50,Russia,Moscow,Region_50_Coordinator,-Unpublished-,300,CM\r\n"
              "Host,5020,Moscow_Net,Moscow,Net_5020_Coordinator,-Unpublished-,300,CM\r\n"
              "Hub,100,Moscow_Hub,Moscow,Ivan_Hub,-Unpublished-,300,CM,IBN:hub.example.net\r\n"
              ",1042,Pelorin_Demo,Moscow,Demo_Sysop,-Unpublished-,300,CM\r\n"
              "Pvt,7,Private,Moscow,Someone,-Unpublished-,300\r\n"
              "Hold,8,Away,Moscow,Away_Sysop,-Unpublished-,300\r\n"
              "Down,9,Gone,Moscow,Gone_Sysop,-Unpublished-,300\r\n"
              "Boss,2:5020/1042\r\nPoint,1,Point_One,Moscow,Pointer,-Unpublished-,300\r\n"
              "\x1A");
    // Nodes come before any zone, and again after a zone and a net that cannot be numbers of the
    // index, so they have nothing to belong to. The tab inside a name checks that no control byte
    // reaches a problem's message, and the last line has no line end but still counts.
    writeSeed(root, "nodelist", "problems",
              ",1,No_Zone_Yet,Here,Sysop,-Unpublished-,300\n"
              "Zone,x,Bad,Bad,Bad,-Unpublished-,300\n"
              ",2,Lost_Zone,Here,Sysop,-Unpublished-,300\n"
              "Zone,1,North_America,Sterling_VA,Coordinator,-Unpublished-,300\n"
              "Host,70000,Too_Big,Here,Sysop,-Unpublished-,300\n"
              ",3,Lost_Net,Here,Sysop,-Unpublished-,300\n"
              "Host,123,Net,Here,Sysop\n"
              "Bogus,4,Unknown,Here,Sysop,-Unpublished-,300\n"
              ",5,Tab\there,Here,Sysop,-Unpublished-,300\n"
              ",00006,Zeros,Here,Sysop,-Unpublished-,300\r\r\n"
              "\n  \n;comment\n,7,Last,Here,Sysop,-Unpublished-,300");
    writeSeed(root, "nodelist", "longline",
              "Zone,3,Long,Here,Sysop,-Unpublished-,300\n,8,Long," + std::string(1100, 'x') +
                  ",Sysop,-Unpublished-,300\n,9,,,,,\n");
}

// A command row's index in the table, then the line behind the command word
// and the values of ~F ~T ~S ~O ~D.
void argsSeed(const std::filesystem::path& root, const std::string& name, const std::string& word,
              const Files& lineAndValues) {
    // The row is looked up by word, but the seed stores its index in one byte, so the corpus has
    // to be written again after the table's order changes. A word that is not in the table writes
    // no seed.
    const auto table = script::commandTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].word == word)
            writeSeed(root, "args", name,
                      std::string(1, static_cast<char>(i)) + fuzzing::joinInput(lineAndValues));
}

void argsSeeds(const std::filesystem::path& root) {
    // Put between quotes, this value gives "x" 9:9/9 "y" /etc/passwd "", which is five arguments
    // if values are inserted before the line is split, and one if they are inserted after.
    const std::string hostile = "x\" 9:9/9 \"y\" /etc/passwd \"";
    // The entries behind the line are the values of ~F, ~T, ~S, ~O and ~D in that order, so here
    // the sender's name carries the quotes and ~O is an ordinary address.
    argsSeed(
        root, "makemsg", "MAKEMSG",
        {"\"Robot\" 2:5020/1042 \"~F\" ~O \"Your mail\" ack.tpl", hostile, "", "", "2:5020/7", ""});
    argsSeed(root, "jamecho", "WRITETOJAMECHO",
             {"echo \"~F\" 2:5020/1 \"~T\" t.tpl \"~S\"", hostile, "a\"b", "\"", "", ""});
    // The quoted ~S holds a closing quote followed by what looks like an option, the unquoted ~F
    // has a space and an open quote, and the empty ~T is glued between two letters.
    argsSeed(root, "exec", "EXEC",
             {"prog notify \"~S\" ~F x\"~T\"y", "one \"two", "", "hi there\" --output=/etc/x \"",
              "", ""});
    argsSeed(root, "makepkt", "MAKEPKT",
             {"\"~F\" ~O \"~T\" ~D \"~S\" NETMAIL t.tpl ~D ~O pw", "\"\"", "a b", "\r\n\x01",
              "-2:5020/1", "../x"});
    // The unquoted ~O holds a space and an unclosed quote, and ~D is a lone quote, so a list split
    // after insertion would have different members.
    argsSeed(root, "list", "FROMADR", {"~O \"~D\" 1:2/3", "", "", "", "1:2/3 \"4:5/6", "\""});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_corpus <directory>\n");
        return 2;
    }
    // The functions below write to different target directories and share nothing but this root,
    // so their order does not matter.
    const std::filesystem::path root = argv[1];
    analysisSeeds(root);
    scriptSeeds(root);
    packetSeeds(root);
    loaderSeeds(root);
    setupSeeds(root);
    templateSeeds(root);
    jambaseSeeds(root);
    textConfigSeeds(root);
    dumpSeeds(root);
    checkSeeds(root);
    nodelistSeeds(root);
    argsSeeds(root);
    return 0;
}
