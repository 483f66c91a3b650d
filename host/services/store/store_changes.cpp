#include "host/services/store/store_changes.h"

namespace korvane::services::store {

void StoreChanges::written(const std::string& key) { changes_[key] = Change::written; }

void StoreChanges::erased(const std::string& key) { changes_[key] = Change::erased; }

void StoreChanges::filled(const std::string& key) { changes_.try_emplace(key, Change::filled); }

void StoreChanges::apply(const nlohmann::json& entries, nlohmann::json& file) const {
  for (const auto& [key, change] : changes_) {
    // A written or filled key is in the entries: erasing it records the erase.
    const auto value = entries.find(key);
    if (change == Change::erased || value == entries.end()) {
      file.erase(key);
    } else if (change == Change::written || !file.contains(key)) {
      file[key] = *value;
    }
  }
}

}  // namespace korvane::services::store
