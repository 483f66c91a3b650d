#pragma once
// The "app" rule of an opener scope entry: which program a call may name to open with.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::context {

struct ProgramRule {
  enum class Kind { none, any, named };
  Kind kind = Kind::none;  // none: only calls that name no program
  std::string name;        // for named

  bool admits(std::optional<std::string_view> program) const;
};

// Reads the optional "app" member of a scope datum: absent or false (none), true (any) or a text.
std::optional<ProgramRule> read_program_rule(const nlohmann::json& datum);

}  // namespace korvane::context
