// Lookup and load of the embedded file index, beside the raw Brotli one-shot decoder on the same
// bytes. Prints the ratio of load's throughput to the raw decoder's at the end.
//
// The headline is measured with glibc's own allocator settings, the ones the program runs with.
// The same run then starts itself again with --tuned_allocator, where the allocator keeps freed
// memory (fixed mmap and trim thresholds): that is the steady state of a long-running program
// without the page faults of a heap that grows and is trimmed on every call, which are costly on
// virtual machines. Both ratios are printed; --tuned_allocator alone prints only the second.

#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "host/context/embedded_frontend.h"

namespace {

// Counts every allocation of the process, so the lookup benchmark can show it makes none.
std::atomic<std::size_t> allocation_count{0};

}  // namespace

// g++ cannot tell that these replace the global pair, and sees malloc and free as mismatched.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocation_count.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using korvane::context::EmbeddedFile;
using korvane::context::EmbeddedFileIndex;
using korvane::context::FileKey;

struct LargestScript {
  const EmbeddedFile* entry = nullptr;
  std::size_t plain_size = 0;
};

const LargestScript& largest_script() {
  static const LargestScript largest = [] {
    const EmbeddedFileIndex index = korvane::context::embedded_frontend_index();
    LargestScript found;
    for (const EmbeddedFile& entry : index.entries()) {
      if (!entry.path.ends_with(".js")) continue;
      const auto plain = index.load(FileKey(entry.path));
      if (plain && plain->size() > found.plain_size) found = {&entry, plain->size()};
    }
    return found;
  }();
  return largest;
}

void lookup(benchmark::State& state) {
  const EmbeddedFileIndex index = korvane::context::embedded_frontend_index();
  std::vector<FileKey> keys;
  for (const EmbeddedFile& entry : index.entries()) keys.emplace_back(entry.path);
  keys.emplace_back("/no/such/file.js");
  std::size_t next = 0;
  const std::size_t allocations_before = allocation_count.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(index.find(keys[next]));
    next = next + 1 == keys.size() ? 0 : next + 1;
  }
  state.counters["allocations_per_lookup"] =
      benchmark::Counter(static_cast<double>(allocation_count.load() - allocations_before) /
                         static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations());
}

void load_largest_script(benchmark::State& state) {
  const EmbeddedFileIndex index = korvane::context::embedded_frontend_index();
  const LargestScript& largest = largest_script();
  const FileKey key(largest.entry->path);
  for (auto _ : state) {
    auto plain = index.load(key);
    benchmark::DoNotOptimize(plain->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largest.plain_size));
  state.SetLabel(std::string(largest.entry->path));
}

// The decoder on its own, given the exact plain size: a fresh buffer per call, as load hands out.
void raw_one_shot_largest_script(benchmark::State& state) {
  const LargestScript& largest = largest_script();
  for (auto _ : state) {
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[largest.plain_size]);
    std::size_t out_size = largest.plain_size;
    const auto result = BrotliDecoderDecompress(largest.entry->stream.size(),
                                                largest.entry->stream.data(), &out_size, out.get());
    if (result != BROTLI_DECODER_RESULT_SUCCESS) state.SkipWithError("raw decode failed");
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largest.plain_size));
  state.SetLabel(std::string(largest.entry->path));
}

BENCHMARK(lookup);
BENCHMARK(load_largest_script)->Unit(benchmark::kMicrosecond);
BENCHMARK(raw_one_shot_largest_script)->Unit(benchmark::kMicrosecond);

// Keeps the throughput of the two decode benchmarks to print their ratio after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the medians are compared; a single run compares its own figures.
    for (const Run& run : runs) {
      const auto rate = run.counters.find("bytes_per_second");
      if (rate == run.counters.end()) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      throughput_[run.run_name.function_name] = rate->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  explicit RatioReporter(const char* allocator_note) : allocator_note_(allocator_note) {}

  void print_ratio() const {
    const auto load = throughput_.find("load_largest_script");
    const auto raw = throughput_.find("raw_one_shot_largest_script");
    if (load == throughput_.end() || raw == throughput_.end() || raw->second <= 0) return;
    std::printf("load / raw one-shot decoder throughput: %.1f %% (goal: at least 90 %%)%s\n",
                100.0 * load->second / raw->second, allocator_note_);
  }

 private:
  const char* allocator_note_;
  std::map<std::string, double> throughput_;
};

}  // namespace

int main(int argc, char** argv) {
  bool tuned_allocator = false;
  std::vector<char*> forwarded{argv[0]};
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--tuned_allocator") {
      tuned_allocator = true;
    } else {
      forwarded.push_back(argv[i]);
      argv[kept++] = argv[i];
    }
  }
  // Five repetitions unless asked otherwise: on a busy machine one run can be far off.
  static char repetitions[] = "--benchmark_repetitions=5";
  static char aggregates_only[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> arguments(argv, argv + kept);
  const bool repetitions_given = std::ranges::any_of(arguments, [](const char* argument) {
    return std::string_view(argument).starts_with("--benchmark_repetitions");
  });
  if (!repetitions_given) {
    arguments.push_back(repetitions);
    arguments.push_back(aggregates_only);
  }
  argc = static_cast<int>(arguments.size());
  argv = arguments.data();
  if (tuned_allocator) {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (largest_script().entry == nullptr) {
    std::fprintf(stderr, "the embedded front end holds no script\n");
    return 1;
  }
  RatioReporter reporter(tuned_allocator ? ", allocator keeping freed memory (--tuned_allocator)"
                                         : ", glibc's default allocator settings (the program's)");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio();
  benchmark::Shutdown();
  if (tuned_allocator) return 0;

  // The tuned settings cannot be undone inside one process, so they get a process of their own.
  std::fflush(stdout);
  static char tuned_flag[] = "--tuned_allocator";
  forwarded.push_back(tuned_flag);
  forwarded.push_back(nullptr);
  execv("/proc/self/exe", forwarded.data());
  std::perror("file_index_bench: cannot start the run with the tuned allocator");
  return 1;
}
