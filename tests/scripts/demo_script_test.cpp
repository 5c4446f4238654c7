// The demo command (scripts/demo.sh) as a newcomer runs it, on an Xvfb display of its own
// with a fresh home: the bell arrives from its web host, "//quit" ends the script, and
// neither server nor the temporary folder outlives it. The script runs from a scratch copy
// of the tree whose build step builds nothing: this build's client stands in its place.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/driven_client.h"
#include "tests/support/private_display.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::temp_dir;

// Processes whose command line names the folder (the demo's servers take their files from
// below it).
int processes_naming(const std::string& folder) {
  int found = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (test_support::read_file(entry.path() / "cmdline").find(folder) != std::string::npos)
      ++found;
  }
  return found;
}

TEST(DemoScript, TheBellArrivesAndQuitStopsBothServersAndRemovesTheFolder) {
  test_support::private_display display;
  ASSERT_FALSE(display.name.empty());
  setenv("DISPLAY", display.name.c_str(), 1);
  temp_dir tree;
  const std::string source = QUENDRIS_SOURCE_TREE;
  fs::create_directories(tree.file("scripts"));
  fs::create_directories(tree.file("build/release/app"));
  fs::create_symlink(source + "/scripts/demo.sh", tree.file("scripts/demo.sh"));
  fs::create_symlink(source + "/tools", tree.file("tools"));
  fs::create_symlink(QUENDRIS_EXECUTABLE, tree.file("build/release/app/quendris"));
  test_support::write_file(tree.file("scripts/build_client.sh"), "#!/bin/sh\n");
  fs::permissions(tree.file("scripts/build_client.sh"), fs::perms::owner_all);
  temp_dir home;
  temp_dir scratch;  // the script's TMPDIR: its folder is made here
  const std::string bell = home.file(".Quendris/soundpack/bell.ogg");

  // The main window's title names the character once logged in.
  const std::string window = "search --onlyvisible --name '^Quendris( - .*)?$'";
  std::thread driver([&] {
    // The updater renames a file into place only once it arrived whole.
    if (!test_support::wait_until([&] { return fs::exists(bell); })) {
      ADD_FAILURE() << "no bell in " << bell;
      return;
    }
    if (!test_support::wait_until([&] { return test_support::xdotool(window) == 0; })) {
      ADD_FAILURE() << "no client window";
      return;
    }
    test_support::xdotool(window + " windowfocus --sync");
    test_support::type_line("//quit");
  });
  const test_support::process_result run = test_support::run_process(
      {"bash", tree.file("scripts/demo.sh")},
      {"HOME=" + home.path(), "TMPDIR=" + scratch.path(), "DISPLAY=" + display.name},
      home.path(), 3 * test_support::event_bound_ms);
  driver.join();

  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(test_support::read_file(bell).substr(0, 4), "OggS") << run.output;
  EXPECT_NE(run.output.find("Game server on 127.0.0.1:"), std::string::npos) << run.output;
  EXPECT_EQ(processes_naming(scratch.path()), 0) << run.output;
  EXPECT_EQ(test_support::count_entries(scratch.path()), 0) << run.output;
}

}  // namespace
