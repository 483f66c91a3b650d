/*
 * Tests path patterns, the reading of scope records into a path scope, and scope decisions against
 * real files. Pattern cases compile against fixed variables and match plain strings. The on-disk
 * fixture builds a folder tree with links, points TMPDIR at its temporary part and builds the real
 * permission grant. Each disk case then runs the same chain the services use: admit_call,
 * scope_records_for_call, read_path_scope with the environment's variables, then
 * path_scope_allows. TmpdirGuard restores TMPDIR, which these tests change for the whole process.
 */
#include "host/context/path_scope.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>

namespace korvane::context {
namespace {

namespace fs = std::filesystem;

// Restores TMPDIR as it was when the test ends.
class TmpdirGuard {
 public:
  // Records TMPDIR at construction; an unset variable leaves saved_ empty, so the destructor can
  // tell it apart from a set but empty value.
  TmpdirGuard() {
    if (const char* value = std::getenv("TMPDIR")) saved_ = value;
  }
  // A saved value is put back with overwrite enabled; without one the variable is removed rather
  // than set empty.
  ~TmpdirGuard() {
    if (saved_) {
      setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST(PathVariables, TempIsTmpdirWhenSetElseSlashTmp) {
  TmpdirGuard guard;
  // Any existing directory will do here; canonical gives an absolute path with no links or
  // trailing separator.
  const fs::path dir = fs::canonical(fs::temp_directory_path());
  setenv("TMPDIR", dir.c_str(), 1);
  EXPECT_EQ(path_variables_from_environment().temp_dir, dir);
  unsetenv("TMPDIR");
  // Unset falls back to /tmp, and so does the empty value below.
  EXPECT_EQ(path_variables_from_environment().temp_dir, fs::path("/tmp"));
  // An empty value would make "$TEMP/*" the children of "/".
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(path_variables_from_environment().temp_dir, fs::path("/tmp"));
}

// One match case: whether pattern, compiled against the test's variables, matches path.
struct PatternCase {
  std::string_view pattern;
  std::string_view path;
  bool matches;
};

TEST(PathPattern, MatchesByComponents) {
  // $TEMP holds brackets and a star, so the cases show that a variable's text is matched literally
  // and case-sensitively, unlike the pattern's own letters: "/var/t1x" and "/VAR/T[1]*" fail while
  // "/HOME/U*" matches "/home/user".
  const PathVariables variables{"/var/t[1]*"};
  const PatternCase cases[] = {
      {"**", "/home/u/report.txt", true},
      {"**", "/", true},
      {"**", "/home/u/.ssh/id", false},
      {"**", "/home/u/..", false},
      {"/home/*", "/home/u", true},
      {"/home/*", "/home/u/report.txt", false},
      {"/home/*", "/home", false},
      {"/home/*", "/home/.profile", false},
      {"/home/.*", "/home/.profile", true},
      {"/home/*.txt", "/home/a.b.txt", true},
      {"/home/**", "/home", false},
      {"/home/**", "/home/u/a/b", true},
      {"/home/**", "/home/u/.cache/x", false},
      {"/home/**/x", "/home/x", true},
      {"/home/**/x", "/home/a/b/x", true},
      {"/home/**/x", "/home/a/b/y", false},
      {"/home/u?", "/home/u1", true},
      {"/home/u?", "/home/u", false},
      {"/home/u?", "/home/u12", false},
      // "?" and "*" take whole characters, not the bytes of one.
      {"/tmp/?.txt", "/tmp/\u00e9.txt", true},
      {"/tmp/??.txt", "/tmp/\u00e9.txt", false},
      {"/tmp/?.txt", "/tmp/\u20ac.txt", true},
      {"/tmp/???.txt", "/tmp/\u20ac.txt", false},
      {"/tmp/?.txt", "/tmp/\U0001F600.txt", true},
      {"/tmp/*?", "/tmp/\u00e9", true},
      {"/tmp/*??", "/tmp/\u00e9", false},
      {"/tmp/a*?b", "/tmp/a\u00e9b", true},
      {"/tmp/a*??b", "/tmp/a\u00e9b", false},
      {"/tmp/*\u00e9", "/tmp/x\u00e9", true},
      {"/tmp/\u00c9*", "/tmp/\u00e9t\u00e9", false},  // case is ignored for ASCII letters only
      {"/HOME/U*", "/home/user", true},
      {"//home/./u/", "/home/u", true},
      {"home/*", "/home/u", false},
      {"*", "/home", false},
      {"$TEMP", "/var/t[1]*", true},
      {"$TEMP", "/var/t1x", false},
      {"$TEMP", "/VAR/T[1]*", false},
      {"$TEMP/*", "/var/t[1]*/f", true},
      {"$TEMP/*", "/var/t[1]*", false},
      {"$TEMP/**", "/var/t[1]*/a/b", true},
  };
  // Each case compiles its own pattern, and a compile failure stops the test with the pattern's
  // error text.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + std::string(c.path));
    auto pattern = PathPattern::compile(c.pattern, variables);
    ASSERT_TRUE(pattern.has_value()) << pattern.error();
    EXPECT_EQ(pattern->matches(c.path), c.matches);
  }
}

// Compile errors quote the whole pattern. The cases are "**" joined to other text within one
// component, and an unknown variable.
TEST(PathPattern, MalformedPatternsDoNotCompile) {
  const PathVariables variables{"/tmp"};
  const struct {
    std::string_view pattern;
    std::string_view error;
  } cases[] = {
      {"/a/b**",
       "invalid path pattern \"/a/b**\": recursive wildcards must form a single path "
       "component"},
      {"$HOME/x", "invalid path pattern \"$HOME/x\": unknown variable $HOME"},
  };
  for (const auto& c : cases) {
    auto pattern = PathPattern::compile(c.pattern, variables);
    ASSERT_FALSE(pattern.has_value()) << c.pattern;
    EXPECT_EQ(pattern.error(), c.error);
  }
}

// Each datum alone in an allow list must make read_path_scope fail: a non-string path, an object
// without a path key, a bare string, and a path object with an extra key.
TEST(PathScopeReading, UnreadableEntriesAreErrors) {
  const PathVariables variables{"/tmp"};
  for (const ScopeDatum& datum : {ScopeDatum{{"path", 5}}, ScopeDatum{{"other", "x"}},
                                  ScopeDatum("**"), ScopeDatum{{"path", "**"}, {"app", 3}}}) {
    ScopeRecord record;
    record.allow.push_back(datum);
    auto scope = read_path_scope({&record}, variables);
    EXPECT_FALSE(scope.has_value()) << datum.dump();
  }
}

// Real files, directories and symbolic links: a home and a temporary directory under one
// fresh folder, with TMPDIR pointing at the latter.
class PathScopeOnDisk : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place and creates the folder. canonical makes root_ free of
  // links, so the only links below it are the ones made here.
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "korvane-scope-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root_ = fs::canonical(templ);
    for (const char* dir : {"home/docs", "home/.hidden", "tmp/sub/deeper", "tmp/.cache"}) {
      fs::create_directories(root_ / dir);
    }
    for (const char* file : {"home/docs/report.txt", "home/.hidden/secret.txt", "tmp/child.txt",
                             "tmp/sub/deeper/file.txt", "tmp/.cache/x"}) {
      std::ofstream(root_ / file) << "data";
    }
    // secret-link points absolutely at the hidden file, and report-link points relatively from the
    // hidden folder back into docs. link-to-link points at secret-link, outside-link leads from
    // tmp into home, and hidden-dir-link points at the hidden folder. chain-start leads through
    // chain-middle to a hidden file that is never created.
    fs::create_symlink(root_ / "home/.hidden/secret.txt", root_ / "home/secret-link");
    fs::create_symlink("../docs/report.txt", root_ / "home/.hidden/report-link");
    fs::create_symlink(root_ / "home/secret-link", root_ / "home/link-to-link");
    fs::create_symlink(root_ / "home/docs/report.txt", root_ / "tmp/outside-link");
    fs::create_symlink(root_ / "home/.hidden", root_ / "tmp/hidden-dir-link");
    fs::create_symlink(root_ / "home/chain-middle", root_ / "home/chain-start");
    fs::create_symlink(root_ / "home/.hidden/planted.txt", root_ / "home/chain-middle");
    // This makes $TEMP resolve to root_/tmp. The tmpdir_guard_ member is constructed before SetUp
    // runs, so it has already saved the previous value, and it restores that value after TearDown.
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);

