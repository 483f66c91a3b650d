#pragma once
// Hands addresses and files to the desktop: its default application, a named program, or the
// file manager. Programs are started directly, never through a shell: the address is outside
// input. Main thread only.

#include <expected>
#include <functional>
#include <string>

namespace korvane::services {

// The file: URI of a local path.
std::string uri_for_file(const std::string& path);

// Opens the URI with the desktop's default application for its scheme or file type.
std::expected<void, std::string> open_with_default_application(const std::string& uri);

// Starts `program` (looked up on PATH) with the one argument `target`.
std::expected<void, std::string> open_with_program(const std::string& program,
                                                   const std::string& target);

// Asks the file manager to show the file selected (org.freedesktop.FileManager1.ShowItems);
// when no file manager answers, opens the folder that holds it. `done` gets the outcome.
void reveal_in_file_manager(const std::string& path,
                            std::function<void(std::expected<void, std::string>)> done);

}  // namespace korvane::services
