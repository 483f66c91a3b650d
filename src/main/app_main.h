#pragma once

namespace korvane::app {

// The program's entry: assembles the application, has the context built on a thread of its own,
// and hands control to the framework for good. Never returns.
[[noreturn]] void main();

}  // namespace korvane::app
