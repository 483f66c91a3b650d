// The main of every GoogleTest program here. When a suite's SetUpTestSuite fails (a peer that did
// not start, say), GoogleTest ends with status 1 but prints each of the suite's tests as
// "[  SKIPPED ]", and ctest, whose rule for discovered tests reads that line as a skip whatever
// the status, would report the failure as a skip. This printer stands in front of GoogleTest's
// own and prints those tests as failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::TestEventListener;
using ::testing::TestInfo;
using ::testing::TestPartResult;
using ::testing::TestSuite;
using ::testing::UnitTest;

class SuiteSetUpFailuresAsFailures : public TestEventListener {
 public:
  explicit SuiteSetUpFailuresAsFailures(TestEventListener* printer) : printer_(printer) {}

  void OnTestProgramStart(const UnitTest& unit) override { printer_->OnTestProgramStart(unit); }
  void OnTestIterationStart(const UnitTest& unit, int iteration) override {
    not_run_.clear();
    printer_->OnTestIterationStart(unit, iteration);
  }
  void OnEnvironmentsSetUpStart(const UnitTest& unit) override {
    printer_->OnEnvironmentsSetUpStart(unit);
  }
  void OnEnvironmentsSetUpEnd(const UnitTest& unit) override {
    printer_->OnEnvironmentsSetUpEnd(unit);
  }
  void OnTestSuiteStart(const TestSuite& suite) override {
    set_up_failed_ = false;
    printer_->OnTestSuiteStart(suite);
  }
  void OnTestStart(const TestInfo& info) override {
    in_a_test_ = true;
    printer_->OnTestStart(info);
  }
  // Called with GoogleTest's own lock held: it may ask nothing of the UnitTest.
  void OnTestPartResult(const TestPartResult& result) override {
    if (!in_a_test_ && result.failed()) set_up_failed_ = true;
    if (in_a_test_ && set_up_failed_ && result.skipped()) return;
    printer_->OnTestPartResult(result);
  }
  void OnTestEnd(const TestInfo& info) override {
    in_a_test_ = false;
    if (set_up_failed_ && info.result()->Skipped()) {
      const std::string name = std::string(info.test_suite_name()) + "." + info.name();
      std::printf("[  FAILED  ] %s: not run, the set-up of its suite failed\n", name.c_str());
      std::fflush(stdout);
      not_run_.push_back(name);
      return;
    }
    printer_->OnTestEnd(info);
  }
  void OnTestSuiteEnd(const TestSuite& suite) override { printer_->OnTestSuiteEnd(suite); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
  // GoogleTest's printer still prints the suite lines through these.
  void OnTestCaseStart(const ::testing::TestCase& suite) override {
    printer_->OnTestCaseStart(suite);
  }
  void OnTestCaseEnd(const ::testing::TestCase& suite) override { printer_->OnTestCaseEnd(suite); }
#endif
  void OnEnvironmentsTearDownStart(const UnitTest& unit) override {
    printer_->OnEnvironmentsTearDownStart(unit);
  }
  void OnEnvironmentsTearDownEnd(const UnitTest& unit) override {
    printer_->OnEnvironmentsTearDownEnd(unit);
  }
  void OnTestIterationEnd(const UnitTest& unit, int iteration) override {
    if (not_run_.empty()) {
      printer_->OnTestIterationEnd(unit, iteration);
      return;
    }
    // GoogleTest's summary would list these tests as skipped.
    std::printf(
        "[==========] %d tests ran; %d failed, %zu not run because a suite's set-up "
        "failed:\n",
        unit.test_to_run_count(), unit.failed_test_count(), not_run_.size());
    for (const std::string& name : not_run_) std::printf("[  FAILED  ] %s\n", name.c_str());
    std::fflush(stdout);
  }
  void OnTestProgramEnd(const UnitTest& unit) override { printer_->OnTestProgramEnd(unit); }

 private:
  std::unique_ptr<TestEventListener> printer_;
  bool in_a_test_ = false;
  bool set_up_failed_ = false;
  std::vector<std::string> not_run_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::TestEventListeners& listeners = UnitTest::GetInstance()->listeners();
  if (TestEventListener* printer = listeners.Release(listeners.default_result_printer())) {
    listeners.Append(new SuiteSetUpFailuresAsFailures(printer));
  }
  return RUN_ALL_TESTS();
}
