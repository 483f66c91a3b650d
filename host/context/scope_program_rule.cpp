/*
 * Checks a call's named program against an opener entry's "app" rule and reads that rule from a
 * scope datum.
 */
#include "host/context/scope_program_rule.h"

namespace korvane::context {

bool ProgramRule::admits(std::optional<std::string_view> program) const {
  switch (kind) {
    case Kind::none:
      return !program;
    case Kind::any:
      return true;
    case Kind::named:
      // A named rule also admits a call that names no program; only a different name is refused.
      return !program || *program == name;
  }
  return false;
}

std::optional<ProgramRule> read_program_rule(const nlohmann::json& datum) {
  const auto app = datum.find("app");
  if (app == datum.end()) return ProgramRule{};
  if (app->is_boolean()) {
    return ProgramRule{app->get<bool>() ? ProgramRule::Kind::any : ProgramRule::Kind::none, {}};
  }
  if (app->is_string()) return ProgramRule{ProgramRule::Kind::named, app->get<std::string>()};
  // Other JSON types of "app", such as a number or null, give nullopt, unlike an absent member,
  // which gives the none rule.
  return std::nullopt;
}

}  // namespace korvane::context
