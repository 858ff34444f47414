// Benchmark corpus: a node directory with control files, a 50,000-node
// pelorin.ndx, the benchmark scripts, a crashmail configuration for the same
// netmail directories and N stored messages, all drawn from a seeded
// generator so that every run of the benchmark sees the same bytes. Stored
// message numbers are 16 bits, so the messages fill directories of at most
// 50,000: netmail/, netmail2/, netmail3/ ..., each numbered from 2.msg
// (crashmail takes 1.msg for its high-water mark).
//
// Messages are 200 B to 20 KB (most of them near 1 KB), carry the usual
// kludges, and go to a pool of DESTINATIONS destinations (default 500; points
// and four zones among them); some carry FLAGS, UUE blocks, file attaches,
// unlisted senders.
// MSGIDS chooses the MSGID lines: "mixed" (the default: about one message in
// fifty repeats an earlier one, one in fifty has none), "distinct" (every
// message a line of its own) or "half" (every second message repeats one of
// the messages before it).
//
//   gencorpus DIR COUNT [SEED [MSGIDS [DESTINATIONS]]]

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/address.h"
#include "common/msgheader.h"
#include "common/records.h"
#include "platform/platform.h"
#include "setup/core/loadsave.h"

namespace {

constexpr size_t kIndexNodes = 50000;
constexpr uint16_t kZones = 4;
constexpr uint16_t kNetsPerZone = 125;
constexpr uint16_t kNodesPerNet = 100;  // kZones * kNetsPerZone * kNodesPerNet == kIndexNodes
constexpr size_t kDefaultDestinations = 500;
constexpr size_t kPerDirectory = 50000;
constexpr size_t kSmallest = 200, kLargest = 20000;
constexpr size_t kFirstNumber = 2;
constexpr const char* kMainAddress = "2:50/1";
constexpr uint16_t kSentMaskBit = 8;  // SNT in the packing masks
constexpr int kConditionLines = 50;

enum class MsgidMode { Mixed, Distinct, Half };

const char* const kWords[] = {"netmail",  "node",     "point",   "zone",   "hello",  "echo",
                              "routing",  "packet",   "hub",     "sysop",  "the",    "and",
                              "a",        "file",     "crash",   "direct", "via",    "mailer",
                              "nodelist", "tosser",   "session", "poll",   "binkp",  "thanks",
                              "regards",  "outbound", "request", "freq",   "answer", "tomorrow"};
const char* const kFlags[] = {"DIR", "IMM", "CFM", "KFS", "TFS", "HUB", "ZON", "XMA", "LOK"};
const char* const kAttaches[] = {"C:\\FILES\\NODEDIFF.A52", "/srv/fido/files/nodelist.z52",
                                 "D:\\OUT\\README.TXT", "/home/fido/send/fix.zip"};
const char* const kNames[] = {"Sysop",   "Ivan Petrov", "John Smith", "Anna Berg",   "Areafix",
                              "Filefix", "Mike Jones",  "Eva Lind",   "Coordinator", "Hub Sysop"};

using Random = std::mt19937;

size_t pick(Random& random, size_t count) { return random() % count; }
bool chance(Random& random, unsigned percent) { return random() % 100 < percent; }

bool writeFile(const std::string& path, const std::string& bytes) {
    std::unique_ptr<platform::File> file = platform::openFile(path, "wb");
    if (!file) return false;
    bool written = file->write(bytes);
    return file->close() && written;
}

template <typename Bytes>
std::string asText(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The index numbers zone 1..4, net 1..125, node 1..100.
common::FidoAddress listedNode(Random& random) {
    common::FidoAddress a;
    a.zone = static_cast<uint16_t>(1 + pick(random, kZones));
    a.net = static_cast<uint16_t>(1 + pick(random, kNetsPerZone));
    a.node = static_cast<uint16_t>(1 + pick(random, kNodesPerNet));
    return a;
}

// A sender: now and then unlisted, one in five a point.
common::FidoAddress someSender(Random& random) {
    common::FidoAddress a = listedNode(random);
    if (chance(random, 5)) a.node = static_cast<uint16_t>(kNodesPerNet + 1 + pick(random, 50));
    if (chance(random, 20)) a.point = static_cast<uint16_t>(1 + pick(random, 20));
    return a;
}

std::vector<common::FidoAddress> destinationPool(Random& random, size_t count) {
    std::vector<common::FidoAddress> pool;
    for (size_t i = 0; i < count; ++i) {
        common::FidoAddress a = listedNode(random);
        if (chance(random, 15)) a.point = static_cast<uint16_t>(1 + pick(random, 20));
        pool.push_back(a);
    }
    return pool;
}

std::string nodeIndex() {
    std::string out;
    for (uint16_t zone = 1; zone <= kZones; ++zone)
        for (uint16_t net = 1; net <= kNetsPerZone; ++net)
            for (uint16_t node = 1; node <= kNodesPerNet; ++node)
                out += asText(common::encodeNodeIndexEntry({zone, net, node, 0}));
    return out;
}

// The setup's default with the corpus's paths and address; PACK adds no INTL
// line and clears no attribute, as crashmail's SCAN beside it does not.
std::string mainConfig() {
    common::MainConfig config = setup::defaultMainConfig();
    config.scanMask.assign("netmail/*.msg");
    config.mainAddress.assign(kMainAddress);
    config.utcOffset.assign("+0100");
    config.outbound.assign("out");
    config.insertIntl = 0;
    config.sysopName = {};
    config.uueDepth = 10;
    config.nonStdFlags.assign("NPD,ENC");
    config.afterDeleteMove = 0;
    config.pktOutbound.assign("pkt");
    config.clearBeforePack = 0;
    config.setAfterPack = kSentMaskBit;
    return asText(common::encodeMainConfig(config));
}

std::string domainList() {
    return asText(common::encodeDomainRecord(setup::defaultDomain("fidonet", "out", 2, "1,2,3,4")));
}

// The script of one condition, the one of fifty (all evaluated: NOBREAK),
// the dupe test, and the one that packs every message to its destination.
constexpr const char* kOneCondition = "; one condition, no action\r\nINSUBJ never-there\r\n";
constexpr const char* kDupeScript = "; the dupe test, no action\r\nDUPE\r\n";
constexpr const char* kPackScript = "; every message into its destination's packet\r\nPACK\r\n";

std::string fiftyConditions() {
    static const char* const kConditions[] = {
        "INSUBJ never-there",
        "FROMNAME Nobody Here",
        "TONAME Nobody There",
        "TOADR 9:9/9",
        "FROMADR 9:9/9.9",
        "TOZONE 7",
        "FROMNET 9999",
        "TONODE 9999",
        "DUPE",
        "LOOP",
        "TOLISTED",
        "FROMLISTED",
        "EMPTY",
        "UUE",
        "PVT",
        "CRA",
        "ATT",
        "FRQ",
        "DIR",
        "IMM",
        "INTL",
        "MSGID",
        "SUBJ never-there",
        "INFROMNAME never",
        "INTONAME never",
        "TOPOINT 99",
        "FROMZONE 7",
        "HOUR 25",
        "KFS",
        "HLD",
        "LOC",
        "SNT",
        "-TFS",
        "&HUB",
        "|ZON",
        "^XMA",
        "FROMPOINT 99",
        "TONET 9999",
        "FROMNODE 9999",
        "RRQ",
    };
    std::string out = "; fifty conditions, no action\r\nNOBREAK\r\n";
    for (int i = 0; i < kConditionLines; ++i)
        out += std::string(kConditions[static_cast<size_t>(i) % std::size(kConditions)]) + "\r\n";
    return out;
}

// The message directories of a corpus of `count` messages.
size_t directoryCount(size_t count) {
    return count == 0 ? 1 : (count + kPerDirectory - 1) / kPerDirectory;
}

std::string directoryName(size_t index) {
    return index == 0 ? "netmail" : "netmail" + std::to_string(index + 1);
}

// A crashmail node for the same netmail directories: SCAN exports every
// message straight to its destination in the BSO outbound cmout/, TOSS stores
// every netmail of its inbound into cmtoss/ (NOROUTE). LOGLEVEL 4 writes a
// line per message ("Exporting message #..."), as the tracker's log does.
std::string crashmailPrefs(const std::string& d, size_t directories, bool toss) {
    std::string prefs =
        "SYSOP \"Bench Sysop\"\n"
        "LOGFILE \"" +
        d +
        "/crashmail.log\"\n"
        "LOGLEVEL 4\n"
        "DUPEFILE \"" +
        d +
        "/crashmail.dupes\" 200\n"
        "DUPEMODE IGNORE\n"
        "LOOPMODE IGNORE\n"
        "DEFAULTZONE 2\n"
        "INBOUND \"" +
        d +
        "/cmin\"\n"
        "OUTBOUND \"" +
        d +
        "/cmout\"\n"
        "TEMPDIR \"" +
        d +
        "/cmtmp\"\n"
        "CREATEPKTDIR \"" +
        d +
        "/cmtmp\"\n"
        "PACKETDIR \"" +
        d +
        "/cmpkt\"\n"
        "AKA " +
        kMainAddress +
        "\n"
        "DOMAIN \"fidonet\"\n";
    prefs += toss ? std::string("NOROUTE\n")
                  : std::string("ROUTE \"*:*/*.*\" \"*:*/*.*\" ") + kMainAddress + "\n";
    prefs += "IMPORTEMPTYNETMAIL\n";
    if (toss) {
        prefs += std::string("NETMAIL \"NETMAIL\" ") + kMainAddress + " MSG \"" + d + "/cmtoss\"\n";
    } else {
        for (size_t i = 0; i < directories; ++i) {
            std::string tag = directoryName(i);
            for (char& c : tag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            prefs += "NETMAIL \"" + tag + "\" " + kMainAddress + " MSG \"" + d + "/" +
                     directoryName(i) + "\"\n";
        }
    }
    return prefs + "AREA \"BAD\" " + kMainAddress + " MSG \"" + d + "/cmbad\"\n";
}

std::string kludgeLine(const std::string& text) { return "\x01" + text + "\r"; }

std::string textLine(Random& random) {
    std::string line = chance(random, 15) ? " XX> " : "";
    size_t words = 3 + pick(random, 12);
    for (size_t i = 0; i < words; ++i) {
        if (i) line += ' ';
        line += kWords[pick(random, std::size(kWords))];
    }
    return line + "\r";
}

std::string uueLine(Random& random) {
    std::string line = "M";
    for (int i = 0; i < 60; ++i) line += static_cast<char>('!' + pick(random, 63));
    return line + "\r";
}

// Sizes spread from 200 B to 20 KB, most of them near 1 KB.
size_t targetSize(Random& random) {
    double u = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    return static_cast<size_t>(
        static_cast<double>(kSmallest) *
        std::pow(static_cast<double>(kLargest / kSmallest), u * std::sqrt(u)));
}

size_t msgidSerial(Random& random, MsgidMode mode, size_t number) {
    const size_t earlier = number - kFirstNumber;  // messages made before this one
    switch (mode) {
        case MsgidMode::Distinct:
            return number;
        case MsgidMode::Half:
            return number % 2 == 1 && earlier > 0 ? kFirstNumber + pick(random, earlier) : number;
        case MsgidMode::Mixed:
            break;
    }
    return chance(random, 2) && earlier > 0 ? kFirstNumber + pick(random, earlier) : number;
}

struct Corpus {
    Random random;
    MsgidMode mode;
    std::vector<common::FidoAddress> destinations;
    std::vector<common::FidoAddress> senders;  // by serial, so a repeated MSGID repeats its line
};

std::string message(Corpus& c, size_t number) {
    Random& random = c.random;
    const common::FidoAddress from = someSender(random);
    c.senders.push_back(from);
    const common::FidoAddress to = c.destinations[pick(random, c.destinations.size())];
    const bool attach = chance(random, 3);
    common::MsgHeader header;
    header.fromUserName.assign(kNames[pick(random, std::size(kNames))]);
    header.toUserName.assign(kNames[pick(random, std::size(kNames))]);
    header.subject.assign(attach ? kAttaches[pick(random, std::size(kAttaches))]
                                 : "Re: message " + std::to_string(pick(random, number + 1)));
    header.dateTime.assign("24 Dec 26  13:00:00");
    header.origNet = from.net;
    header.origNode = from.node;
    header.destNet = to.net;
    header.destNode = to.node;
    header.attribute = static_cast<uint16_t>(common::kAttrPrivate | common::kAttrLocal |
                                             (attach ? common::kAttrFileAttached : 0));

    std::string body;
    if (!chance(random, 3))
        body +=
            kludgeLine("INTL " + common::formatAddress3D(to) + " " + common::formatAddress3D(from));
    if (from.point) body += kludgeLine("FMPT " + std::to_string(from.point));
    if (to.point) body += kludgeLine("TOPT " + std::to_string(to.point));
    const size_t serial = msgidSerial(random, c.mode, number);
    if (c.mode != MsgidMode::Mixed || !chance(random, 2)) {
        char id[24];
        std::snprintf(id, sizeof id, "%08zx", serial);
        const common::FidoAddress& author = c.senders[serial - kFirstNumber];
        body += kludgeLine("MSGID: " + common::formatAddress(author) + "@fidonet " + id);
    }
    if (chance(random, 30)) body += kludgeLine("REPLY: 2:5020/52 6a1b2c3d");
    if (chance(random, 50)) body += kludgeLine("PID: GoldED+/LNX 1.1.5");
    if (chance(random, 60)) body += kludgeLine("TZUTC: 0100");
    if (chance(random, 40)) body += kludgeLine("CHRS: CP866 2");
    if (chance(random, 20))
        body += kludgeLine(std::string("FLAGS ") + kFlags[pick(random, std::size(kFlags))] +
                           (chance(random, 20) ? " NPD" : ""));
    const size_t size = targetSize(random);
    const bool uue = chance(random, 5);
    while (common::kMsgHeaderSize + body.size() + 64 < size)
        body += uue && chance(random, 70) ? uueLine(random) : textLine(random);
    body += "--- benchmark\r";
    for (size_t i = 0, hops = pick(random, 4); i < hops; ++i)
        body += kludgeLine("Via " + common::formatAddress3D(listedNode(random)) +
                           "@fidonet @20261224.120000.UTC+0100 " +
                           (chance(random, 50) ? "Pelorin 3.07/386" : "binkd/1.0"));
    return asText(common::encodeMsgHeader(header)) + body + std::string(1, '\0');
}

bool parseMode(const char* word, MsgidMode& mode) {
    if (std::strcmp(word, "mixed") == 0)
        mode = MsgidMode::Mixed;
    else if (std::strcmp(word, "distinct") == 0)
        mode = MsgidMode::Distinct;
    else if (std::strcmp(word, "half") == 0)
        mode = MsgidMode::Half;
    else
        return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    MsgidMode mode = MsgidMode::Mixed;
    const size_t destinations =
        argc > 5 ? std::strtoul(argv[5], nullptr, 10) : kDefaultDestinations;
    if (argc < 3 || argc > 6 || (argc > 4 && !parseMode(argv[4], mode)) || destinations == 0) {
        std::fprintf(stderr,
                     "usage: gencorpus DIR COUNT [SEED [mixed|distinct|half [DESTINATIONS]]]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const size_t count = std::strtoul(argv[2], nullptr, 10);
    const unsigned seed =
        argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 2026u;
    Corpus corpus{Random(seed), mode, {}, {}};
    corpus.destinations = destinationPool(corpus.random, destinations);
    const size_t directories = directoryCount(count);

    platform::makeDirectory(dir);
    char* real = realpath(dir.c_str(), nullptr);
    const std::string absolute = real ? real : dir;
    std::free(real);
    for (const char* sub : {"cmin", "cmout", "cmtmp", "cmpkt", "cmbad", "cmtoss"})
        platform::makeDirectory(platform::joinPath(dir, sub));
    for (size_t i = 0; i < directories; ++i)
        platform::makeDirectory(platform::joinPath(dir, directoryName(i)));
    common::ScriptEntry script;
    script.fileName.assign("bench.scr");  // other benchmarks write their own
    const std::pair<std::string, std::string> controlFiles[] = {
        {"pelorin.cfg", mainConfig()},
        {"pelorin.ndx", nodeIndex()},
        {"pelorin.dmn", domainList()},
        {"pelorin.msk", asText(common::encodeScriptEntry(script))},
        {"bench.scr", kOneCondition},
        {"one.scr", kOneCondition},
        {"fifty.scr", fiftyConditions()},
        {"dupe.scr", kDupeScript},
        {"pack.scr", kPackScript},
        {"crashmail.prefs", crashmailPrefs(absolute, directories, false)},
        {"crashtoss.prefs", crashmailPrefs(absolute, directories, true)},
    };
    for (const auto& [name, bytes] : controlFiles) {
        if (!writeFile(platform::joinPath(dir, name), bytes)) {
            std::perror(name.c_str());
            return 1;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        const std::string path =
            platform::joinPath(platform::joinPath(dir, directoryName(i / kPerDirectory)),
                               std::to_string(kFirstNumber + i % kPerDirectory) + ".msg");
        if (!writeFile(path, message(corpus, kFirstNumber + i))) {
            std::perror(path.c_str());
            return 1;
        }
    }
    std::printf("%zu messages and %zu index records in %s\n", count, kIndexNodes, dir.c_str());
    return 0;
}
