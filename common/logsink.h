// Where a procedure below the scripts reports what happened: one log line of
// a level (the levels of the log mask). The tracker passes the run's log
// writer (common::logSink); a test passes a recorder.
#pragma once

#include <functional>
#include <string_view>

namespace common {

using LogSink = std::function<void(char level, std::string_view text)>;

}  // namespace common
