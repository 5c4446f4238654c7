// The demo command (scripts/demo.sh) as a newcomer runs it, from a scratch copy of the tree
// whose build step builds nothing (this build's client stands in its place), with a fresh
// home and a fresh TMPDIR, on an Xvfb display of its own that asks for the cookie in the
// home's ~/.Xauthority as a desktop started by startx does. The bell arrives in the demo's
// own folder, and however the script ends, neither a server nor the client nor the folder
// outlives it and the home holds no .Quendris.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/driven_client.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::temp_dir;

// An Xvfb display that lets in only clients that show its cookie. The server takes the
// cookie from its own file whatever display number the entry names; the home's
// ~/.Xauthority gets it under the number the server chose. -noreset: the test's xdotool
// calls come and go while the client starts, and a server that resets whenever its last
// client leaves would turn the client away during the reset.
class cookie_display {
public:
  explicit cookie_display(const std::string& home) {
    std::random_device random;
    std::string cookie;
    while (cookie.size() < 32) cookie += "0123456789abcdef"[random() % 16];
    if (!add_cookie(server_side.file("auth"), ":0", cookie)) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const std::string auth = server_side.file("auth");
      // Its lines for each display number another server holds stay off the terminal.
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet != -1) dup2(quiet, STDERR_FILENO);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-auth", auth.c_str(), "-screen", "0",
             "1280x1024x24", "-nolisten", "tcp", "-noreset", (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty() && add_cookie(home + "/.Xauthority", ":" + number, cookie))
      name = ":" + number;
  }
  ~cookie_display() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  cookie_display(const cookie_display&) = delete;
  cookie_display& operator=(const cookie_display&) = delete;

  std::string name;  // ":N", empty when the server did not start

private:
  static bool add_cookie(const std::string& file, const std::string& display,
                         const std::string& cookie) {
    return test_support::run_process(
               {"xauth", "-q", "-f", file, "add", display, "MIT-MAGIC-COOKIE-1", cookie})
               .exit_status == 0;
  }

  temp_dir server_side;
  pid_t pid = -1;
};

// The parent and process group of a process (from /proc/<pid>/stat, after the command name
// in parentheses and the state); 0 when it cannot be read, as once the process is gone.
struct process_stat {
  pid_t parent = 0;
  pid_t group = 0;
};
process_stat stat_of(pid_t pid) {
  const std::string stat = test_support::read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t name_end = stat.rfind(')');
  process_stat fields;
  int parent = 0, group = 0;
  if (name_end == std::string::npos ||
      sscanf(stat.c_str() + name_end + 1, " %*c %d %d", &parent, &group) != 2)
    return {};
  fields.parent = parent;
  fields.group = group;
  return fields;
}

class DemoScript : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string source = QUENDRIS_SOURCE_TREE;
    fs::create_directories(tree.file("scripts"));
    fs::create_directories(tree.file("build/release/app"));
    fs::create_symlink(source + "/scripts/demo.sh", tree.file("scripts/demo.sh"));
    fs::create_symlink(source + "/tools", tree.file("tools"));
    fs::create_symlink(QUENDRIS_EXECUTABLE, tree.file("build/release/app/quendris"));
    test_support::write_file(tree.file("scripts/build_client.sh"), "#!/bin/sh\n");
    fs::permissions(tree.file("scripts/build_client.sh"), fs::perms::owner_all);
    ASSERT_FALSE(display.name.empty());
    // For the test's own xdotool calls.
    setenv("DISPLAY", display.name.c_str(), 1);
    setenv("XAUTHORITY", home.file(".Xauthority").c_str(), 1);
  }

  // The script, started by the launcher words in front of it (none, or "setsid" for a
  // process group of its own), with the home, TMPDIR and display of the case and no
  // XAUTHORITY, as on a desktop started by startx. It gets SIGTERM once the case has given
  // up on it (given_up) or finds it overdue, so a failing case ends without waiting out the
  // bound.
  test_support::process_result run_demo(const std::vector<std::string>& launcher = {},
                                        const std::function<bool()>& overdue = nullptr) {
    std::vector<std::string> argv = launcher;
    argv.insert(argv.end(), {"bash", tree.file("scripts/demo.sh")});
    return test_support::run_process(
        argv,
        {"HOME=" + home.path(), "TMPDIR=" + scratch.path(), "DISPLAY=" + display.name,
         "XAUTHORITY="},
        home.path(), 3 * test_support::event_bound_ms,
        [this, overdue] { return given_up.load() || (overdue && overdue()); });
  }

  // Records a failure of the case's driver and lets the script go.
  void give_up(const std::string& why) {
    ADD_FAILURE() << why;
    given_up = true;
  }

  // A file below the demo's folder in TMPDIR, or "" while there is none.
  std::string in_demo_folder(const std::string& name) const {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path(), error)) {
      const fs::path path = entry.path() / name;
      if (entry.path().filename().string().rfind("quendris-demo.", 0) == 0 &&
          fs::exists(path, error))
        return path;
    }
    return "";
  }

  // The demo's client, from the moment its process exists (the script's child that starts
  // it names the client, and its environment the folder), or 0 while there is none.
  pid_t demo_client() const {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
      const std::string pid = entry.path().filename();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      if (test_support::read_file(entry.path() / "cmdline").find("app/quendris") !=
              std::string::npos &&
          test_support::read_file(entry.path() / "environ").find(scratch.path()) !=
              std::string::npos)
        return std::stoi(pid);
    }
    return 0;
  }

  // The client's main window, titled with the character's name once logged in.
  static bool client_window_shows() {
    return test_support::xdotool("search --onlyvisible --name '^Quendris( - .*)?$'") == 0;
  }

  // Whatever way the script ended: no server, client or folder of it is left, and the
  // player's home was left alone.
  void expect_nothing_left(const test_support::process_result& run) const {
    EXPECT_EQ(test_support::processes_naming(scratch.path()), "") << run.output;
    EXPECT_EQ(test_support::count_entries(scratch.path()), 0) << run.output;
    EXPECT_FALSE(fs::exists(home.file(".Quendris"))) << run.output;
  }

  temp_dir tree;
  temp_dir home;
  temp_dir scratch;  // the script's TMPDIR: its folder is made here
  cookie_display display{home.path()};
  std::atomic<bool> given_up{false};
};

