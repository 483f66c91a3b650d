// Two instances of the program on one store file, each a process of its own (the peer program
// store_instance_peer), as two windows of the program are: what one saves, the other's saves
// keep, and an instance that dies holds nobody up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <set>
#include <tuple>

#include "tests/services/fs/service_test_support.h"

extern char** environ;

namespace korvane::services {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using testing::read_text;

// Longest wait for one answer: far above a save on a busy machine, so that only a peer that
// hangs or died misses it.
constexpr int kAnswerWaitMs = 60'000;

class StoreInstance {
 public:
  StoreInstance() {
    int orders[2], answers[2];
    if (::pipe2(orders, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, orders[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answers[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(KORVANE_STORE_INSTANCE_PEER), nullptr};
    const int error = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(orders[0]);
    ::close(answers[1]);
    orders_ = orders[1];
    answers_ = answers[0];
    if (error != 0) throw std::runtime_error("could not start the store instance");
  }
  ~StoreInstance() {
    ::close(orders_);  // the peer ends at the end of its input
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    ::close(answers_);
  }
  StoreInstance(const StoreInstance&) = delete;
  StoreInstance& operator=(const StoreInstance&) = delete;

  pid_t pid() const { return pid_; }

  // Sends an order without waiting for its answer.
  void send(const std::string& operation, json args) {
    const std::string line = json{{"op", operation}, {"args", std::move(args)}}.dump() + "\n";
    for (std::size_t sent = 0; sent < line.size();) {
      const ssize_t count = ::write(orders_, line.data() + sent, line.size() - sent);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) throw std::runtime_error("the store instance takes no orders");
      sent += static_cast<std::size_t>(count);
    }
  }
  // The next answer: {"ok": ...} or {"error": ...}.
  json receive() {
    std::size_t end;
    while ((end = pending_.find('\n')) == std::string::npos) {
      pollfd ready{answers_, POLLIN, 0};
      if (::poll(&ready, 1, kAnswerWaitMs) <= 0) return {{"error", "no answer in time"}};
      char chunk[4096];
      const ssize_t count = ::read(answers_, chunk, sizeof chunk);
      if (count <= 0) return {{"error", "the store instance is gone"}};
      pending_.append(chunk, static_cast<std::size_t>(count));
    }
    const json answer = json::parse(pending_.substr(0, end));
    pending_.erase(0, end + 1);
    return answer;
  }
  // Runs an order that must succeed; its answer.
  json ok(const std::string& operation, json args) {
    const std::string shown = operation + " " + args.dump().substr(0, 80);
    send(operation, std::move(args));
    const json answer = receive();
    EXPECT_TRUE(answer.contains("ok")) << shown << ": " << answer.dump();
    return answer.value("ok", json("<failed>"));
  }
  // Loads the test's store file; its rid.
  json load(json options = {{"autoSave", false}}) {
    return ok("load", {{"path", "shared.json"}, {"options", std::move(options)}});
  }
  // Ends the process with `signal` and waits for it.
  void end_with(int signal) {
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int orders_ = -1;
  int answers_ = -1;
  std::string pending_;
};

class StoreInstancesTest : public ::testing::Test {
 protected:
  json file_entries() { return json::parse(read_text(file), nullptr, false); }
  std::set<std::string> names_in_data() {
    std::set<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(data)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  static json found(json value) { return json::array({std::move(value), true}); }
  static json missing() { return json::array({nullptr, false}); }

  testing::ScratchHome scratch;  // HOME and XDG_DATA_HOME of both peers
  stdfs::path data = scratch.home() / ".local/share/com.korvane.app";
  stdfs::path file = data / "shared.json";
};

// Sets, deletes and saves of two instances in turn: the file holds the keys of both, a key one
// deleted stays deleted when the other saves, and each instance answers from its own view until
// its next save, which then shows the file.
TEST_F(StoreInstancesTest, SavesKeepTheOtherInstancesKeysAndDeletions) {
  StoreInstance a, b;
  const json rid_a = a.load(), rid_b = b.load();
  const auto set = [](StoreInstance& instance, const json& rid, const std::string& key,
                      json value) {
    instance.ok("set", {{"rid", rid}, {"key", key}, {"value", std::move(value)}});
  };
  json expected = json::object();
  for (int i = 0; i < 200; ++i) {
    set(a, rid_a, "a" + std::to_string(i), i);
    expected["a" + std::to_string(i)] = i;
  }
  a.ok("save", {{"rid", rid_a}});
  EXPECT_EQ(b.ok("get", {{"rid", rid_b}, {"key", "a0"}}), missing());  // loaded before
  for (int i = 0; i < 200; ++i) {
    set(b, rid_b, "b" + std::to_string(i), i);
    expected["b" + std::to_string(i)] = i;
  }
  b.ok("save", {{"rid", rid_b}});
  EXPECT_EQ(file_entries(), expected) << "the second save kept the first one's keys";
  EXPECT_EQ(b.ok("get", {{"rid", rid_b}, {"key", "a0"}}), found(0));
  EXPECT_EQ(a.ok("get", {{"rid", rid_a}, {"key", "b0"}}), missing());  // not saved since

  set(a, rid_a, "a-more", true);
  a.ok("save", {{"rid", rid_a}});
  expected["a-more"] = true;
  EXPECT_EQ(file_entries(), expected) << "a later save of the first kept the second's keys";
  EXPECT_EQ(a.ok("length", {{"rid", rid_a}}), expected.size());

  // Deletions by the first, then a save of the second, whose view still holds the keys.
  EXPECT_EQ(a.ok("delete", {{"rid", rid_a}, {"key", "b0"}}), true);
  EXPECT_EQ(a.ok("delete", {{"rid", rid_a}, {"key", "a0"}}), true);
  a.ok("save", {{"rid", rid_a}});
  expected.erase("a0");
  expected.erase("b0");
  EXPECT_EQ(b.ok("get", {{"rid", rid_b}, {"key", "b0"}}), found(0));
  set(b, rid_b, "b-more", true);
  b.ok("save", {{"rid", rid_b}});
  expected["b-more"] = true;
  EXPECT_EQ(file_entries(), expected) << "deleted keys came back";
  EXPECT_EQ(b.ok("get", {{"rid", rid_b}, {"key", "b0"}}), missing());

  // One key set by both: the later save wins.
  set(b, rid_b, "both", "b");
  set(a, rid_a, "both", "a");
  a.ok("save", {{"rid", rid_a}});
  b.ok("save", {{"rid", rid_b}});
  expected["both"] = "b";
  EXPECT_EQ(file_entries(), expected);
  EXPECT_EQ(a.ok("get", {{"rid", rid_a}, {"key", "both"}}), found("a"));  // until it saves
  a.ok("save", {{"rid", rid_a}});
  EXPECT_EQ(a.ok("get", {{"rid", rid_a}, {"key", "both"}}), found("b"));
  EXPECT_EQ(file_entries(), expected);
}

// Instances that save every change at once, as the page's store does, and a restart of one of
// them in between.
TEST_F(StoreInstancesTest, AutoSavingInstancesInterleave) {
  StoreInstance a;
  std::optional<StoreInstance> b;
  b.emplace();
  const json rid_a = a.load({}), rid_b = b->load({});
  const auto set = [](StoreInstance& instance, const json& rid, const std::string& key) {
    instance.ok("set", {{"rid", rid}, {"key", key}, {"value", key}});
  };
  set(a, rid_a, "one");
  set(*b, rid_b, "two");
  set(a, rid_a, "three");
  // The second saw the first's keys with its own save, and deletes one of them.
  EXPECT_EQ(b->ok("delete", {{"rid", rid_b}, {"key", "one"}}), true);
  set(a, rid_a, "four");
  EXPECT_EQ(file_entries(), json({{"two", "two"}, {"three", "three"}, {"four", "four"}}));

  b.emplace();  // a new launch of the second window
  const json again = b->load({});
  EXPECT_EQ(b->ok("keys", {{"rid", again}}), json({"four", "three", "two"}));
  EXPECT_EQ(b->ok("delete", {{"rid", again}, {"key", "four"}}), true);
  set(a, rid_a, "five");
  EXPECT_EQ(file_entries(), json({{"two", "two"}, {"three", "three"}, {"five", "five"}}));
}

// clear and reset change the keys the instance holds: those go, keys the other instance saved
// since (unseen here) stay; defaults are written back by reset and fill what the file lacks.
TEST_F(StoreInstancesTest, ClearAndResetDeleteTheKeysTheInstanceHolds) {
  StoreInstance a, b;
  const json rid_a = a.load({{"autoSave", false}, {"defaults", {{"theme", "light"}}}});
  const json rid_b = b.load();
  a.ok("set", {{"rid", rid_a}, {"key", "x"}, {"value", 1}});
  a.ok("save", {{"rid", rid_a}});
  EXPECT_EQ(file_entries(), json({{"theme", "light"}, {"x", 1}}));  // defaults are saved
  b.ok("set", {{"rid", rid_b}, {"key", "y"}, {"value", 2}});
  b.ok("save", {{"rid", rid_b}});

  a.ok("clear", {{"rid", rid_a}});
  EXPECT_EQ(a.ok("length", {{"rid", rid_a}}), 0);
  a.ok("save", {{"rid", rid_a}});
  EXPECT_EQ(file_entries(), json({{"y", 2}}));
  EXPECT_EQ(a.ok("entries", {{"rid", rid_a}}), json::parse(R"([["y",2]])"));

  a.ok("reset", {{"rid", rid_a}});
  a.ok("save", {{"rid", rid_a}});
  EXPECT_EQ(file_entries(), json({{"theme", "light"}}));

  // The second still holds x and y; it changes neither, so they stay deleted.
  b.ok("set", {{"rid", rid_b}, {"key", "z"}, {"value", 3}});
  b.ok("save", {{"rid", rid_b}});
  EXPECT_EQ(file_entries(), json({{"theme", "light"}, {"z", 3}}));

  // A default fills a key only while the file lacks it: a value the other saved stays.
  b.ok("set", {{"rid", rid_b}, {"key", "theme"}, {"value", "dark"}});
  b.ok("save", {{"rid", rid_b}});
  StoreInstance c;
  const json rid_c = c.load({{"autoSave", false}, {"defaults", {{"theme", "light"}, {"w", 0}}}});
  EXPECT_EQ(c.ok("get", {{"rid", rid_c}, {"key", "theme"}}), found("dark"));
  c.ok("save", {{"rid", rid_c}});
  EXPECT_EQ(file_entries(), json({{"theme", "dark"}, {"z", 3}, {"w", 0}}));
}

// Both instances save as fast as they can at the same time: every save reads the file, lays its
// change on it and renames the result into place while holding the lock, so no save undoes
// another's key.
TEST_F(StoreInstancesTest, SavesAtTheSameTimeLoseNoKey) {
  StoreInstance a, b;
  const json rid_a = a.load(), rid_b = b.load();
  constexpr int kRounds = 150;
  json expected = json::object();
  for (int i = 0; i < kRounds; ++i) {
    for (auto [instance, rid, name] : {std::tuple{&a, rid_a, "a"}, std::tuple{&b, rid_b, "b"}}) {
      const std::string key = name + std::to_string(i);
      instance->send("set", {{"rid", rid}, {"key", key}, {"value", i}});
      instance->send("save", {{"rid", rid}});
      expected[key] = i;
    }
  }
  for (int i = 0; i < 2 * kRounds; ++i) {
    for (StoreInstance* instance : {&a, &b}) {
      const json answer = instance->receive();
      ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    }
  }
  const json saved = file_entries();
  std::string lost;
  for (const auto& item : expected.items()) {
    if (!saved.contains(item.key())) lost += " " + item.key();
  }
  EXPECT_TRUE(lost.empty()) << "keys lost:" << lost;
  if (lost.empty()) {
    EXPECT_EQ(saved, expected);
  }
}

// An instance killed (kill -9) while it holds the lock, in the middle of a save: the system lets
// go of the lock, the other instance saves at once, the file is whole, and what the killed save
// left goes when the store next opens.
TEST_F(StoreInstancesTest, AnInstanceKilledHoldingTheLockHoldsNobodyUp) {
  StoreInstance a;
  const json rid_a = a.load({});
  a.ok("set", {{"rid", rid_a}, {"key", "before"}, {"value", true}});
  const stdfs::path lock_file = data / ".shared.json.lock";

  StoreInstance doomed;
  const json rid = doomed.load({});
  // A large file makes each save, which reads and writes it whole under the lock, take a while.
  doomed.ok("set", {{"rid", rid}, {"key", "bulk"}, {"value", std::string(4 << 20, 'x')}});
  bool killed_holding_it = false;
  for (int round = 0; round < 400 && !killed_holding_it; ++round) {
    doomed.send("set", {{"rid", rid}, {"key", "round"}, {"value", round}});
    ::usleep(static_cast<useconds_t>(round % 10) * 500);
    ::kill(doomed.pid(), SIGSTOP);
    int status = 0;
    ASSERT_EQ(::waitpid(doomed.pid(), &status, WUNTRACED), doomed.pid());
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    // The stopped instance holds the lock exactly when this process cannot take it.
    const int probe = ::open(lock_file.c_str(), O_RDWR | O_CLOEXEC);
    const bool held = probe >= 0 && ::flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (probe >= 0) ::close(probe);  // also lets go of a lock the probe took
    if (held) {
      doomed.end_with(SIGKILL);
      killed_holding_it = true;
    } else {
      ::kill(doomed.pid(), SIGCONT);
      const json answer = doomed.receive();
      ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    }
  }
  ASSERT_TRUE(killed_holding_it) << "the saving instance was never caught holding the lock";

  // The survivor saves without waiting for the dead one.
  a.ok("set", {{"rid", rid_a}, {"key", "after"}, {"value", true}});
  const json entries = file_entries();
  ASSERT_TRUE(entries.is_object()) << "the file is torn";
  EXPECT_EQ(entries.value("before", false), true);
  EXPECT_EQ(entries.value("after", false), true);

  StoreInstance next;
  next.load({});
  EXPECT_EQ(names_in_data(), (std::set<std::string>{".shared.json.lock", "shared.json"}));
}

}  // namespace
}  // namespace korvane::services
