#pragma once
// Which targets the shell service's `open` may hand to the desktop. By default only web, mail
// and telephone addresses (scheme in lower case, as the opener's scope has it); the service's
// configuration entry may switch `open` off or give a pattern of its own.

#include <expected>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <variant>

namespace korvane::services {

class ShellOpenRule {
 public:
  // The default rule: "http://", "https://", "mailto:" and "tel:" addresses.
  ShellOpenRule() = default;

  // Reads the service's configuration entry: null or {} or {"open": true} give the default
  // rule, {"open": false} refuses every target, {"open": "<pattern>"} admits the targets that
  // the ECMAScript regular expression matches as a whole.
  static std::expected<ShellOpenRule, std::string> from_config(const nlohmann::json& config);

  bool allows(const std::string& target) const;

 private:
  struct Default {};
  struct Disabled {};
  std::variant<Default, Disabled, std::regex> rule_ = Default{};
};

}  // namespace korvane::services
