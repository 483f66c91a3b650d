// What the page could change on disk through its file-system grant: the test a downloaded
// package's place must fail before a package tool is handed the package.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "host/context/path_scope.h"
#include "host/context/permission_grant.h"

namespace korvane::updater {

// True when the page could replace or move what the path names.
using PageFileReach = std::function<bool(const std::filesystem::path& path)>;

// From the grant: a path is within reach when the path scope of any operation admits it, or when
// the scope of an operation that moves or removes whole entries (rename, remove) admits one of
// the folders above it. Deny entries are left out, so that a narrower scope never makes a place
// look safer than it is. Fails when a scope value cannot be read.
std::expected<PageFileReach, std::string> page_file_reach(const context::PermissionGrant& grant,
                                                          const context::PathVariables& variables);

}  // namespace korvane::updater
