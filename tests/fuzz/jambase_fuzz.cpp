// Fuzz target: the JAM writer over an existing base. The input is four files
// (see fuzzing.h): ".jhr", ".jdx", ".jdt" (absent: the file does not exist)
// and a fault file whose first byte, when present, makes one file call fail
// (kind: byte % 6 of open, read, write, short write, seek, close; count:
// 1 + byte / 6 % 16). One message is posted. Afterwards either the message is
// there whole (header and subfields behind the old ".jhr", one index record
// pointing at it, the text behind the old ".jdt") or the three files hold
// what they held before, less the base header's counters.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/bytes.h"
#include "fuzzing.h"
#include "mailfmt/jam.h"
#include "mailfmt/msgfile.h"
#include "platform/platform.h"

namespace {

constexpr platform::FaultKind kFaultKinds[] = {
    platform::FaultKind::Open,       platform::FaultKind::Read, platform::FaultKind::Write,
    platform::FaultKind::ShortWrite, platform::FaultKind::Seek, platform::FaultKind::Close};

std::string contents(const std::string& path) {
    std::string bytes;
    platform::readWholeFile(path, bytes);  // a missing file reads as empty
    return bytes;
}

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "jambase: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto files = fuzzing::splitInput(data, size, 4);
    fuzzing::clearWorkDirectory();
    common::RunContext ctx = fuzzing::quietContext();
    const std::string base = fuzzing::workDirectory() + "/area";
    const char* extensions[] = {".jhr", ".jdx", ".jdt"};
    for (int i = 0; i < 3; ++i)
        if (files[i]) fuzzing::writeWorkFile(std::string("area") + extensions[i], *files[i]);
    const std::string jhr0 = files[0].value_or(""), jdx0 = files[1].value_or(""),
                      jdt0 = files[2].value_or("");
    if (files[3] && !files[3]->empty()) {
        const auto byte = static_cast<unsigned char>((*files[3])[0]);
        platform::injectFault(kFaultKinds[byte % std::size(kFaultKinds)], 1 + byte / 6 % 16, EIO);
    }

    const std::string text = "Posted text\r--- tear\r * Origin: x (1:2/3)";
    mailfmt::JamBaseHeader info;
    const common::LogSink log = common::logSink(ctx);
    auto jhr = mailfmt::jamOpenBase(base, info, log);
    bool appended = false;
    if (jhr) {
        mailfmt::JamPosting posting;
        posting.text = {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
        posting.originAddressText = "1:2/3";
        posting.fromName = "From";
        posting.toName = "To";
        posting.subject = "Subject";
        posting.serial = mailfmt::nextSerial(ctx.runCounter);
        appended = mailfmt::jamAppendMessage(base, *jhr, info, posting, log);
        mailfmt::jamCloseBase(std::move(jhr), info, log);
    }
    platform::clearFaults();

    const std::string jhr1 = contents(base + ".jhr"), jdx1 = contents(base + ".jdx"),
                      jdt1 = contents(base + ".jdt");
    const bool existed = files[0].has_value();
    if (existed && jhr0.size() < mailfmt::kJamBaseHeaderSize) {
        check(!appended && jhr1 == jhr0 && jdx1 == jdx0 && jdt1 == jdt0, "short .jhr changed");
        return 0;
    }
    const size_t headerAt = existed ? jhr0.size() : mailfmt::kJamBaseHeaderSize;
    if (!appended) {
        check(jdx1 == jdx0 && jdt1 == jdt0, "failed append left index or text");
        if (existed)
            check(jhr1.size() == jhr0.size() && jhr1.compare(24, std::string::npos, jhr0, 24) == 0,
                  "failed append left a header");
        return 0;
    }
    check(jdx1.size() == jdx0.size() + mailfmt::kJamIndexRecordSize &&
              jdx1.compare(0, jdx0.size(), jdx0) == 0,
          "index not one record longer");
    const auto* record = reinterpret_cast<const uint8_t*>(jdx1.data() + jdx0.size());
    check(common::getU32(record) == 0xFFFFFFFF && common::getU32(record + 4) == headerAt,
          "index record");
    check(jdt1.size() == jdt0.size() + text.size() && jdt1.compare(0, jdt0.size(), jdt0) == 0 &&
              jdt1.compare(jdt0.size(), std::string::npos, text) == 0,
          "text");
    check(jhr1.size() > headerAt + mailfmt::kJamMessageHeaderSize &&
              jhr1.compare(headerAt, 4, std::string("JAM\0", 4)) == 0,
          "message header");
    const auto* header = reinterpret_cast<const uint8_t*>(jhr1.data() + headerAt);
    check(headerAt + mailfmt::kJamMessageHeaderSize + common::getU32(header + 8) == jhr1.size(),
          "SubfieldLen");
    check(common::getU32(header + 60) == jdt0.size() && common::getU32(header + 64) == text.size(),
          "TxtOffset, TxtLen");
    if (existed)
        check(jhr1.compare(24, headerAt - 24, jhr0, 24, headerAt - 24) == 0, "old headers changed");
    return 0;
}
