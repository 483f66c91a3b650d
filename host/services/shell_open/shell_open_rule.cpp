/*
 * Turns the shell configuration entry into one of three rules held in a variant (the default
 * schemes, everything refused, or a compiled pattern). allows() then checks targets against that
 * rule. Configuration errors come back as text, never as exceptions.
 */
#include "host/services/shell_open/shell_open_rule.h"

#include <array>
#include <string_view>

namespace korvane::services {
namespace {

bool has_default_scheme(std::string_view target) {
  constexpr std::array<std::string_view, 4> prefixes{"http://", "https://", "mailto:", "tel:"};
  for (std::string_view prefix : prefixes) {
    // Something must follow the scheme: a bare "https://" opens nothing useful.
    if (target.size() > prefix.size() && target.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

std::expected<ShellOpenRule, std::string> ShellOpenRule::from_config(const nlohmann::json& config) {
  ShellOpenRule rule;
  // A null entry keeps the default rule, as does a missing or null "open" key.
  if (config.is_null()) return rule;
  if (!config.is_object()) return std::unexpected("shell configuration must be an object");
  const auto open = config.find("open");
  if (open == config.end() || open->is_null()) return rule;
  if (open->is_boolean()) {
    // true leaves the default rule in place, and only false switches opening off.
    if (!open->get<bool>()) rule.rule_ = Disabled{};
    return rule;
  }
  if (!open->is_string()) {
    return std::unexpected("shell configuration `open` must be a boolean or a pattern text");
  }
  try {
    rule.rule_ = std::regex(open->get<std::string>(), std::regex::ECMAScript);
  } catch (const std::regex_error& error) {
    return std::unexpected(std::string("shell configuration `open` is no valid pattern: ") +
                           error.what());
  }
  return rule;
}

bool ShellOpenRule::allows(const std::string& target) const {
  if (std::holds_alternative<Default>(rule_)) return has_default_scheme(target);
  if (std::holds_alternative<Disabled>(rule_)) return false;
  return std::regex_match(target, std::get<std::regex>(rule_));
}

}  // namespace korvane::services
