// The file-system service through its operations, as the bridge hands them calls that the grant
// admitted, against real files in a scratch home and temporary directory.

#include "host/services/fs/fs_service.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "tests/services/fs/service_test_support.h"

namespace korvane::services {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using testing::read_text;
using testing::write_text;

class FsServiceTest : public ::testing::Test {
 protected:
  FsServiceTest() { EXPECT_TRUE(service.initialise(application.app(), nullptr).has_value()); }

  std::expected<FsReply, std::string> run(const std::string& operation, json args) {
    return service.perform(operation, application.call("plugin:fs|" + operation, std::move(args)));
  }
  // A call whose data travels as raw bytes, with its other fields in the headers.
  std::expected<FsReply, std::string> run_bytes(const std::string& operation,
                                                std::string_view bytes,
                                                std::map<std::string, std::string> headers) {
    auto call = application.call("plugin:fs|" + operation, json::object());
    call.payload = framework::RawBytes(bytes.begin(), bytes.end());
    call.headers = std::move(headers);
    return service.perform(operation, call);
  }
  static json value_of(const std::expected<FsReply, std::string>& reply) {
    EXPECT_TRUE(reply.has_value()) << reply.error();
    if (!reply) return nullptr;
    const json* value = std::get_if<json>(&*reply);
    EXPECT_NE(value, nullptr);
    return value ? *value : json();
  }
  static void expect_forbidden(const std::expected<FsReply, std::string>& reply,
                               const std::string& path) {
    ASSERT_FALSE(reply.has_value()) << path;
    EXPECT_EQ(reply.error(), "forbidden path: " + path);
  }

