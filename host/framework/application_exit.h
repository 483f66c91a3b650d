#pragma once
// The end of the process: every service's exit handling, then exit or a fresh start.

#include <string>

namespace korvane::framework {
struct ApplicationState;
}

namespace korvane::framework::detail {

// Main thread. Runs once; a second call while ending does nothing. Does not return.
void end_application(ApplicationState& app, int code, bool restart);

// Writes the message and ends the process with status 101 (start-up faults inside the loop).
[[noreturn]] void fail_fatally(const std::string& message);

}  // namespace korvane::framework::detail
