// Runs the real client under the test's display and checks its boot and exit.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

TEST(AppBoot, StartsAndExitsCleanlyWithLauncherArguments) {
  test_support::temp_dir home;
  test_support::process_result result = test_support::run_process(
      {QUENDRIS_EXECUTABLE, "-l", "2.1", "-n", "--unknown"}, {"HOME=" + home.path()},
      home.path());
  EXPECT_EQ(result.exit_status, 0) << result.output;
}

}  // namespace
