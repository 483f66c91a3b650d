#pragma once
// The web engine's helper processes (web, network and GPU processes) are children of this
// process. A relaunch replaces the image that knows them: they must be gone and reaped first, or
// they linger beside the new run's own helpers and end as zombies nobody waits for.

namespace korvane::shell::detail {

// Ends the engine's helpers among this process's children and reaps them, together with every
// child that has already ended. Other children that still run (a package tool, say) are left
// alone. Bounded: a helper that does not end even when killed is given up on.
void end_engine_helpers();

}  // namespace korvane::shell::detail
