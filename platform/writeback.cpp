// Waits on the disk that need not hold the program up: the write-back of a
// file system started on a second thread, and removals made several at a
// time.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/seam.h"

namespace platform {

namespace {

// Unlinks at once: on a file system that discards freed blocks as they are
// freed, each unlink waits for the device, and the waits overlap.
constexpr size_t kRemovers = 8;

// A thread that takes no signal: the termination signals stay the main
// thread's, as in a run without it.
template <typename Work>
std::thread quietThread(Work work) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    std::thread thread(std::move(work));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread;
}

}  // namespace

struct WriteBack::Worker {
    std::thread thread;
    std::atomic<bool> running{false};
};

WriteBack::WriteBack(std::string directory)
    : directory_(directory.empty() ? "." : std::move(directory)),
      worker_(std::make_unique<Worker>()) {}

WriteBack::~WriteBack() {
    if (worker_->thread.joinable()) worker_->thread.join();
}

bool WriteBack::start() {
    Worker& w = *worker_;
    if (w.running) return false;
    if (w.thread.joinable()) w.thread.join();
    w.running = true;
    w.thread = quietThread([&w, directory = directory_] {
        const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
        w.running = false;
    });
    return true;
}

std::vector<int> removeFiles(const std::vector<std::string>& paths) {
    std::vector<int> errors(paths.size(), 0);
    std::vector<size_t> chosen;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (faultHits(FaultKind::Unlink, paths[i]))
            errors[i] = errno;
        else
            chosen.push_back(i);
    }
    std::atomic<size_t> next{0};
    auto remove = [&] {
        for (size_t k; (k = next++) < chosen.size();) {
            const size_t i = chosen[k];
            if (::unlink(paths[i].c_str()) != 0) errors[i] = errno;
        }
    };
    std::vector<std::thread> removers;
    const size_t helpers = std::min(kRemovers, chosen.size()) - (chosen.empty() ? 0 : 1);
    for (size_t i = 0; i < helpers; ++i) removers.push_back(quietThread(remove));
    remove();
    for (std::thread& remover : removers) remover.join();
    return errors;
}

}  // namespace platform
