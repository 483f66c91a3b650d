/*
 * Implements KeyValueStore: `entries_` is this instance's view, and `changes_` records which keys
 * were filled, written or erased since the last read or save. save() lays those changes over the
 * file as it stands at that moment, under both the store's mutex and the cross-instance file lock,
 * then adopts the merged result. The members that touch `entries_` and `changes_` take the mutex,
 * except erase_every_entry, whose callers already hold it.
 */
#include "host/services/store/key_value_store.h"

#include "host/services/store/store_file.h"
#include "host/services/store/store_lock.h"

namespace korvane::services::store {

KeyValueStore::KeyValueStore(std::string file_path, nlohmann::json defaults, bool auto_save)
    : file_path_(std::move(file_path)),
      defaults_(defaults.is_object() ? std::move(defaults) : nlohmann::json::object()),
      auto_save_(auto_save),
      entries_(defaults_) {
  for (const auto& item : defaults_.items()) changes_.filled(item.key());
}

std::expected<void, std::string> KeyValueStore::reload(bool ignore_defaults) {
  // The file is read before the mutex is taken, so a read error leaves entries and changes
  // untouched. A missing file gives an empty object.
  auto read = read_store_file(file_path_);
  if (!read) return std::unexpected(read.error());
  nlohmann::json entries = *read ? std::move(**read) : nlohmann::json::object();
  StoreChanges changes;
  if (!ignore_defaults) {
    for (const auto& item : defaults_.items()) {
      // A key the file holds keeps the file's value; only absent keys take the default.
      if (entries.contains(item.key())) continue;
      entries[item.key()] = item.value();
      changes.filled(item.key());
    }
  }
  std::lock_guard lock(mutex_);
  entries_ = std::move(entries);
  changes_ = std::move(changes);
  return {};
}

std::expected<void, std::string> KeyValueStore::save() {
  // The store's lock is held throughout, so that no change made meanwhile is lost when the
  // entries become the file's.
  std::lock_guard lock(mutex_);
  // Taking the file lock after the mutex means the file read and write below happen with no other
  // instance saving in between.
  auto held = lock_store_file(file_path_);
  if (!held) return std::unexpected(held.error());
  auto read = read_store_file(file_path_);
  if (!read) return std::unexpected(read.error());
  nlohmann::json file = *read ? std::move(**read) : nlohmann::json::object();
  changes_.apply(entries_, file);
  // A failed write returns before the entries are replaced, so the changes are kept for the next
  // save.
  if (auto saved = save_store_file(file_path_, file); !saved) return saved;
  // The entries become the merged file, so keys other instances saved now appear here.
  entries_ = std::move(file);
  changes_.clear();
  return {};
}

std::optional<nlohmann::json> KeyValueStore::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return *it;
}

void KeyValueStore::set(const std::string& key, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  entries_[key] = std::move(value);
  changes_.written(key);
}

bool KeyValueStore::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return entries_.contains(key);
}

bool KeyValueStore::erase(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (entries_.erase(key) == 0) return false;
  changes_.erased(key);
  return true;
}

void KeyValueStore::erase_every_entry() {
  // Each key held is recorded as erased, so a later save removes it from the file. The caller must
  // hold the mutex.
  for (const auto& item : entries_.items()) changes_.erased(item.key());
  entries_ = nlohmann::json::object();
}

void KeyValueStore::clear() {
  std::lock_guard lock(mutex_);
  erase_every_entry();
}

void KeyValueStore::reset() {
  std::lock_guard lock(mutex_);
  erase_every_entry();
  // After erasing, each default is recorded as written. A key that is also a default ends as a
  // write of the default value.
  entries_ = defaults_;
  for (const auto& item : defaults_.items()) changes_.written(item.key());
}

nlohmann::json KeyValueStore::keys() const {
  std::lock_guard lock(mutex_);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& item : entries_.items()) list.push_back(item.key());
  return list;
}

nlohmann::json KeyValueStore::values() const {
  std::lock_guard lock(mutex_);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& item : entries_.items()) list.push_back(item.value());
  return list;
}

nlohmann::json KeyValueStore::entries() const {
  std::lock_guard lock(mutex_);
  nlohmann::json list = nlohmann::json::array();
  // Each pair is a two-element array, in the object's key order.
  for (const auto& item : entries_.items()) list.push_back({item.key(), item.value()});
  return list;
}

std::size_t KeyValueStore::length() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace korvane::services::store
