#include "src/main/context_thread.h"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "host/system/os_error.h"
#include "src/main/app_context_builder.h"
#include "src/main/fatal_error.h"

namespace korvane::app {
namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// What passes between the two threads: the index goes in, the context comes out. The main
// thread touches it only before the start and after the join.
struct ContextJob {
  std::optional<context::EmbeddedFileIndex> index;
  std::optional<context::AppContext> result;
};

void report_thread_failure(std::string_view description, const std::source_location& where) {
  std::string report = "thread '";
  report.append(kContextThreadName)
      .append("' failed at ")
      .append(where.file_name())
      .append(":")
      .append(std::to_string(where.line()))
      .append(":")
      .append(std::to_string(where.column()))
      .append(":\n")
      .append(description)
      .append("\n");
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
}

void* run_context_build(void* raw_job) {
  auto& job = *static_cast<ContextJob*>(raw_job);
  pthread_setname_np(pthread_self(), kContextThreadName);
  try {
    job.result.emplace(context::app_context(std::move(*job.index)));
  } catch (const context::ContextBuildFailure& failure) {
    // Unwinding has already released what the build had made, newest first.
    report_thread_failure(failure.what(), failure.where());
  } catch (const std::bad_alloc&) {
    // Out of memory: nothing is released and nothing handed over.
    std::fputs("memory allocation of the application context failed\n", stderr);
    std::abort();
  }
  job.index.reset();
  return nullptr;
}

}  // namespace

std::optional<context::AppContext> make_context_on_thread(context::EmbeddedFileIndex index) {
  ContextJob job;
  job.index.emplace(std::move(index));

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, &attributes, run_context_build, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    fatal_error("unable to create thread with 8MiB stack", system::os_error_text(error));
  }
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

}  // namespace korvane::app
