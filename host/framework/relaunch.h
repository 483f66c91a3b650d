#pragma once
// Starting the program anew in this process: the program file as it is installed now, with the
// arguments and environment of this run.

namespace korvane::framework::detail {

// Returns only when the program could not be started; errno says why.
void relaunch();

}  // namespace korvane::framework::detail
