// Runs the real client under the test's display and checks its boot and exit.
#include <signal.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using test_support::count_entries;
using test_support::run_process;
using test_support::temp_dir;

// The boot has loaded the configuration and saved a fresh one (the uuid is new).
bool config_saved(const temp_dir& home) {
  struct stat st;
  return stat(home.file(".Quendris/quendris.cfg").c_str(), &st) == 0;
}

// How long a started client may run before the test ends it.
constexpr int run_ms = 20000;

TEST(AppBoot, RunsWithLauncherArgumentsUntilEnded) {
  temp_dir home;
  test_support::process_result result = run_process(
      {QUENDRIS_EXECUTABLE, "-l", "2.1", "-n", "--unknown"}, {"HOME=" + home.path()},
      home.path(), run_ms, [&] { return config_saved(home); });
  // Still running when ended: the boot got through to the library's signal handlers,
  // which end the process with status 6 on SIGTERM.
  EXPECT_EQ(result.exit_status, 6) << result.output;
  EXPECT_NE(result.output.find("Signal 15 caught.  Exiting."), std::string::npos);
}

TEST(AppBoot, FreshHomeGetsAPrivateConfigDirectory) {
  temp_dir home;
  temp_dir work;
  test_support::process_result result =
      run_process({QUENDRIS_EXECUTABLE}, {"HOME=" + home.path()}, work.path(), run_ms,
                  [&] { return config_saved(home); });
  struct stat st;
  ASSERT_EQ(lstat(home.file(".Quendris").c_str(), &st), 0) << result.output;
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Nothing was made in the start-up directory: the other candidates were not needed.
  EXPECT_EQ(count_entries(work.path()), 0);
}

TEST(AppBoot, WithoutHomeTheBootFails) {
  // The start-up directory would serve as a configuration directory, but without HOME the
  // client must not look further.
  temp_dir work;
  test_support::process_result result =
      run_process({QUENDRIS_EXECUTABLE}, {"HOME="}, work.path());
  EXPECT_EQ(result.exit_status, 1) << result.output;
  const std::string line = "Boot failed, unable to get at system config directory.\n";
  ASSERT_GE(result.output.size(), line.size()) << result.output;
  EXPECT_EQ(result.output.substr(result.output.size() - line.size()), line) << result.output;
  EXPECT_EQ(count_entries(work.path()), 0);
}

}  // namespace
