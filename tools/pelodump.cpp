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
#include "tools/options.h"

namespace {

// kDamaged also stands for a file that could not be read and for output that could not be written;
// usage errors leave with tools::kUsageExit.
enum ExitCode { kSound = 0, kDamaged = 1 };

constexpr const char* kHelp =
    "Usage: pelodump [-r] [-t KIND] FILE...\n"
    "Shows stored messages, Type-2 packets, JAM bases and dupe files readably.\n"
    "\n"
    "  FILE              a stored message (*.msg), a packet (*.pkt, *.out, *.cut,\n"
    "                    *.hut, *.dut, *.iut), a JAM base (any of its files, or\n"
    "                    its path without extension) or a dupe file (pelorun\n"
    "                    --dupe-file); any other name is taken by its content\n"
    "  -r, --raw         put the file offset in hexadecimal before each line\n"
    "  -t, --type KIND   take every FILE as KIND: msg, pkt, jam or dupe\n"
    "  -h, --help        show this help and exit\n"
    "  -V, --version     show the version and exit\n"
    "\n"
    "A message shows its header fields, attribute names and text lines, control\n"
    "lines with '@' for their SOH byte; a packet its header and every packed\n"
    "message; a JAM base its base header, every message header with its\n"
    "subfields and text, and its index; a dupe file its header and every entry\n"
    "(the time it was last seen, UTC, and the hash of the MSGID line). Control\n"
    "bytes in texts are shown as \\xNN.\n"
    "A damaged file is shown as far as it goes, with the offset where it breaks.\n"
    "\n"
    "Exit status: 0 when every file was shown whole; 1 when a file is damaged or\n"
    "could not be read, or the output could not be written; 2 on a usage error.\n";

constexpr tools::ToolOption kOptions[] = {{'r', "raw", false}, {'t', "type", true}};
constexpr tools::Tool kTool = {"pelodump", kHelp, kOptions};

struct Options {
    std::vector<std::string> files;
    // Empty lets showFile recognise the kind of each file by itself; a value applies to every file
    // on the line.
    std::optional<dump::Kind> kind;
    bool raw = false;
};

// False ends readCommandLine with the usage exit code and no further message, so the error must be
// reported here first. A repeated -t replaces the earlier kind.
bool takeOption(int code, const char* value, Options& options) {
    if (code == 'r') options.raw = true;
    if (code != 't') return true;
    options.kind = dump::kindFromWord(value);
    if (options.kind) return true;
    tools::usageError(kTool, "unknown kind '" + std::string(value) + "' (msg, pkt, jam or dupe)");
    return false;
}

// The span borrows the string's bytes, so the string must outlive it and stay unchanged meanwhile.
std::span<const uint8_t> bytesOf(const std::string& file) {
    return {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
}

// Nullopt means the read failed, which keeps it apart from a file read as empty. Callers take the
// reason from errno, so nothing that may change errno can come in between.
std::optional<std::string> readFile(const std::string& path) {
    std::string bytes;
    if (!platform::readWholeFile(path, bytes)) return std::nullopt;
    return bytes;
}

dump::JamFiles readJamBase(const std::string& path) {
    dump::JamFiles files;
    files.basePath = dump::jamBasePath(path);
    files.jhr = readFile(files.basePath + ".jhr");
    // Reported before the other two reads, which could overwrite errno. A missing .jdt or .jdx
    // gets no message here and goes to showJamBase as nullopt.
    if (!files.jhr)
        std::fprintf(stderr, "pelodump: can't read %s.jhr: %s\n", files.basePath.c_str(),
                     std::strerror(errno));
    files.jdt = readFile(files.basePath + ".jdt");
    files.jdx = readFile(files.basePath + ".jdx");
    return files;
}

// Shows one file; false when it is damaged or could not be read.
bool showFile(const std::string& path, const Options& options, bool first) {
    // A failed read is not final yet: a JAM base may be named without its extension, so that no
    // file has exactly this path. For JAM these bytes serve recognition only, and readJamBase
    // reads the files anew.
    std::optional<std::string> bytes = readFile(path);
    // Kept at once because recogniseKind may change errno before the message is printed.
    const int readError = errno;
    const dump::Kind kind =
        options.kind
            ? *options.kind
            : dump::recogniseKind(path, bytes ? bytesOf(*bytes) : std::span<const uint8_t>());
    // Past this check every kind but Jam has its bytes, which the dereferences below rely on.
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
    if (kind == dump::Kind::Dupe) sound = dump::showDupeFile(out, bytesOf(*bytes));
    // The dump is pushed out before the damage message, so that on a terminal showing both streams
    // the message follows the text it belongs to.
    out.flush();
    std::fflush(stdout);
    if (!sound) {
        // A JAM base is spread over several files, so the output may name the one that broke; an
        // empty name means the path given.
        const std::string& where = out.brokenFile().empty() ? path : out.brokenFile();
        std::fprintf(stderr, "pelodump: %s: damaged at offset %zu\n", where.c_str(),
                     out.brokenAt());
    }
    return sound;
}

}  // namespace

int main(int argc, char** argv) {
    platform::loadTestSeams();
    Options options;
    const auto take = [&options](int code, const char* value) {
        return takeOption(code, value, options);
    };
    if (const std::optional<int> answered =
            tools::readCommandLine(kTool, argc, argv, take, options.files))
        return *answered;
    if (options.files.empty()) return tools::usageError(kTool, "no file given");
    bool allSound = true;
    // showFile stands left of && so that it runs for each file even after a damaged one; the other
    // way round, the first failure would skip the rest.
    for (size_t i = 0; i < options.files.size(); ++i)
        allSound = showFile(options.files[i], options, i == 0) && allSound;
    // fflush catches a failure in what is still buffered, ferror one from an earlier write. Either
    // gives exit status 1 even when every file was sound.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "pelodump: can't write the output: %s\n", std::strerror(errno));
        return kDamaged;
    }
    return allSound ? kSound : kDamaged;
}
