// Puts a message directory back as it was generated, cheaply: of each file
// only the bytes that differ from the pristine copy are written again (PACK
// and crashmail SCAN change a header, not the text), files that are missing
// are copied, files that the pristine copy does not have are removed.
//
//   restore PRISTINE DIR

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

std::set<std::string> regularFiles(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (e->d_type == DT_REG) names.insert(e->d_name);
    closedir(d);
    return names;
}

bool readFile(const std::string& path, std::string& out) {
    out.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char chunk[65536];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(n));
    close(fd);
    return n == 0;
}

// Writes the span of `want` where `have` differs, and cuts the file to size.
bool mend(const std::string& path, const std::string& want, const std::string& have) {
    size_t first = 0;
    while (first < want.size() && first < have.size() && want[first] == have[first]) ++first;
    size_t last = want.size();
    if (want.size() == have.size())
        while (last > first && want[last - 1] == have[last - 1]) --last;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = pwrite(fd, want.data() + first, last - first, static_cast<off_t>(first)) ==
                  static_cast<ssize_t>(last - first) &&
              ftruncate(fd, static_cast<off_t>(want.size())) == 0;
    return close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: restore PRISTINE DIR\n");
        return 2;
    }
    const std::string pristine = argv[1], dir = argv[2];
    const std::set<std::string> wanted = regularFiles(pristine);
    std::string want, have;
    for (const std::string& name : wanted) {
        const std::string path = dir + "/" + name;
        if (!readFile(pristine + "/" + name, want)) {
            std::perror(name.c_str());
            return 1;
        }
        if (readFile(path, have) && have == want) continue;
        if (!mend(path, want, have)) {
            std::perror(path.c_str());
            return 1;
        }
    }
    for (const std::string& name : regularFiles(dir))
        if (!wanted.count(name)) unlink((dir + "/" + name).c_str());
    return 0;
}
