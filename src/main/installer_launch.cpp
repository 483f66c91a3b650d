#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/statvfs.h>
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
// on the installer (for example a second installer call's, or the one a copy was filled
// through), and exec then fails with ETXTBSY until that copy is gone. A short, bounded
// retry rides this out.
constexpr int kBusyRetries = 50;
constexpr timespec kBusyPause{0, 10'000'000};

// Runs in the forked children: only async-signal-safe calls from here on.
[[noreturn]] void report_and_exit(int report_fd, int error_number) {
  while (::write(report_fd, &error_number, sizeof error_number) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Executes the file `installer_fd` is open on; returns only when that fails, with errno set.
void exec_descriptor(int installer_fd, bool interpreted, char* const argv[]) {
  // An interpreter (the one a "#!" line names) is given the file as /dev/fd/N and opens it
  // after exec, so for a script that descriptor must stay open; it is read-only.
  if (interpreted && ::fcntl(installer_fd, F_SETFD, 0) != 0) return;
  for (int attempt = 0;; ++attempt) {
    ::execveat(installer_fd, "", argv, environ, AT_EMPTY_PATH);
    if (errno != ETXTBSY || attempt == kBusyRetries) break;
    ::nanosleep(&kBusyPause, nullptr);
  }
  // Not handed on by a later attempt with another descriptor.
  const int error_number = errno;
  if (interpreted) ::fcntl(installer_fd, F_SETFD, FD_CLOEXEC);
  errno = error_number;
}

[[noreturn]] void exec_installer(const char* path, int copy_fd, int written_fd, bool interpreted,
                                 int report_fd) {
  // A fresh program should not start with the calling worker thread's blocked signals, nor
  // with SIGPIPE ignored because the host ignores it.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  // Only the standard streams are handed on; the host's other descriptors close at exec.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);

  // The program's name is the installer's path, as the program would see it started by path.
  char* const argv[] = {const_cast<char*>(path), nullptr};
  if (copy_fd >= 0) {
    exec_descriptor(copy_fd, interpreted, argv);
    // A security module may refuse a program in memory only when it is started (a system that
    // runs none from memory refuses the copy there earlier, and gets one without a name; the
    // written file passed the same check before the fork). Rather than fail every update there,
    // the written file is started: on such a system, whoever may write to that file between its
    // writing and the start, or while a shell reads a script, changes what runs.
    if (errno != EACCES && errno != EPERM) report_and_exit(report_fd, errno);
  }
  exec_descriptor(written_fd, interpreted, argv);
  report_and_exit(report_fd, errno);
}

// The system's refusal to execute the written file, which the start reports as its own: a copy
// in memory does not live where the file was written, and a temporary directory mounted
// noexec must still fail the start with the error exec gives there. 0 when it may run.
int refusal_to_execute(int written_fd) {
  // Checks what exec checks of the file itself: the mount's noexec flag, the permission bits,
  // a security module's say.
  if (::faccessat(written_fd, "", X_OK, AT_EMPTY_PATH | AT_EACCESS) == 0) return 0;
  if (errno != ENOSYS && errno != EINVAL) return errno;
  // A system older than the check on a descriptor: the mode was just set to 0755, which
  // leaves the mount's flag.
  struct statvfs file_system {};
  if (::fstatvfs(written_fd, &file_system) != 0) return errno;
  return (file_system.f_flag & ST_NOEXEC) != 0 ? EACCES : 0;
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
                                                 const InstallerDescriptor& written,
                                                 const std::optional<InstallerDescriptor>& copy) {
  if (const int refusal = refusal_to_execute(written.descriptor()); refusal != 0) {
    return std::unexpected(system_error_text(refusal));
  }
  const int copy_fd = copy ? copy->descriptor() : -1;
  // Judged on the verified bytes where they are at hand.
  const bool interpreted = read_by_interpreter(copy ? copy_fd : written.descriptor());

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
    if (child == 0) {
      exec_installer(path.c_str(), copy_fd, written.descriptor(), interpreted, report[1]);
    }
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
