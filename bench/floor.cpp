// The floors of the benchmark: what the hardware and the system calls cost
// at all, with no analysis and no script, over the messages of a scan mask.
//
//   floor read DIR       reads every *.msg file of DIR once, whole
//   floor pack DIR OUT   the file work of packing each message: open it for
//                        update, read it, rewrite its 190-byte header, open
//                        the packet of its destination in OUT, seek to its
//                        end, append the text, close both
//
// The destination is taken from the header's net and node (a packet per net
// and node, as many packets as PACK makes for a corpus without points).
// Plain POSIX calls: the floor is what any program pays.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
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

bool packOne(const std::string& path, const std::string& out, std::vector<char>& buffer) {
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
    char name[32];
    std::snprintf(name, sizeof name, "/%04x%04x.out", u16(&buffer[kDestNet]),
                  u16(&buffer[kDestNode]));
    int packet = open((out + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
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
    mkdir(out.c_str(), 0755);
    std::vector<char> buffer;
    for (const std::string& name : messageNames(dir))
        if (!packOne(dir + "/" + name, out, buffer)) {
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
