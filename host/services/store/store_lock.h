#pragma once
// The lock that makes the saves of one store file take turns, across every instance of the
// program: an exclusive flock on the store's lock file (see side_file_names.h). The system lets go
// of it when the holder's descriptor closes, also when the holder is killed, so a dead instance
// never keeps the others from saving. The lock file is made once and stays; it is never written.

#include <chrono>
#include <expected>
#include <string>

namespace korvane::services::store {

class StoreLock {
 public:
  StoreLock(StoreLock&& other) noexcept;
  StoreLock& operator=(StoreLock&&) = delete;
  StoreLock(const StoreLock&) = delete;
  ~StoreLock();

 private:
  friend std::expected<StoreLock, std::string> lock_store_file(const std::string&,
                                                               std::chrono::milliseconds);
  explicit StoreLock(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
};

// How long a save waits for the instance that holds the lock. A save holds it for one small
// write; waiting this long means the holder hangs (a stopped process), and the save fails rather
// than the window.
inline constexpr std::chrono::milliseconds store_lock_wait{10'000};

// Takes the lock of the store file `store_path`, making the lock file and the missing parent
// directories. Fails when another holder keeps it longer than `wait`, or the lock file cannot be
// made or is no regular file.
std::expected<StoreLock, std::string> lock_store_file(
    const std::string& store_path, std::chrono::milliseconds wait = store_lock_wait);

}  // namespace korvane::services::store
