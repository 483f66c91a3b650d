/*
 * Builds the names of a store's two side files from its path and recognises them in bare file
 * names. The temporary's template is "." + store name + ".saving-" + "XXXXXX" beside the store,
 * for mkostemp to fill in. is_save_temporary_name matches a listed name against one store's name,
 * while is_side_file_name matches the form of any store's temporary or lock, which store_location
 * uses to refuse such paths.
 */
#include "host/services/store/side_file_names.h"

#include <algorithm>
#include <filesystem>

namespace korvane::services::store {
namespace {

constexpr std::string_view kHidden = ".";
constexpr std::string_view kSavingMarker = ".saving-";
constexpr std::size_t kUniqueLength = 6;  // what mkostemp replaces
constexpr std::string_view kLockSuffix = ".lock";

bool is_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The same path with its last component replaced by `name`.
std::string beside(const std::string& store_path, std::string_view name) {
  return (std::filesystem::path(store_path).parent_path() / name).string();
}

std::string name_of(const std::string& store_path) {
  return std::filesystem::path(store_path).filename().string();
}

// "." + a store name of at least one character + `suffix`.
bool hides_a_name_before(std::string_view name, std::string_view suffix) {
  // The size must exceed "." plus the suffix, so at least one character of store name sits between
  // them: ".a.lock" (7 characters) passes, ".lock" (5) does not.
  return name.size() > kHidden.size() + suffix.size() && name.starts_with(kHidden) &&
         name.ends_with(suffix);
}

// "." + a store name of at least one character + ".saving-" + six letters or digits.
bool has_temporary_form(std::string_view name) {
  // The strict comparison demands at least one store-name character: ".x.saving-AB12cd" has 16
  // characters against the 15 of "." + ".saving-" + six.
  if (name.size() <= kHidden.size() + kSavingMarker.size() + kUniqueLength ||
      !name.starts_with(kHidden)) {
    return false;
  }
  // The last six characters are the part mkostemp filled in, and what precedes them must end in
  // ".saving-".
  const std::string_view unique = name.substr(name.size() - kUniqueLength);
  const std::string_view before = name.substr(0, name.size() - kUniqueLength);
  return before.ends_with(kSavingMarker) && std::ranges::all_of(unique, is_letter_or_digit);
}

}  // namespace

std::string save_temporary_template(const std::string& store_path) {
  return beside(store_path, std::string(kHidden) + name_of(store_path) +
                                std::string(kSavingMarker) + std::string(kUniqueLength, 'X'));
}

bool is_save_temporary_name(std::string_view name, std::string_view store_name) {
  // The exact length ties the name to this store: for "s.json" it must be 1 + 6 + 8 + 6 = 21
  // characters, with "s.json" right after the leading ".". An empty store name matches nothing.
  return !store_name.empty() &&
         name.size() == kHidden.size() + store_name.size() + kSavingMarker.size() + kUniqueLength &&
         name.substr(kHidden.size(), store_name.size()) == store_name && has_temporary_form(name);
}

std::string lock_file_path(const std::string& store_path) {
  return beside(store_path, std::string(kHidden) + name_of(store_path) + std::string(kLockSuffix));
}

bool is_side_file_name(std::string_view name) {
  return has_temporary_form(name) || hides_a_name_before(name, kLockSuffix);
}

}  // namespace korvane::services::store