TEST_F(DemoScript, TheBellArrivesInTheDemosFolderAndQuitEndsItWithNothingLeft) {
  std::string bell_start;
  std::thread driver([&] {
    // The updater renames a file into place only once it arrived whole.
    std::string bell;
    if (!test_support::wait_until([&] {
          bell = in_demo_folder("home/.Quendris/soundpack/bell.ogg");
          return !bell.empty();
        })) {
      give_up("no bell in the demo's folder");
      return;
    }
    bell_start = test_support::read_file(bell).substr(0, 4);
    if (!test_support::wait_until(client_window_shows)) {
      give_up("no client window");
      return;
    }
    test_support::xdotool("search --onlyvisible --name '^Quendris( - .*)?$' windowfocus --sync");
    test_support::type_line("//quit");
  });
  const test_support::process_result run = run_demo();
  driver.join();

  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(bell_start, "OggS") << run.output;
  EXPECT_NE(run.output.find("Game server on 127.0.0.1:"), std::string::npos) << run.output;
  // Nothing of the shell's: a server's log looked at before the server made it once said so.
  for (const char* shell_words : {"No such file", "integer expression expected"})
    EXPECT_EQ(run.output.find(shell_words), std::string::npos) << run.output;
  expect_nothing_left(run);
}

// When Ctrl+C comes, how often, and from what the script was started.
struct ctrl_c_case {
  const char* name;
  bool at_client_start;    // the moment the client's process exists, else once its window shows
  bool every_20_ms;        // pressed every 20 ms for a second, through the clean-up
  bool shell_ignores_int;  // started from a shell that ignores SIGINT, as a background job is
};
void PrintTo(const ctrl_c_case& c, std::ostream* out) { *out << c.name; }

class DemoScriptCtrlC : public DemoScript, public ::testing::WithParamInterface<ctrl_c_case> {};

