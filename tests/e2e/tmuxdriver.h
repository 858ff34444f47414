// Drives a full-screen program in a detached tmux session of its own: start
// it at 80x25 in a directory, send keys, read the screen, wait for texts and
// for the exit code. Every session runs on its own server socket, so tests
// can run in parallel; the destructor kills the server.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// How long a wait lasts before it fails: long enough for a loaded 2-core CI
// machine running the tests in parallel (a wait ends as soon as its condition
// holds, so only a failing test waits this long); polls are 50 ms apart.
inline constexpr std::chrono::milliseconds kDefaultWait = 30000ms;

class TmuxSession {
  public:
    // Runs `program` with `args` in `workDir`; `env` holds extra "NAME=value"
    // entries for the program. The pane stays after the program has ended.
    TmuxSession(const std::string& workDir, const std::string& program,
                const std::vector<std::string>& args = {},
                const std::vector<std::string>& env = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // One tmux key name per call ("M-x", "F10", "C-F1", "Enter", "Escape", "DC").
    void sendKey(const std::string& key);
    // Several keys in one go: the program reads them at once, as from a fast
    // typist, with no time to draw in between.
    void sendKeys(const std::vector<std::string>& keys);
    // Sends one key and waits until the screen (colours included) differs
    // from what it was before; for keys that only move the focus.
    bool sendKeyAndWaitForChange(const std::string& key,
                                 std::chrono::milliseconds timeout = kDefaultWait);
    // Sends `key` and waits until `done(screen)` holds for the plain screen.
    // The program tells a lone Escape byte from the start of a key sequence
    // by a timeout, which makes Escape the one key whose handling hangs on
    // timing: it is sent again after 2, 4, 8... seconds without effect (one
    // that was only late has acted by then; the tests' Escapes close a box,
    // and one more on the desktop does nothing). Other keys are sent once.
    bool sendKeyUntil(const std::string& key,
                      const std::function<bool(const std::string& screen)>& done,
                      std::chrono::milliseconds timeout = kDefaultWait);
    // sendKeyUntil() with `text` gone from the screen as the condition.
    bool sendKeyUntilGone(const std::string& key, const std::string& text,
                          std::chrono::milliseconds timeout = kDefaultWait);
    // A left mouse click at `column`, `row` (1-based), as an xterm SGR report.
    void click(int column, int row);
    // Literal text, as typed.
    void sendText(const std::string& text);

    // The screen as plain text, one line per row; with `escapes` the colour
    // attributes are kept (capture-pane -e).
    std::string screen(bool escapes = false) const;
    // Row `row` (1-based) of the plain screen, or "" beyond the last row.
    std::string row(int row) const;

    // Polls the screen until `text` appears (true) or `timeout` passes (false);
    // with `escapes` the text is looked for in the screen with colours.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout = kDefaultWait,
                 bool escapes = false) const;
    // Polls until `done(screen)` holds for the plain screen.
    bool waitUntil(const std::function<bool(const std::string& screen)>& done,
                   std::chrono::milliseconds timeout = kDefaultWait) const;
    // Polls until `text` is no longer on the screen.
    bool waitForGone(const std::string& text,
                     std::chrono::milliseconds timeout = kDefaultWait) const;
    // The program's exit code once it has ended, or nullopt after `timeout`.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = kDefaultWait) const;

    // The running program's process id; nullopt when it is not running.
    std::optional<int> programPid() const;
    // Sends `signal` to the running program; false when it is not running.
    bool signalProgram(int signal) const;

    // Ends the session and its server (also done by the destructor).
    void kill();

    const std::string& socket() const { return socket_; }

  private:
    std::string tmux(const std::vector<std::string>& args) const;
    // Once a wait has failed, the program no longer follows the test: later
    // waits give up after a second, so that a failing test ends soon.
    std::chrono::milliseconds budget(std::chrono::milliseconds timeout) const;
    // `condition`, a failed one noted for budget().
    bool met(bool condition) const;
    mutable bool missed_ = false;
    std::string socket_;
    std::string stateDir_;  // holds the exit-code file, outside the work directory
    bool alive_ = false;
};

// Shell single-quoting of one word.
std::string shellQuote(const std::string& word);

}  // namespace e2e
