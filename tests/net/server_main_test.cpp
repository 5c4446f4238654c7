// The process frame: boot, the pass's per-second and stall rules on a fake clock, fork
// slots, and the exit statuses of the fatal-signal handlers (in child processes).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "foundation/log.h"
#include "net/server_main.h"
#include "net/server_socket_writeable.h"
#include "tests/support/test_support.h"

namespace {

// A fake microsecond clock for vesk_server_main_set_clock, moved by hand so per-second and stall
// rules are exact.
int64_t fake_now_us = 0;
int64_t fake_clock() { return fake_now_us; }
constexpr int64_t second = 1000000;

// A socket that only counts per_second_update calls; the pass reaches it through
// vesk_server_socket_world.
class ticker : public vesk_server_socket_writeable {
public:
  ticker() : vesk_server_socket_writeable(0, false) {}
  const char* get_name() override { return "ticker"; }
  const char* get_type_name() override { return "test"; }
  void process_input() override {}
  void per_second_update() override { ++seconds; }
  void do_delayed_close(const char*) override {}
  void do_transport_failed_close(const char*) override {}
  const char* get_pending_write_error() override { return nullptr; }
  vesk_socket_buffer* get_next_outgoing_frame() override { return nullptr; }
  void read_data() override {}
  int seconds = 0;
};

// An application's hooks as the client installs them: the stall report, the crash-report
// section and a shutdown result of 1.
const char* volatile section = nullptr;
// Sets the section the crash dump prints; the variable is volatile because the dump reads it from
// the fatal-signal path.
void test_startup() { section = "boot complete"; }
// vesk_server_main_shutdown returns this hook's result.
int test_shutdown() { return 1; }
// The dump hook prints the backtrace, then the current section, all through
// vesk_server_main_print_string.
void test_dump_strings() {
  vesk_server_main_dump_backtrace();
  vesk_server_main_print_string("\nSection: ");
  vesk_server_main_print_string(section);
  vesk_server_main_print_string("\n");
}
// The stall hook prints three decimals, so 1.5 s appears as 1.500 and a jump back as -2.000.
void test_stall(double seconds) {
  char text[100];
  snprintf(text, sizeof text, "Main loop stall detected - %.3f seconds.\n", seconds);
  vesk_server_main_print_string(text);
}

void install_test_hooks() {
  vesk_server_main_hooks hooks;
  hooks.startup = test_startup;
  hooks.shutdown = test_shutdown;
  hooks.dump_strings = test_dump_strings;
  hooks.stall = test_stall;
  vesk_server_main_install_hooks(hooks);
}

class Frame : public ::testing::Test {
protected:
  void SetUp() override {
    // Half a second past a whole second, so loop_time truncates to 1700000000 and the next second
    // begins 0.5 s later.
    fake_now_us = 1700000000 * second + 500000;
    vesk_server_main_set_clock(fake_clock);
    install_test_hooks();
    vesk_debug_level = 3;
    ASSERT_TRUE(vesk_server_main_boot());
    main_log = vesk_server_main_open_logfile(dir.file("main.log").c_str());
  }
  std::string main_text() { return test_support::read_file(dir.file("main.log")); }
  test_support::temp_dir dir;
  test_support::log_capture log;
  vesk_signal_safe_logfile* main_log = nullptr;
};

TEST_F(Frame, BootSetsMaskTimesAndHooks) {
  // umask can be read only by setting it, so the old mask is restored at once.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(mask, 037u);
  EXPECT_TRUE(vesk_server_main_running());
  EXPECT_EQ(vesk_server_main_loop_time, 1700000000);
  EXPECT_EQ(vesk_server_main_loop_time_us, 1700000000 * second + 500000);
  EXPECT_STRNE(vesk_server_main_boot_time_text(), "");
  EXPECT_EQ(std::string(vesk_server_main_boot_time_text()).find('\n'), std::string::npos);
  EXPECT_NE(log.text().find("Boot complete.  Entering main loop.\n"), std::string::npos);
  EXPECT_NE(main_text().find("\nBoot started.\n"), std::string::npos);
  char stamp[16];
  vesk_server_main_timestamp(stamp);
  EXPECT_EQ(strlen(stamp), 14u);
  EXPECT_EQ(vesk_server_main_year() / 100, 20);
  // With the test hooks installed, shutdown returns the hook's 1.
  EXPECT_EQ(vesk_server_main_shutdown(), 1);
}

// The boot adds the client's bits to the player's mask and takes none away: under a
// player's 077 the logfiles it makes are the player's alone.
TEST(FrameMask, BootKeepsWhatThePlayersMaskHolds) {
  test_support::temp_dir dir;
  const struct {
    mode_t player, booted;
  } rows[] = {{022, 037}, {077, 077}, {0, 037}, {027, 037}, {007, 037}, {0277, 0277}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.player);
    umask(row.player);
    vesk_server_main_install_hooks(vesk_server_main_hooks{});
    ASSERT_TRUE(vesk_server_main_boot());
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(mask, row.booted);
    const std::string name = dir.file("main" + std::to_string(row.player) + ".log");
    ASSERT_NE(vesk_server_main_open_logfile(name.c_str()), nullptr);
    struct stat info;
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    // The new logfile has none of the player's masked bits and none of the bits in 037.
    EXPECT_EQ(info.st_mode & 0777 & row.player, 0u);
    EXPECT_EQ(info.st_mode & 037, 0u);
    vesk_server_main_shutdown();
    // Reset lets the next row boot again.
    vesk_server_main_reset();
  }
}

