#include "host/framework/main_thread.h"

#include <glib.h>

#include <deque>
#include <mutex>
#include <thread>

namespace korvane::framework {
namespace {

// Static initialisation runs on the thread that starts the process, which is the one that
// runs the GTK main loop.
const std::thread::id kMainThread = std::this_thread::get_id();

// One queue drained by one idle source keeps every posted task in posting order, whichever
// thread posted it.
struct MainQueue {
  std::mutex mutex;
  std::deque<MainTask> tasks;
  bool drain_scheduled = false;
};

MainQueue& queue() {
  static auto* q = new MainQueue;  // never destroyed: workers may post while the process ends
  return *q;
}

gboolean drain(gpointer) {
  for (;;) {
    MainTask task;
    {
      std::lock_guard lock(queue().mutex);
      if (queue().tasks.empty()) {
        queue().drain_scheduled = false;
        return G_SOURCE_REMOVE;
      }
      task = std::move(queue().tasks.front());
      queue().tasks.pop_front();
    }
    task();
  }
}

}  // namespace

bool on_main_thread() { return std::this_thread::get_id() == kMainThread; }

void post_to_main(MainTask task) {
  bool schedule = false;
  {
    std::lock_guard lock(queue().mutex);
    queue().tasks.push_back(std::move(task));
    schedule = !queue().drain_scheduled;
    queue().drain_scheduled = true;
  }
  if (schedule) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, drain, nullptr, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
  }
}

void run_on_main(MainTask task) {
  if (on_main_thread()) {
    task();
  } else {
    post_to_main(std::move(task));
  }
}

}  // namespace korvane::framework
