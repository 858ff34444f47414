// The floors of the benchmark: what the hardware and the system calls cost
// at all, with no analysis and no script, over the messages of a scan mask.
//
//   floor read DIR       reads every *.msg file of DIR once, whole
//   floor pack DIR OUT   the file work of packing each message: open it for
//                        update, read it, rewrite its 190-byte header, open
//                        the packet of its destination in OUT, seek to its
//                        end, append the text, close both
//
// Each message goes into the packet PACK puts it in: the destination is the
// INTL line's first address (without one the header's net and node in the
// zone of the MSGID line, or zone 0) and the TOPT line's point, found by a
// search for the lines, and the flavour of a FLAGS line's DIR or IMM; the
// outbound is out/, out.00z/ for other zones, node.pnt/ directories for
// points, each made once. Plain POSIX calls: the floor is what any program pays.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 190;
constexpr size_t kDestNode = 166, kDestNet = 174, kAttribute = 186;  // docs/formats.md
constexpr char kSent = 0x08;

std::vector<std::string> messageNames(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        size_t n = std::strlen(e->d_name);
        if (n > 4 && std::strcmp(e->d_name + n - 4, ".msg") == 0) names.emplace_back(e->d_name);
    }
    closedir(d);
    return names;
}

// The whole file at `fd` into `buffer`; its length, or -1.
ssize_t readAll(int fd, std::vector<char>& buffer) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    buffer.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    while (got < buffer.size()) {
        ssize_t n = read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

int readEvery(const std::string& dir) {
    std::vector<char> buffer;
    uint64_t bytes = 0;
    for (const std::string& name : messageNames(dir)) {
        int fd = open((dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 1;
        ssize_t n = readAll(fd, buffer);
        close(fd);
        if (n < 0) return 1;
        bytes += static_cast<uint64_t>(n);
    }
    std::printf("%llu bytes read\n", static_cast<unsigned long long>(bytes));
    return 0;
}

unsigned u16(const char* p) {
    return static_cast<unsigned>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1])
                                                                        << 8);
}

constexpr unsigned kMainZone = 2;

struct Destination {
    unsigned zone = 0, net = 0, node = 0, point = 0;
    char flavour = 'o';
};

// The FLAGS line's DIR or IMM make the packet direct or immediate.
char flavourOf(std::string_view text) {
    const size_t at = text.find(
        "\x01"
        "FLAGS ");
    if (at == std::string_view::npos) return 'o';
    const std::string_view line = text.substr(at, text.find('\r', at) - at);
    return line.find("DIR") != std::string_view::npos   ? 'd'
           : line.find("IMM") != std::string_view::npos ? 'i'
                                                        : 'o';
}

// The number behind a control line's name, e.g. "\x01TOPT 7", or -1.
long kludgeNumber(std::string_view text, std::string_view name, const char*& end) {
    const size_t at = text.find(name);
    if (at == std::string_view::npos) return -1;
    return std::strtol(text.data() + at + name.size(), const_cast<char**>(&end), 10);
}

Destination destinationOf(const std::vector<char>& buffer, size_t length) {
    Destination d;
    d.net = u16(&buffer[kDestNet]);
    d.node = u16(&buffer[kDestNode]);
    const std::string_view text(buffer.data() + kHeaderSize, length - kHeaderSize);
    const char* end = nullptr;
    const long msgidZone = kludgeNumber(text, "\x01MSGID: ", end);
    d.zone = msgidZone >= 0 ? static_cast<unsigned>(msgidZone) : 0;
    const long zone = kludgeNumber(text, "\x01INTL ", end);
    if (zone >= 0 && *end == ':') {
        d.zone = static_cast<unsigned>(zone);
        d.net = static_cast<unsigned>(std::strtol(end + 1, const_cast<char**>(&end), 10));
        if (*end == '/') d.node = static_cast<unsigned>(std::strtol(end + 1, nullptr, 10));
    }
    const long point = kludgeNumber(text, "\x01TOPT ", end);
    if (point > 0) d.point = static_cast<unsigned>(point);
    d.flavour = flavourOf(text);
    return d;
}

// The packet's path, its directories made on first use.
std::string packetPath(const std::string& out, const Destination& d, std::set<std::string>& made) {
    char part[64];
    std::string path = out;
    if (d.zone != kMainZone) {
        std::snprintf(part, sizeof part, ".%03x", d.zone);
        path += part;
    }
    if (made.insert(path).second) mkdir(path.c_str(), 0755);
    std::snprintf(part, sizeof part, "/%04x%04x", d.net, d.node);
    path += part;
    const std::string extension = std::string(".") + d.flavour + "ut";
    if (d.point == 0) return path + extension;
    path += ".pnt";
    if (made.insert(path).second) mkdir(path.c_str(), 0755);
    std::snprintf(part, sizeof part, "/%08x", d.point);
    return path + part + extension;
}

bool packOne(const std::string& path, const std::string& out, std::vector<char>& buffer,
             std::set<std::string>& made) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = readAll(fd, buffer);
    if (n < static_cast<ssize_t>(kHeaderSize)) {
        close(fd);
        return n >= 0;
    }
    buffer[kAttribute] = static_cast<char>(buffer[kAttribute] | kSent);
    bool ok = pwrite(fd, buffer.data(), kHeaderSize, 0) == static_cast<ssize_t>(kHeaderSize);
    close(fd);
    const std::string name = packetPath(out, destinationOf(buffer, static_cast<size_t>(n)), made);
    int packet = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (packet < 0) return false;
    const char* text = buffer.data() + kHeaderSize;
    size_t length = static_cast<size_t>(n) - kHeaderSize;
    const void* nul = std::memchr(text, 0, length);
    if (nul) length = static_cast<size_t>(static_cast<const char*>(nul) - text);
    ok = lseek(packet, 0, SEEK_END) >= 0 &&
         write(packet, text, length) == static_cast<ssize_t>(length) && ok;
    return close(packet) == 0 && ok;
}

int packEvery(const std::string& dir, const std::string& out) {
    std::vector<char> buffer;
    std::set<std::string> made;
    for (const std::string& name : messageNames(dir))
        if (!packOne(dir + "/" + name, out, buffer, made)) {
            std::perror(name.c_str());
            return 1;
        }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "read") == 0) return readEvery(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "pack") == 0) return packEvery(argv[2], argv[3]);
    std::fprintf(stderr, "usage: floor read DIR | floor pack DIR OUT\n");
    return 2;
}
