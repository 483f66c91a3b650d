#pragma once
// The main thread owns GTK and WebKit. These helpers carry work onto its main loop.

#include <functional>

namespace korvane::framework {

using MainTask = std::move_only_function<void()>;

// Runs `task` on the main loop: at once when called on the main thread, else queued in order.
void run_on_main(MainTask task);

// Queues `task` on the main loop even when called on the main thread.
void post_to_main(MainTask task);

bool on_main_thread();

}  // namespace korvane::framework