  testing::ScratchHome scratch;
  testing::TestApplication application;
  FsService service;
};

TEST_F(FsServiceTest, WholeFilesAsBytesAndAsText) {
  const std::string document = (scratch.home() / "Documents/report.bin").string();
  stdfs::create_directories(scratch.home() / "Documents");
  const std::string bytes("\x00\x01\xff\r\n", 5);
  ASSERT_TRUE(run_bytes("write_file", bytes, {{"path", document}, {"options", "{}"}}).has_value());
  EXPECT_EQ(read_text(document), bytes);

  auto read = run("read_file", {{"path", document}});
  ASSERT_TRUE(read.has_value()) << read.error();
  const auto* raw = std::get_if<std::vector<std::uint8_t>>(&*read);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(std::string(raw->begin(), raw->end()), bytes);

  // The same in the JSON form, appending a text.
  const std::string notes = (scratch.temp() / "notes.txt").string();
  ASSERT_TRUE(run("write_text_file", {{"path", notes}, {"data", "één\n"}}).has_value());
  ASSERT_TRUE(
      run("write_text_file", {{"path", notes}, {"data", "two"}, {"options", {{"append", true}}}})
          .has_value());
  EXPECT_EQ(value_of(run("read_text_file", {{"path", notes}})), "één\ntwo");

  // A base directory stands in for the absolute path.
  EXPECT_EQ(
      value_of(run("read_text_file", {{"path", "notes.txt"}, {"options", {{"baseDir", 12}}}})),
      "één\ntwo");

  // createNew refuses a file that exists, and leaves it alone.
  auto again =
      run_bytes("write_file", "x", {{"path", notes}, {"options", R"({"createNew":true})"}});
  ASSERT_FALSE(again.has_value());
  EXPECT_NE(again.error().find("File exists"), std::string::npos) << again.error();
  EXPECT_EQ(read_text(notes), "één\ntwo");
}

TEST_F(FsServiceTest, LinesOneCallAtATimeThenTheReaderIsReleased) {
  const stdfs::path file = scratch.temp() / "lines.txt";
  write_text(file, "one\r\ntwo\n\nthree");
  const json rid = value_of(run("read_text_file_lines", {{"path", file.string()}}));
  ASSERT_TRUE(rid.is_number_unsigned());
  std::vector<json> lines;
  for (int i = 0; i < 6; ++i) {
    const json next = value_of(run("read_text_file_lines_next", {{"rid", rid}}));
    lines.push_back(next);
    if (next[1] == true) break;
  }
  EXPECT_EQ(lines,
            (std::vector<json>{
                {"one", false}, {"two", false}, {"", false}, {"three", false}, {nullptr, true}}));
  EXPECT_FALSE(run("read_text_file_lines_next", {{"rid", rid}}).has_value());
}

TEST_F(FsServiceTest, OpenFilesByRid) {
  const stdfs::path file = scratch.temp() / "open.txt";
  const json rid = value_of(run("create", {{"path", file.string()}}));
  ASSERT_TRUE(rid.is_number_unsigned());
  EXPECT_EQ(value_of(run_bytes("write", "hello world", {{"rid", rid.dump()}})), 11);
  EXPECT_EQ(value_of(run("write", {{"rid", rid}, {"data", {33, 10}}})), 2);
  EXPECT_EQ(read_text(file), "hello world!\n");
  ASSERT_TRUE(run("ftruncate", {{"rid", rid}, {"len", 5}}).has_value());
  EXPECT_EQ(read_text(file), "hello");

  // Appending through open; a file opened for reading only cannot be written.
  const json append =
      value_of(run("open", {{"path", file.string()}, {"options", {{"append", true}}}}));
  EXPECT_EQ(value_of(run("write", {{"rid", append}, {"data", " again"}})), 6);
  EXPECT_EQ(read_text(file), "hello again");
  const json reading = value_of(run("open", {{"path", file.string()}}));
  EXPECT_FALSE(run("write", {{"rid", reading}, {"data", "x"}}).has_value());

  // A rid of another kind, a byte value out of range, a rid that names nothing.
  const json lines = value_of(run("read_text_file_lines", {{"path", file.string()}}));
  EXPECT_FALSE(run("write", {{"rid", lines}, {"data", "x"}}).has_value());
  EXPECT_FALSE(run("write", {{"rid", rid}, {"data", {256}}}).has_value());
  EXPECT_FALSE(run("ftruncate", {{"rid", 999999}}).has_value());
  EXPECT_FALSE(run("write", {{"rid", -1}, {"data", "x"}}).has_value());
  EXPECT_EQ(read_text(file), "hello again");
}

TEST_F(FsServiceTest, DirectoriesInTheTemporaryDirectory) {
  const stdfs::path directory = scratch.temp() / "work";
  ASSERT_TRUE(run("mkdir", {{"path", directory.string()}}).has_value());
  EXPECT_FALSE(run("mkdir", {{"path", directory.string()}}).has_value());  // exists
  EXPECT_TRUE(
      run("mkdir", {{"path", directory.string()}, {"options", {{"recursive", true}}}}).has_value());
  write_text(directory / "b.txt", "b");
  stdfs::create_directory(directory / "a");
  stdfs::create_symlink(directory / "b.txt", directory / "c");

  // read_dir is admitted for the temporary directory and its direct children.
  const json listed = value_of(run("read_dir", {{"path", directory.string()}}));
  EXPECT_EQ(listed, json::parse(R"([
    {"name":"a","isDirectory":true,"isFile":false,"isSymlink":false},
    {"name":"b.txt","isDirectory":false,"isFile":true,"isSymlink":false},
    {"name":"c","isDirectory":false,"isFile":false,"isSymlink":true}])"));
  EXPECT_TRUE(value_of(run("read_dir", {{"path", scratch.temp().string()}})).is_array());
  expect_forbidden(run("read_dir", {{"path", (directory / "a").string()}}),
                   (directory / "a").string());

  EXPECT_EQ(value_of(run("exists", {{"path", (directory).string()}})), true);
  EXPECT_EQ(value_of(run("exists", {{"path", (scratch.temp() / "none").string()}})), false);

  // A directory goes only when empty, unless recursive.
  EXPECT_FALSE(run("remove", {{"path", directory.string()}}).has_value());
  EXPECT_TRUE(stdfs::exists(directory / "b.txt"));
  ASSERT_TRUE(run("remove", {{"path", directory.string()}, {"options", {{"recursive", true}}}})
                  .has_value());
  EXPECT_FALSE(stdfs::exists(directory));
}

TEST_F(FsServiceTest, OperationsConfinedToTheTemporaryDirectoryRefuseOtherPaths) {
  const stdfs::path outside = scratch.home() / "Documents/keep.txt";
  write_text(outside, "keep");
  const std::string two_below = (scratch.temp() / "a/b").string();
  for (const std::string operation : {"read_text_file", "read_text_file_lines", "exists", "mkdir",
                                      "read_dir", "remove", "truncate", "create"}) {
    SCOPED_TRACE(operation);
    expect_forbidden(run(operation, {{"path", outside.string()}}), outside.string());
    expect_forbidden(run(operation, {{"path", two_below}}), two_below);
  }
  EXPECT_EQ(read_text(outside), "keep");
  // read_file, open and write_file reach any path without a hidden component.
  EXPECT_TRUE(run("read_file", {{"path", outside.string()}}).has_value());
  EXPECT_TRUE(run("open", {{"path", outside.string()}}).has_value());
}

TEST_F(FsServiceTest, HiddenPathsAndLinksIntoThemAreRefused) {
  const stdfs::path secret = scratch.home() / ".ssh/id";
  write_text(secret, "secret");
  expect_forbidden(run("read_file", {{"path", secret.string()}}), secret.string());
  const std::string climbing = (scratch.home() / "Documents/../.ssh/id").string();
  stdfs::create_directories(scratch.home() / "Documents");
  expect_forbidden(run("read_file", {{"path", climbing}}), climbing);
  expect_forbidden(run_bytes("write_file", "x", {{"path", secret.string()}}), secret.string());
  EXPECT_EQ(read_text(secret), "secret");

  // A link in the temporary directory is judged by its target.
  const stdfs::path link = scratch.temp() / "innocent.txt";
  stdfs::create_symlink(secret, link);
  expect_forbidden(run("read_text_file", {{"path", link.string()}}), link.string());
  expect_forbidden(run("truncate", {{"path", link.string()}}), link.string());
  EXPECT_EQ(read_text(secret), "secret");
}

TEST_F(FsServiceTest, BothPathsOfRenameAndCopyPassTheScopeBeforeAnythingMoves) {
  const stdfs::path source = scratch.temp() / "source.txt";
  write_text(source, "data");
  const stdfs::path outside = scratch.home() / "taken.txt";
  expect_forbidden(run("rename", {{"oldPath", source.string()}, {"newPath", outside.string()}}),
                   outside.string());
  expect_forbidden(run("copy_file", {{"fromPath", source.string()}, {"toPath", outside.string()}}),
                   outside.string());
  expect_forbidden(run("copy_file", {{"fromPath", outside.string()}, {"toPath", source.string()}}),
                   outside.string());
  EXPECT_EQ(read_text(source), "data");
  EXPECT_FALSE(stdfs::exists(outside));

  const stdfs::path copy = scratch.temp() / "copy.txt";
  ::chmod(source.c_str(), 0640);
  ASSERT_TRUE(
      run("copy_file", {{"fromPath", source.string()}, {"toPath", copy.string()}}).has_value());
  EXPECT_EQ(read_text(copy), "data");
  EXPECT_EQ(stdfs::status(copy).permissions(), stdfs::status(source).permissions());
  // Copying a file onto itself would empty it: refused, the data stays.
  EXPECT_FALSE(
      run("copy_file", {{"fromPath", copy.string()}, {"toPath", copy.string()}}).has_value());
  EXPECT_EQ(read_text(copy), "data");

  const stdfs::path renamed = scratch.temp() / "renamed.txt";
  ASSERT_TRUE(run("rename", {{"oldPath", copy.string()},
                             {"newPath", "renamed.txt"},
                             {"options", {{"newPathBaseDir", 12}}}})
                  .has_value());
  EXPECT_EQ(read_text(renamed), "data");
  EXPECT_FALSE(stdfs::exists(copy));
}

TEST_F(FsServiceTest, MalformedCallsAreRefusedWithTheirReason) {
  struct Case {
    const char* operation;
    json args;
    const char* reason;
  };
  const Case cases[] = {
      {"read_file", json::object(), "invalid args `path` for command `read_file`"},
      {"read_file", {{"path", 7}}, "invalid args `path` for command `read_file`"},
      {"read_text_file", {{"path", "relative.txt"}}, "path must be absolute"},
      {"exists", {{"path", "x"}, {"options", {{"baseDir", 12}, {"extra", 1}}}}, nullptr},
      {"exists", {{"path", "../x"}, {"options", {{"baseDir", 12}}}}, "path must stay inside"},
      {"exists", {{"path", "x"}, {"options", {{"baseDir", "Temp"}}}}, "option `baseDir`"},
      {"mkdir", {{"path", "/x"}, {"options", "recursive"}}, "options must be an object"},
      {"truncate", {{"path", "/x"}, {"len", -1}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation + (" " + c.args.dump()));
    auto reply = run(c.operation, c.args);
    if (c.reason == nullptr) continue;  // only that it does not crash
    ASSERT_FALSE(reply.has_value());
    EXPECT_NE(reply.error().find(c.reason), std::string::npos) << reply.error();
  }
  EXPECT_FALSE(run_bytes("write_file", "x", {}).has_value());  // no path header
  EXPECT_FALSE(
      run_bytes("write_file", "x", {{"path", (scratch.temp() / "y").string()}, {"options", "{"}})
          .has_value());
  EXPECT_FALSE(stdfs::exists(scratch.temp() / "y"));
}

// Every entry below `root`, links not followed: what a refused call must leave as it was.
std::set<std::string> entries_below(const stdfs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
    names.insert(entry.path().lexically_relative(root).string());
  }
  return names;
}

// A path that goes into folders that do not exist yet and comes back out with "..": a recursive
// mkdir would create every folder on the way, so the call is refused before anything is made.
TEST_F(FsServiceTest, PathsThatGoOutAndComeBackThroughMissingFoldersAreRefused) {
  const stdfs::path root = scratch.home().parent_path();
  stdfs::create_directories(scratch.home() / ".config");
  const stdfs::path source = scratch.temp() / "source.txt";
  write_text(source, "data");
  const std::string home = scratch.home().string(), temp = scratch.temp().string();
  const std::string paths[] = {
      home + "/escaped/../../tmp/x",
      home + "/.config/autostart/../../../tmp/y",
      temp + "/d1/d2/d3/../../..",
      temp + "/new/../z",
      temp + "/new/..",
  };
  struct Operation {
    const char* name;
    const char* path_key;  // where the path goes; the other arguments as they are
    json args;
  };
  const Operation operations[] = {
      {"mkdir", "path", json::object()},
      {"mkdir", "path", {{"options", {{"recursive", true}}}}},
      {"write_file", "path", {{"data", {1, 2}}}},
      {"write_text_file", "path", {{"data", "x"}}},
      {"create", "path", json::object()},
      {"open", "path", {{"options", {{"write", true}, {"create", true}}}}},
      {"truncate", "path", json::object()},
      {"copy_file", "toPath", {{"fromPath", source.string()}}},
      {"rename", "newPath", {{"oldPath", source.string()}}},
  };
  const auto before = entries_below(root);
  for (const auto& operation : operations) {
    for (const auto& path : paths) {
      json args = operation.args;
      args[operation.path_key] = path;
      SCOPED_TRACE(std::string(operation.name) + " " + args.dump());
      expect_forbidden(run(operation.name, args), path);
      EXPECT_EQ(entries_below(root), before);
    }
  }
  EXPECT_EQ(read_text(source), "data");
}

// What the rule must not take away, and the links it must still see through.
TEST_F(FsServiceTest, DotDotInFoldersThatExistAndLinksOnTheWay) {
  stdfs::create_directories(scratch.temp() / "sub/deeper");
  stdfs::create_directories(scratch.home() / "docs");
  stdfs::create_directories(scratch.home() / ".hidden");
  stdfs::create_directory_symlink(scratch.temp() / "sub/deeper", scratch.temp() / "deep-link");
  stdfs::create_directory_symlink(scratch.home() / ".hidden", scratch.temp() / "hidden-link");
  // A link to a link that leads nowhere yet: writing through it would create the last target.
  stdfs::create_symlink(scratch.home() / "docs/second", scratch.home() / "docs/first");
  stdfs::create_symlink(scratch.home() / ".hidden/planted.txt", scratch.home() / "docs/second");
  const std::string home = scratch.home().string(), temp = scratch.temp().string();
  struct Case {
    const char* operation;
    json args;
    const char* created;  // below the scratch folder; null: refused
  };
  const Case cases[] = {
      // ".." over folders that exist goes where the system goes.
      {"mkdir", {{"path", temp + "/sub/../made"}, {"options", {{"recursive", true}}}}, "tmp/made"},
      {"mkdir", {{"path", temp + "/sub/../made2"}}, "tmp/made2"},
      {"write_file", {{"path", home + "/docs/../notes.txt"}, {"data", "n"}}, "home/notes.txt"},
      {"create", {{"path", temp + "/sub/deeper/../../c.txt"}}, "tmp/c.txt"},
      {"copy_file",
       {{"fromPath", temp + "/c.txt"}, {"toPath", temp + "/sub/../copy.txt"}},
       "tmp/copy.txt"},
      // A linked folder is judged where it leads, also when ".." follows it.
      {"mkdir", {{"path", temp + "/deep-link/../x"}}, nullptr},
      {"write_file", {{"path", temp + "/hidden-link/new.txt"}, {"data", "n"}}, nullptr},
      {"write_file",
       {{"path", temp + "/hidden-link/../through-link.txt"}, {"data", "n"}},
       "home/through-link.txt"},
      {"write_file", {{"path", home + "/docs/first"}, {"data", "n"}}, nullptr},
      // A new folder below one that exists is still made.
      {"mkdir", {{"path", temp + "/fresh"}, {"options", {{"recursive", true}}}}, "tmp/fresh"},
  };
  const stdfs::path root = scratch.home().parent_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.args.dump());
    const auto before = entries_below(root);
    auto reply = run(c.operation, c.args);
    if (c.created == nullptr) {
      ASSERT_FALSE(reply.has_value());
      EXPECT_TRUE(reply.error().starts_with("forbidden path: ")) << reply.error();
      EXPECT_EQ(entries_below(root), before);
    } else {
      EXPECT_TRUE(reply.has_value()) << reply.error();
      auto expected = before;
      expected.insert(c.created);
      EXPECT_EQ(entries_below(root), expected);
    }
  }
  EXPECT_FALSE(stdfs::exists(scratch.home() / ".hidden/planted.txt"));
}

