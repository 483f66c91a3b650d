#pragma once
// One store: a JSON object of entries kept in memory, backed by its file. Any thread; every
// member takes the store's lock.

#include <cstddef>
#include <expected>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace korvane::services::store {

class KeyValueStore {
 public:
  // `defaults` (an object, or null for none) fill the keys the file does not hold, and are what
  // reset() returns to. With `auto_save` every change is saved at once.
  KeyValueStore(std::string file_path, nlohmann::json defaults, bool auto_save);

  // Reads the file: its entries over the defaults (or alone with `ignore_defaults`). A missing
  // file gives the defaults; a file that cannot be read leaves the entries as they were.
  std::expected<void, std::string> reload(bool ignore_defaults = false);
  std::expected<void, std::string> save() const;

  const std::string& file_path() const { return file_path_; }
  bool auto_save() const { return auto_save_; }

  std::optional<nlohmann::json> get(const std::string& key) const;
  void set(const std::string& key, nlohmann::json value);
  bool has(const std::string& key) const;
  // False when there was no such key.
  bool erase(const std::string& key);
  void clear();
  // Back to the defaults.
  void reset();

  nlohmann::json keys() const;
  nlohmann::json values() const;
  nlohmann::json entries() const;  // [[key, value], ...]
  std::size_t length() const;

 private:
  mutable std::mutex mutex_;
  const std::string file_path_;
  const nlohmann::json defaults_;
  const bool auto_save_;
  nlohmann::json entries_ = nlohmann::json::object();
};

}  // namespace korvane::services::store
