// The test programs' own harness as ctest meets it: the X display a case starts for itself
// (private_display.h), which keeps its state while clients come and go one after another,
// so the next client never meets a server that is resetting; the listing of the cases,
// which ctest runs before a run with the terminal as its standard error; and the verdict
// ctest gives a case whose program cannot set up, or whose output names a skip.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/private_display.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

int open_descriptors(pid_t pid) {
  return test_support::count_entries("/proc/" + std::to_string(pid) + "/fd");
}

TEST(PrivateDisplay, WhatAClientLeftOutlivesTheLastClientsLeaving) {
  test_support::private_display display;
  ASSERT_FALSE(display.name.empty());
  setenv("DISPLAY", display.name.c_str(), 1);
  const int idle = open_descriptors(display.server_pid());
  ASSERT_TRUE(test_support::set_root_text("QUENDRIS_TEST_MARK", "kept"));
  // The server has handled the client's leaving once it holds no descriptor for it: a
  // server that resets when its last client leaves has begun to by then.
  ASSERT_TRUE(test_support::repeat_until(
      [&] { return open_descriptors(display.server_pid()) <= idle; }));
  std::string mark;
  ASSERT_TRUE(test_support::root_text("QUENDRIS_TEST_MARK", mark)) << "the display did not open";
  EXPECT_EQ(mark, "kept");
}

// Each window manager a test can ask for starts on a display and hands the screen to the
// next one when it ends, as a program that changes its desktop between cases needs; what it
// prints stays in its folder.
TEST(PrivateDisplay, EachWindowManagerStartsAndMakesWayForTheNext) {
  test_support::private_display display;
  ASSERT_FALSE(display.name.empty());
  using test_support::manager_kind;
  for (const manager_kind kind : {manager_kind::openbox, manager_kind::xfwm4, manager_kind::icewm,
                                  manager_kind::i3, manager_kind::openbox}) {
    SCOPED_TRACE(test_support::manager_name(kind));
    test_support::window_manager manager(display.name, kind);
    EXPECT_TRUE(manager.running());
  }
}

// Listing starts nothing that prints: an X server started then would name, on the
// terminal, each display number held below its own, as the one held here is.
TEST(TestPrograms, ListingTheCasesPrintsNothingOnStandardError) {
  test_support::private_display held;
  ASSERT_FALSE(held.name.empty());
  const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
  int listed = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(programs)) {
    const std::string name = entry.path().filename();
    if (!entry.is_regular_file() || name.size() < 6 || name.substr(name.size() - 6) != "_tests" ||
        access(entry.path().c_str(), X_OK) != 0)
      continue;
    const test_support::process_result run = test_support::run_process(
        {"bash", "-c", "\"$0\" --gtest_list_tests >/dev/null", entry.path()});
    EXPECT_EQ(run.exit_status, 0) << name;
    EXPECT_EQ(run.output, "") << name;
    ++listed;
  }
  EXPECT_GT(listed, 1);
}

// A program whose set-up fails (here the toolkit finds no display) fails each case it was
// asked to run and says why, and ctest counts the case as failed and prints that: the
// verdict is never a skip with nothing said.
TEST(TestPrograms, ACaseWhoseProgramCannotSetUpFailsUnderCtestAndSaysWhy) {
  const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
  test_support::temp_dir scratch;
  // The program's cases as the build registers them with ctest, with their properties.
  const fs::path cases = programs / "display_gui_tests[1]_include.cmake";
  test_support::write_file(scratch.file("CTestTestfile.cmake"),
                           "include(\"" + cases.string() + "\")\n");
  const test_support::process_result run = test_support::run_process(
      {"ctest", "--test-dir", scratch.path(), "--output-on-failure", "-R",
       "^GlyphFont.TextPaneDrawsWhatTheGlyphPrimitiveDraws$"},
      {"DISPLAY="});
  EXPECT_NE(run.exit_status, 0) << run.output;
  EXPECT_NE(run.output.find("GlyphFont.TextPaneDrawsWhatTheGlyphPrimitiveDraws ...***Failed"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("no display for the toolkit"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("set-up failed (above), so this case could not run"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("[  SKIPPED ]"), std::string::npos) << run.output;
}

// A case that fails is failed, whatever its output says: one that prints "[  SKIPPED ]"
// (another program's output it shows, or a skip before its failure) is not counted as a
// skip by ctest. The stand-in program is registered as the build registers a test program.
TEST(TestPrograms, ACaseThatFailsIsFailedUnderCtestThoughItsOutputNamesASkip) {
  const fs::path programs = fs::read_symlink("/proc/self/exe").parent_path();
  test_support::temp_dir scratch;
  const std::string program = scratch.file("stand_in_tests");
  test_support::write_file(program,
                           "#!/bin/sh\n"
                           "if [ \"$1\" = --gtest_list_tests ]; then\n"
                           "  printf 'StandIn.\\n  FailsAfterASkip\\n'; exit 0\n"
                           "fi\n"
                           "echo '[  SKIPPED ] Other.Case'\n"
                           "echo '[  FAILED  ] StandIn.FailsAfterASkip'\n"
                           "exit 1\n");
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  std::string include =
      test_support::read_file((programs / "support_tests[1]_include.cmake").string());
  const std::string real = (programs / "support_tests").string();
  for (size_t at = include.find(real); at != std::string::npos;
       at = include.find(real, at + program.size()))
    include.replace(at, real.size(), program);
  const std::string registered = scratch.file("stand_in_tests[1]_include.cmake");
  test_support::write_file(registered, include);
  test_support::write_file(scratch.file("CTestTestfile.cmake"),
                           "include(\"" + registered + "\")\n");
  const test_support::process_result run = test_support::run_process(
      {"ctest", "--test-dir", scratch.path(), "--output-on-failure"});
  EXPECT_NE(run.exit_status, 0) << run.output;
  EXPECT_NE(run.output.find("***Failed"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Skipped"), std::string::npos) << run.output;
}

}  // namespace
