/*
 * Builds the updater's test of whether the page's file-system grant could touch a path. Two path
 * scopes are read from the grant, one from every scope record and one from the records tied to
 * rename and remove, both without deny entries. The returned closure checks the path itself
 * against the first scope and each folder above it against the second.
 */
#include "host/services/updater/page_file_reach.h"

#include <array>
#include <string_view>
#include <vector>

namespace korvane::updater {
namespace {

// The operations that act on a directory entry itself: whatever lies below an entry they admit
// can be carried away, and something else put in its place.
constexpr std::array<std::string_view, 2> kEntryMovingOperations = {"plugin:fs|rename",
                                                                    "plugin:fs|remove"};

// Reads one path scope from the given records; a read failure passes its text on unchanged.
std::expected<context::PathScope, std::string> allowing_scope(
    const std::vector<const context::ScopeRecord*>& records,
    const context::PathVariables& variables) {
  auto scope = context::read_path_scope(records, variables);
  if (!scope) return std::unexpected(scope.error());
  // Without deny entries a scope can only widen, so it may overstate the page's reach but never
  // understate it.
  scope->deny.clear();
  return scope;
}

}  // namespace

std::expected<PageFileReach, std::string> page_file_reach(const context::PermissionGrant& grant,
                                                          const context::PathVariables& variables) {
  std::vector<const context::ScopeRecord*> every_record;
  for (const auto& [id, record] : grant.scopes_by_id) every_record.push_back(&record);
  for (const auto& [service, record] : grant.scopes_by_service) every_record.push_back(&record);
  auto any_operation = allowing_scope(every_record, variables);
  if (!any_operation) return std::unexpected(any_operation.error());

  std::vector<const context::ScopeRecord*> moving_records;
  for (std::string_view key : kEntryMovingOperations) {
    const auto granted = grant.allowed.find(key);
    if (granted == grant.allowed.end()) continue;
    context::AdmittingEntries entries;
    for (const auto& entry : granted->second) entries.push_back(&entry);
    // Only the records reached through this operation's grant entries are added; an operation the
    // grant does not allow adds nothing.
    const auto records = context::scope_records_for_call(grant, entries, "fs");
    moving_records.insert(moving_records.end(), records.begin(), records.end());
  }
  auto entry_moves = allowing_scope(moving_records, variables);
  if (!entry_moves) return std::unexpected(entry_moves.error());

  return [any_operation = std::move(*any_operation),
          entry_moves = std::move(*entry_moves)](const std::filesystem::path& path) {
    if (context::path_scope_allows(any_operation, path)) return true;
    // For "/a/b/c" the folders tried are "/a/b", "/a" and "/"; a rename of any of them could swap
    // what lies at the path.
    for (auto folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
      if (context::path_scope_allows(entry_moves, folder)) return true;
      // The root is its own parent, so this break ends the loop on an absolute path; a relative
      // path ends when its parent turns empty.
      if (folder == folder.parent_path()) break;
    }
    return false;
  };
}

}  // namespace korvane::updater
