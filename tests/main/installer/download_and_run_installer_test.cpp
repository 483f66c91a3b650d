#include "src/main/download_and_run_installer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <thread>

#include "host/crypto/base64.h"
#include "host/net/http_client.h"
#include "tests/crypto/minisign_tool.h"
#include "tests/main/installer/loopback_server.h"

namespace korvane::app {
namespace {

namespace fs = std::filesystem;
using testing::encode_base64;
using testing::LoopbackServer;
using testing::MinisignKeyPair;
using testing::read_file;
using testing::write_file;

// The installer the tests start: it records how it was started into a probe file (written
// whole, then renamed into place) and lingers briefly when asked, so the test can look at the
// running process. Its shell is handed the script as /dev/fd/N: the file that descriptor
// stands for is the one it runs from, the installer's file, an in-memory copy shown as
// "/memfd:NAME (deleted)" or a file without a name shown as "FOLDER/#INODE (deleted)"; the probe
// file is named KORVANE_PROBE_NAME, else after NAME.
constexpr std::string_view kProbeInstaller = R"script(#!/bin/sh
streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)
if [ -e /proc/$$/fd/50 ]; then fd50=open; else fd50=closed; fi
self=$(readlink -f "$0")
name=$(basename "$self" " (deleted)")
probe="$KORVANE_PROBE_DIR/${KORVANE_PROBE_NAME:-${name#memfd:}}.ran"
{
  echo "$self"
  echo "$#"
  echo "$PWD"
  echo "$$"
  echo "$fd50"
  echo "$streams"
} > "$probe.part" && mv "$probe.part" "$probe"
[ -n "$KORVANE_PROBE_LINGER" ] && sleep "$KORVANE_PROBE_LINGER"
exit 3
)script";

struct Probe {
  std::string program;  // the file it runs from
  int argument_count = -1;
  std::string working_directory;
  pid_t pid = 0;
  std::string fd50;
  std::vector<std::string> streams;
};

// The probe writes its report whole (it renames it into place); the wait ends when it is there,
// within a deadline for a busy machine.
std::optional<Probe> wait_for_probe(const fs::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(file);
  Probe probe;
  std::string count, pid;
  if (!std::getline(in, probe.program) || !std::getline(in, count) ||
      !std::getline(in, probe.working_directory) || !std::getline(in, pid) ||
      !std::getline(in, probe.fd50)) {
    return std::nullopt;
  }
  probe.argument_count = std::stoi(count);
  probe.pid = std::stoi(pid);
  for (std::string line; std::getline(in, line);) probe.streams.push_back(line);
  return probe;
}

// Fields 4 (parent) and 6 (session) of /proc/<pid>/stat; the command name is "sh".
std::pair<pid_t, pid_t> parent_and_session(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string ignored, state;
  pid_t parent = 0, group = 0, session = 0;
  in >> ignored >> ignored >> state >> parent >> group >> session;
  return {parent, session};
}

unsigned mode_of(const fs::path& path) {
  struct stat attributes {};
  if (lstat(path.c_str(), &attributes) != 0) return 0;
  return attributes.st_mode & 07777;
}

// The signature file with its algorithm field replaced, base64-encoded as the manifest has it.
std::string with_algorithm(const std::string& signature_file, std::string_view algorithm) {
  const std::size_t start = signature_file.find('\n') + 1;
  const std::size_t end = signature_file.find('\n', start);
  auto bytes = crypto::decode_base64(signature_file.substr(start, end - start)).value();
  bytes[0] = static_cast<std::uint8_t>(algorithm[0]);
  bytes[1] = static_cast<std::uint8_t>(algorithm[1]);
  return encode_base64(signature_file.substr(0, start) +
                       encode_base64(std::string(bytes.begin(), bytes.end())) +
                       signature_file.substr(end));
}

std::vector<fs::path> entries_of(const fs::path& dir) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(dir)) entries.push_back(entry.path());
  return entries;
}

class ScopedTempDir {
 public:
  ScopedTempDir() {
    std::string pattern = "/tmp/korvane-installer-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScopedTempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) saved_ = old;
    set(value);
  }
  ~ScopedEnv() { set(saved_); }

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> saved_;
};

