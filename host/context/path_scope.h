#pragma once
// Path scopes of the file-system and opener services: glob patterns over whole path components.
//   "?" one character, "*" any run within one component, "**" any number of whole components;
//   "*" and "?" never match "/"; a component beginning with "." is matched only by a literal ".";
//   letters of the pattern compare without regard to ASCII case; "$TEMP" as the first component
//   stands for the temporary directory, taken literally.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/context/permission_grant.h"
#include "host/context/scope_program_rule.h"

namespace korvane::context {

struct PathVariables {
  std::filesystem::path temp_dir;
};
// "$TEMP" is TMPDIR when it is set and not empty, else "/tmp".
PathVariables path_variables_from_environment();

class PathPattern {
 public:
  // Fails on a "**" that does not stand as a whole component and on an unknown "$" variable.
  static std::expected<PathPattern, std::string> compile(std::string_view pattern,
                                                         const PathVariables& variables);

  // Tests a path as path_under_scope gives it.
  bool matches(const std::filesystem::path& path) const;

  struct Component {
    std::string text;
    bool literal = false;    // from a path variable: compared exactly, no wildcards
    bool recursive = false;  // "**"
  };

 private:
  PathPattern() = default;
  bool absolute_ = false;
  std::vector<Component> components_;
};

struct PathScopeEntry {
  PathPattern pattern;
  ProgramRule program;
};

struct PathScope {
  std::vector<PathScopeEntry> allow;
  std::vector<PathScopeEntry> deny;
};

// Reads the {"path": ...} data of the records (an optional "app" rule beside it is kept for the
// opener); {"url": ...} data are the URL scope's and are skipped. Any other form is an error.
std::expected<PathScope, std::string> read_path_scope(
    const std::vector<const ScopeRecord*>& records, const PathVariables& variables);

// Whether an operation goes through a symbolic link in the last place of its path (open, stat,
// opendir) or acts on the entry of that name itself, link or not (rename, unlink, rmdir, mkdir,
// an exclusive create).
enum class FinalLink { followed, kept };

// The path as the scope judges it, or nothing when no pattern may match it. With a followed final
// link, a symbolic link is replaced by its target (one level); with a kept one, the last name
// stays as it is and only the folder it is in is resolved. The leading part that exists is made
// canonical and the part that does not exist yet keeps its own names. Nothing matches a path with
// ".." after a component that does not exist yet, one whose existing part cannot be made
// canonical (a dangling link on the way), one that is not valid UTF-8, or, with a kept final
// link, one whose last component is "." or ".." (it names no entry of its folder).
std::optional<std::filesystem::path> path_under_scope(const std::filesystem::path& path,
                                                      FinalLink final_link);

// Whether the scope admits a path that path_under_scope gave. `program` is the program the call
// names to open with, if any.
bool path_scope_admits(const PathScope& scope, const std::filesystem::path& judged,
                       std::optional<std::string_view> program = std::nullopt);

// path_under_scope, then path_scope_admits.
bool path_scope_allows(const PathScope& scope, const std::filesystem::path& path,
                       std::optional<std::string_view> program = std::nullopt,
                       FinalLink final_link = FinalLink::followed);

}  // namespace korvane::context
