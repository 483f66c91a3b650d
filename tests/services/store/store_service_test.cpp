// The store service through its operations, as the bridge hands them calls that the grant
// admitted, with the data directory in a scratch home.

#include "host/services/store/store_service.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "tests/services/fs/service_test_support.h"

namespace korvane::services {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using testing::read_text;
using testing::write_text;

class StoreServiceTest : public ::testing::Test {
 protected:
  StoreServiceTest() { start(); }

  // A service as a fresh launch of the program makes it.
  void start() {
    service = StoreServiceBuilder().build();
    ASSERT_TRUE(service->initialise(application.app(), nullptr).has_value());
  }
  std::expected<json, std::string> run(const std::string& operation, json args) {
    auto& store = static_cast<StoreService&>(*service);
    return store.perform(operation, application.call("plugin:store|" + operation, std::move(args)));
  }
  json value_of(const std::string& operation, json args) {
    auto reply = run(operation, std::move(args));
    EXPECT_TRUE(reply.has_value()) << operation << ": " << reply.error();
    return reply.value_or(json("<failed>"));
  }

  testing::ScratchHome scratch;
  testing::TestApplication application;
  std::unique_ptr<framework::Service> service;
  stdfs::path data = scratch.home() / ".local/share/com.korvane.app";
};

TEST_F(StoreServiceTest, NotificationSettingsPersistAcrossLaunches) {
  const json rid = value_of("load", {{"path", "notificationSettings.json"}});
  ASSERT_TRUE(rid.is_number_unsigned());
  EXPECT_EQ(value_of("get", {{"rid", rid}, {"key", "sound"}}), json({nullptr, false}));
  EXPECT_EQ(value_of("set", {{"rid", rid}, {"key", "sound"}, {"value", {{"enabled", true}}}}),
            nullptr);
  EXPECT_EQ(value_of("get", {{"rid", rid}, {"key", "sound"}}), json({{{"enabled", true}}, true}));

  // Saved at once, below the data directory named by the identifier.
  const stdfs::path file = data / "notificationSettings.json";
  EXPECT_EQ(json::parse(read_text(file)), json({{"sound", {{"enabled", true}}}}));

  // A second load of the same file is the same store; get_store finds it.
  EXPECT_EQ(value_of("load", {{"path", "notificationSettings.json"}}), rid);
  EXPECT_EQ(value_of("get_store", {{"path", "./notificationSettings.json"}}), rid);
  EXPECT_EQ(value_of("get_store", {{"path", "other.json"}}), nullptr);

  application.app().resources().clear();
  start();
  const json again = value_of("load", {{"path", "notificationSettings.json"}});
  EXPECT_EQ(value_of("entries", {{"rid", again}}), json::parse(R"([["sound",{"enabled":true}]])"));
}

TEST_F(StoreServiceTest, EveryOperationOnOneStore) {
  const json rid =
      value_of("load", {{"path", "prefs.json"},
                        {"options", {{"defaults", {{"theme", "light"}}}, {"autoSave", false}}}});
  EXPECT_EQ(value_of("set", {{"rid", rid}, {"key", "zoom"}, {"value", 1.5}}), nullptr);
  EXPECT_EQ(value_of("has", {{"rid", rid}, {"key", "zoom"}}), true);
  EXPECT_EQ(value_of("length", {{"rid", rid}}), 2);
  EXPECT_EQ(value_of("keys", {{"rid", rid}}), json({"theme", "zoom"}));
  EXPECT_EQ(value_of("values", {{"rid", rid}}), json({"light", 1.5}));
  EXPECT_EQ(value_of("entries", {{"rid", rid}}),
            json::parse(R"([["theme","light"],["zoom",1.5]])"));
  // Without autoSave nothing reaches the disk until save.
  EXPECT_FALSE(stdfs::exists(data / "prefs.json"));
  EXPECT_EQ(value_of("save", {{"rid", rid}}), nullptr);
  EXPECT_EQ(json::parse(read_text(data / "prefs.json")), json({{"theme", "light"}, {"zoom", 1.5}}));

  EXPECT_EQ(value_of("delete", {{"rid", rid}, {"key", "zoom"}}), true);
  EXPECT_EQ(value_of("delete", {{"rid", rid}, {"key", "zoom"}}), false);
  EXPECT_EQ(value_of("clear", {{"rid", rid}}), nullptr);
  EXPECT_EQ(value_of("length", {{"rid", rid}}), 0);
  EXPECT_EQ(value_of("reset", {{"rid", rid}}), nullptr);
  EXPECT_EQ(value_of("entries", {{"rid", rid}}), json::parse(R"([["theme","light"]])"));

  // reload reads what is on the disk again.
  write_text(data / "prefs.json", R"({"zoom":2})");
  EXPECT_EQ(value_of("reload", {{"rid", rid}}), nullptr);
  EXPECT_EQ(value_of("entries", {{"rid", rid}}), json::parse(R"([["theme","light"],["zoom",2]])"));
  EXPECT_EQ(value_of("reload", {{"rid", rid}, {"options", {{"ignoreDefaults", true}}}}), nullptr);
  EXPECT_EQ(value_of("entries", {{"rid", rid}}), json::parse(R"([["zoom",2]])"));
}

TEST_F(StoreServiceTest, PathsOutsideTheDataDirectoryAndBadCallsAreRefused) {
  write_text(scratch.home() / "outside.json", R"({"a":1})");
  const std::string outside = (scratch.home() / "outside.json").string();
  for (const std::string& path : std::vector<std::string>{
           "../outside.json", "a/../../../outside.json", outside, "/etc/passwd", ""}) {
    SCOPED_TRACE(path);
    auto loaded = run("load", {{"path", path}});
    ASSERT_FALSE(loaded.has_value());
    EXPECT_NE(loaded.error().find("must stay inside the data directory"), std::string::npos)
        << loaded.error();
    EXPECT_FALSE(run("get_store", {{"path", path}}).has_value());
  }
  // An absolute path inside the data directory is the same store as its relative name.
  const json rid = value_of("load", {{"path", "a.json"}});
  EXPECT_EQ(value_of("load", {{"path", (data / "a.json").string()}}), rid);

  struct Case {
    const char* operation;
    json args;
  };
  const Case cases[] = {
      {"get", {{"rid", 99999}, {"key", "a"}}},
      {"get", {{"rid", rid}}},
      {"set", {{"rid", "1"}, {"key", "a"}, {"value", 1}}},
      {"save", {{"rid", -4}}},
      {"load", {{"path", "b.json"}, {"options", {{"defaults", {1, 2}}}}}},
      {"load", {{"path", "b.json"}, {"options", {{"autoSave", "yes"}}}}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(run(c.operation, c.args).has_value()) << c.operation << " " << c.args.dump();
  }
  // A malformed file is reported, not replaced by an empty store.
  write_text(data / "broken.json", "{not json");
  EXPECT_FALSE(run("load", {{"path", "broken.json"}}).has_value());
  EXPECT_EQ(read_text(data / "broken.json"), "{not json");
}

// A save cut short by a kill: the file keeps its old contents, and the temporary that the save
// left goes when the next launch opens the store. The child is stopped by the system in the
// middle of writing the temporary: a limit on file size ends it with SIGXFSZ.
TEST_F(StoreServiceTest, ATemporaryLeftByAKilledSaveGoesWhenTheStoreNextOpens) {
  const json rid = value_of("load", {{"path", "notificationSettings.json"}});
  ASSERT_EQ(value_of("set", {{"rid", rid}, {"key", "sound"}, {"value", true}}), nullptr);
  const stdfs::path file = data / "notificationSettings.json";
  const std::string saved = read_text(file);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit no_core{0, 0}, small_files{4096, 4096};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::setrlimit(RLIMIT_FSIZE, &small_files);
    (void)run("set", {{"rid", rid}, {"key", "big"}, {"value", std::string(64 * 1024, 'x')}});
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  EXPECT_EQ(read_text(file), saved);
  std::vector<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(data)) {
    names.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(names.size(), 3u);  // the file, the lock and the temporary

  application.app().resources().clear();
  start();
  const json again = value_of("load", {{"path", "notificationSettings.json"}});
  EXPECT_EQ(value_of("entries", {{"rid", again}}), json::parse(R"([["sound",true]])"));
  EXPECT_EQ(std::distance(stdfs::directory_iterator(data), stdfs::directory_iterator()), 2);
  EXPECT_TRUE(stdfs::exists(file));
  // The killed save held the lock; its death let go of it.
  EXPECT_EQ(value_of("set", {{"rid", again}, {"key", "after"}, {"value", 1}}), nullptr);
  EXPECT_EQ(json::parse(read_text(file)), json({{"sound", true}, {"after", 1}}));
}

// A store file nested deeper than JSON from outside may be: the store answers its error for a
// damaged file, whatever operation reads it, and the file stays as it is. A million levels would
// overflow the stack when the entries are copied.
TEST_F(StoreServiceTest, AStoreFileNestedTooDeepIsRefusedAndKept) {
  struct Row {
    std::size_t depth;
    bool read;
  };
  for (const Row row : {Row{1'000'000, false}, Row{513, false}, Row{512, true}}) {
    SCOPED_TRACE(row.depth);
    const std::string name = "deep" + std::to_string(row.depth) + ".json";
    const std::string text = testing::nested_json_text(row.depth);
    write_text(data / name, text);
    auto loaded = run("load", {{"path", name}});
    if (row.read) {
      ASSERT_TRUE(loaded.has_value()) << loaded.error();
      EXPECT_EQ(value_of("keys", {{"rid", *loaded}}), json({"deep"}));
      // A save writes it back at the same depth, and it reads again.
      EXPECT_EQ(value_of("set", {{"rid", *loaded}, {"key", "more"}, {"value", 1}}), nullptr);
      EXPECT_EQ(value_of("reload", {{"rid", *loaded}}), nullptr);
      EXPECT_EQ(value_of("length", {{"rid", *loaded}}), 2);
      continue;
    }
    ASSERT_FALSE(loaded.has_value());
    EXPECT_NE(
        loaded.error().find("does not hold a JSON object: JSON nested deeper than 512 levels"),
        std::string::npos)
        << loaded.error();
    EXPECT_EQ(read_text(data / name), text);

    // A store that was loaded while its file was sound: reload and save meet the same file.
    write_text(data / name, R"({"kept":true})");
    const json rid = value_of("load", {{"path", name}, {"options", {{"autoSave", false}}}});
    write_text(data / name, text);
    EXPECT_FALSE(run("reload", {{"rid", rid}}).has_value());
    EXPECT_EQ(value_of("get", {{"rid", rid}, {"key", "kept"}}), json({true, true}));
    EXPECT_EQ(value_of("set", {{"rid", rid}, {"key", "new"}, {"value", 1}}), nullptr);
    EXPECT_FALSE(run("save", {{"rid", rid}}).has_value());
    EXPECT_EQ(read_text(data / name), text);
  }
}

// Opening a store clears the temporaries of killed saves beside it, and never another store's
// file, whatever the page named it.
TEST_F(StoreServiceTest, OpeningAStoreRemovesNoOtherStore) {
  struct Row {
    const char* store;  // what the page names
    bool opens;
  };
  const Row rows[] = {
      // Attack: the name that saves used to give their temporaries, as a store of its own.
      {"u.json.saving-Ab12Cd", true},
      {"u.json.saving-000000", true},
      // The names temporaries and the lock have now are no store.
      {".u.json.saving-Ab12Cd", false},
      {".u.json.lock", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.store);
    auto loaded = run("load", {{"path", row.store}});
    ASSERT_EQ(loaded.has_value(), row.opens);
    if (!row.opens) {
      EXPECT_NE(loaded.error().find("names a file that stores keep for their saves"),
                std::string::npos)
          << loaded.error();
      EXPECT_FALSE(stdfs::exists(data / row.store));
      continue;
    }
    EXPECT_EQ(value_of("set", {{"rid", *loaded}, {"key", "mine"}, {"value", row.store}}), nullptr);
  }
  // A temporary of u.json a killed save left, beside the page's stores.
  write_text(data / ".u.json.saving-Zz99Zz", "{\"half\":");
  application.app().resources().clear();
  start();
  const json rid = value_of("load", {{"path", "u.json"}});
  EXPECT_EQ(value_of("set", {{"rid", rid}, {"key", "mine"}, {"value", "u.json"}}), nullptr);
  EXPECT_FALSE(stdfs::exists(data / ".u.json.saving-Zz99Zz"));
  for (const Row& row : rows) {
    if (!row.opens) continue;
    SCOPED_TRACE(row.store);
    EXPECT_EQ(json::parse(read_text(data / row.store)), json({{"mine", row.store}}));
    const json again = value_of("load", {{"path", row.store}});
    EXPECT_EQ(value_of("get", {{"rid", again}, {"key", "mine"}}), json({row.store, true}));
  }
}

}  // namespace
}  // namespace korvane::services