class DownloadAndRunInstaller : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ours_ = new MinisignKeyPair();
    theirs_ = new MinisignKeyPair();
    server_ = new LoopbackServer();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete theirs_;
    delete ours_;
  }

  DownloadAndRunInstaller()
      : tmpdir_env_("TMPDIR", temp_.path().string()),
        probe_env_("KORVANE_PROBE_DIR", probes_.path().string()),
        linger_env_("KORVANE_PROBE_LINGER", std::nullopt),
        key_(ours_->public_key_base64()) {}

  // Publishes `contents` under `name` on the server and returns its address.
  std::string serve(std::string_view name, std::string_view contents) {
    server_->put(name, contents);
    return server_->url("/files/" + std::string(name));
  }

  std::string signature_of(std::string_view contents, bool legacy = false,
                           const MinisignKeyPair* key = nullptr) {
    return encode_base64((key ? key : ours_)->sign(contents, legacy));
  }

  std::expected<void, std::string> run(std::string_view url, std::string_view filename,
                                       std::string_view signature) {
    return download_and_run_installer(url, filename, signature,
                                      {.updater_public_key = key_, .http_options = &http_});
  }

  // One run of the command, in this process or in one of its own.
  using CommandRun = std::function<std::expected<void, std::string>(
      const std::string& url, const std::string& name, const std::string& signature)>;
  // Runs the command `runs` times for each way a page may go for the installer's file, while a
  // thread standing for the page acts on the file all along: the verified program starts every
  // time, the page's never.
  void expect_only_the_verified_program_starts(const CommandRun& run_command, int runs);

  static MinisignKeyPair* ours_;
  static MinisignKeyPair* theirs_;
  static LoopbackServer* server_;

  ScopedTempDir temp_;    // TMPDIR: where installers land
  ScopedTempDir probes_;  // where the probe installer reports
  ScopedEnv tmpdir_env_;
  ScopedEnv probe_env_;
  ScopedEnv linger_env_;
  std::string key_;
  net::ClientOptions http_;
};
MinisignKeyPair* DownloadAndRunInstaller::ours_ = nullptr;
MinisignKeyPair* DownloadAndRunInstaller::theirs_ = nullptr;
LoopbackServer* DownloadAndRunInstaller::server_ = nullptr;

TEST_F(DownloadAndRunInstaller, StartsTheVerifiedInstallerDetachedWithInheritedSurroundings) {
  const std::string url = serve("probe-1.sh", kProbeInstaller);
  ScopedEnv linger("KORVANE_PROBE_LINGER", "1");
  // The mode must be exactly 0755 whatever the file-creation mask says.
  const mode_t old_mask = umask(077);
  // A descriptor of ours without close-on-exec must not reach the installer.
  ASSERT_EQ(dup2(1, 50), 50);

  const auto result = run(url, "probe-1.sh", signature_of(kProbeInstaller));
  close(50);
  umask(old_mask);
  ASSERT_TRUE(result.has_value()) << result.error();

  const fs::path installed = temp_.path() / "probe-1.sh";
  EXPECT_EQ(read_file(installed), kProbeInstaller);
  EXPECT_EQ(mode_of(installed), 0755u);

  const auto probe = wait_for_probe(probes_.path() / "probe-1.sh.ran");
  ASSERT_TRUE(probe.has_value());
  // It runs from a copy in memory, named after the file, that nothing can change.
  EXPECT_EQ(probe->program, "/memfd:probe-1.sh (deleted)");
  EXPECT_EQ(probe->argument_count, 0);
  EXPECT_EQ(probe->working_directory, fs::current_path().string());
  EXPECT_EQ(probe->fd50, "closed");
  std::vector<std::string> our_streams;
  for (const char* fd : {"/proc/self/fd/0", "/proc/self/fd/1", "/proc/self/fd/2"}) {
    our_streams.push_back(fs::read_symlink(fd).string());
  }
  EXPECT_EQ(probe->streams, our_streams);

  // While it runs, it is not our child (so it cannot become our zombie) and lives in a
  // session of its own.
  const auto [parent, session] = parent_and_session(probe->pid);
  EXPECT_NE(parent, getpid());
  EXPECT_NE(parent, 0);
  EXPECT_NE(session, getsid(0));
}

