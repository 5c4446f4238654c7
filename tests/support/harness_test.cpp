// The test programs' own harness as ctest meets it: the X display a case starts for itself
// (private_display.h), which keeps its state while clients come and go one after another,
// so the next client never meets a server that is resetting, and the window managers on it,
// whose sockets fit whatever the case's folder; the readings of the windows on it
// (screen_capture.h), which outlive a window that goes while they read; a program that ends
// early, or whose keeper is killed, which takes what it started with it
// (program_keeper.h); the listing of the cases, which ctest runs before a run with the
// terminal as its standard error; the verdict ctest gives a case whose program cannot set
// up, or whose output names a skip; a case's folders and environment, put back as they
// were whatever the case did to them; and a program a case cannot start, which says why.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/private_display.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_support.h"
#include "tests/support/web_server_process.h"

// Last: Xlib's macros would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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
  for (const manager_kind kind :
       {manager_kind::openbox, manager_kind::xfwm4, manager_kind::icewm, manager_kind::i3,
        manager_kind::fluxbox, manager_kind::openbox}) {
    SCOPED_TRACE(test_support::manager_name(kind));
    test_support::window_manager manager(display.name, kind);
    EXPECT_TRUE(manager.running());
  }
}

// The sockets of the window managers fit whatever the case's TMPDIR is, however long (a
// socket's path holds at most 108 bytes): xfwm4's message bus listens on an abstract
// socket, which no file stands for (a bus left to put its socket in /tmp leaves it there
// when killed), and i3's sockets have names relative to the manager's folder. Nothing of
// them is left once the manager has ended.
TEST(PrivateDisplay, TheSocketsOfAWindowManagerFitWhateverTheCasesFolder) {
  test_support::private_display display;
  ASSERT_FALSE(display.name.empty());
  test_support::temp_dir scratch;
  const std::string deep = scratch.file(std::string(100, 'd'));
  ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  setenv("TMPDIR", deep.c_str(), 1);
  using test_support::manager_kind;
  for (const manager_kind kind : {manager_kind::xfwm4, manager_kind::i3}) {
    SCOPED_TRACE(test_support::manager_name(kind));
    {
      test_support::window_manager manager(display.name, kind);
      ASSERT_TRUE(manager.running());
      if (kind == manager_kind::i3) {
        // The one folder below TMPDIR is the manager's.
        std::vector<fs::path> folders;
        for (const fs::directory_entry& entry : fs::directory_iterator(deep))
          folders.push_back(entry.path());
        ASSERT_EQ(folders.size(), 1u);
        // i3 may announce itself before it listens; its log's socket is in "i3".
        EXPECT_TRUE(test_support::repeat_until([&] {
          std::error_code error;
          int log_sockets = 0;
          for (const fs::directory_entry& entry : fs::directory_iterator(folders[0] / "i3", error))
            log_sockets += entry.is_socket();
          return fs::is_socket(folders[0] / "i3-ipc") && log_sockets == 1;
        }));
      } else {
        // The manager's own process names the case's TMPDIR and the bus it was given.
        const std::string case_folder = "TMPDIR=" + deep + '\0';
        const std::string named = "DBUS_SESSION_BUS_ADDRESS=";
        std::vector<std::string> addresses;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
          const std::string environment = test_support::read_file(entry.path() / "environ");
          const size_t address = environment.find(named);
          if (environment.find(case_folder) == std::string::npos || address == std::string::npos)
            continue;
          const size_t begin = address + named.size();
          addresses.push_back(environment.substr(begin, environment.find('\0', begin) - begin));
        }
        ASSERT_FALSE(addresses.empty());
        for (const std::string& address : addresses)
          EXPECT_EQ(address.rfind("unix:abstract=quendris-wm-", 0), 0u) << address;
      }
    }
    EXPECT_EQ(test_support::count_entries(deep), 0);
  }
}

