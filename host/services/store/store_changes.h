#pragma once
// What one instance changed in a store since it last read or saved the file: the keys it set and
// the keys it deleted. A save lays these on what the file holds at that moment, so that another
// instance's changes to other keys stay (see key_value_store.h).

#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace korvane::services::store {

class StoreChanges {
 public:
  // `key` now holds the value the instance's entries give it.
  void written(const std::string& key);
  void erased(const std::string& key);
  // `key` holds a default because the file did not hold it: saved only while the file still
  // does not. A later write or erase of the key takes its place.
  void filled(const std::string& key);

  // Each changed key of `entries` laid on `file` (an object).
  void apply(const nlohmann::json& entries, nlohmann::json& file) const;

  bool empty() const { return changes_.empty(); }
  void clear() { changes_.clear(); }

 private:
  enum class Change { written, erased, filled };
  std::map<std::string, Change, std::less<>> changes_;
};

}  // namespace korvane::services::store
