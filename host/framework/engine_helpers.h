#pragma once
// The web engine's helper processes (web, network and GPU processes) are children of this
// process. A relaunch replaces the image that knows them: they must be gone and reaped first, or
// they linger beside the new run's own helpers and end as zombies nobody waits for.

#include <string_view>

namespace korvane::framework::detail {

// Whether a child's executable (the text of its /proc/<pid>/exe) is one of the engine's helpers,
// which it names WebKit<kind>Process. An update of the engine's package may have replaced the
// file since, which the kernel marks on the link.
bool is_engine_helper(std::string_view executable);

// Ends the engine's helpers among this process's children and reaps them, together with every
// child that has already ended. Each helper is let go the way a normal end lets it go, by its
// connection closing; only one that does not end then is signalled. Other children that still
// run (a package tool, say) are left alone. Bounded: a helper that does not end even when killed
// is given up on.
void end_engine_helpers();

}  // namespace korvane::framework::detail
