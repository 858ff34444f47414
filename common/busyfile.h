// The busy file that keeps two runs of the tracker, or the tracker and the
// setup, apart. Its owner writes its process id into it and holds an advisory
// lock on it for its whole life, so that a file left by a run that died can be
// told from one in use. A busy file without a process id (made by hand, say
// for maintenance) always means busy.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace common {

inline constexpr const char* kBusyFile = "pelorin.bsy";

enum class BusyState {
    Taken,       // this run owns it and removes it at its end
    Busy,        // another run holds it, or it holds no process id
    NotCreated,  // it could not be created for another reason; the run goes on
};

class BusyLock {
  public:
    BusyLock(BusyLock&&) = default;
    BusyLock& operator=(BusyLock&&) = delete;
    ~BusyLock() { release(); }

    BusyState state() const { return state_; }
    // The process id in a stale busy file that this run took over, else 0.
    int staleProcess() const { return staleProcess_; }
    // Removes the busy file when this run owns it and it is still the one this
    // run holds, then lets the lock go. Later calls do nothing.
    void release();

  private:
    friend BusyLock takeBusyLock(const std::string& path);
    explicit BusyLock(std::string path) : path_(std::move(path)) {}

    std::string path_;
    BusyState state_ = BusyState::Busy;
    std::unique_ptr<platform::File> file_;  // open and locked while Taken
    int staleProcess_ = 0;
};

// Creates the busy file exclusively, so that two runs started at the same
// moment cannot both go on. An existing one whose process id is there but
// whose lock is free (its holder is gone) is taken over. Where the file system
// gives no locks the file stays without a process id, as one made by hand.
BusyLock takeBusyLock(const std::string& path = kBusyFile);

}  // namespace common
