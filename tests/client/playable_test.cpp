// End to end: the real client under the test's display, driven with XTEST key presses
// (xdotool), against tools/game_server.py on 127.0.0.1 with a throw-away CA.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/game_server_process.h"
#include "tests/support/private_display.h"
#include "tests/support/test_support.h"

namespace {

using test_support::private_display;
using test_support::read_file;
using test_support::run_process;
using test_support::temp_dir;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// tools/game_server.py on an ephemeral port of 127.0.0.1, taking connections until stopped
// and recording what arrives into a file.
class game_server : public test_support::game_server_process {
public:
  game_server(const temp_dir& certs, const std::string& record)
      : game_server_process(certs.file("server.pem"), certs.file("server.key"),
                            {"--record", record}, false) {}
};

int xdotool(const std::string& arguments) {
  return system(("xdotool " + arguments + " >/dev/null 2>&1").c_str());
}

// Types a line into the focused input line and presses Enter.
void type_line(const std::string& text) {
  if (!text.empty()) xdotool("type --delay 15 -- '" + text + "'");
  xdotool("key Return");
  sleep_ms(300);
}

bool wait_for(const std::string& path, const std::string& wanted, int ms) {
  for (int waited = 0; waited < ms; waited += 100) {
    if (read_file(path) == wanted) return true;
    sleep_ms(100);
  }
  return read_file(path) == wanted;
}

TEST(Playable, TypedLinesReachTheServerOverTheTlsTextLink) {
  private_display display;
  ASSERT_FALSE(display.name.empty());
  setenv("DISPLAY", display.name.c_str(), 1);
  temp_dir certs;
  ASSERT_TRUE(test_support::make_test_certificates(certs.path()));
  temp_dir home;
  const std::string first_record = certs.file("first.rec");
  const std::string second_record = certs.file("second.rec");
  game_server first(certs, first_record);
  ASSERT_GT(first.port, 0);

  std::atomic<bool> driven{false};
  std::string second_seen;
  std::thread driver([&] {
    // The window appears once the client has booted; the input line holds the focus.
    for (int i = 0; i < 150 && xdotool("search --onlyvisible --name '^Quendris$'") != 0; ++i) {
      sleep_ms(100);
    }
    xdotool("search --onlyvisible --name '^Quendris$' windowfocus --sync");
    sleep_ms(500);
    type_line("ssl " + std::to_string(first.port));
    sleep_ms(1500);  // connect and handshake
    type_line("//clear");
    type_line("//di");
    type_line("look around");
    wait_for(first_record, "//di\nlook around\n", 5000);

    // The server goes away; the client shows the close and connects again.
    first.stop();
    sleep_ms(800);
    game_server second(certs, second_record);
    type_line("ssl " + std::to_string(second.port));
    sleep_ms(1500);
    type_line("hello again");
    wait_for(second_record, "hello again\n", 5000);
    second_seen = read_file(second_record);
    type_line("//quit");
    driven = true;
  });
  test_support::process_result result =
      run_process({QUENDRIS_EXECUTABLE},
                  {"HOME=" + home.path(), "DISPLAY=" + display.name, "QUENDRIS_SERVER_HOST=127.0.0.1",
                   "QUENDRIS_TLS_CA_FILE=" + certs.file("ca.pem")},
                  home.path(), 60000);
  driver.join();
  EXPECT_TRUE(driven);
  EXPECT_EQ(read_file(first_record), "//di\nlook around\n");
  EXPECT_EQ(second_seen, "hello again\n");
  // "//quit" ends the process normally.
  EXPECT_EQ(result.exit_status, 0) << result.output;
}

}  // namespace
