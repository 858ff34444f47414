// pelodump: shows a stored message, a Type-2 packet or a JAM base in readable
// form, for a sysop inspecting what the tracker, a tosser or a mailer wrote.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgheader.h"
#include "platform/platform.h"
#include "tools/dump.h"

namespace {

enum ExitCode { kSound = 0, kDamaged = 1, kUsage = 2 };

const char* const kHelp =
    "Usage: pelodump [-r] [-t KIND] FILE...\n"
    "Shows stored messages, Type-2 packets and JAM bases in readable form.\n"
    "\n"
    "  FILE              a stored message (*.msg), a packet (*.pkt, *.out, *.cut,\n"
    "                    *.hut, *.dut, *.iut) or a JAM base (any of its files, or\n"
    "                    its path without extension); any other name is taken by\n"
    "                    its content\n"
    "  -r, --raw         put the file offset in hexadecimal before each line\n"
    "  -t, --type KIND   take every FILE as KIND: msg, pkt or jam\n"
    "  -h, --help        show this help and exit\n"
    "      --version     show the version and exit\n"
    "\n"
    "A message shows its header fields, attribute names and text lines, control\n"
    "lines with '@' for their SOH byte; a packet its header and every packed\n"
    "message; a JAM base its base header, every message header with its\n"
    "subfields and text, and its index. Control bytes in texts are shown as \\xNN.\n"
    "A damaged file is shown as far as it goes, with the offset where it breaks.\n"
    "\n"
    "Exit status: 0 when every file was shown whole; 1 when a file is damaged or\n"
    "could not be read, or the output could not be written; 2 on a usage error.\n";

struct Options {
    std::vector<std::string> files;
    std::optional<dump::Kind> kind;
    bool raw = false;
    bool help = false;
    bool version = false;
};

bool usageError(const std::string& message) {
    std::fprintf(stderr, "pelodump: %s\nTry 'pelodump --help'.\n", message.c_str());
    return false;
}

bool setKind(std::string_view word, Options& options) {
    options.kind = dump::kindFromWord(word);
    return options.kind ? true
                        : usageError("unknown kind '" + std::string(word) + "' (msg, pkt or jam)");
}

bool parseOptions(int argc, char** argv, Options& options) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.files.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "-r" || arg == "--raw") {
            options.raw = true;
        } else if (arg.starts_with("--type=")) {
            if (!setKind(arg.substr(7), options)) return false;
        } else if (arg == "-t" || arg == "--type") {
            if (i + 1 == argc) return usageError("option " + std::string(arg) + " needs a value");
            if (!setKind(argv[++i], options)) return false;
        } else {
            return usageError("unknown option '" + std::string(arg) + "'");
        }
    }
    if (options.help || options.version) return true;
    if (options.files.empty()) return usageError("no file given");
    return true;
}

std::span<const uint8_t> bytesOf(const std::string& file) {
    return {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
}

std::optional<std::string> readFile(const std::string& path) {
    std::string bytes;
    if (!platform::readWholeFile(path, bytes)) return std::nullopt;
    return bytes;
}

dump::JamFiles readJamBase(const std::string& path) {
    dump::JamFiles files;
    files.basePath = dump::jamBasePath(path);
    files.jhr = readFile(files.basePath + ".jhr");
    if (!files.jhr)
        std::fprintf(stderr, "pelodump: can't read %s.jhr: %s\n", files.basePath.c_str(),
                     std::strerror(errno));
    files.jdt = readFile(files.basePath + ".jdt");
    files.jdx = readFile(files.basePath + ".jdx");
    return files;
}

// Shows one file; false when it is damaged or could not be read.
bool showFile(const std::string& path, const Options& options, bool first) {
    std::optional<std::string> bytes = readFile(path);
    const int readError = errno;
    const dump::Kind kind =
        options.kind
            ? *options.kind
            : dump::recogniseKind(path, bytes ? bytesOf(*bytes) : std::span<const uint8_t>());
    if (kind != dump::Kind::Jam && !bytes) {
        std::fprintf(stderr, "pelodump: can't read %s: %s\n", path.c_str(),
                     std::strerror(readError));
        return false;
    }
    if (!first) std::fputs("\n", stdout);
    std::printf("== %s\n", path.c_str());
    dump::Output out(stdout, options.raw);
    bool sound = false;
    if (kind == dump::Kind::Message) sound = dump::showMessage(out, bytesOf(*bytes));
    if (kind == dump::Kind::Packet) sound = dump::showPacket(out, bytesOf(*bytes));
    if (kind == dump::Kind::Jam) sound = dump::showJamBase(out, readJamBase(path));
    out.flush();
    std::fflush(stdout);
    if (!sound) {
        const std::string& where = out.brokenFile().empty() ? path : out.brokenFile();
        std::fprintf(stderr, "pelodump: %s: damaged at offset %zu\n", where.c_str(),
                     out.brokenAt());
    }
    return sound;
}

}  // namespace

int main(int argc, char** argv) {
    platform::loadFaultsFromEnvironment();
    Options options;
    if (!parseOptions(argc, argv, options)) return kUsage;
    if (options.help) {
        std::fputs(kHelp, stdout);
        return kSound;
    }
    if (options.version) {
        std::printf("pelodump (Pelorin) %s\n", common::kVersionText);
        return kSound;
    }
    bool allSound = true;
    for (size_t i = 0; i < options.files.size(); ++i)
        allSound = showFile(options.files[i], options, i == 0) && allSound;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "pelodump: can't write the output: %s\n", std::strerror(errno));
        return kDamaged;
    }
    return allSound ? kSound : kDamaged;
}
