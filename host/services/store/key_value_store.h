#pragma once
// One store: a JSON object of entries kept in memory, backed by its file. Any thread; every
// member takes the store's lock.
//
// Several instances of the program may hold the same store file, each with entries of its own. A
// save writes this instance's changes (the keys it set and deleted since it last read or saved
// the file) on top of what the file holds at that moment, under a lock that all instances share
// (store_lock.h), so that another instance's saved keys stay. What another instance saved is seen
// here after the next save or reload: until then get() answers this instance's own view.

#include <cstddef>
#include <expected>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "host/services/store/store_changes.h"

namespace korvane::services::store {

class KeyValueStore {
 public:
  // `defaults` (an object, or null for none) fill the keys the file does not hold, and are what
  // reset() returns to. With `auto_save` every change is saved at once.
  KeyValueStore(std::string file_path, nlohmann::json defaults, bool auto_save);

  // Reads the file: its entries over the defaults (or alone with `ignore_defaults`). Changes not
  // saved yet are dropped. A missing file gives the defaults; a file that cannot be read leaves
  // the entries and changes as they were.
  std::expected<void, std::string> reload(bool ignore_defaults = false);
  // Lays this instance's changes on the file as it is now and writes it; the entries are then
  // the file's. A file that cannot be read (damaged) is left as it is and fails the save; the
  // changes wait for the next one.
  std::expected<void, std::string> save();

  const std::string& file_path() const { return file_path_; }
  bool auto_save() const { return auto_save_; }

  std::optional<nlohmann::json> get(const std::string& key) const;
  void set(const std::string& key, nlohmann::json value);
  bool has(const std::string& key) const;
  // False when there was no such key.
  bool erase(const std::string& key);
  // Deletes every key this instance holds; keys another instance saved since this one last read
  // the file are not known here and stay.
  void clear();
  // Back to the defaults: the keys this instance holds are deleted, the defaults written.
  void reset();

  nlohmann::json keys() const;
  nlohmann::json values() const;
  nlohmann::json entries() const;  // [[key, value], ...]
  std::size_t length() const;

 private:
  void erase_every_entry();

  mutable std::mutex mutex_;
  const std::string file_path_;
  const nlohmann::json defaults_;
  const bool auto_save_;
  nlohmann::json entries_ = nlohmann::json::object();
  StoreChanges changes_;
};

}  // namespace korvane::services::store
