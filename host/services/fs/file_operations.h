#pragma once
// The file work behind the file-system calls, on paths that have passed the scope. Each acts on
// the path as it was judged, reached without following a link (see entry_location.h), and names
// the path as the call did in its failures: "<what> <path>: <description> (os error <n>)".

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/services/fs/call_path.h"
#include "host/services/fs/file_options.h"

namespace korvane::services::fs {

using Bytes = std::vector<std::uint8_t>;

// An open file descriptor, closed with the object. Any thread; calls are serialised.
class OpenFile {
 public:
  explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // Writes all of `data` at the file's position; answers the number of bytes written.
  std::expected<std::uint64_t, std::string> write(std::span<const std::uint8_t> data);
  std::expected<void, std::string> truncate(std::uint64_t length);

 private:
  std::mutex mutex_;
  int descriptor_;
};

// Reads a text file line by line; a line is given without its "\n" (or "\r\n").
class LineReader {
 public:
  explicit LineReader(int descriptor) : descriptor_(descriptor) {}
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, or nothing at the end of the file.
  std::expected<std::optional<std::string>, std::string> next();

 private:
  std::mutex mutex_;
  int descriptor_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool at_end_ = false;
};

struct DirectoryEntry {
  std::string name;
  bool is_directory = false;
  bool is_file = false;
  bool is_symlink = false;  // the entry itself is a link; the other two then stay false
};

// Whole-file reads take regular files only: a device, FIFO or socket may never come to an end.
std::expected<Bytes, std::string> read_whole_file(const CheckedPath& path);
std::expected<void, std::string> write_whole_file(const CheckedPath& path,
                                                  std::span<const std::uint8_t> data,
                                                  const WriteOptions& options);
std::expected<std::unique_ptr<OpenFile>, std::string> open_file(const CheckedPath& path,
                                                                const OpenOptions& options);
std::expected<std::unique_ptr<LineReader>, std::string> open_line_reader(const CheckedPath& path);
std::expected<void, std::string> truncate_file(const CheckedPath& path, std::uint64_t length);
// False when the path does not exist.
std::expected<bool, std::string> path_exists(const CheckedPath& path);
std::expected<void, std::string> make_directory(const CheckedPath& path,
                                                const MakeDirectoryOptions& options);
// Entries in name order.
std::expected<std::vector<DirectoryEntry>, std::string> list_directory(const CheckedPath& path);
// A directory only when empty unless `recursive`; links are removed, never followed, at any depth.
std::expected<void, std::string> remove_path(const CheckedPath& path, bool recursive);
std::expected<void, std::string> rename_path(const CheckedPath& from, const CheckedPath& to);
// Replaces `to` when it exists; the copy keeps the source's permission bits. The source must be a
// regular file.
std::expected<void, std::string> copy_file(const CheckedPath& from, const CheckedPath& to);

}  // namespace korvane::services::fs
