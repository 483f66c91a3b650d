// Each operation's name is written where the service registers it, in the service's operation
// list (its manifest), and in the grant. A granted name its service does not register is an
// operation the page may call and is told "not found"; a registration the manifest does not name
// can never be granted. These tests hold the three against each other, with the services the
// program really registers (the framework's own, then the program's list) and the context record
// as the program builds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/framework/framework_services.h"
#include "host/framework/services/operation_service.h"
#include "src/main/app_context_builder.h"
#include "src/main/program_services.h"

namespace korvane::context {
namespace {

constexpr std::array<std::uint8_t, 3> kStream{1, 2, 3};
constexpr std::array<EmbeddedFile, 1> kFiles{{{"/index.html", kStream, 0}}};
constexpr std::array<DisplacementPair, 1> kPairs{{{0, 0}}};

// A service's name, as the page writes it after "plugin:", and one of its operations.
using Operation = std::pair<std::string, std::string>;
using Operations = std::set<Operation>;

std::string describe(const Operations& operations) {
  std::string text;
  for (const auto& [service, operation] : operations) {
    text += "\n  plugin:" + service + "|" + operation;
  }
  return text;
}

struct Sources {
  Operations granted;
  Operations in_manifests;
  Operations registered;
  // Services the program registers that are not built on the operation table, whose
  // operations cannot be listed.
  std::vector<std::string> unlisted_services;
  // Grant keys that are not "plugin:<service>|<operation>".
  std::vector<std::string> malformed_keys;
};

Sources read_sources() {
  Sources sources;
  const AppContext context = app_context(
      EmbeddedFileIndex(EmbeddedFileTable{kPairs, kFiles, 7}, {}, PageHashTable{{}, {}, 7}));

  constexpr std::string_view kPrefix = "plugin:";
  for (const auto& [key, entries] : context.grant_checker.grant.allowed) {
    std::string_view rest(key);
    const auto bar = rest.find('|');
    if (!rest.starts_with(kPrefix) || bar == std::string_view::npos) {
      sources.malformed_keys.push_back(key);
      continue;
    }
    rest.remove_prefix(kPrefix.size());
    const auto bar_in_rest = bar - kPrefix.size();
    sources.granted.emplace(std::string(rest.substr(0, bar_in_rest)),
                            std::string(rest.substr(bar_in_rest + 1)));
  }

  // The framework's manifests are filed under "core:<service>"; the page names the service
  // without that prefix. Every operation of a manifest has its "allow-" permission.
  constexpr std::string_view kFrameworkPrefix = "core:";
  constexpr std::string_view kAllow = "allow-";
  for (const auto& [name, manifest] : context.grant_checker.service_manifests) {
    if (name == "core") continue;
    std::string_view service(name);
    if (service.starts_with(kFrameworkPrefix)) service.remove_prefix(kFrameworkPrefix.size());
    for (const auto& [permission, details] : manifest.permissions) {
      if (!permission.starts_with(kAllow)) continue;
      sources.in_manifests.emplace(std::string(service), permission.substr(kAllow.size()));
    }
  }

  std::vector<std::unique_ptr<framework::Service>> services = framework::make_framework_services();
  for (auto& service : app::program_services()) services.push_back(std::move(service));
  for (const auto& service : services) {
    const auto* table = dynamic_cast<const services::OperationService*>(service.get());
    if (table == nullptr) {
      sources.unlisted_services.emplace_back(service->name());
      continue;
    }
    for (std::string_view operation : table->operation_names()) {
      sources.registered.emplace(std::string(service->name()), std::string(operation));
    }
  }
  return sources;
}

const Sources& sources() {
  static const Sources read = read_sources();
  return read;
}

Operations missing_from(const Operations& from, const Operations& in) {
  Operations missing;
  for (const Operation& operation : from) {
    if (!in.contains(operation)) missing.insert(operation);
  }
  return missing;
}

// Operations of the manifests that no service answers, and why that is right. The manifests list
// every operation of their services; the program's services answer what the page uses, and the
// framework answers "not found" to the rest. Most of these are outside the grant too; the rows
// marked granted are in it all the same, so the page that calls one is told "not found".
struct Unserved {
  std::string_view service;
  std::vector<std::string_view> operations;  // empty: every operation of the manifest
  bool granted;
  std::string_view reason;
};
const std::vector<Unserved> kUnserved{
    {"image", {}, false, "the page may not call the image service: menu items show no icons"},
    {"resources", {}, false, "the page may not close handles early; they last as the program does"},
    {"webview", {}, false, "the page may not call the web view service"},
    {"tray", {}, false, "no tray service runs: the program shows no tray icon"},
    {"log", {}, false, "no logging service runs; its script comes with the file-system scripts"},
    {"window",
     {"hide", "maximize", "set_always_on_top", "set_focus", "set_size", "set_title", "show",
      "unmaximize", "unminimize"},
     false,
     "the page changes the window only by close, minimize, the maximize toggles and dragging"},
    {"fs",
     {"fstat", "lstat", "read", "seek", "size", "stat"},
     false,
     "the page reads and writes whole files; handles are neither read piecewise nor queried"},
    {"shell", {"execute", "kill", "spawn", "stdin_write"}, false, "the page may open, never run"},
    {"updater",
     {"download", "install"},
     true,
     "the page's update script offers only downloadAndInstall, which the service answers; a "
     "download kept for a later install is not served"},
};

// The operations of `from` that the rows (all of them, or only the granted ones) exempt.
Operations unserved(const Operations& from, bool granted_rows_only) {
  Operations exempt;
  for (const auto& [service, operation] : from) {
    for (const Unserved& row : kUnserved) {
      if (row.service != service || (granted_rows_only && !row.granted)) continue;
      if (row.operations.empty() ||
          std::ranges::find(row.operations, operation) != row.operations.end()) {
        exempt.emplace(service, operation);
      }
    }
  }
  return exempt;
}

Operations without(Operations operations, const Operations& exempt) {
  for (const Operation& operation : exempt) operations.erase(operation);
  return operations;
}

TEST(GrantedOperations, EveryKeyAndServiceCanBeRead) {
  for (const std::string& name : sources().unlisted_services) {
    ADD_FAILURE() << name << " is not built on the operation table: its operations are unknown";
  }
  for (const std::string& key : sources().malformed_keys) {
    ADD_FAILURE() << "the grant's key " << key << " names no service and operation";
  }
  // The grant and the manifests are read: a test that compares empty sets proves nothing.
  EXPECT_FALSE(sources().granted.empty());
  EXPECT_FALSE(sources().in_manifests.empty());
  EXPECT_FALSE(sources().registered.empty());
}

// One relation between two of the places an operation's name is written.
struct Relation {
  std::string_view name;
  Operations (*from)(const Sources&);
  Operations (*in)(const Sources&);
  std::string_view fault;
};

const std::array<Relation, 3> kRelations{{
    {"GrantedIsRegistered",
     [](const Sources& s) { return without(s.granted, unserved(s.granted, true)); },
     [](const Sources& s) { return s.registered; },
     "granted to the page, but the service does not register it (the page is told not found):"},
    {"ManifestIsRegistered",
     [](const Sources& s) { return without(s.in_manifests, unserved(s.in_manifests, false)); },
     [](const Sources& s) { return s.registered; },
     "in the service's manifest, but the service does not register it:"},
    {"RegisteredIsInTheManifest", [](const Sources& s) { return s.registered; },
     [](const Sources& s) { return s.in_manifests; },
     "registered, but its manifest does not name it (no grant can ever reach it):"},
}};

void PrintTo(const Relation& relation, std::ostream* out) { *out << relation.name; }

class OperationNames : public testing::TestWithParam<Relation> {};

TEST_P(OperationNames, AgreeWhereTheyAreWritten) {
  const Relation& relation = GetParam();
  const Operations missing = missing_from(relation.from(sources()), relation.in(sources()));
  EXPECT_TRUE(missing.empty()) << relation.fault << describe(missing);
}

INSTANTIATE_TEST_SUITE_P(GrantedOperations, OperationNames, testing::ValuesIn(kRelations),
                         [](const testing::TestParamInfo<Relation>& info) {
                           return std::string(info.param.name);
                         });

// The exemptions stay true: each names operations its manifest has and its service does not
// answer, and is in the grant exactly when it says so. A service that starts answering one, a
// manifest that drops one, or a grant that gains or loses one is noticed.
TEST(GrantedOperations, UnservedOperationsAreWhatTheirRowsSay) {
  for (const Unserved& row : kUnserved) {
    Operations listed;
    for (const Operation& operation : sources().in_manifests) {
      if (operation.first == row.service) listed.insert(operation);
    }
    EXPECT_FALSE(listed.empty()) << row.service << " has no manifest";
    for (std::string_view operation : row.operations) {
      const Operation named{std::string(row.service), std::string(operation)};
      EXPECT_TRUE(listed.contains(named))
          << "plugin:" << row.service << "|" << operation << " is not in its manifest";
    }
    const Operations exempt = row.operations.empty() ? listed : unserved(listed, false);
    for (const Operation& operation : exempt) {
      const std::string key = "plugin:" + operation.first + "|" + operation.second;
      EXPECT_FALSE(sources().registered.contains(operation)) << key << " is registered";
      EXPECT_EQ(sources().granted.contains(operation), row.granted)
          << key << (row.granted ? " is not granted" : " is granted") << " (" << row.reason << ")";
    }
  }
}

}  // namespace
}  // namespace korvane::context
