// Benchmark corpus: a node directory with control files, a 50,000-node
// pelorin.ndx, a small script and N stored messages in netmail/, all drawn
// from a seeded generator so that every run of the benchmark sees the same
// bytes.
//
//   gencorpus DIR COUNT [SEED]

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/address.h"
#include "common/msgheader.h"
#include "common/records.h"
#include "platform/platform.h"

namespace {

constexpr size_t kIndexNodes = 50000;
constexpr uint16_t kZones = 4;
constexpr uint16_t kNetsPerZone = 125;
constexpr uint16_t kNodesPerNet = 100;  // kZones * kNetsPerZone * kNodesPerNet == kIndexNodes
constexpr const char* kMainAddress = "2:50/1";
constexpr const char* kScript =
    "; benchmark script: tests only, changes nothing\r\n"
    "NOBREAK\r\n"
    "DUPE\r\n"
    "JE done\r\n"
    "LOOP\r\n"
    "JE done\r\n"
    "TOLISTED\r\n"
    "INSUBJ benchmark-never-there\r\n"
    "INBODY benchmark-never-there\r\n"
    ":done\r\n";

const char* const kWords[] = {"netmail", "node",   "point", "zone",   "hello", "echo",
                              "routing", "packet", "hub",   "sysop",  "the",   "and",
                              "a",       "file",   "crash", "direct", "via",   "mailer"};
const char* const kFlags[] = {"DIR", "IMM", "CFM", "KFS", "TFS", "HUB", "ZON", "XMA"};

using Random = std::mt19937;

size_t pick(Random& random, size_t count) { return random() % count; }
bool chance(Random& random, unsigned percent) { return random() % 100 < percent; }

bool writeFile(const std::string& path, const std::string& bytes) {
    std::unique_ptr<platform::File> file = platform::openFile(path, "wb");
    if (!file) return false;
    bool written = file->write(bytes);
    return file->close() && written;
}

std::string asText(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The index numbers zone 1..4, net 1..125, node 1..100.
common::FidoAddress listedNode(Random& random) {
    common::FidoAddress a;
    a.zone = static_cast<uint16_t>(1 + pick(random, kZones));
    a.net = static_cast<uint16_t>(1 + pick(random, kNetsPerZone));
    a.node = static_cast<uint16_t>(1 + pick(random, kNodesPerNet));
    return a;
}

common::FidoAddress someNode(Random& random) {
    common::FidoAddress a = listedNode(random);
    if (chance(random, 5)) a.node = static_cast<uint16_t>(kNodesPerNet + 1 + pick(random, 50));
    if (chance(random, 20)) a.point = static_cast<uint16_t>(1 + pick(random, 20));
    return a;
}

std::string nodeIndex() {
    std::string out;
    for (uint16_t zone = 1; zone <= kZones; ++zone)
        for (uint16_t net = 1; net <= kNetsPerZone; ++net)
            for (uint16_t node = 1; node <= kNodesPerNet; ++node)
                out += asText(common::encodeNodeIndexEntry({zone, net, node, 0}));
    return out;
}

std::string mainConfig() {
    common::MainConfig config;
    common::setPelorinMagic(config);
    config.versionId = common::MainConfig::kVersion;
    config.scanMask.assign("netmail/*.msg");
    config.logFile.assign("pelorin.log");
    config.mainAddress.assign(kMainAddress);
    config.utcOffset.assign("+0100");
    config.outbound.assign("out");
    config.nonStdFlags.assign("NPD,ENC");
    config.uueDepth = 10;
    config.logMask = 0x0003;  // errors and warnings
    return asText(common::encodeMainConfig(config));
}

std::string domainList() {
    common::DomainRecord domain;
    domain.name.assign("fidonet");
    domain.outbound.assign("out");
    domain.isDefault = 1;
    domain.hasMainZone = 1;
    domain.mainZone = 2;
    domain.zones.assign("1,2,3,4");
    return asText(common::encodeDomainRecord(domain));
}

std::string textLine(Random& random) {
    std::string line;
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

std::string kludgeLine(const std::string& text) { return "\x01" + text + "\r"; }

std::string message(Random& random, size_t number) {
    common::FidoAddress from = someNode(random);
    common::FidoAddress to =
        chance(random, 30) ? common::parseAddress(kMainAddress) : someNode(random);
    common::MsgHeader header;
    header.fromUserName.assign("Sender " + std::to_string(pick(random, 1000)));
    header.toUserName.assign("Recipient " + std::to_string(pick(random, 1000)));
    header.subject.assign("Message " + std::to_string(number));
    header.dateTime.assign("22 Dec 26  13:00:00");
    header.origNet = from.net;
    header.origNode = from.node;
    header.destNet = to.net;
    header.destNode = to.node;
    header.attribute = common::kAttrPrivate | common::kAttrLocal;

    std::string body;
    if (!chance(random, 3))
        body +=
            kludgeLine("INTL " + common::formatAddress3D(to) + " " + common::formatAddress3D(from));
    if (from.point) body += kludgeLine("FMPT " + std::to_string(from.point));
    if (to.point) body += kludgeLine("TOPT " + std::to_string(to.point));
    // About one message in fifty repeats the MSGID of an earlier one.
    size_t serial = chance(random, 2) && number > 1 ? 1 + pick(random, number - 1) : number;
    if (!chance(random, 2)) {
        char id[16];
        std::snprintf(id, sizeof id, "%08zx", serial);
        body += kludgeLine("MSGID: " + common::formatAddress(from) + "@fidonet " + id);
    }
    if (chance(random, 20))
        body += kludgeLine(std::string("FLAGS ") + kFlags[pick(random, std::size(kFlags))] +
                           (chance(random, 20) ? " NPD" : ""));
    size_t lines = pick(random, 40);
    for (size_t i = 0; i < lines; ++i) body += textLine(random);
    if (chance(random, 5))
        for (size_t i = 0, n = 5 + pick(random, 30); i < n; ++i) body += uueLine(random);
    body += "--- benchmark\r";
    size_t hops = pick(random, 4);
    for (size_t i = 0; i < hops; ++i)
        body += kludgeLine("Via " + common::formatAddress3D(listedNode(random)) +
                           "@fidonet @20261222.120000.UTC+0100 " +
                           (chance(random, 50) ? "Pelorin 3.07/386" : "binkd/1.0"));
    auto bytes = common::encodeMsgHeader(header);
    return std::string(bytes.begin(), bytes.end()) + body + std::string(1, '\0');
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: gencorpus DIR COUNT [SEED]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const size_t count = std::strtoul(argv[2], nullptr, 10);
    Random random(argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 2026u);

    platform::makeDirectory(dir);
    const std::string netmail = platform::joinPath(dir, "netmail");
    platform::makeDirectory(netmail);
    common::ScriptEntry script;
    script.fileName.assign("bench.scr");
    const std::pair<std::string, std::string> controlFiles[] = {
        {"pelorin.cfg", mainConfig()}, {"pelorin.ndx", nodeIndex()},
        {"pelorin.dmn", domainList()}, {"pelorin.msk", asText(common::encodeScriptEntry(script))},
        {"bench.scr", kScript},
    };
    for (const auto& [name, bytes] : controlFiles) {
        if (!writeFile(platform::joinPath(dir, name), bytes)) {
            std::perror(name.c_str());
            return 1;
        }
    }
    for (size_t n = 1; n <= count; ++n) {
        std::string path = platform::joinPath(netmail, std::to_string(n) + ".msg");
        if (!writeFile(path, message(random, n))) {
            std::perror(path.c_str());
            return 1;
        }
    }
    std::printf("%zu messages and %zu index records in %s\n", count, kIndexNodes, dir.c_str());
    return 0;
}
