// Loaded into the measured program by the bridge memory benchmark (LD_PRELOAD): a tick of high
// priority on the main loop every 5 ms, and each gap between two ticks longer than 20 ms (a turn
// of the loop that kept everything else waiting: the window neither draws nor answers) written
// to the file KORVANE_STALL_LOG names, one line "<end> <length>" in microseconds of the
// monotonic clock, which the runner reads against the times of its own orders.

#include <glib.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr guint kTickMs = 5;
constexpr gint64 kLongestUnloggedGapUs = 20'000;

std::FILE* g_log = nullptr;
gint64 g_last_tick = 0;

gboolean tick(gpointer) {
  const gint64 now = g_get_monotonic_time();
  if (now - g_last_tick > kLongestUnloggedGapUs) {
    std::fprintf(g_log, "%lld %lld\n", static_cast<long long>(now),
                 static_cast<long long>(now - g_last_tick));
    std::fflush(g_log);
  }
  g_last_tick = now;
  return G_SOURCE_CONTINUE;
}

__attribute__((constructor)) void start_probe() {
  const char* path = std::getenv("KORVANE_STALL_LOG");
  if (!path) return;
  g_log = std::fopen(path, "a");
  // Only the program itself is measured, not the engine's helper processes it starts.
  unsetenv("LD_PRELOAD");
  unsetenv("KORVANE_STALL_LOG");
  if (!g_log) return;
  GSource* source = g_timeout_source_new(kTickMs);
  g_source_set_priority(source, G_PRIORITY_HIGH);
  g_source_set_callback(source, tick, nullptr, nullptr);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
  g_last_tick = g_get_monotonic_time();
}

}  // namespace
