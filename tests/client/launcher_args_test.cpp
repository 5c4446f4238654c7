/*
 * Checks process_launcher_arguments against a table of argument lists by reading the version it
 * leaves in the global launcher_version. It also checks that the function's debug lines are logged
 * only at debug level 2.
 */
#include "client/launcher_args.h"

#include <gtest/gtest.h>

#include "foundation/log.h"
#include "tests/support/test_support.h"

namespace {

TEST(LauncherArguments, Table) {
  struct {
    std::vector<std::string> args;
    // A version of nullptr marks the over-long case; -n after a version gives the old-launcher
    // text, and the token after -l is taken even when it is a flag.
    const char* version;
  } cases[] = {
      {{"quendris"}, ""},
      {{"quendris", "-l", "2.1", "-n"}, "(old style launcher)"},
      {{"quendris", "-l", "-n"}, "-n"},
      {{"quendris", "-L", "3.0"}, "3.0"},
      {{"quendris", "-l"}, ""},
      {{"quendris", "--bogus", "x"}, ""},
      {{"quendris", "-l", std::string(300, 'v')}, nullptr},
  };
  for (const auto& c : cases) {
    // launcher_version is global, so it is cleared before each case.
    launcher_version[0] = '\0';
    process_launcher_arguments(c.args);
    // The 300-character version is expected cut to 256 characters.
    if (c.version) EXPECT_STREQ(launcher_version, c.version);
    else EXPECT_EQ(std::string(launcher_version), std::string(256, 'v'));
  }
}

TEST(LauncherArguments, LoggedAtLevelTwoOnly) {
  test_support::log_capture log;
  process_launcher_arguments({"quendris", "-l", "2.1"});
  EXPECT_EQ(log.text(), "");
  vesk_debug_level = 2;
  process_launcher_arguments({"quendris", "-l", "2.1", "-n", "what"});
  // Restored to 1 right after the call, so later tests log nothing.
  vesk_debug_level = 1;
  EXPECT_EQ(log.text(),
            "DEBUG - Command line executable name:  quendris\n"
            "DEBUG - Command line launcher flag:    -l\n"
            "DEBUG - Command line launcher version: 2.1\n"
            "DEBUG - Command line old launcher:     -n\n"
            "DEBUG - Unknown command line arg:      what\n");
}

}  // namespace
