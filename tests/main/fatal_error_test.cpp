#include "src/main/fatal_error.h"

#include <gtest/gtest.h>

namespace korvane::app {
namespace {

TEST(FatalError, ReportsMessageDetailAndPositionThenExits101) {
  EXPECT_EXIT(fatal_error("unable to create thread with 8MiB stack",
                          "Resource temporarily unavailable (os error 11)"),
              testing::ExitedWithCode(101),
              "fatal error at .*fatal_error_test.cpp:[0-9]+:[0-9]+:\nunable to create thread with "
              "8MiB stack: Resource temporarily unavailable \\(os error 11\\)");
}

TEST(FatalError, ReportNamesTheFileFromSrcMainOn) {
  EXPECT_EQ(source_path_for_report("/work/main/src/main/app_main.cpp"), "src/main/app_main.cpp");
  EXPECT_EQ(source_path_for_report("elsewhere.cpp"), "elsewhere.cpp");
}

}  // namespace
}  // namespace korvane::app
