// pelondx: compiles FidoNet nodelists into the node index pelorin.ndx that
// pelorun reads.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/msgheader.h"
#include "platform/platform.h"
#include "tools/dailylist.h"
#include "tools/indexfile.h"
#include "tools/nodelist.h"
#include "tools/options.h"

namespace {

constexpr const char* kDefaultIndex = "pelorin.ndx";
// Problems shown per nodelist; the rest are only counted.
constexpr size_t kProblemsShown = 100;

enum ExitCode { kWritten = 0, kNothingWritten = 1 };

constexpr const char* kHelp =
    "Usage: pelondx [-q] [-o INDEX] NODELIST...\n"
    "Compiles FidoNet nodelists into the node index that pelorun reads.\n"
    "\n"
    "  NODELIST            a nodelist file; a name that is not a file is the base\n"
    "                      name of a daily nodelist and stands for the newest\n"
    "                      NAME.nnn beside it (by file date, then day number)\n"
    "  -o, --output INDEX  write the index to INDEX (default pelorin.ndx)\n"
    "  -q, --quiet         no summary on stdout, only the problems on stderr\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "Every zone, region, host, hub and node of the lists is indexed once; points\n"
    "are not. Malformed lines are reported on stderr as FILE:LINE: message and\n"
    "skipped. The index is written under a temporary name and renamed, so a run\n"
    "that fails leaves the old index as it was.\n"
    "\n"
    "Exit status: 0 when the index was written; 1 when nothing usable was read or\n"
    "the index could not be written (nothing is changed then); 2 on a usage error.\n";

constexpr tools::ToolOption kOptions[] = {{'o', "output", true}, {'q', "quiet", false}};
constexpr tools::Tool kTool = {"pelondx", kHelp, kOptions};

// The default output name stands unless -o replaces it; main checks both names and lists only
// after the whole line is read.
struct Options {
    std::string output = kDefaultIndex;
    std::vector<std::string> nodelists;
    bool quiet = false;
};

// Index entries of all lists, each system once (the first line that lists it).
class Index {
  public:
    // Appends the entries not seen yet; returns how many were new.
    size_t add(const std::vector<common::NodeIndexEntry>& entries) {
        size_t added = 0;
        for (const common::NodeIndexEntry& e : entries) {
            // One number per address: zone from bit 32 up, net in bits 16 to 31, node in bits 0 to
            // 15. 2:5020/100 gives 0x2139C0064. Keys stay distinct only while net and node fit in
            // 16 bits each.
            uint64_t key = uint64_t{e.zone} << 32 | uint64_t{e.net} << 16 | e.node;
            // insert reports false for a key already present, so the earlier entry stands, and the
            // order of the lists on the command line decides which one wins.
            if (!seen_.insert(key).second) continue;
            entries_.push_back(e);
            ++added;
        }
        return added;
    }
    // The reference is into the index itself: a later add may move the elements, so iterators or
    // pointers taken from it do not outlive that call.
    const std::vector<common::NodeIndexEntry>& entries() const { return entries_; }

  private:
    // Holds the key of each element of entries_; add must extend both together, or repeats would
    // slip in or new systems be lost.
    std::unordered_set<uint64_t> seen_;
    std::vector<common::NodeIndexEntry> entries_;
};

// With 250 problems the first 100 are printed and the last line says 150 more; with exactly 100
// there is no such line.
void reportProblems(const std::string& path, const std::vector<nodelist::Problem>& problems) {
    for (size_t i = 0; i < problems.size() && i < kProblemsShown; ++i)
        std::fprintf(stderr, "%s:%zu: %s\n", path.c_str(), problems[i].line,
                     problems[i].message.c_str());
    if (problems.size() > kProblemsShown)
        std::fprintf(stderr, "%s: %zu more malformed lines not shown\n", path.c_str(),
                     problems.size() - kProblemsShown);
}

// "1 system", "2 systems".
std::string counted(size_t count, const char* noun) {
    // Only fits nouns that take a plain "s"; a count of 0 gives the plural too.
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Reads one nodelist argument into the index; its problems go to stderr, a
// summary line to stdout unless `quiet`.
void compileNodelist(const std::string& argument, bool quiet, Index& index) {
    std::string path = nodelist::resolveNodelist(argument);
    if (path.empty()) {
        std::fprintf(stderr, "pelondx: %s: no such file, and no %s.nnn\n", argument.c_str(),
                     argument.c_str());
        // A list that can't be found or read is reported and passed over, and the remaining lists
        // are still compiled.
        return;
    }
    std::string text;
    if (!platform::readWholeFile(path, text)) {
        std::fprintf(stderr, "pelondx: can't read %s: %s\n", path.c_str(), std::strerror(errno));
        return;
    }
    nodelist::ParseResult result = nodelist::parseNodelist(text);
    reportProblems(path, result.problems);
    // Comes before the quiet test, since quiet drops the summary and not the entries.
    size_t added = index.add(result.entries);
    if (quiet) return;
    // Counts what this list holds, repeats included: 500 entries of which 480 were new read "500
    // systems, 20 already listed".
    std::string summary = path + ": " + counted(result.entries.size(), "system");
    if (added != result.entries.size())
        summary += ", " + std::to_string(result.entries.size() - added) + " already listed";
    if (!result.problems.empty())
        summary += ", " + counted(result.problems.size(), "line") + " skipped";
    std::printf("%s\n", summary.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    platform::loadTestSeams();
    Options options;
    // Accepts every option it is given; an empty -o value is caught after the walk instead. A
    // repeated -o keeps the last name.
    const auto take = [&options](int code, const char* value) {
        if (code == 'o') options.output = value;
        if (code == 'q') options.quiet = true;
        return true;
    };
    if (const std::optional<int> answered =
            tools::readCommandLine(kTool, argc, argv, take, options.nodelists))
        return *answered;
    if (options.output.empty()) return tools::usageError(kTool, "the index name is empty");
    if (options.nodelists.empty()) return tools::usageError(kTool, "no nodelist given");
    Index index;
    for (const std::string& argument : options.nodelists)
        compileNodelist(argument, options.quiet, index);
    // Leaving before writeNodeIndex keeps an existing index from being replaced by an empty one
    // when no list gave a system.
    if (index.entries().empty()) {
        std::fprintf(stderr, "pelondx: no systems read; %s not written\n", options.output.c_str());
        return kNothingWritten;
    }
    std::string error;
    // The entries are passed in the order they were added, list by list; no sorting takes place on
    // this side.
    if (!nodelist::writeNodeIndex(options.output, index.entries(), error)) {
        std::fprintf(stderr, "pelondx: %s; %s not changed\n", error.c_str(),
                     options.output.c_str());
        return kNothingWritten;
    }
    // This total counts each system once over all lists, so it can be lower than the sum of the
    // summary lines above it.
    if (!options.quiet)
        std::printf("%s: %s written\n", options.output.c_str(),
                    counted(index.entries().size(), "system").c_str());
    // Reached even when some of the lists were passed over or had malformed lines: one system read
    // and a successful write are enough for status 0.
    return kWritten;
}
