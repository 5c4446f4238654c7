// Runs the real client under the test's display and checks its boot and exit.
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/driven_client.h"
#include "tests/support/game_server_process.h"
#include "tests/support/private_display.h"
#include "tests/support/test_support.h"

namespace {

using test_support::count_entries;
using test_support::run_process;
using test_support::temp_dir;

// The boot has got through the library's start and built the main window, whose packet
// link has tried the game server (nothing answers there in the tests, or not as the
// server): its first log line is in the logfile of the configuration directory.
bool boot_finished(const std::string& config_directory) {
  return test_support::read_file(config_directory + "/ovrelin_log.txt")
             .find("Outgoing connection to remote server 'quendris'") != std::string::npos;
}

bool is_fifo(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// How long a started client may run before the test ends it; a booted one is ended at
// once, so this only bounds a boot that never finishes.
constexpr int run_ms = test_support::event_bound_ms;

TEST(AppBoot, RunsWithLauncherArgumentsUntilEnded) {
  temp_dir home;
  test_support::process_result result = run_process(
      {QUENDRIS_EXECUTABLE, "-l", "2.1", "-n", "--unknown"}, {"HOME=" + home.path()},
      home.path(), run_ms, [&] { return boot_finished(home.file(".Quendris")); });
  // Ended by the test once booted: the launcher arguments, an
  // unknown one included, did not stop the boot, which got through to the library's signal
  // handlers (they end the process with status 6 on SIGTERM).
  EXPECT_TRUE(boot_finished(home.file(".Quendris"))) << result.output;
  EXPECT_EQ(result.exit_status, 6) << result.output;
  EXPECT_NE(result.output.find("Signal 15 caught.  Exiting."), std::string::npos);
}

TEST(AppBoot, FreshHomeGetsAPrivateConfigDirectory) {
  temp_dir home;
  temp_dir work;
  test_support::process_result result =
      run_process({QUENDRIS_EXECUTABLE}, {"HOME=" + home.path()}, work.path(), run_ms,
                  [&] { return boot_finished(home.file(".Quendris")); });
  EXPECT_TRUE(boot_finished(home.file(".Quendris"))) << result.output;
  struct stat st;
  ASSERT_EQ(lstat(home.file(".Quendris").c_str(), &st), 0) << result.output;
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Nothing was made in the start-up directory: the other candidates were not needed.
  EXPECT_EQ(count_entries(work.path()), 0);
}

// The client works in its configuration directory, yet a relative trusted CA file counts
// from where it was started; a boot that fails on it says so where it was started from.
TEST(AppBoot, ARelativeCaFileCountsFromTheStartDirectoryAndAFailedBootSaysSo) {
  temp_dir home;
  temp_dir work;
  ASSERT_TRUE(test_support::make_test_certificates(work.path()));
  test_support::process_result result = run_process(
      {QUENDRIS_EXECUTABLE}, {"HOME=" + home.path(), "QUENDRIS_TLS_CA_FILE=ca.pem"},
      work.path(), run_ms, [&] { return boot_finished(home.file(".Quendris")); });
  EXPECT_TRUE(boot_finished(home.file(".Quendris"))) << result.output;

  temp_dir other_home;
  result = run_process({QUENDRIS_EXECUTABLE},
                       {"HOME=" + other_home.path(), "QUENDRIS_TLS_CA_FILE=missing.pem"},
                       work.path(), run_ms);
  EXPECT_EQ(result.exit_status, 1) << result.output;
  EXPECT_NE(result.output.find("Boot failed, unable to start main server loop.  The reason is "
                               "in '" + other_home.file(".Quendris") + "/ovrelin_log.txt'.\n"),
            std::string::npos)
      << result.output;
  EXPECT_NE(test_support::read_file(other_home.file(".Quendris/ovrelin_log.txt"))
                .find("unable to load trusted CA file 'missing.pem'"),
            std::string::npos);
}

// A FIFO at one of the client's own file names, which no one writes or reads and which
// would hold an open for ever: the settings files (the system file, the previous
// character's file and the older file of that name) and the logfile. The window shows and
// "//quit" ends the client with status 0. A settings file's FIFO is kept aside as a
// damaged file is, with a line in the log; the log's is left as it is, unwritten.
TEST(AppBoot, AFifoAtOneOfTheClientsOwnFilesHoldsNeitherTheStartNorTheQuit) {
  test_support::private_display display;
  ASSERT_FALSE(display.name.empty());
  setenv("DISPLAY", display.name.c_str(), 1);
  const std::string log_name = "ovrelin_log.txt";
  for (const std::string name :
       {"quendris.cfg", "char_configs/Wanderer.cfg", "Wanderer.cfg", "ovrelin_log.txt"}) {
    SCOPED_TRACE(name);
    temp_dir home;
    const std::string folder = home.file(".Quendris");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder + "/char_configs").c_str(), 0700), 0);
    // The previous character, whose file the start reads.
    if (name != "quendris.cfg") {
      test_support::write_file(folder + "/quendris.cfg",
                               "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                               "<system_config_list>\n  <curr_config>Wanderer</curr_config>\n"
                               "</system_config_list>\n");
    }
    const std::string fifo = folder + "/" + name;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    test_support::startup_port startup;
    ASSERT_GT(startup.port, 0);
    std::atomic<bool> quit{false};
    std::atomic<bool> gave_up{false};
    std::thread driver([&] {
      if (!test_support::focus_client_window(startup)) {
        gave_up = true;
        return;
      }
      test_support::type_line("//quit");
      quit = true;
    });
    // A client held in an open is ended once the driver has given up on its window.
    const test_support::process_result result = run_process(
        {QUENDRIS_EXECUTABLE},
        {"HOME=" + home.path(), "DISPLAY=" + display.name, "QUENDRIS_SERVER_HOST=127.0.0.1",
         startup.environment()},
        home.path(), 2 * run_ms, [&] { return gave_up.load(); });
    driver.join();
    EXPECT_TRUE(quit) << result.output;
    EXPECT_EQ(result.exit_status, 0) << result.output;
    if (name == log_name) {
      EXPECT_TRUE(is_fifo(fifo));
      continue;
    }
    EXPECT_TRUE(is_fifo(fifo + ".bad"));
    EXPECT_NE(test_support::read_file(folder + "/" + log_name)
                  .find("config file '" + name + "' is not a regular file"),
              std::string::npos);
  }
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
