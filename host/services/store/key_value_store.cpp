#include "host/services/store/key_value_store.h"

#include "host/services/store/store_file.h"

namespace korvane::services::store {

KeyValueStore::KeyValueStore(std::string file_path, nlohmann::json defaults, bool auto_save)
    : file_path_(std::move(file_path)),
      defaults_(defaults.is_object() ? std::move(defaults) : nlohmann::json::object()),
      auto_save_(auto_save),
      entries_(defaults_) {}

std::expected<void, std::string> KeyValueStore::reload(bool ignore_defaults) {
  auto read = read_store_file(file_path_);
  if (!read) return std::unexpected(read.error());
  nlohmann::json entries = ignore_defaults ? nlohmann::json::object() : defaults_;
  if (*read) {
    for (const auto& item : (*read)->items()) entries[item.key()] = item.value();
  }
  std::lock_guard lock(mutex_);
  entries_ = std::move(entries);
  return {};
}

std::expected<void, std::string> KeyValueStore::save() const {
  nlohmann::json snapshot;
  {
    std::lock_guard lock(mutex_);
    snapshot = entries_;
  }
  return save_store_file(file_path_, snapshot);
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
}

bool KeyValueStore::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return entries_.contains(key);
}

bool KeyValueStore::erase(const std::string& key) {
  std::lock_guard lock(mutex_);
  return entries_.erase(key) > 0;
}

void KeyValueStore::clear() {
  std::lock_guard lock(mutex_);
  entries_ = nlohmann::json::object();
}

void KeyValueStore::reset() {
  std::lock_guard lock(mutex_);
  entries_ = defaults_;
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
  for (const auto& item : entries_.items()) list.push_back({item.key(), item.value()});
  return list;
}

std::size_t KeyValueStore::length() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace korvane::services::store
