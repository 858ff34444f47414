/*
 * Runs a program in a tmux server of its own and turns key presses, clicks and screen reads into
 * tmux commands, which all go through tmux() to the session's private socket. Waits are polling
 * loops that capture the screen afresh on each round; their outcome passes through met(), and one
 * miss shortens the time budget() grants to later ones. The exit code does not come from the
 * screen: the shell in the pane writes it to a file in a temporary state directory, where
 * waitForExit() picks it up.
 */
#include "tmuxdriver.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "fixtures/sandbox.h"

namespace e2e {

namespace {

constexpr auto kPollInterval = 50ms;
constexpr std::chrono::milliseconds kFirstEscapeResend = 2000ms;
constexpr std::chrono::milliseconds kWaitAfterAMiss = 1000ms;

// The process id separates test processes running side by side, the atomic counter separates
// sessions within one process, and the clock digits make a clash with a leftover socket of a
// reused id unlikely.
std::string uniqueSocketName() {
    static std::atomic<int> counter{0};
    return "pelocfg-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
}

std::string makeStateDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/pelocfg-tmux-XXXXXX";
    // mkdtemp replaces the X's in place, so tmpl holds the real name afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

// The condition is tested before the clock, so even a zero or negative timeout gets one check, and
// a last check follows the final sleep. A slow check is not interrupted and can run past the
// timeout.
template <class Done>
bool pollUntil(std::chrono::milliseconds timeout, Done done) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace

// Nothing is special inside single quotes but the quote itself, so each one closes the string,
// adds an escaped quote and reopens it: it's becomes 'it'\''s'. An empty word becomes '' and still
// counts as an argument.
std::string shellQuote(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

TmuxSession::TmuxSession(const std::string& workDir, const std::string& program,
                         const std::vector<std::string>& args, const std::vector<std::string>& env)
    : socket_(uniqueSocketName()), stateDir_(makeStateDir()) {
    std::string command = "env TERM=tmux-256color";
    for (const std::string& e : env) command += " " + shellQuote(e);
    command += " " + shellQuote(program);
    for (const std::string& a : args) command += " " + shellQuote(a);
    const std::string exitFile = shellQuote(stateDir_ + "/exitcode");
    // The code is written under another name and then renamed, so a poll never reads a
    // half-written file. The sleep keeps the pane, and with it the last screen, for ten minutes
    // after the program has ended.
    command += "; echo $? > " + exitFile + ".part && mv " + exitFile + ".part " + exitFile +
               "; exec sleep 600";
    // The empty configuration keeps a user's own tmux settings from changing keys or layout.
    tmux({"-f", "/dev/null", "new-session", "-d", "-s", "main", "-x", "80", "-y", "25", "-c",
          workDir, "sh", "-c", command});
    alive_ = true;
}

TmuxSession::~TmuxSession() {
    // The server goes first, so that the shell in the pane does not write into the directory while
    // it is being removed.
    kill();
    std::error_code ec;
    std::filesystem::remove_all(stateDir_, ec);
}

std::string TmuxSession::tmux(const std::vector<std::string>& args) const {
    // Inside a tmux session TMUX points at the outer server; without it only the -L socket decides
    // which server is meant.
    std::vector<std::string> all = {"-u", "TMUX", "tmux", "-L", socket_};
    all.insert(all.end(), args.begin(), args.end());
    return fixtures::runProgram("/usr/bin/env", all, "/").output;
}

void TmuxSession::sendKey(const std::string& key) { tmux({"send-keys", "-t", "main", key}); }

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", "main"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

bool TmuxSession::sendKeyAndWaitForChange(const std::string& key,
                                          std::chrono::milliseconds timeout) {
    // Captured before the key goes out: a later capture could already show the effect, and the
    // wait would then see no change.
    const std::string before = screen(true);
    sendKey(key);
    return met(pollUntil(budget(timeout), [&] { return screen(true) != before; }));
}

std::chrono::milliseconds TmuxSession::budget(std::chrono::milliseconds timeout) const {
    // After a miss 30000 ms becomes 1000 ms, while a wait of 500 ms stays at 500.
    return missed_ ? std::min(timeout, kWaitAfterAMiss) : timeout;
}

bool TmuxSession::met(bool condition) const {
    // The mark is never taken back, so it holds for the rest of the session.
    if (!condition) missed_ = true;
    return condition;
}

bool TmuxSession::sendKeyUntil(const std::string& key,
                               const std::function<bool(const std::string&)>& done,
                               std::chrono::milliseconds timeout) {
    timeout = budget(timeout);
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Other keys start with the whole budget, which the first wait uses up. With 30 seconds,
    // Escape goes out at about 0, 2, 6 and 14 seconds; after an earlier miss the budget of one
    // second ends before the first resend.
    std::chrono::milliseconds patience = key == "Escape" ? kFirstEscapeResend : timeout;
    for (;;) {
        sendKey(key);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (pollUntil(std::min(patience, left), [&] { return done(screen()); })) return true;
        if (std::chrono::steady_clock::now() >= end) return met(false);
        patience *= 2;
    }
}

bool TmuxSession::sendKeyUntilGone(const std::string& key, const std::string& text,
                                   std::chrono::milliseconds timeout) {
    return sendKeyUntil(
        key, [&](const std::string& screen) { return screen.find(text) == std::string::npos; },
        timeout);
}

void TmuxSession::click(int column, int row) {
    // Column 5, row 3 gives ESC[<0;5;3M for the press and the same with a small m for the release.
    const std::string at = std::to_string(column) + ";" + std::to_string(row);
    for (const std::string& report : {"\x1b[<0;" + at + "M", "\x1b[<0;" + at + "m"}) {
        std::vector<std::string> args = {"send-keys", "-t", "main", "-H"};
        for (unsigned char c : report) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", c);
            args.push_back(hex);
        }
        tmux(args);
    }
}

void TmuxSession::sendText(const std::string& text) {
    // With -l the word Enter is typed as five letters, and -- allows text that starts with a dash.
    tmux({"send-keys", "-t", "main", "-l", "--", text});
}

std::string TmuxSession::screen(bool escapes) const {
    if (escapes) return tmux({"capture-pane", "-p", "-e", "-t", "main"});
    return tmux({"capture-pane", "-p", "-t", "main"});
}

std::string TmuxSession::row(int row) const {
    std::istringstream in(screen());
    std::string line;
    for (int i = 1; std::getline(in, line); ++i)
        if (i == row) return line;
    return "";
}

// With escapes, a text whose colour changes part way has attribute codes inside it and is not
// found as one piece.
bool TmuxSession::waitFor(const std::string& text, std::chrono::milliseconds timeout,
                          bool escapes) const {
    return met(pollUntil(budget(timeout),
                         [&] { return screen(escapes).find(text) != std::string::npos; }));
}

bool TmuxSession::waitUntil(const std::function<bool(const std::string&)>& done,
                            std::chrono::milliseconds timeout) const {
    return met(pollUntil(budget(timeout), [&] { return done(screen()); }));
}

// Holds at once if the text has not been drawn yet, so wait for it to appear first.
bool TmuxSession::waitForGone(const std::string& text, std::chrono::milliseconds timeout) const {
    return met(
        pollUntil(budget(timeout), [&] { return screen().find(text) == std::string::npos; }));
}

std::optional<int> TmuxSession::waitForExit(std::chrono::milliseconds timeout) const {
    std::optional<int> code;
    pollUntil(budget(timeout), [&] {
        // Opened anew on each poll, since the file appears only after the program has ended; until
        // then reading fails and code stays empty.
        std::ifstream in(stateDir_ + "/exitcode");
        int value = 0;
        if (in >> value) code = value;
        return code.has_value();
    });
    met(code.has_value());
    return code;
}

std::optional<int> TmuxSession::programPid() const {
    // The pane runs sh, whose one child is the program (env executes it).
    const std::string panePid = tmux({"display-message", "-p", "-t", "main", "#{pane_pid}"});
    const int shell = std::atoi(panePid.c_str());
    if (shell <= 0) return std::nullopt;
    const std::string children =
        "/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children";
    std::ifstream in(children);
    int program = 0;
    if (!(in >> program) || program <= 0) return std::nullopt;
    return program;
}

bool TmuxSession::signalProgram(int signal) const {
    const std::optional<int> program = programPid();
    // The :: is needed because the member kill() hides the system call.
    return program && ::kill(*program, signal) == 0;
}

void TmuxSession::kill() {
    // Makes a second call do nothing, such as the destructor's after an explicit kill().
    if (!alive_) return;
    tmux({"kill-server"});
    alive_ = false;
}

}  // namespace e2e
