/*
 * Checks the fields build_package_details reports by default, then that a version text cut short
 * after its minor number fails with the version parser's full message.
 */
#include "host/context/package_details.h"

#include <gtest/gtest.h>

namespace korvane::context {
namespace {

TEST(PackageDetails, HoldsTheProgramsNameAndParsedVersion) {
  auto details = build_package_details();
  ASSERT_TRUE(details.has_value()) << details.error();
  EXPECT_EQ(details->name, "Korvane");
  // The pre-release and build parts are both empty.
  EXPECT_EQ(details->version, (SemanticVersion{1, 1, 59, {}, {}}));
  EXPECT_EQ(details->authors, "you");
  EXPECT_EQ(details->description.size(), 11u);
  EXPECT_EQ(details->source_package, "app");
}

TEST(PackageDetails, AMalformedVersionTextFailsWithTheVersionError) {
  auto details = build_package_details("1.1");
  ASSERT_FALSE(details.has_value());
  EXPECT_EQ(details.error(),
            "invalid version \"1.1\": unexpected end of input after minor version number");
}

}  // namespace
}  // namespace korvane::context
