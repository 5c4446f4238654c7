// The client's process-frame hooks: the stall report, the crash-report section and the
// TLS start-up check.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "client/frame_hooks.h"
#include "foundation/log.h"
#include "net/server_main.h"
#include "tests/support/test_support.h"

namespace {

class FrameHooks : public ::testing::Test {
protected:
  // Opening the logfile before each test gives every test a fresh file in its own temporary
  // directory, so printed() reads back only that test's output.
  void SetUp() override { vesk_server_main_open_logfile(dir.file("main.log").c_str()); }
  std::string printed() { return test_support::read_file(dir.file("main.log")); }
  test_support::temp_dir dir;
};

// Going by the expected text, 0.8 and -1.0 print nothing, while 1.5 and -2.25 print with three
// decimals. Only the stall after server_main_alarm names the section, which server_main_startup
// set to "boot complete".
TEST_F(FrameHooks, StallLineOnlyBeyondOneSecondWithTheAlarmedSection) {
  server_main_stall(0.8);
  server_main_stall(-1.0);
  server_main_stall(1.5);
  server_main_startup();
  EXPECT_STREQ(section_text, "boot complete");
  server_main_alarm();
  server_main_stall(-2.25);
  std::string text = printed();
  // Cutting at the first "Main loop" skips whatever the logfile holds before the first stall line.
  EXPECT_EQ(text.substr(text.find("Main loop")),
            "Main loop stall detected - 1.500 seconds.\n"
            "Main loop stall detected - -2.250 seconds, section boot complete.\n");
}

TEST_F(FrameHooks, DumpStringsNamesTheSection) {
  server_main_dump_strings();
  EXPECT_NE(printed().find("Stack backtrace:\nFrame: 0x"), std::string::npos);
  EXPECT_NE(printed().find("\nSection: (null)\n"), std::string::npos);
  // The dump is expected to write a backtrace with hexadecimal frames and a Section line reading
  // "(null)".
  EXPECT_EQ(server_main_shutdown(), 1);
}

TEST(SslStartup, FailureIsLoggedAndReported) {
  test_support::log_capture log;
  test_support::temp_dir dir;
  vesk_debug_level = 1;
  // With no CA file named, the check passes and logs nothing at debug level 1. A path to a file
  // the temporary directory never held makes it fail and log both lines below.
  unsetenv("QUENDRIS_TLS_CA_FILE");
  EXPECT_TRUE(check_ssl_startup());
  EXPECT_EQ(log.text(), "");
  setenv("QUENDRIS_TLS_CA_FILE", dir.file("missing.pem").c_str(), 1);
  EXPECT_FALSE(check_ssl_startup());
  EXPECT_NE(log.text().find("unable to load trusted CA file"), std::string::npos);
  EXPECT_NE(log.text().find("Boot failed, SSL startup is broken.\n"), std::string::npos);
}

}  // namespace
