/*
 * Declares the packaging section of the configuration as plain value records, one per platform,
 * gathered under BundleSettings. In-class initialisers give the values a default-constructed
 * record carries. Every record defaults operator==, which compares members in declaration order. A
 * defaulted comparison needs every member type to be comparable, so each nested record declares
 * its own.
 */
#pragma once
// Packaging settings. Only the packaging flag, the package kinds and the icon list are the
// program's own choices; every per-platform record holds the defaults of its type.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvane::context {

// An empty tag meaning every package kind; its defaulted comparison makes any two instances equal.
// It is the first alternative of PackageKinds, so a default-constructed PackageKinds holds it.
struct AllPackageKinds {
  bool operator==(const AllPackageKinds&) const = default;
};
// All kinds, one kind, or a list of kinds.
using PackageKinds = std::variant<AllPackageKinds, std::string, std::vector<std::string>>;

// The one non-boolean choice for updater artefacts; a default-constructed UpdaterArtefacts holds
// its first alternative, the bool false.
enum class UpdaterArtefactsMode { compatible_with_older_updaters };
using UpdaterArtefacts = std::variant<bool, UpdaterArtefactsMode>;

struct FileAssociation {
  std::vector<std::string> extensions;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> mime_type;

  bool operator==(const FileAssociation&) const = default;
};

struct WindowsPackaging {
  std::optional<std::string> certificate_thumbprint;
  std::optional<std::string> digest_algorithm;
  std::optional<std::string> timestamp_url;
  std::optional<std::string> sign_command;
  // Downgrades stay allowed unless a record sets this to false.
  bool allow_downgrades = true;

  bool operator==(const WindowsPackaging&) const = default;
};

struct DebianPackaging {
  std::optional<std::vector<std::string>> depends;
  std::optional<std::string> section;
  std::optional<std::string> priority;
  std::map<std::string, std::string> files;

  bool operator==(const DebianPackaging&) const = default;
};

struct RpmPackaging {
  std::optional<std::vector<std::string>> depends;
  // A default RPM record already has release "1" and epoch 0, not empty values.
  std::string release = "1";
  std::uint32_t epoch = 0;
  std::map<std::string, std::string> files;

  bool operator==(const RpmPackaging&) const = default;
};

struct AppImagePackaging {
  bool bundle_media_framework = false;
  std::map<std::string, std::string> files;

  bool operator==(const AppImagePackaging&) const = default;
};

struct LinuxPackaging {
  DebianPackaging deb;
  RpmPackaging rpm;
  AppImagePackaging appimage;

  bool operator==(const LinuxPackaging&) const = default;
};

struct MacOsPackaging {
  // The optional is engaged by default, so a fresh record names "10.13" rather than no minimum.
  std::optional<std::string> minimum_system_version = "10.13";
  std::optional<std::string> signing_identity;
  std::map<std::string, std::string> files;

  bool operator==(const MacOsPackaging&) const = default;
};

struct IosPackaging {
  std::optional<std::string> development_team;
  std::string minimum_system_version = "13.0";

  bool operator==(const IosPackaging&) const = default;
};

struct AndroidPackaging {
  // A default Android record already carries a minimum SDK version of 24.
  std::uint32_t min_sdk_version = 24;
  std::optional<std::uint32_t> version_code;

  bool operator==(const AndroidPackaging&) const = default;
};

using BundleResources = std::variant<std::vector<std::string>, std::map<std::string, std::string>>;

struct BundleSettings {
  bool active = false;
  PackageKinds targets;
  // Only the bool alternative is used by default, set to false; the enum mode has to be chosen
  // explicitly.
  UpdaterArtefacts create_updater_artefacts = false;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::optional<std::string> copyright;
  std::optional<std::string> category;
  std::optional<std::string> license;
  std::optional<std::string> license_file;  // a path
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::vector<std::string> icons;
  // Empty means no resources; when present it is either a list of entries or a map from one text
  // to another.
  std::optional<BundleResources> resources;
  std::optional<std::vector<FileAssociation>> file_associations;
  bool use_local_tools_dir = false;
  std::optional<std::vector<std::string>> external_programs;
  WindowsPackaging windows;
  LinuxPackaging linux_packaging;
  MacOsPackaging macos;
  IosPackaging ios;
  AndroidPackaging android;

  bool operator==(const BundleSettings&) const = default;
};

}  // namespace korvane::context
