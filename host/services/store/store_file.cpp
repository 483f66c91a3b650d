#include "host/services/store/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "host/json/json_nesting.h"
#include "host/services/store/save_temporary.h"
#include "host/system/os_error.h"

namespace korvane::services::store {
namespace {

std::string failure(std::string_view what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + system::os_error_text(error);
}

int write_all(int descriptor, std::string_view text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<std::size_t>(count);
  }
  return 0;
}

}  // namespace

std::expected<std::optional<nlohmann::json>, std::string> read_store_file(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ENOENT) return std::optional<nlohmann::json>();
    return std::unexpected(failure("cannot open store file", path, errno));
  }
  std::string text;
  char chunk[16 * 1024];
  for (;;) {
    const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
    if (count < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(descriptor);
      return std::unexpected(failure("cannot read store file", path, error));
    }
    if (count == 0) break;
    text.append(chunk, static_cast<std::size_t>(count));
  }
  ::close(descriptor);
  const auto damaged = [&](std::string_view why) {
    return std::unexpected("store file " + path + " does not hold a JSON object" +
                           std::string(why));
  };
  // Reading alone would take any depth, but the entries are copied and written out again, and
  // that recurses once per level.
  if (json_text::nested_too_deep(text)) return damaged(": " + json_text::nested_too_deep_text());
  nlohmann::json entries = nlohmann::json::parse(text, nullptr, false);
  if (entries.is_discarded() || !entries.is_object()) return damaged("");
  return std::optional<nlohmann::json>(std::move(entries));
}

std::expected<void, std::string> save_store_file(const std::string& path,
                                                 const nlohmann::json& entries) {
  const std::filesystem::path target(path);
  const std::filesystem::path directory = target.parent_path();
  std::error_code made;
  std::filesystem::create_directories(directory, made);
  if (made) return std::unexpected(failure("cannot create directory", directory, made.value()));

  // Invalid UTF-8 in a text is written as replacement characters rather than failing the save.
  const std::string text = entries.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);

  auto created = create_save_temporary(path);
  if (!created) {
    return std::unexpected(failure("cannot create a file beside", path, created.error()));
  }
  const int descriptor = created->descriptor;
  const std::string& temporary = created->path;
  // The lock holds while any descriptor of the file is open: this second one keeps the temporary
  // claimed from the checked close below until the rename has taken its name away.
  const int claim = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  const auto abandon = [&](std::string_view what, int error, bool still_open) {
    if (still_open) ::close(descriptor);
    ::unlink(temporary.c_str());
    if (claim >= 0) ::close(claim);
    return std::unexpected(failure(what, path, error));
  };
  if (claim < 0) return abandon("cannot write store file", errno, true);
  if (const int error = write_all(descriptor, text); error != 0) {
    return abandon("cannot write store file", error, true);
  }
  if (::fsync(descriptor) != 0) return abandon("cannot write store file", errno, true);
  if (::close(descriptor) != 0) return abandon("cannot write store file", errno, false);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return abandon("cannot replace store file", errno, false);
  }
  ::close(claim);
  // Make the rename itself durable; a failure here leaves a complete file either way.
  const int directory_descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_descriptor >= 0) {
    ::fsync(directory_descriptor);
    ::close(directory_descriptor);
  }
  return {};
}

}  // namespace korvane::services::store