// A window manager's lists of windows lag behind the windows: a window listed may be gone
// by the time a reading asks for its title or its frame. The readings take it for no window
// and go on; none ends the program with the X server's error.
TEST(ScreenReading, AListedWindowThatIsGoneIsNoWindow) {
  test_support::private_display display;
  ASSERT_FALSE(display.name.empty());
  setenv("DISPLAY", display.name.c_str(), 1);
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  const Window gone = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(x, gone);
  for (const char* list : {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"})
    XChangeProperty(x, DefaultRootWindow(x), XInternAtom(x, list, False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&gone), 1);
  XSync(x, False);
  test_support::managed_frame frame;
  EXPECT_FALSE(test_support::read_managed_frame("Gone", frame));
  EXPECT_FALSE(test_support::wait_for_managed_frame("Gone", 100));
  EXPECT_FALSE(test_support::move_frame("Gone", 10, 10));
  EXPECT_EQ(test_support::stacking_order(), std::vector<std::string>{""});
  XCloseDisplay(x);
}

// How a test program ends early: killed, aborted, or ended by Xlib's own handler of an X
// error, as a program without the toolkit is when a window it asks about is gone; or its
// keeper is killed, by SIGKILL, which it cannot answer.
enum class early_end { killed, aborted, x_error, keeper_killed };

// Set for the run of the case by the case itself: the program it runs ends early.
constexpr const char* ends_early = "QUENDRIS_TEST_ENDS_EARLY";

// The parent of a process, from /proc/<pid>/stat ("pid (name) state ppid ..."); 0 once it
// is gone.
pid_t parent_of(pid_t pid) {
  const std::string stat = test_support::read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t after_name = stat.rfind(')');
  int parent = 0;
  if (after_name == std::string::npos ||
      sscanf(stat.c_str() + after_name + 1, " %*c %d", &parent) != 1)
    return 0;
  return parent;
}

// The process the run was started as, the program's keeper: the topmost of the processes
// above this one whose environment says the run ends early.
pid_t started_process() {
  const std::string run = std::string(ends_early) + "=1";
  pid_t top = getpid();
  for (pid_t above = parent_of(top);
       above > 1 && test_support::read_file("/proc/" + std::to_string(above) + "/environ")
                            .find(run) != std::string::npos;
       above = parent_of(above))
    top = above;
  return top;
}

class ProgramEnd : public ::testing::TestWithParam<early_end> {
protected:
  // The run inside: an X server with a window manager that runs a message bus of its own
  // (xfwm4), and a local web server that writes to the program's standard error, as a
  // case's are; then the end.
  static void start_then_end(early_end end) {
    test_support::private_desktop desktop(test_support::manager_kind::xfwm4);
    ASSERT_TRUE(desktop.running());
    test_support::temp_dir site;
    ASSERT_EQ(mkdir(site.file("root").c_str(), 0700), 0);
    test_support::web_server_process web(site.file("root"));
    ASSERT_GT(web.port, 0);
    switch (end) {
      case early_end::killed: raise(SIGKILL); break;
      case early_end::aborted: {
        const rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        abort();
      }
      case early_end::x_error: {
        Display* x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        const Window gone = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow(x, gone);
        XWindowAttributes attributes;
        XGetWindowAttributes(x, gone, &attributes);
        break;
      }
      case early_end::keeper_killed: {
        const pid_t keeper = started_process();
        ASSERT_NE(keeper, getpid());
        kill(keeper, SIGKILL);
        // The program waits for the signal its keeper's death brings it; should none come,
        // the case's bound on the run's output ends it.
        for (;;) pause();
      }
    }
    ADD_FAILURE() << "the program did not end";
  }
};

// Ended early, a test program leaves nothing it started running (its X server, its window
// manager and what that started, its servers), and nothing holds its output open past its
// end, which ctest would wait on.
TEST_P(ProgramEnd, LeavesNothingItStartedRunning) {
  if (getenv(ends_early)) {
    start_then_end(GetParam());
    return;
  }
  test_support::temp_dir scratch;
  const ::testing::TestInfo& running = *::testing::UnitTest::GetInstance()->current_test_info();
  // Every process the run starts has its TMPDIR in its environment.
  std::future<test_support::process_result> run = std::async(std::launch::async, [&] {
    return test_support::run_process(
        {fs::read_symlink("/proc/self/exe"),
         std::string("--gtest_filter=") + running.test_suite_name() + "." + running.name()},
        {std::string(ends_early) + "=1", "TMPDIR=" + scratch.path()}, scratch.path());
  });
  const bool output_ended = run.wait_for(std::chrono::milliseconds(test_support::event_bound_ms)) ==
                            std::future_status::ready;
  const std::string left = test_support::processes_naming(scratch.path());
  // What holds the output open goes, so that the run returns.
  if (!output_ended) {
    std::istringstream lines(left);
    for (std::string line; std::getline(lines, line);) kill(atoi(line.c_str()), SIGKILL);
  }
  const test_support::process_result result = run.get();
  EXPECT_TRUE(output_ended) << "the program's output was held open after its end";
  EXPECT_EQ(left, "");
  switch (GetParam()) {
    case early_end::killed: EXPECT_EQ(result.exit_status, 128 + SIGKILL) << result.output; break;
    case early_end::aborted: EXPECT_EQ(result.exit_status, 128 + SIGABRT) << result.output; break;
    case early_end::x_error:
      EXPECT_EQ(result.exit_status, 1) << result.output;
      EXPECT_NE(result.output.find("BadWindow"), std::string::npos) << result.output;
      break;
    case early_end::keeper_killed:
      EXPECT_EQ(result.exit_status, 128 + SIGKILL) << result.output;
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramEnd,
                         ::testing::Values(early_end::killed, early_end::aborted,
                                           early_end::x_error, early_end::keeper_killed),
                         [](const ::testing::TestParamInfo<early_end>& info) {
                           switch (info.param) {
                             case early_end::killed: return "killed";
                             case early_end::aborted: return "aborted";
                             case early_end::x_error: return "x_error";
                             case early_end::keeper_killed: return "keeper_killed";
                           }
                           return "";
                         });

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

// A case's folder goes when the case ends, whatever the case made of PATH (no program is
// looked up to remove it) and of the modes of what the folder holds.
TEST(TempDir, IsRemovedWhateverTheCaseDidToPathOrToModes) {
  test_support::temp_dir outside;
  test_support::write_file(outside.file("file"), "not the folder's");
  std::string path;
  {
    test_support::saved_environment environment({"PATH"});
    test_support::temp_dir dir;  // removed before PATH is put back
    path = dir.path();
    ASSERT_EQ(mkdir(dir.file("closed").c_str(), 0700), 0);
    test_support::write_file(dir.file("closed/file"), "kept from its owner");
    ASSERT_EQ(chmod(dir.file("closed").c_str(), 0), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), dir.file("link").c_str()), 0);
    setenv("PATH", dir.file("nowhere").c_str(), 1);
  }
  std::error_code ignored;
  EXPECT_FALSE(fs::exists(path, ignored)) << path;
  EXPECT_EQ(test_support::read_file(outside.file("file")), "not the folder's");  // not followed
}

TEST(SavedEnvironment, PutsBackWhatWasSetAndRemovesWhatWasNot) {
  setenv("QUENDRIS_TEST_SET", "before", 1);
  unsetenv("QUENDRIS_TEST_UNSET");
  {
    test_support::saved_environment saved({"QUENDRIS_TEST_SET", "QUENDRIS_TEST_UNSET"});
    setenv("QUENDRIS_TEST_SET", "during", 1);
    setenv("QUENDRIS_TEST_UNSET", "during", 1);
  }
  ASSERT_NE(getenv("QUENDRIS_TEST_SET"), nullptr);
  EXPECT_STREQ(getenv("QUENDRIS_TEST_SET"), "before");
  EXPECT_EQ(getenv("QUENDRIS_TEST_UNSET"), nullptr);
}

// A program that cannot be started says why, the program named, as the local servers'
// interpreter does when it lies in a folder the user running the tests cannot reach: a
// failed start is never a silent status 127.
TEST(RunProcess, AProgramThatCannotStartSaysWhy) {
  test_support::temp_dir dir;
  test_support::write_file(dir.file("not_a_program"), "#!/bin/sh\n");
  ASSERT_EQ(chmod(dir.file("not_a_program").c_str(), 0644), 0);
  const struct {
    std::string program;
    int error;
  } rows[] = {{dir.file("missing"), ENOENT}, {dir.file("not_a_program"), EACCES}};
  for (const auto& row : rows) {
    const test_support::process_result run = test_support::run_process({row.program});
    EXPECT_EQ(run.exit_status, 127) << row.program;
    EXPECT_EQ(run.output,
              "cannot run '" + row.program + "': " + std::string(strerror(row.error)) + "\n");
  }
}

// A program that ends leaving something behind that holds its output open: its run ends
// within the bound after the program's end, with its output and a word on what held it,
// rather than when the leftover ends.
TEST(RunProcess, OutputHeldOpenByALeftoverEndsTheRunWithinTheBound) {
  const test_support::process_result run =
      test_support::run_process({"sh", "-c", "sleep 100000 & echo \"left $!\"; exit 3"});
  const size_t at = run.output.find("left ");
  const pid_t left = at == std::string::npos ? 0 : pid_t(atoi(run.output.c_str() + at + 5));
  if (left > 0) kill(left, SIGKILL);
  EXPECT_GT(left, 0) << run.output;
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_NE(run.output.find("something it left running held its output open"),
            std::string::npos)
      << run.output;
}

}  // namespace