// Waits until `file` has at least `count` lines, then gives its lines.
std::vector<std::string> wait_for_lines(const fs::path& file, std::size_t count) {
  std::vector<std::string> lines;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  do {
    lines.clear();
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return lines;
}

// What a page may do to the installer's name, over and over, while the command runs: it may
// write and rename files in the temporary directory, and it knows the name. Each gives whether
// it got to act.
using PageAttack = bool (*)(const fs::path& installer, const fs::path& own_file,
                            std::string_view own_program);

// Writes a program of its own beside the installer and renames it onto the installer's name.
bool rename_own_program_onto(const fs::path& installer, const fs::path& own_file,
                             std::string_view own_program) {
  write_file(own_file, own_program);
  fs::permissions(own_file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  std::error_code failed;
  fs::rename(own_file, installer, failed);
  return !failed;
}

// Opens the installer's existing file for writing, truncating it, and writes its own program
// into it: the same file, other bytes.
bool overwrite_in_place(const fs::path& installer, const fs::path&, std::string_view own_program) {
  const int fd = open(installer.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written =
      write(fd, own_program.data(), own_program.size()) == static_cast<ssize_t>(own_program.size());
  close(fd);
  return written;
}

// A shell reads a script a block at a time while it runs it. This one waits before the shell
// reads past the first block: had the file's bytes been overwritten by then, the shell would
// read the rest from the new bytes. A page's program of the same shape has its command where
// the shell would go on reading.
std::string sleeping_script(std::string_view mark) {
  return "#!/bin/sh\nsleep 0.05\n#" + std::string(64 * 1024, 'x') + "\necho " + std::string(mark) +
         " >> \"$KORVANE_MARK_FILE\"\n";
}

// Exit statuses of run_with_memfd_noexec's own making.
constexpr int kNoNamespace = 200;
constexpr int kNamespaceSetupFailed = 201;

// Runs `argv` (a program and its arguments) in a process-id namespace of its own whose
// vm.memfd_noexec is `memfd_noexec`, and waits until everything started in it has ended: the
// namespace's first process adopts its orphans (the installer among them), and everything in it
// would be killed when that process ends. Gives the program's exit status.
int run_with_memfd_noexec(int memfd_noexec, const std::vector<std::string>& argv) {
  std::vector<char*> arguments;
  for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  const std::string level = std::to_string(memfd_noexec);
  auto exit_status = [](int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : kNamespaceSetupFailed;
  };

  // Only async-signal-safe calls in the children of this threaded process.
  const pid_t outer = fork();
  if (outer < 0) return -1;
  if (outer == 0) {
    if (unshare(CLONE_NEWPID) != 0) _exit(kNoNamespace);
    const pid_t first = fork();
    if (first < 0) _exit(kNamespaceSetupFailed);
    if (first == 0) {
      const int setting = open("/proc/sys/vm/memfd_noexec", O_WRONLY | O_CLOEXEC);
      if (setting < 0 ||
          write(setting, level.data(), level.size()) != static_cast<ssize_t>(level.size())) {
        _exit(kNamespaceSetupFailed);
      }
      close(setting);
      const pid_t program = fork();
      if (program < 0) _exit(kNamespaceSetupFailed);
      if (program == 0) {
        execv(arguments[0], arguments.data());
        _exit(kNamespaceSetupFailed);
      }
      int program_status = -1;
      for (;;) {
        int status = 0;
        const pid_t ended = wait(&status);
        if (ended < 0 && errno == EINTR) continue;
        if (ended < 0) break;
        if (ended == program) program_status = status;
      }
      _exit(exit_status(program_status));
    }
    int status = 0;
    while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(exit_status(status));
  }
  int status = 0;
  while (waitpid(outer, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void DownloadAndRunInstaller::expect_only_the_verified_program_starts(const CommandRun& run_command,
                                                                      int runs) {
  const std::string compiled = read_file(KORVANE_INSTALLER_MARK_PROGRAM);
  const std::string small_script = "#!/bin/sh\necho verified >> \"$KORVANE_MARK_FILE\"\n";
  const std::string small_page_program = "#!/bin/sh\necho page >> \"$KORVANE_MARK_FILE\"\n";
  const struct {
    std::string_view kind;
    std::string installer;
    PageAttack attack;
    std::string page_program;
  } cases[] = {
      {"script-renamed-over", small_script, rename_own_program_onto, small_page_program},
      {"compiled-renamed-over", compiled, rename_own_program_onto, small_page_program},
      {"script-overwritten", sleeping_script("verified"), overwrite_in_place,
       sleeping_script("page")},
      {"compiled-overwritten", compiled, overwrite_in_place, sleeping_script("page")},
  };
  for (const auto& c : cases) {
    const fs::path marks = probes_.path() / (std::string(c.kind) + ".marks");
    ScopedEnv mark_file("KORVANE_MARK_FILE", marks.string());
    const std::string url = serve(std::string(c.kind), c.installer);
    const std::string signature = signature_of(c.installer);
    // A name of its own for each run: a compiled installer still running from the run before
    // keeps its file busy.
    auto name_of_run = [&](int run_number) {
      return std::string(c.kind) + "-" + std::to_string(run_number) + ".bin";
    };

    std::atomic<int> current_run{0};
    std::atomic<bool> stop{false};
    std::atomic<int> attacks{0};
    std::thread page([&] {
      const fs::path own = temp_.path() / "page-own";
      while (!stop) {
        if (c.attack(temp_.path() / name_of_run(current_run), own, c.page_program)) ++attacks;
      }
    });
    std::vector<std::string> failures;
    for (int run_number = 0; run_number < runs; ++run_number) {
      current_run = run_number;
      const auto result = run_command(url, name_of_run(run_number), signature);
      if (!result) failures.push_back(result.error());
    }
    stop = true;
    page.join();

    EXPECT_TRUE(failures.empty()) << c.kind << ": " << ::testing::PrintToString(failures);
    EXPECT_GT(attacks, runs) << c.kind << ": the page did not race";
    const auto lines = wait_for_lines(marks, runs - failures.size());
    const auto verified = std::count(lines.begin(), lines.end(), "verified");
    const auto page_runs = std::count(lines.begin(), lines.end(), "page");
    EXPECT_EQ(verified, runs) << c.kind;
    EXPECT_EQ(page_runs, 0) << c.kind << ": the page's program was started";
    EXPECT_EQ(verified + page_runs, static_cast<long>(lines.size()))
        << c.kind << ": " << ::testing::PrintToString(lines);
  }
}

TEST_F(DownloadAndRunInstaller, StartsTheVerifiedBytesWhateverThePageDoesToTheFile) {
  expect_only_the_verified_program_starts(
      [this](const std::string& url, const std::string& name, const std::string& signature) {
        return run(url, name, signature);
      },
      50);
}

// Where the system runs no program from memory, the page still gets nothing of its own started.
TEST_F(DownloadAndRunInstaller, StartsTheVerifiedBytesWhereNoProgramRunsFromMemory) {
  if (!fs::exists("/proc/sys/vm/memfd_noexec")) {
    GTEST_SKIP() << "this kernel does not restrict programs in memory";
  }
  if (run_with_memfd_noexec(2, {"/bin/true"}) == kNoNamespace) {
    GTEST_SKIP() << "this machine does not allow a process-id namespace here";
  }
  expect_only_the_verified_program_starts(
      [this](const std::string& url, const std::string& name,
             const std::string& signature) -> std::expected<void, std::string> {
        const int status = run_with_memfd_noexec(
            2, {KORVANE_INSTALLER_COMMAND_PROGRAM, url, name, signature, key_});
        if (status == 0) return {};
        return std::unexpected("the command ended with status " + std::to_string(status));
      },
      // Each run starts a program of its own and waits for all it started: fewer runs.
      10);
}

TEST_F(DownloadAndRunInstaller, TheProgramThatRunsHoldsEveryByteOfTheInstaller) {
  // The installer copies the file it runs from; the rest of it is bytes the shell never reads.
  // Sizes below, across and well above the pieces in which a large body is copied.
  const std::string head =
      "#!/bin/sh\ncat \"$0\" > \"$KORVANE_MARK_FILE.part\" && "
      "mv \"$KORVANE_MARK_FILE.part\" \"$KORVANE_MARK_FILE\"\nexit 0\n";
  std::mt19937 random(7);
  for (const std::size_t size :
       {std::size_t{100}, (std::size_t{3} << 20) + 5, (std::size_t{24} << 20) + 12345}) {
    std::string installer = head;
    while (installer.size() < size) installer += static_cast<char>(random());
    const std::string name = "large-" + std::to_string(size) + ".bin";
    const fs::path copy = probes_.path() / (name + ".copy");
    ScopedEnv mark_file("KORVANE_MARK_FILE", copy.string());

    const auto result = run(serve(name, installer), name, signature_of(installer));
    ASSERT_TRUE(result.has_value()) << name << ": " << result.error();
    for (int i = 0; i < 1000 && !fs::exists(copy); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(copy)) << name;
    EXPECT_TRUE(read_file(copy) == installer) << name << ": the program that ran differs";
    EXPECT_TRUE(read_file(temp_.path() / name) == installer) << name << ": the file differs";
  }
}

TEST_F(DownloadAndRunInstaller, DownloadsOverHttpsFromAServerOfTheGivenAuthorityOnly) {
  ScopedTempDir certificates_dir;
  const auto certificates = testing::make_test_certificates(certificates_dir.path().string());
  LoopbackServer https(certificates);
  const std::string script = "#!/bin/sh\nexit 0\n";
  https.put("tls.sh", script);
  const std::string url = https.url("/files/tls.sh");
  ASSERT_TRUE(url.starts_with("https://"));
  const std::string signature = signature_of(script);

  // The product's trust set does not hold the test CA.
  const auto refused =
      download_and_run_installer(url, "tls.sh", signature, {.updater_public_key = key_});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "error sending request for url (" + url + ")");
  EXPECT_TRUE(entries_of(temp_.path()).empty());

  http_.additional_trust_anchors_pem = certificates.ca_pem;
  const auto result = run(url, "tls.sh", signature);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(read_file(temp_.path() / "tls.sh"), script);
}

TEST_F(DownloadAndRunInstaller, AnInstallerThatFailsAtOnceStillSucceeds) {
  const std::string script = "#!/bin/sh\nexit 7\n";
  const auto result = run(serve("fails.sh", script), "fails.sh", signature_of(script));
  EXPECT_TRUE(result.has_value()) << result.error();
}

TEST_F(DownloadAndRunInstaller, FailsBeforeAnyRequestOnNameOrBlankSignature) {
  const struct {
    std::string_view filename;
    std::string_view signature;
    std::string_view error;
  } cases[] = {
      {"/ /", " \n ", "invalid filename"},  // the name is tested first
      {"", "c2ln", "invalid filename"},
      {"setup.bin", " \t\r\n ", "missing signature; refusing to install unsigned binary"},
      {"setup.bin", "", "missing signature; refusing to install unsigned binary"},
      {"setup.bin", "\xe3\x80\x80\xc2\xa0",
       "missing signature; refusing to install unsigned binary"},
  };
  const auto requests_before = server_->requests().size();
  for (const auto& c : cases) {
    const auto result = run(server_->url("/files/setup.bin"), c.filename, c.signature);
    ASSERT_FALSE(result.has_value()) << c.filename;
    EXPECT_EQ(result.error(), c.error);
  }
  EXPECT_EQ(server_->requests().size(), requests_before);
  EXPECT_TRUE(entries_of(temp_.path()).empty());
}

TEST_F(DownloadAndRunInstaller, RefusesWhatDoesNotVerifyAndWritesNothing) {
  const std::string installer = std::string(kProbeInstaller);
  const std::string url = serve("refused.sh", installer);
  std::string changed = installer;
  changed[20] ^= 0x20;
  const std::string changed_url = serve("changed.sh", changed);
  const std::string signature = signature_of(installer);
  // The plain text begins "untrusted comment: ": its blank is the first non-base64 character.
  // The decoder looks at the length first, and the trusted comment's length varies with the
  // file the tool signed: the untrusted comment, which no signature covers, makes the text
  // (without the line break that ends it, which is trimmed) a whole number of base64 quads.
  std::string signature_file = ours_->sign(installer);
  const std::size_t trimmed_length = signature_file.find_last_not_of('\n') + 1;
  signature_file.insert(signature_file.find('\n'), (4 - trimmed_length % 4) % 4, 'x');

  const struct {
    std::string_view name;
    std::string url;
    std::string signature;
    std::string error;
  } cases[] = {
      {"address that is no URL", "not a url", signature, "builder error"},
      {"nobody listening", "http://127.0.0.1:1/files/refused.sh", signature,
       "error sending request for url (http://127.0.0.1:1/files/refused.sh)"},
      {"404", server_->url("/files/missing.sh"), signature, "HTTP 404 Not Found"},
      {"500", server_->url("/status/500"), signature, "HTTP 500 Internal Server Error"},
      {"body cut short", server_->url("/truncated"), signature, "error decoding response body"},
      {"another key", url, signature_of(installer, false, theirs_),
       "signature verification failed: The signature was created with a different key than the "
       "one provided"},
      {"legacy signature", url, signature_of(installer, true),
       "signature verification failed: Unexpected signature algorithm"},
      {"one byte changed", changed_url, signature,
       "signature verification failed: The signature verification failed"},
      {"signature file not base64-encoded", url, signature_file,
       "bad signature blob: invalid base64 character at offset 9"},
      {"base64 of no UTF-8", url, encode_base64("\xff\xfe\xfd"),
       "bad signature blob: decoded text is not valid UTF-8"},
      {"unknown algorithm", url, with_algorithm(signature_file, "XY"),
       "bad signature blob: This signature algorithm is not supported by this implementation"},
      {"base64 of no signature file", url, encode_base64("hello\n"),
       "bad signature blob: Invalid encoding in minisign data"},
      {"signature padded with white space", changed_url, " \n" + signature + "\r\n",
       "signature verification failed: The signature verification failed"},
  };
  for (const auto& c : cases) {
    const auto result = run(c.url, "refused.sh", c.signature);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
  }
  EXPECT_TRUE(entries_of(temp_.path()).empty());
}

TEST_F(DownloadAndRunInstaller, AClientThatCannotBeBuiltIsReportedBeforeAnyRequest) {
  http_.additional_trust_anchors_pem =
      "-----BEGIN CERTIFICATE-----\nbroken\n-----END CERTIFICATE-----\n";
  const auto before = server_->requests().size();
  const auto result = run(serve("unbuilt.sh", "x"), "unbuilt.sh", signature_of("x"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "builder error");
  EXPECT_EQ(server_->requests().size(), before);
}

TEST_F(DownloadAndRunInstaller, SendsOnlyTheClientsOwnHeaders) {
  const std::string script = "#!/bin/sh\nexit 0\n";
  const std::string url = serve("headers.sh", script);
  const auto before = server_->requests().size();
  ASSERT_TRUE(run(url, "headers.sh", signature_of(script)).has_value());
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), before + 1);
  const auto& request = requests.back();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/files/headers.sh");
  for (const auto& [name, value] : request.headers) {
    EXPECT_TRUE(name == "host" || name == "accept") << name << ": " << value;
  }
}

TEST_F(DownloadAndRunInstaller, TheProductChecksAgainstTheBuiltInUpdaterKey) {
  // The build's key parses; a signature by the test's own key is then another key's.
  const std::string script = "#!/bin/sh\nexit 0\n";
  const auto result =
      download_and_run_installer(serve("product.sh", script), "product.sh", signature_of(script));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            "signature verification failed: The signature was created with a different key than "
            "the one provided");
  EXPECT_TRUE(entries_of(temp_.path()).empty());
}

TEST_F(DownloadAndRunInstaller, ABadUpdaterKeyIsReportedAsSuch) {
  const std::string script = "#!/bin/sh\nexit 0\n";
  const std::string url = serve("key.sh", script);
  const std::string signature = signature_of(script);
  const struct {
    std::string key;
    std::string error;
  } cases[] = {
      {"not base64!", "bad updater pubkey: invalid base64 length 11"},
      {encode_base64("one line only\n"), "bad updater pubkey: Invalid encoding in minisign data"},
      {encode_base64("\xc0\xaf\n"), "bad updater pubkey: decoded text is not valid UTF-8"},
      {encode_base64(ours_->sign(script)), "bad updater pubkey: Invalid encoding in minisign data"},
  };
  for (const auto& c : cases) {
    key_ = c.key;
    const auto result = run(url, "key.sh", signature);
    ASSERT_FALSE(result.has_value()) << c.key;
    EXPECT_EQ(result.error(), c.error);
  }
  EXPECT_TRUE(entries_of(temp_.path()).empty());
}

TEST_F(DownloadAndRunInstaller, FileCreationFaultsComeAfterTheDownload) {
  const std::string script = "#!/bin/sh\nexit 0\n";
  const std::string url = serve("late.sh", script);
  const std::string signature = signature_of(script);
  const struct {
    std::string filename;
    std::string error;
  } cases[] = {
      {"..", "Is a directory (os error 21)"},
      {std::string(300, 'a'), "File name too long (os error 36)"},
  };
  for (const auto& c : cases) {
    const auto before = server_->requests().size();
    const auto result = run(url, c.filename, signature);
    ASSERT_FALSE(result.has_value()) << c.filename;
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(server_->requests().size(), before + 1) << "downloaded first";
  }
}

TEST_F(DownloadAndRunInstaller, OverwritesAnExistingFileAndResetsItsMode) {
  const std::string script = "#!/bin/sh\nexit 0\n";
  const fs::path installed = temp_.path() / "existing.sh";
  write_file(installed, std::string(4096, 'x'));
  fs::permissions(installed,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write);

  const auto result = run(serve("existing.sh", script), "existing.sh", signature_of(script));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(read_file(installed), script);
  EXPECT_EQ(mode_of(installed), 0755u);
}

TEST_F(DownloadAndRunInstaller, DoesNotFollowASymbolicLinkAtTheInstallerPath) {
  const std::string script = "#!/bin/sh\nexit 0\n";
  const fs::path victim = probes_.path() / "victim";
  write_file(victim, "precious");
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(victim, temp_.path() / "linked.sh");

  const auto result = run(serve("linked.sh", script), "linked.sh", signature_of(script));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_EQ(mode_of(victim), 0600u);
  EXPECT_TRUE(fs::is_symlink(temp_.path() / "linked.sh"));
}

TEST_F(DownloadAndRunInstaller, AFileTheSystemCannotExecuteFailsAtTheStartStep) {
  const std::string not_a_program = "just data, no interpreter line\n";
  const auto result =
      run(serve("data.bin", not_a_program), "data.bin", signature_of(not_a_program));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Exec format error (os error 8)");
  EXPECT_EQ(read_file(temp_.path() / "data.bin"), not_a_program);
  EXPECT_EQ(mode_of(temp_.path() / "data.bin"), 0755u);
}

TEST_F(DownloadAndRunInstaller, ANoexecTemporaryDirectoryFailsAtTheStartStep) {
  const fs::path mount_point = probes_.path() / "noexec";
  fs::create_directory(mount_point);
  if (mount("tmpfs", mount_point.c_str(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV, "size=1m") !=
      0) {
    GTEST_SKIP() << "this machine does not allow mounting a tmpfs here";
  }
  ScopedEnv tmpdir("TMPDIR", mount_point.string());
  const std::string url = serve("noexec.sh", kProbeInstaller);

  const auto result = run(url, "noexec.sh", signature_of(kProbeInstaller));
  const std::string contents = read_file(mount_point / "noexec.sh");
  const unsigned mode = mode_of(mount_point / "noexec.sh");
  umount2(mount_point.c_str(), MNT_DETACH);

  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Permission denied (os error 13)");
  EXPECT_EQ(contents, kProbeInstaller);
  EXPECT_EQ(mode, 0755u);
  EXPECT_FALSE(fs::exists(probes_.path() / "noexec.sh.ran"));
}

TEST_F(DownloadAndRunInstaller, StartsWhereTheSystemRestrictsProgramsInMemory) {
  // 1: in-memory files may run only when made to; 2: never. The installer then runs from a file
  // without a name beside the one that was written.
  if (!fs::exists("/proc/sys/vm/memfd_noexec")) {
    GTEST_SKIP() << "this kernel does not restrict programs in memory";
  }
  ScopedEnv origin("KORVANE_MARK_ORIGIN", "1");
  const std::string compiled = read_file(KORVANE_INSTALLER_MARK_PROGRAM);
  const struct {
    int memfd_noexec;
    std::string_view kind;
    bool from_memory;
  } cases[] = {
      {1, "script", true},
      {1, "compiled", true},
      {2, "script", false},
      {2, "compiled", false},
  };
  for (const auto& c : cases) {
    const std::string name =
        std::string(c.kind) + "-memfd-noexec-" + std::to_string(c.memfd_noexec) + ".bin";
    const bool script = c.kind == "script";
    const std::string installer = script ? std::string(kProbeInstaller) : compiled;
    const fs::path marks = probes_.path() / (name + ".marks");
    ScopedEnv mark_file("KORVANE_MARK_FILE", marks.string());
    ScopedEnv probe_name("KORVANE_PROBE_NAME", name);

    const int status = run_with_memfd_noexec(
        c.memfd_noexec, {KORVANE_INSTALLER_COMMAND_PROGRAM, serve(name, installer), name,
                         signature_of(installer), key_});
    if (status == kNoNamespace) {
      GTEST_SKIP() << "this machine does not allow a process-id namespace here";
    }
    ASSERT_EQ(status, 0) << name;

    const fs::path installed = temp_.path() / name;
    EXPECT_EQ(read_file(installed), installer) << name;
    std::string runs_from;
    if (script) {
      const auto probe = wait_for_probe(probes_.path() / (name + ".ran"));
      ASSERT_TRUE(probe.has_value()) << name;
      runs_from = probe->program;
    } else {
      const std::string started_as = "verified argv0 " + installed.string() + " exe ";
      const auto lines = wait_for_lines(marks, 1);
      ASSERT_EQ(lines.size(), 1u) << name;
      ASSERT_TRUE(lines[0].starts_with(started_as)) << lines[0];
      runs_from = lines[0].substr(started_as.size());
    }
    if (c.from_memory) {
      EXPECT_EQ(runs_from, "/memfd:" + name + " (deleted)");
    } else {
      // "#" and the number of a file that no folder holds.
      EXPECT_TRUE(runs_from.starts_with(temp_.path().string() + "/#")) << runs_from;
      EXPECT_TRUE(runs_from.ends_with(" (deleted)")) << runs_from;
    }
  }
}

TEST_F(DownloadAndRunInstaller, AWriteThatRunsOutOfSpaceIsASystemError) {
  const fs::path mount_point = probes_.path() / "small";
  fs::create_directory(mount_point);
  if (mount("tmpfs", mount_point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
    GTEST_SKIP() << "this machine does not allow mounting a tmpfs here";
  }
  ScopedEnv tmpdir("TMPDIR", mount_point.string());
  const std::string big = "#!/bin/sh\nexit 0\n#" + std::string(256 * 1024, 'x') + "\n";

  const auto result = run(serve("big.sh", big), "big.sh", signature_of(big));
  const bool file_left = fs::exists(mount_point / "big.sh");
  umount2(mount_point.c_str(), MNT_DETACH);

  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "No space left on device (os error 28)");
  EXPECT_TRUE(file_left) << "the incomplete file stays";
}

TEST_F(DownloadAndRunInstaller, TemporaryDirectoryWithTrailingSlashOrUnset) {
  const std::string url = serve("probe-2.sh", kProbeInstaller);
  const std::string signature = signature_of(kProbeInstaller);
  {
    ScopedEnv tmpdir("TMPDIR", temp_.path().string() + "/");
    ASSERT_TRUE(run(url, "probe-2.sh", signature).has_value());
    EXPECT_TRUE(wait_for_probe(probes_.path() / "probe-2.sh.ran").has_value());
    EXPECT_EQ(entries_of(temp_.path()), std::vector{temp_.path() / "probe-2.sh"});
    EXPECT_EQ(read_file(temp_.path() / "probe-2.sh"), kProbeInstaller);
  }
  {
    // Unset: the file goes to /tmp, under a name of this test's own.
    const std::string name = "korvane-probe-" + std::to_string(getpid()) + ".sh";
    const std::string unset_url = serve(name, kProbeInstaller);
    ScopedEnv tmpdir("TMPDIR", std::nullopt);
    const auto result = run(unset_url, name, signature);
    const auto probe = wait_for_probe(probes_.path() / (name + ".ran"));
    std::error_code ignored;
    const std::string installed = fs::exists("/tmp/" + name) ? read_file("/tmp/" + name) : "";
    fs::remove("/tmp/" + name, ignored);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(probe.has_value());
    EXPECT_EQ(installed, kProbeInstaller);
  }
}

TEST_F(DownloadAndRunInstaller, CallsAtTheSameTimeEachGetTheirOwnAnswer) {
  const std::string a = serve("probe-a.sh", kProbeInstaller);
  const std::string b = serve("probe-b.sh", kProbeInstaller);
  const std::string signature = signature_of(kProbeInstaller);
  const std::string other = signature_of(kProbeInstaller, false, theirs_);

  auto first = std::async(std::launch::async, [&] { return run(a, "probe-a.sh", signature); });
  auto second = std::async(std::launch::async, [&] { return run(b, "probe-b.sh", signature); });
  auto refused = std::async(std::launch::async, [&] { return run(a, "probe-c.sh", other); });
  auto missing = std::async(std::launch::async,
                            [&] { return run(server_->url("/files/none"), "none.sh", signature); });

  const auto first_result = first.get();
  const auto second_result = second.get();
  const auto refused_result = refused.get();
  const auto missing_result = missing.get();
  EXPECT_TRUE(first_result.has_value()) << first_result.error();
  EXPECT_TRUE(second_result.has_value()) << second_result.error();
  ASSERT_FALSE(refused_result.has_value());
  EXPECT_EQ(refused_result.error(),
            "signature verification failed: The signature was created with a different key than "
            "the one provided");
  ASSERT_FALSE(missing_result.has_value());
  EXPECT_EQ(missing_result.error(), "HTTP 404 Not Found");
  EXPECT_TRUE(wait_for_probe(probes_.path() / "probe-a.sh.ran").has_value());
  EXPECT_TRUE(wait_for_probe(probes_.path() / "probe-b.sh.ran").has_value());
  EXPECT_FALSE(fs::exists(temp_.path() / "probe-c.sh"));
}

}  // namespace
}  // namespace korvane::app
