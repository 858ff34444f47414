// The test seams of seam builds (CMake option PELORIN_FAULT_SEAM): the fault
// table that fails the n-th call of a kind, and the fixed clock. Their state
// lives here and nowhere else; builds without the option compile noseam.cpp.
#include "platform/seam.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

constexpr int kFaultKinds = 13;

struct FaultSlot {
    int calls = 0;   // counted calls of this kind since the fault was set
    int failAt = 0;  // 0: no fault armed
    int error = 0;
    std::string pattern;  // empty: every file counts
};

std::array<FaultSlot, kFaultKinds>& faultSlots() {
    static std::array<FaultSlot, kFaultKinds> slots;
    return slots;
}

// Where a fired fault is recorded (PELORIN_FAULTS_FIRED), so that a test can
// tell a fault that hit from one armed past the last call of its kind.
std::string& firedRecord() {
    static std::string path;
    return path;
}

// The Unix time PELORIN_NOW gives every clock reading, or -1.
std::time_t& fixedClock() {
    static std::time_t when = -1;
    return when;
}

void recordFiredFault(FaultKind kind, std::string_view path) {
    if (firedRecord().empty()) return;
    int fd = ::open(firedRecord().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string line = std::to_string(static_cast<int>(kind)) + " ";
    line.append(path);
    line += '\n';
    [[maybe_unused]] ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

std::string_view lastComponent(std::string_view path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

bool faultHits(FaultKind kind, std::string_view path) {
    FaultSlot& s = faultSlots()[static_cast<int>(kind)];
    if (s.failAt == 0) return false;
    if (!s.pattern.empty() && !wildcardMatch(s.pattern, lastComponent(path))) return false;
    if (++s.calls != s.failAt) return false;
    s.failAt = 0;
    int error = s.error;
    recordFiredFault(kind, path);
    errno = error;
    return true;
}

void injectFault(FaultKind kind, int nth, int error, std::string_view pattern) {
    FaultSlot& s = faultSlots()[static_cast<int>(kind)];
    s.calls = 0;
    s.failAt = nth;
    s.error = error;
    s.pattern.assign(pattern);
}

void clearFaults() { faultSlots() = {}; }

namespace {

// A whole decimal number above 0; anything else gives 0.
int positiveNumber(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value > 0 ? value : 0;
}

// One "kind:nth:errno[:pattern]" item; malformed items arm nothing.
void armFaultItem(std::string_view item) {
    static const char* const kNames[kFaultKinds] = {
        "open", "read",     "write",      "close", "rename", "unlink", "mkdir",
        "seek", "truncate", "shortwrite", "sync",  "lock",   "link"};
    size_t c1 = item.find(':');
    if (c1 == std::string_view::npos) return;
    size_t c2 = item.find(':', c1 + 1);
    if (c2 == std::string_view::npos) return;
    size_t c3 = item.find(':', c2 + 1);
    std::string_view kind = item.substr(0, c1);
    int nth = positiveNumber(item.substr(c1 + 1, c2 - c1 - 1));
    int error =
        positiveNumber(item.substr(c2 + 1, c3 == std::string_view::npos ? c3 : c3 - c2 - 1));
    std::string_view pattern =
        c3 == std::string_view::npos ? std::string_view() : item.substr(c3 + 1);
    if (nth == 0 || error == 0) return;
    for (int k = 0; k < kFaultKinds; ++k)
        if (kind == kNames[k]) injectFault(static_cast<FaultKind>(k), nth, error, pattern);
}

}  // namespace

bool fixedTime(std::time_t& out) {
    if (fixedClock() < 0) return false;
    out = fixedClock();
    return true;
}

void loadTestSeams() {
    fixedClock() = -1;
    if (const char* when = std::getenv("PELORIN_NOW")) {
        std::string_view text(when);
        long long value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc() && end == text.data() + text.size() && value >= 0)
            fixedClock() = static_cast<std::time_t>(value);
    }
    const char* fired = std::getenv("PELORIN_FAULTS_FIRED");
    if (fired) firedRecord() = fired;
    const char* faults = std::getenv("PELORIN_FAULTS");
    if (!faults) return;
    std::string_view all(faults);
    while (!all.empty()) {
        size_t end = all.find(',');
        armFaultItem(all.substr(0, end));
        all = end == std::string_view::npos ? std::string_view() : all.substr(end + 1);
    }
}

}  // namespace platform