    auto built = build_permission_grant();
    ASSERT_TRUE(built.has_value()) << built.error();
    grant_ = std::move(*built);
  }
  // Errors are ignored so that a failed cleanup cannot fail an otherwise passing test.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The scope that the services build for one admitted call.
  PathScope scope_for(std::string_view key, std::string_view service) {
    // Admits the key for window and webview "main" from a local origin. read_path_scope rereads
    // TMPDIR on each call through path_variables_from_environment, so the fixture's setting
    // applies.
    auto admitted = admit_call(grant_, key, "main", "main", CallOrigin::local);
    EXPECT_TRUE(admitted.has_value()) << key;
    auto scope = read_path_scope(scope_records_for_call(grant_, *admitted, service),
                                 path_variables_from_environment());
    EXPECT_TRUE(scope.has_value()) << scope.error();
    return std::move(*scope);
  }

  TmpdirGuard tmpdir_guard_;
  fs::path root_;
  PermissionGrant grant_;
};

// program is set only by the opener case that names one. final_link says whether a link in the
// last component is followed or judged as the entry itself.
struct DiskCase {
  std::string_view key;
  std::string_view path;  // below the fixture's folder
  bool allowed;
  std::optional<std::string_view> program = std::nullopt;
  FinalLink final_link = FinalLink::followed;
};

// Short alias for the cases that act on the last entry itself.
constexpr FinalLink kept = FinalLink::kept;

TEST_F(PathScopeOnDisk, CallsOfTheFileSystemAndOpenerServices) {
  // Paths are relative to root_, so "tmp" is $TEMP. The fs service record allows $TEMP and its
  // direct children, while entry scopes 1 and 3 allow "**" for the whole-file keys, which excludes
  // hidden components.
  const DiskCase cases[] = {
      // Whole-file access anywhere without a hidden component.
      {"plugin:fs|read_file", "home/docs/report.txt", true},
      {"plugin:fs|read_file", "home/docs/not-yet.txt", true},
      {"plugin:fs|read_file", "home/.hidden/secret.txt", false},
      {"plugin:fs|read_file", "home/.hidden/not-yet.txt", false},
      {"plugin:fs|read_file", "home/secret-link", false},
      {"plugin:fs|read_file", "home/link-to-link", false},
      {"plugin:fs|read_file", "home/.hidden/report-link", true},
      {"plugin:fs|read_file", "tmp/hidden-dir-link/secret.txt", false},
      {"plugin:fs|read_file", "tmp/hidden-dir-link/new.txt", false},
      {"plugin:fs|read_file", "home/docs/../.hidden/secret.txt", false},
      {"plugin:fs|write_file", "home/docs/new.txt", true},
      {"plugin:fs|write_file", "home/.hidden/new.txt", false},
      {"plugin:fs|open", "home/docs/report.txt", true},
      // Other file operations: the temporary directory and its direct children.
      {"plugin:fs|read_dir", "tmp", true},
      {"plugin:fs|read_dir", "tmp/", true},
      {"plugin:fs|read_dir", "tmp/sub", true},
      {"plugin:fs|read_dir", "tmp/sub/deeper", false},
      {"plugin:fs|read_dir", "tmp/.cache", false},
      {"plugin:fs|read_dir", "home/docs", false},
      {"plugin:fs|read_dir", "tmp/sub/../child.txt", true},
      {"plugin:fs|mkdir", "tmp/new-dir", true},
      {"plugin:fs|mkdir", "tmp/missing/../../home/new-dir", false},
      // ".." after a folder that does not exist yet: a recursive mkdir would make that folder.
      {"plugin:fs|mkdir", "tmp/missing/../new-dir", false},
      {"plugin:fs|mkdir", "tmp/missing/..", false},
      {"plugin:fs|write_file", "home/escaped/../docs/new.txt", false},
      {"plugin:fs|mkdir", "tmp/child.txt/../new-dir", false},
      // ".." over folders that exist is resolved as the system resolves it, links included.
      {"plugin:fs|read_dir", "tmp/sub/deeper/../..", true},
      {"plugin:fs|mkdir", "tmp/sub/deeper/../../new-dir", true},
      {"plugin:fs|write_file", "tmp/hidden-dir-link/../docs/new.txt", true},
      {"plugin:fs|write_file", "tmp/hidden-dir-link/../.hidden/new.txt", false},
      // A link to a dangling link: a write would create the far target, which nobody judged.
      {"plugin:fs|write_file", "home/chain-start", false},
      {"plugin:fs|truncate", "tmp/outside-link", false},
      {"plugin:fs|remove", "TMP/child.txt", false, std::nullopt, kept},
      // Removing, renaming and making a directory act on the last entry itself, link or not:
      // that entry is judged where it is, in its folder made canonical.
      {"plugin:fs|remove", "tmp/outside-link", true, std::nullopt, kept},
      {"plugin:fs|rename", "tmp/hidden-dir-link", true, std::nullopt, kept},
      {"plugin:fs|remove", "tmp/sub/", true, std::nullopt, kept},
      {"plugin:fs|rename", "tmp/not-yet", true, std::nullopt, kept},
      {"plugin:fs|remove", "home/.hidden/report-link", false, std::nullopt, kept},
      {"plugin:fs|rename", "home/.hidden/new-name", false, std::nullopt, kept},
      {"plugin:fs|remove", "tmp/hidden-dir-link/secret.txt", false, std::nullopt, kept},
      {"plugin:fs|remove", "tmp/sub/deeper/../../child.txt", true, std::nullopt, kept},
      {"plugin:fs|mkdir", "tmp/missing/../new-dir", false, std::nullopt, kept},
      // "." and ".." name no entry of a folder.
      {"plugin:fs|remove", "tmp/sub/deeper/..", false, std::nullopt, kept},
      {"plugin:fs|mkdir", "tmp/sub/.", false, std::nullopt, kept},
      // The opener: everything below the temporary directory, not the directory itself.
      {"plugin:opener|open_path", "tmp/child.txt", true},
      {"plugin:opener|open_path", "tmp/sub/deeper/file.txt", true},
      {"plugin:opener|open_path", "tmp", false},
      {"plugin:opener|open_path", "tmp/.cache/x", false},
      {"plugin:opener|open_path", "tmp/outside-link", false},
      {"plugin:opener|open_path", "home/docs/report.txt", false},
      {"plugin:opener|open_path", "tmp/child.txt", false, "gedit"},
  };
  for (const DiskCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::string(c.path));
    // Opener keys read the opener service's record; all others read the fs record.
    const std::string_view service = c.key.starts_with("plugin:opener") ? "opener" : "fs";
    const PathScope scope = scope_for(c.key, service);
    EXPECT_EQ(path_scope_allows(scope, root_ / c.path, c.program, c.final_link), c.allowed);
  }
}