// Links at the end of a path, each row on a fresh tree: an autostart entry in a hidden folder
// that links into the temporary directory, and links in the temporary directory that lead into
// hidden places. Removing, renaming and making a directory act on the entry itself and are
// judged where it is; opening, truncating and copying go through it and are judged where it
// leads.
class FsLinkTest : public FsServiceTest {
 protected:
  // "~/x" is below the scratch home, "$T/x" below the temporary directory.
  std::string expand(std::string_view path) const {
    if (path.starts_with("~/")) return (scratch.home() / path.substr(2)).string();
    if (path.starts_with("$T/")) return (scratch.temp() / path.substr(3)).string();
    return std::string(path);
  }
  std::string shorten(const std::string& path) const {
    for (const auto& [prefix, base] : {std::pair{"~/", scratch.home()}, {"$T/", scratch.temp()}}) {
      if (path.starts_with(base.string() + "/"))
        return prefix + path.substr(base.string().size() + 1);
    }
    return path;
  }
  json expanded(json args) const {
    for (auto& [key, value] : args.items()) {
      if (value.is_string()) value = expand(value.get<std::string>());
    }
    return args;
  }

  void plant() {
    for (const auto& folder : {scratch.home(), scratch.temp()}) {
      for (const auto& entry : stdfs::directory_iterator(folder)) stdfs::remove_all(entry.path());
    }
    write_text(expand("$T/target.txt"), "target");
    write_text(expand("$T/payload.desktop"), "payload");
    write_text(expand("~/.secret"), "secret");
    write_text(expand("~/Documents/report.txt"), "report");
    stdfs::create_directories(expand("~/.config/autostart"));
    stdfs::create_symlink(expand("$T/target.txt"), expand("~/.config/autostart/b.desktop"));
    stdfs::create_symlink(expand("$T/none"), expand("~/.config/autostart/dangling.desktop"));
    stdfs::create_symlink(expand("~/.secret"), expand("$T/to-secret"));
    stdfs::create_symlink(expand("$T/target.txt"), expand("$T/to-target"));
    stdfs::create_symlink(expand("~/.config/autostart"), expand("$T/autostart-link"));
    stdfs::create_symlink(expand("~/Documents"), expand("$T/docs-link"));
    stdfs::create_directories(expand("$T/tree"));
    stdfs::create_symlink(expand("~/.config/autostart"), expand("$T/tree/inside-link"));
  }