TEST(FrameWithoutHooks, RunsWithTheEmptyTable) {
  vesk_server_main_install_hooks(vesk_server_main_hooks{});
  ASSERT_TRUE(vesk_server_main_boot());
  fake_now_us = 0;
  vesk_server_main_set_clock(fake_clock);
  vesk_server_main_loop_pass();
  // A 3-second gap passes without a stall hook through the empty table.
  fake_now_us += 3 * second;  // a stall with no stall hook
  vesk_server_main_loop_pass();
  // With no shutdown hook, the result is 0.
  EXPECT_EQ(vesk_server_main_shutdown(), 0);
  // Detaches the fake clock from the frame.
  vesk_server_main_set_clock(nullptr);
}

TEST_F(Frame, PerSecondWorkRunsOncePerSecondAndSkipsAreLogged) {
  auto* socket = new ticker;
  vesk_server_main_loop_pass();
  // Boot was at x.5, and this pass falls in the same whole second.
  EXPECT_EQ(socket->seconds, 0);  // same second as the boot
  fake_now_us += second;
  // At +1.0 s a new whole second begins, giving one update; the pass 0.02 s later stays in that
  // second.
  vesk_server_main_loop_pass();
  fake_now_us += 20000;
  vesk_server_main_loop_pass();
  EXPECT_EQ(socket->seconds, 1);
  // A 3-second jump still gives only one update, and the skip is logged.
  fake_now_us += 3 * second;
  vesk_server_main_loop_pass();
  EXPECT_EQ(socket->seconds, 2);
  EXPECT_NE(log.text().find("Server main loop lag detect - time skip of 3 seconds.\n"),
            std::string::npos);
  // Going back two seconds also counts as a new second and is logged as a skip of -2.
  fake_now_us -= 2 * second;
  vesk_server_main_loop_pass();
  EXPECT_EQ(socket->seconds, 3);
  EXPECT_NE(log.text().find("time skip of -2 seconds.\n"), std::string::npos);
  fake_now_us += second;  // back at the second after the jump back: runs again once
  vesk_server_main_loop_pass();
  vesk_server_main_loop_pass();
  EXPECT_EQ(socket->seconds, 4);
  // Setting close_time to the current loop time makes the next pass close and remove the socket,
  // leaving the world list empty.
  socket->close_time = vesk_server_main_loop_time;
  vesk_server_main_loop_pass();
  EXPECT_EQ(vesk_server_socket_world, nullptr);
}

TEST_F(Frame, StallsAreReportedBothWaysAndSummedInTheWindows) {
  double minimum = -1, maximum = -1, mean = -1, excess = -1;
  // A fresh window has no samples and reports zeros.
  EXPECT_EQ(vesk_server_main_read_stall_window_1(&minimum, &maximum, &mean, &excess), 0);
  EXPECT_EQ(minimum, 0);
  EXPECT_EQ(maximum, 0);
  EXPECT_EQ(mean, 0);
  // The three gaps between passes are 0.02, 1.5 and -2.0 seconds.
  fake_now_us += 20000;
  vesk_server_main_loop_pass();
  fake_now_us += 1500000;
  vesk_server_main_loop_pass();
  fake_now_us -= 2 * second;
  vesk_server_main_loop_pass();
  EXPECT_EQ(vesk_server_main_read_stall_window_1(&minimum, &maximum, &mean, &excess), 3);
  EXPECT_DOUBLE_EQ(minimum, -2.0);
  EXPECT_NEAR(maximum, 1.5, 1e-6);
  EXPECT_NEAR(excess, 0.5, 1e-6);
  EXPECT_NEAR(mean, (0.02 + 1.5 - 2.0) / 3, 1e-6);
  // Reading window 1 empties it, while window 2 still holds the same three samples; null pointers
  // skip outputs that are not wanted.
  EXPECT_EQ(vesk_server_main_read_stall_window_1(&minimum, &maximum, &mean, &excess), 0);
  EXPECT_EQ(vesk_server_main_read_stall_window_2(nullptr, nullptr, nullptr, &excess), 3);
  EXPECT_NEAR(excess, 0.5, 1e-6);
  // The stall hook prints to the main logfile: the 0.02 s gap says nothing.
  std::string text = main_text();
  EXPECT_NE(text.find("Main loop stall detected - 1.500 seconds.\n"), std::string::npos);
  EXPECT_NE(text.find("Main loop stall detected - -2.000 seconds.\n"), std::string::npos);
  EXPECT_EQ(text.find("0.020"), std::string::npos);
}

