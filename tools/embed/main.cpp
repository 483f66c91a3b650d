// Build step: turns the front end's build output folder into the constant tables of the embedded
// file index, written as one C++ source.
//
//   korvane_embed <build output folder> <generated source>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tools/embed/frontend_files.h"
#include "tools/embed/perfect_hash_builder.h"
#include "tools/embed/table_source_writer.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "korvane_embed: %s\n", message.c_str());
  return 1;
}

// Writes beside the target and renames, so an interrupted build never leaves half a source that
// a later build would take as up to date.
bool write_atomically(const std::filesystem::path& target, const std::string& content) {
  std::filesystem::path partial = target;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out.flush()) return false;
  }
  std::error_code error;
  std::filesystem::rename(partial, target, error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: korvane_embed <build output folder> <generated source>");
  const std::filesystem::path folder = argv[1];
  const std::filesystem::path output = argv[2];

  auto files = korvane::embed::collect_frontend_files(folder);
  if (!files) return fail(files.error());

  std::vector<std::string_view> keys;
  keys.reserve(files->size());
  for (const auto& file : *files) keys.push_back(file.path);
  auto layout = korvane::embed::build_perfect_hash(keys);
  if (!layout) return fail(layout.error());

  if (!write_atomically(output, korvane::embed::table_source(*files, *layout))) {
    return fail("cannot write " + output.string());
  }
  return 0;
}
