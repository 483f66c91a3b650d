#pragma once
// The shared multi-threaded asynchronous runtime: a pool of worker threads, made on first use and
// kept until the process ends. Tasks run detached: nothing waits for them or cancels them.

#include <functional>

namespace korvane::framework {

using Task = std::move_only_function<void()>;

// Runs `task` on a worker thread.
void spawn(Task task);

}  // namespace korvane::framework
