// Built with a malformed built-in version text: the context build must stop, and the thread that
// runs it must end without a context.
#include <gtest/gtest.h>

#include "src/main/app_context_builder.h"
#include "src/main/context_thread.h"

namespace korvane::app {
namespace {

context::EmbeddedFileIndex empty_index() { return context::EmbeddedFileIndex({}, {}, {}); }

TEST(MalformedVersionText, StopsTheBuildWithTheVersionError) {
  try {
    (void)context::app_context(empty_index());
    FAIL() << "the build went through";
  } catch (const context::ContextBuildFailure& failure) {
    EXPECT_NE(std::string(failure.what()).find("invalid version text \"1.1\": "), std::string::npos)
        << failure.what();
    EXPECT_NE(std::string(failure.where().file_name()).find("app_context_builder.cpp"),
              std::string::npos);
  }
}

TEST(MalformedVersionText, ContextThreadEndsWithoutAContextAndReportsItself) {
  testing::internal::CaptureStderr();
  const auto made = make_context_on_thread(empty_index());
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(made.has_value());
  EXPECT_TRUE(report.starts_with("thread 'context-builder' failed at ")) << report;
  EXPECT_NE(report.find("invalid version text \"1.1\""), std::string::npos) << report;
}

}  // namespace
}  // namespace korvane::app