// Ctrl+C at the terminal: SIGINT to the script's process group (the script leads one of its
// own, as a terminal's foreground group, and holds the servers; the client has a session of
// its own). However early it comes, and however often, the script ends with 130 well within
// the bound and leaves nothing; a client that had shown its window answers with its report.
TEST_P(DemoScriptCtrlC, EndsItWith130WithNothingLeft) {
  const ctrl_c_case& c = GetParam();
  using clock = std::chrono::steady_clock;
  std::atomic<bool> pressed{false};
  clock::time_point pressed_at;
  std::thread driver([&] {
    pid_t client = 0;
    const auto client_exists = [&] { return (client = demo_client()) > 0; };
    const bool ready = c.at_client_start ? test_support::repeat_until(client_exists)
                                         : test_support::wait_until(client_window_shows) &&
                                               client_exists();
    if (!ready) {
      give_up(c.at_client_start ? "no client process" : "no client window");
      return;
    }
    const pid_t script = stat_of(client).parent;
    const pid_t group = stat_of(script).group;
    if (group <= 1 || group == getpgrp()) {
      give_up("no process group of the script among\n" + test_support::processes_naming(scratch.path()));
      return;
    }
    // The script's end as an event: its pidfd turns readable when it exits, and names that
    // process alone, whatever takes its number afterwards.
    const int script_fd = static_cast<int>(syscall(SYS_pidfd_open, script, 0));
    if (script_fd < 0) {
      give_up("no pidfd of the script");
      return;
    }
    const auto script_ends_within = [script_fd](int ms) {
      pollfd end = {script_fd, POLLIN, 0};
      return poll(&end, 1, ms) == 1;
    };
    pressed_at = clock::now();
    pressed = true;
    const clock::time_point last = pressed_at + std::chrono::seconds(c.every_20_ms ? 1 : 0);
    // Pressed again each time 20 ms pass without the script's end, for a second.
    do {
      // Not once the script has ended: its group's number could be another's.
      if (script_ends_within(0)) break;
      kill(-group, SIGINT);
    } while (clock::now() < last && !script_ends_within(20));
    close(script_fd);
  });
  std::vector<std::string> launcher = {"setsid"};
  if (c.shell_ignores_int)
    launcher.insert(launcher.end(), {"bash", "-c", "trap '' INT; exec \"$@\"", "sh"});
  const auto bound = std::chrono::milliseconds(test_support::event_bound_ms);
  // Overdue, the script is ended, and a client it left behind too: that client would hold
  // the script's output open, and the case would wait on it for as long as it ran.
  const test_support::process_result run = run_demo(launcher, [&] {
    if (!pressed || clock::now() - pressed_at <= bound) return false;
    if (const pid_t left = demo_client()) kill(left, SIGKILL);
    return true;
  });
  const clock::time_point ended_at = clock::now();
  driver.join();

  EXPECT_EQ(run.exit_status, 130) << run.output;
  if (pressed) {
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended_at - pressed_at).count(),
              test_support::event_bound_ms)
        << run.output;
  }
  if (!c.at_client_start) {
    EXPECT_NE(run.output.find("Signal 2 caught.  Exiting."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Shutting down."), std::string::npos) << run.output;
  }
  expect_nothing_left(run);
}

INSTANTIATE_TEST_SUITE_P(
    Pressed, DemoScriptCtrlC,
    ::testing::Values(ctrl_c_case{"OnceTheWindowShows", false, false, false},
                      ctrl_c_case{"AsTheClientStarts", true, false, false},
                      ctrl_c_case{"OnceTheWindowShowsFromAShellIgnoringIt", false, false, true},
                      ctrl_c_case{"AsTheClientStartsFromAShellIgnoringIt", true, false, true},
                      ctrl_c_case{"Every20MsThroughTheCleanUp", false, true, false},
                      ctrl_c_case{"Every20MsFromTheClientsStart", true, true, false}),
    [](const ::testing::TestParamInfo<ctrl_c_case>& info) { return info.param.name; });

// A stop while the client is still being built ends the build with the script: Ctrl+C at
// the terminal (SIGINT to the script's process group) or a kill of the script alone. The
// build stands in as a shell whose child runs for twice the bound the script has to end in.
class DemoScriptStoppedWhileBuilding : public DemoScript,
                                       public ::testing::WithParamInterface<bool> {};

TEST_P(DemoScriptStoppedWhileBuilding, EndsTheBuildWithTheScript) {
  const bool ctrl_c = GetParam();
  test_support::write_file(tree.file("scripts/build_client.sh"),
                           "#!/bin/sh\n: >build/started\nsleep 120\n");
  using clock = std::chrono::steady_clock;
  clock::time_point stopped_at{};
  const auto building = [&] {
    if (stopped_at == clock::time_point{} && fs::exists(tree.file("build/started"))) {
      stopped_at = clock::now();
      return true;
    }
    return false;
  };
  test_support::process_result run;
  if (ctrl_c) {
    // The script's process group: the first process found with the folder in its
    // environment is the script or its build, both in it.
    run = run_demo({"setsid"}, [&] {
      if (!building()) return false;
      const pid_t group = stat_of(std::atoi(test_support::processes_naming(scratch.path()).c_str())).group;
      if (group > 1 && group != getpgrp()) kill(-group, SIGINT);
      return false;
    });
  } else {
    run = run_demo({}, building);
  }
  const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() -
                                                                           stopped_at);
  const std::string left = test_support::processes_naming(scratch.path());
  // Whatever a failing case left behind goes with the case.
  for (size_t at = 0; at < left.size(); at = left.find('\n', at) + 1) {
    kill(std::atoi(left.c_str() + at), SIGKILL);
    if (left.find('\n', at) == std::string::npos) break;
  }

  EXPECT_EQ(run.exit_status, ctrl_c ? 130 : 143) << run.output;
  EXPECT_LT(taken.count(), test_support::event_bound_ms) << run.output;
  EXPECT_EQ(left, "") << run.output;
  EXPECT_EQ(test_support::count_entries(scratch.path()), 0) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Stopped, DemoScriptStoppedWhileBuilding, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ByCtrlC" : "ByAKillOfTheScript";
                         });

TEST_F(DemoScript, AClientThatFailsHasTheServersLogsPrinted) {
  // Without the cookie the display turns the client away.
  fs::remove(home.file(".Xauthority"));
  const test_support::process_result run = run_demo();

  EXPECT_NE(run.exit_status, 0) << run.output;
  EXPECT_NE(run.output.find("Unable to initialize GTK+"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("demo: the game server's log:\nlistening on 127.0.0.1:"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("demo: the web host's log:\n"), std::string::npos) << run.output;
  expect_nothing_left(run);
}

}  // namespace
