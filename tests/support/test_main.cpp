// The main of every test program: GoogleTest's, under a keeper that ends what the program
// started when it ends (see program_keeper.h), with the environment every case may assume
// and a listener that gives each case the process as it was at start (see process_state.h).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process_state.h"
#include "tests/support/program_keeper.h"

extern char** environ;

namespace {

class fresh_process_state : public ::testing::EmptyTestEventListener {
public:
  fresh_process_state() {
    for (char** entry = environ; entry && *entry; ++entry) environment.emplace_back(*entry);
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer)) directory = buffer;
    file_mask = umask(0);
    umask(file_mask);
    for (int i = 0; i < limit_count; ++i) getrlimit(limited[i], &limits[i]);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      sigaction(signal_number, nullptr, &actions[signal_number]);
    }
  }

private:
  // Runs before the case's fixture is built.
  void OnTestStart(const ::testing::TestInfo&) override {
    clearenv();
    for (const std::string& entry : environment) {
      size_t equals = entry.find('=');
      setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
      ADD_FAILURE() << "cannot return to the start-up directory " << directory;
    }
    umask(file_mask);
    for (int i = 0; i < limit_count; ++i) setrlimit(limited[i], &limits[i]);
    // The libraries first: the process frame's reset stops its watchdog alarm, whose
    // signal would end the process once its handler is gone.
    test_support::reset_process_state();
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (signal_number != SIGKILL && signal_number != SIGSTOP) {
        sigaction(signal_number, &actions[signal_number], nullptr);
      }
    }
  }

  std::vector<std::string> environment;
  std::string directory;
  mode_t file_mask = 022;
  // The limits that cases lower to provoke failures.
  static constexpr int limit_count = 2;
  static constexpr int limited[limit_count] = {RLIMIT_FSIZE, RLIMIT_NOFILE};
  rlimit limits[limit_count] = {};
  struct sigaction actions[NSIG] = {};
};

// A global environment whose set-up fails (no display for the toolkit, no X server of the
// program's own) makes GoogleTest mark every case skipped, with no reason beside it. A case
// that could not run has failed: each fails here, and says why.
class failed_set_up_fails_each_case : public ::testing::EmptyTestEventListener {
  void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& run) override {
    set_up_failed = run.ad_hoc_test_result().Failed();
  }
  void OnTestStart(const ::testing::TestInfo&) override {
    if (set_up_failed)
      ADD_FAILURE() << "the program's set-up failed (above), so this case could not run";
  }
  bool set_up_failed = false;
};

// The status of a run in which every case that ran skipped and none failed: ctest counts
// only it as a skip (tests/CMakeLists.txt).
constexpr int every_case_skipped = 77;

pid_t test_process = 0;

// Code under test that calls exit() inside a case would end the program with status 0, and
// ctest, which reads only the status, would count the case and every later one as passed.
// Death tests are meant to exit: their children (forked, or run again for one statement)
// are left alone.
void fail_an_exit_inside_a_case() {
  const ::testing::TestInfo* running = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!running || getpid() != test_process ||
      !::testing::GTEST_FLAG(internal_run_death_test).empty()) {
    return;
  }
  fprintf(stderr, "[  FAILED  ] %s.%s ended the process before it finished\n",
          running->test_suite_name(), running->name());
  fflush(stderr);
  _exit(1);
}

// A loopback port that refuses every connection for as long as the program runs: bound by
// this process and never listening, so no other program can serve it. 0 when none could
// be had.
int refusing_port() {
  const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (holder < 0 || bind(holder, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

// What every case may assume of its environment, whoever started the program: the client's
// game and web hosts are loopback (the only network target a test may reach), a connection
// without a port (the main window's at start-up, "connect" alone) is refused at once
// instead of reaching whatever serves the default port, the toolkit draws on X11 without
// the accessibility bus, and times and texts are read in UTC and a UTF-8 C locale.
void set_test_environment() {
  static const char* const settings[][2] = {
      {"QUENDRIS_SERVER_HOST", "127.0.0.1"}, {"QUENDRIS_WEB_HOST", "127.0.0.1"},
      {"GDK_BACKEND", "x11"},                {"NO_AT_BRIDGE", "1"},
      {"TZ", "UTC"},                         {"LC_ALL", "C.UTF-8"},
  };
  for (const auto& setting : settings) setenv(setting[0], setting[1], 1);
  const int port = refusing_port();
  if (port > 0) {
    setenv("QUENDRIS_SERVER_PORT", std::to_string(port).c_str(), 1);
  } else {
    fprintf(stderr, "no loopback port to refuse the client's connections without a port\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // First, before the program starts anything: what it starts ends with it.
  test_support::keep_the_program();
  set_test_environment();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
  run.listeners().Append(new fresh_process_state);
  run.listeners().Append(new failed_set_up_fails_each_case);
  test_process = getpid();
  atexit(fail_an_exit_inside_a_case);
  const int status = RUN_ALL_TESTS();
  if (status == 0 && run.test_to_run_count() > 0 &&
      run.skipped_test_count() == run.test_to_run_count())
    return every_case_skipped;
  return status;
}