TEST_F(Frame, ForkSlotsRecordAndReapChildren) {
  // Returns 0 in the child, which exits with 3, and 1 in the parent.
  int started = start_forked_process("worker");
  if (started == 0) _exit(3);
  ASSERT_EQ(started, 1);
  EXPECT_TRUE(vesk_server_main_fork_in_progress("worker"));
  // A second start under the same name while one is running is refused with -1 and logged.
  EXPECT_EQ(start_forked_process("worker"), -1);
  EXPECT_NE(log.text().find("fork already in progress.  Process name was:\nworker\n"),
            std::string::npos);
  EXPECT_EQ(vesk_server_main_count_fork_slots(), 1);
  // Waits up to about 2 s for the slot to record the child's exit code; -1 means it is still
  // running.
  for (int i = 0; i < 2000 && vesk_server_main_get_fork_slot(0)->exit_code == -1; ++i) usleep(1000);
  EXPECT_EQ(vesk_server_main_get_fork_slot(0)->exit_code, 3);
  // The next pass frees the finished slot and logs the nonzero code.
  vesk_server_main_loop_pass();
  EXPECT_EQ(vesk_server_main_count_fork_slots(), 0);
  EXPECT_NE(log.text().find("'worker' failed with return code 3.\n"), std::string::npos);

  // Children that are not the frame's own are left to their owners.
  pid_t other = fork();
  if (other == 0) _exit(0);
  int status = -1;
  EXPECT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status));
}

// raises is how often the child raises signal_number; status is the exit code expected and text a
// line the report must contain.
struct signal_case {
  int signal_number;
  int raises;
  int status;
  const char* text;
};

class FatalSignal : public ::testing::TestWithParam<signal_case> {};

TEST_P(FatalSignal, PrintsItsReportAndExitsWithItsStatus) {
  const signal_case& c = GetParam();
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // In the child, stdout goes to the pipe, so everything the handlers print reaches the parent.
    dup2(out[1], 1);
    close(out[0]);
    vesk_debug_level = 0;
    install_test_hooks();
    if (!vesk_server_main_boot()) _exit(100);
    vesk_server_main_loop_pass();
    // Reaching _exit(99) would mean no handler ended the process.
    for (int i = 0; i < c.raises; ++i) raise(c.signal_number);
    _exit(99);
  }
  close(out[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The handlers end with an exit rather than dying from the signal, so the status is an exit
  // code.
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), c.status) << output;
  EXPECT_NE(output.find(c.text), std::string::npos) << output;
  EXPECT_NE(output.find("Stack backtrace:\nFrame: 0x"), std::string::npos) << output;
  EXPECT_NE(output.find("\nSection: boot complete\n"), std::string::npos) << output;
}

// The two SIGALRM rows run the same way but check different texts, so a single run's output must
// hold both reports.
INSTANTIATE_TEST_SUITE_P(
    Statuses, FatalSignal,
    ::testing::Values(
        signal_case{SIGTERM, 1, 6, "\nSignal 15 caught.  Exiting.\n"},
        signal_case{SIGINT, 1, 6, "\nSignal 2 caught.  Exiting.\n"},
        signal_case{SIGHUP, 1, 6, "\nSignal 1 caught.  Exiting.\n"},
        signal_case{SIGFPE, 1, 7, "\nFloating point or divide by zero exception trapped."},
        signal_case{SIGSEGV, 1, 2, "\nSegmentation Fault...  strings are:\n"},
        signal_case{SIGALRM, 120, 4, "\nServer lag detected, strings are:\n"},
        signal_case{SIGALRM, 120, 4, "\nInfinite loop detected, strings are:\n"}));

}  // namespace
