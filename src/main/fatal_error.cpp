/*
 * Writes a report of an unrecoverable start-up fault and ends the process: the source path, line,
 * column, message and any detail go to stderr in one write, then the process exits with status
 * 101.
 */
#include "src/main/fatal_error.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvane::app {

std::string_view source_path_for_report(std::string_view file_name) {
  // Compilers see absolute paths; the report names the file inside the repository.
  const auto at = file_name.rfind("src/main/");
  // rfind takes the last match, so "/build/repo/src/main/context_thread.cpp" becomes
  // "src/main/context_thread.cpp"; a path without "src/main/" is shown whole.
  return at == std::string_view::npos ? file_name : file_name.substr(at);
}

void fatal_error(std::string_view message, std::string_view detail, std::source_location where) {
  std::string report = "korvane: fatal error at ";
  report.append(source_path_for_report(where.file_name()))
      .append(":")
      .append(std::to_string(where.line()))
      .append(":")
      .append(std::to_string(where.column()))
      .append(":\n")
      .append(message);
  if (!detail.empty()) report.append(": ").append(detail);
  report.append("\n");
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  // _Exit runs no atexit handlers and no static destructors, which is why stderr is flushed first.
  std::_Exit(101);
}

}  // namespace korvane::app