  // Every entry of both folders, links not followed: "dir", "-> target" or "= content".
  std::map<std::string, std::string> tree() const {
    std::map<std::string, std::string> states;
    for (const auto& folder : {scratch.home(), scratch.temp()}) {
      for (const auto& entry : stdfs::recursive_directory_iterator(folder)) {
        std::string state = "dir";
        if (entry.is_symlink()) {
          state = "-> " + shorten(stdfs::read_symlink(entry.path()).string());
        } else if (entry.is_regular_file()) {
          state = "= " + read_text(entry.path());
        }
        states[shorten(entry.path().string())] = state;
      }
    }
    return states;
  }
};

TEST_F(FsLinkTest, AnOperationIsJudgedOnTheEntryItActsOn) {
  struct Case {
    const char* operation;
    json args;
    const char* refused = nullptr;                    // the path of the "forbidden path: " answer
    const char* failure = nullptr;                    // admitted, but the call fails with this text
    std::map<std::string, std::string> changes = {};  // entry -> its new state; "" when gone
  };
  const Case cases[] = {
      // A link in a hidden folder that points into the temporary directory.
      {"rename",
       {{"oldPath", "$T/payload.desktop"}, {"newPath", "~/.config/autostart/b.desktop"}},
       "~/.config/autostart/b.desktop"},
      {"rename",
       {{"oldPath", "~/.config/autostart/b.desktop"}, {"newPath", "$T/moved.desktop"}},
       "~/.config/autostart/b.desktop"},
      {"remove", {{"path", "~/.config/autostart/b.desktop"}}, "~/.config/autostart/b.desktop"},
      {"remove",
       {{"path", "~/.config/autostart/b.desktop"}, {"options", {{"recursive", true}}}},
       "~/.config/autostart/b.desktop"},
      {"mkdir",
       {{"path", "~/.config/autostart/dangling.desktop"}},
       "~/.config/autostart/dangling.desktop"},
      // The same entry named through a linked folder: the folder is judged where it leads.
      {"remove", {{"path", "$T/autostart-link/b.desktop"}}, "$T/autostart-link/b.desktop"},
      {"rename",
       {{"oldPath", "$T/payload.desktop"}, {"newPath", "$T/autostart-link/c.desktop"}},
       "$T/autostart-link/c.desktop"},
      {"read_dir", {{"path", "$T/autostart-link"}}, "$T/autostart-link"},
      // A link in the temporary directory that points to a hidden file: what goes through it is
      // refused, what acts on the link itself is not.
      {"write_file", {{"path", "$T/to-secret"}, {"data", "x"}}, "$T/to-secret"},
      {"truncate", {{"path", "$T/to-secret"}}, "$T/to-secret"},
      {"copy_file",
       {{"fromPath", "$T/payload.desktop"}, {"toPath", "$T/to-secret"}},
       "$T/to-secret"},
      {"exists", {{"path", "$T/to-secret"}}, "$T/to-secret"},
      {.operation = "rename",
       .args = {{"oldPath", "$T/to-secret"}, {"newPath", "$T/moved-link"}},
       .changes = {{"$T/to-secret", ""}, {"$T/moved-link", "-> ~/.secret"}}},
      {.operation = "rename",
       .args = {{"oldPath", "$T/payload.desktop"}, {"newPath", "$T/to-secret"}},
       .changes = {{"$T/payload.desktop", ""}, {"$T/to-secret", "= payload"}}},
      {.operation = "remove",
       .args = {{"path", "$T/to-secret"}},
       .changes = {{"$T/to-secret", ""}}},
      {.operation = "remove",
       .args = {{"path", "$T/autostart-link"}, {"options", {{"recursive", true}}}},
       .changes = {{"$T/autostart-link", ""}}},
      {.operation = "remove",
       .args = {{"path", "$T/tree"}, {"options", {{"recursive", true}}}},
       .changes = {{"$T/tree", ""}, {"$T/tree/inside-link", ""}}},
      // An exclusive create makes a new entry and never writes through the link.
      {.operation = "write_file",
       .args = {{"path", "$T/to-secret"}, {"data", "x"}, {"options", {{"createNew", true}}}},
       .failure = "File exists"},
      {.operation = "open",
       .args = {{"path", "$T/to-secret"}, {"options", {{"write", true}, {"createNew", true}}}},
       .failure = "File exists"},
      // Links that lead where the scope reaches still lead there.
      {.operation = "read_file", .args = {{"path", "$T/docs-link/report.txt"}}},
      {.operation = "write_file",
       .args = {{"path", "$T/docs-link/new.txt"}, {"data", "n"}},
       .changes = {{"~/Documents/new.txt", "= n"}}},
      {.operation = "copy_file",
       .args = {{"fromPath", "$T/payload.desktop"}, {"toPath", "$T/to-target"}},
       .changes = {{"$T/target.txt", "= payload"}}},
      {.operation = "truncate",
       .args = {{"path", "$T/to-target"}},
       .changes = {{"$T/target.txt", "= "}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.args.dump());
    plant();
    auto expected = tree();
    auto reply = run(c.operation, expanded(c.args));
    if (c.refused != nullptr) {
      expect_forbidden(reply, expand(c.refused));
    } else if (c.failure != nullptr) {
      ASSERT_FALSE(reply.has_value());
      EXPECT_NE(reply.error().find(c.failure), std::string::npos) << reply.error();
    } else {
      EXPECT_TRUE(reply.has_value()) << reply.error();
    }
    for (const auto& [entry, state] : c.changes) {
      if (state.empty()) {
        expected.erase(entry);
      } else {
        expected[entry] = state;
      }
    }
    EXPECT_EQ(tree(), expected);
  }
}

// Whole-file reads of something that never ends, or waits for a writer, end with an error at
// once; regular files of any size, and those of /proc that report no size, are read whole.
TEST_F(FsServiceTest, WholeFileReadsTakeRegularFilesOnly) {
  const std::string fifo = (scratch.temp() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = (scratch.temp() / "socket").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const std::string copy = (scratch.temp() / "copy").string();

  struct Case {
    const char* operation;
    json args;
    const char* failure;
  };
  const Case cases[] = {
      {"read_file", {{"path", "/dev/zero"}}, "not a regular file but a character device"},
      {"read_file", {{"path", "/dev/urandom"}}, "not a regular file but a character device"},
      // No writer ever comes: the read must not wait for one.
      {"read_file", {{"path", fifo}}, "not a regular file but a FIFO"},
      {"read_text_file", {{"path", fifo}}, "not a regular file but a FIFO"},
      {"read_text_file_lines", {{"path", fifo}}, "not a regular file but a FIFO"},
      {"copy_file", {{"fromPath", fifo}, {"toPath", copy}}, "not a regular file but a FIFO"},
      // The system opens no socket as a file.
      {"read_file", {{"path", socket_path}}, "No such device or address"},
      {"read_text_file_lines", {{"path", socket_path}}, "No such device or address"},
      // A FIFO opened for writing without a reader fails instead of waiting for one.
      {"write_file", {{"path", fifo}, {"data", "x"}}, "No such device or address"},
      {"open", {{"path", fifo}, {"options", {{"write", true}}}}, "No such device or address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.args.dump());
    auto reply = run(c.operation, c.args);
    ASSERT_FALSE(reply.has_value());
    EXPECT_NE(reply.error().find(c.failure), std::string::npos) << reply.error();
  }
  EXPECT_FALSE(stdfs::exists(copy));

  // With the temporary directory at /dev, the operations confined to it reach a device.
  ::setenv("TMPDIR", "/dev", 1);
  for (const std::string operation : {"read_text_file", "read_text_file_lines"}) {
    auto reply = run(operation, {{"path", "/dev/zero"}});
    ASSERT_FALSE(reply.has_value()) << operation;
    EXPECT_NE(reply.error().find("not a regular file but a character device"), std::string::npos)
        << reply.error();
  }
  ::setenv("TMPDIR", scratch.temp().c_str(), 1);

  // An open file is only written to by the page, a bounded amount per call: a device or a FIFO
  // may be opened, and opening a FIFO does not wait for a writer.
  EXPECT_TRUE(run("open", {{"path", "/dev/zero"}}).has_value());
  EXPECT_TRUE(run("open", {{"path", fifo}}).has_value());

  // What stays readable: /proc reports no size, a sparse file is larger than any buffer.
  auto status = run("read_file", {{"path", "/proc/self/status"}});
  ASSERT_TRUE(status.has_value()) << status.error();
  const auto& status_bytes = std::get<std::vector<std::uint8_t>>(*status);
  EXPECT_TRUE(std::string(status_bytes.begin(), status_bytes.end()).starts_with("Name:"));
  const stdfs::path sparse = scratch.home() / "Documents/sparse.bin";
  write_text(sparse, "start");
  stdfs::resize_file(sparse, 16 << 20);
  auto whole = run("read_file", {{"path", sparse.string()}});
  ASSERT_TRUE(whole.has_value()) << whole.error();
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(*whole).size(), std::size_t{16} << 20);
  ::close(listener);
}

// Renaming a link is the page's right now: it may swap a link to a hidden folder in for a folder
// of its own while it writes into that folder. Each write lands in the folder it was judged in or
// fails; none goes through the link.
TEST_F(FsServiceTest, AFolderSwappedForALinkAfterTheCheckIsNeverFollowed) {
  const stdfs::path autostart = scratch.home() / ".config/autostart";
  stdfs::create_directories(autostart);
  const std::string folder = (scratch.temp() / "folder").string();
  const std::string parked = (scratch.temp() / "parked").string();
  const std::string link = (scratch.temp() / "link").string();
  stdfs::create_directory(folder);
  stdfs::create_directory_symlink(autostart, link);

  std::atomic<bool> writing{true};
  std::thread page([&] {
    const auto rename = [&](const std::string& from, const std::string& to) {
      return run("rename", {{"oldPath", from}, {"newPath", to}}).has_value();
    };
    while (writing) {
      ASSERT_TRUE(rename(folder, parked));
      ASSERT_TRUE(rename(link, folder));
      ASSERT_TRUE(rename(folder, link));
      ASSERT_TRUE(rename(parked, folder));
    }
  });
  const std::string target = folder + "/evil.desktop";
  for (int i = 0; i < 1000; ++i) {
    run("write_file", {{"path", target}, {"data", "x"}});
    auto rid = run("open", {{"path", target}, {"options", {{"write", true}, {"create", true}}}});
    if (rid) application.app().resources().close(std::get<json>(*rid).get<framework::ResourceId>());
  }
  writing = false;
  page.join();
  EXPECT_TRUE(stdfs::is_empty(autostart));
}

// The options of a call that sends its data as raw bytes travel as JSON text in a header: read
// with the same bound on nesting as the call itself, so a million levels cannot overflow the stack
// of whatever copies the options.
TEST_F(FsServiceTest, AnOptionsHeaderNestedTooDeepIsRefused) {
  struct Row {
    std::size_t depth;
    bool written;
  };
  for (const Row row : {Row{1'000'000, false}, Row{513, false}, Row{512, true}}) {
    SCOPED_TRACE(row.depth);
    const stdfs::path target = scratch.temp() / ("deep" + std::to_string(row.depth));
    auto reply =
        run_bytes("write_file", "data",
                  {{"path", target.string()}, {"options", testing::nested_json_text(row.depth)}});
    ASSERT_EQ(reply.has_value(), row.written);
    EXPECT_EQ(stdfs::exists(target), row.written);
    if (!row.written) {
      EXPECT_NE(reply.error().find("JSON nested deeper than 512 levels"), std::string::npos)
          << reply.error();
    }
  }
}

}  // namespace
}  // namespace korvane::services