// Byte 0xFF never occurs in UTF-8, so the name is invalid. The last check shows that the same
// scope still allows an ordinary file beside it.
TEST_F(PathScopeOnDisk, APathThatIsNotUtf8MatchesNothing) {
  const fs::path odd = root_ / "tmp" / std::string("bad\xff-name");
  std::ofstream(odd) << "data";
  ASSERT_TRUE(fs::exists(odd));
  EXPECT_FALSE(path_scope_allows(scope_for("plugin:fs|read_file", "fs"), odd));
  EXPECT_FALSE(path_scope_allows(scope_for("plugin:opener|open_path", "opener"), odd));
  EXPECT_TRUE(path_scope_allows(scope_for("plugin:fs|read_file", "fs"), root_ / "tmp/child.txt"));
}

// A hand-built record allows everything but denies $TEMP's direct children. The deny wins for
// tmp/child.txt, while a home file stays allowed.
TEST_F(PathScopeOnDisk, DenyEntriesWinOverAllowEntries) {
  ScopeRecord record;
  record.allow.push_back({{"path", "**"}});
  record.deny.push_back({{"path", "$TEMP/*"}});
  auto scope = read_path_scope({&record}, path_variables_from_environment());
  ASSERT_TRUE(scope.has_value()) << scope.error();
  EXPECT_FALSE(path_scope_allows(*scope, root_ / "tmp/child.txt"));
  EXPECT_TRUE(path_scope_allows(*scope, root_ / "home/docs/report.txt"));
}

}  // namespace
}  // namespace korvane::context
