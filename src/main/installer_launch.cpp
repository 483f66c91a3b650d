#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "src/main/installer_steps.h"

extern char** environ;

namespace korvane::app::installer {
namespace {

// Another thread's fork can briefly hold a copy of a file descriptor that was open for writing
// on the installer (for example a second installer call's), and exec then fails with ETXTBSY
// until that copy is gone. A short, bounded retry rides this out.
constexpr int kBusyRetries = 50;
constexpr timespec kBusyPause{0, 10'000'000};

// Runs in the forked children: only async-signal-safe calls from here on.
[[noreturn]] void report_and_exit(int report_fd, int error_number) {
  while (::write(report_fd, &error_number, sizeof error_number) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

[[noreturn]] void exec_installer(const char* path, int installer_fd, bool interpreted,
                                 int report_fd) {
  // A fresh program should not start with the calling worker thread's blocked signals, nor
  // with SIGPIPE ignored because the host ignores it.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  // Only the standard streams are handed on; the host's other descriptors close at exec.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  // An interpreter (the one a "#!" line names) is given the file as /dev/fd/N and opens it
  // after exec, so for a script that descriptor must stay open; it is read-only.
  if (interpreted && ::fcntl(installer_fd, F_SETFD, 0) != 0) report_and_exit(report_fd, errno);

  // The program's name is the installer's path, as the program would see it started by path.
  char* const argv[] = {const_cast<char*>(path), nullptr};
  for (int attempt = 0;; ++attempt) {
    ::execveat(installer_fd, "", argv, environ, AT_EMPTY_PATH);
    if (errno != ETXTBSY || attempt == kBusyRetries) break;
    ::nanosleep(&kBusyPause, nullptr);
  }
  report_and_exit(report_fd, errno);
}

// A compiled program (ELF) is read by the system at exec; anything else the system starts
// (a script, or a format registered with an interpreter) is read by a program through
// /dev/fd/N.
bool read_by_interpreter(int installer_fd) {
  constexpr char kElfMagic[] = {'\x7f', 'E', 'L', 'F'};
  char start[sizeof kElfMagic] = {};
  const ssize_t read = ::pread(installer_fd, start, sizeof start, 0);
  return read != static_cast<ssize_t>(sizeof start) ||
         !std::equal(std::begin(start), std::end(start), std::begin(kElfMagic));
}

}  // namespace

std::expected<void, std::string> start_installer(const std::string& path,
                                                 const WrittenInstaller& installer) {
  const bool interpreted = read_by_interpreter(installer.descriptor());

  // The pipe carries exec's error number back; it closes unread when exec succeeds.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(system_error_text(errno));

  // Fork twice: the middle process ends at once and is reaped here, so the installer is
  // adopted by init: it leaves no zombie behind and outlives the host. Its own session keeps
  // it out of the host's process group and terminal signals.
  const pid_t middle = ::fork();
  if (middle < 0) {
    const int error_number = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::unexpected(system_error_text(error_number));
  }
  if (middle == 0) {
    ::close(report[0]);
    ::setsid();
    const pid_t child = ::fork();
    if (child < 0) report_and_exit(report[1], errno);
    if (child == 0) exec_installer(path.c_str(), installer.descriptor(), interpreted, report[1]);
    ::_exit(0);
  }

  ::close(report[1]);
  while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  int exec_error = 0;
  ssize_t received = 0;
  do {
    received = ::read(report[0], &exec_error, sizeof exec_error);
  } while (received < 0 && errno == EINTR);
  ::close(report[0]);
  if (received == static_cast<ssize_t>(sizeof exec_error)) {
    return std::unexpected(system_error_text(exec_error));
  }
  return {};
}

}  // namespace korvane::app::installer
