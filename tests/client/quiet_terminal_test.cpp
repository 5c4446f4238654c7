// What a player who starts the client from a terminal sees there: the real client under a
// window manager (openbox on the test's own display), a short game against
// tools/game_server.py and "//quit", on a machine without a sound card.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/driven_client.h"
#include "tests/support/game_server_process.h"
#include "tests/support/private_display.h"
#include "tests/support/test_support.h"

namespace {

using test_support::event_bound_ms;
using test_support::temp_dir;
using test_support::type_line;
using test_support::wait_for_file;
using test_support::wait_until;
using test_support::xdotool;

// The window's title once the server's "login" tag has made the client a playing one.
constexpr const char* playing_window = "'^Quendris - Player Wanderer$'";

// What the libraries beneath the client print on their own when nothing stops them: the
// sound libraries' probing of absent devices and servers, and the toolkit's complaints
// about a widget laid out below its least size (a scrollbar, the menu bar); each by its
// own words, and any other by the toolkit's prefixes.
constexpr const char* library_noise[] = {
    "ALSA lib",
    "Cannot connect to server",
    "jack server is not running",
    "JackShmReadWritePtr",
    "assertion 'size >= 0' failed in GtkScrollbar",
    "gtk_distribute_natural_allocation: assertion 'extra_space >= 0' failed",
    "Gtk-CRITICAL",
    "Gtk-WARNING",
    "GLib-GObject-CRITICAL",
};

TEST(QuietTerminal, AShortGameUnderAWindowManagerPrintsNoLibraryNoise) {
  if (access("/dev/snd", F_OK) == 0) GTEST_SKIP() << "this machine has a sound card";
  test_support::private_desktop desktop;
  ASSERT_TRUE(desktop.running());
  temp_dir certs;
  ASSERT_TRUE(test_support::make_test_certificates(certs.path()));
  temp_dir home;
  const std::string record = certs.file("game.rec");
  test_support::game_server_process server(certs.file("server.pem"), certs.file("server.key"),
                                           {"--packet", "--record", record}, false);
  ASSERT_GT(server.port, 0);

  std::atomic<bool> driven{false};
  const auto drive = [&] {
    if (!wait_until([] {
          return xdotool(std::string("search --onlyvisible --name ") + playing_window) == 0;
        }))
      return;
    if (xdotool(std::string("search --onlyvisible --name ") + playing_window +
                " windowactivate --sync") != 0)
      return;
    // A move slides the map; "score" fills the bars, the group display and the status bar.
    type_line("look");
    type_line("north");
    type_line("score");
    // Each typed line reaches the server as a text packet of its own (type 0x1100).
    if (!wait_for_file(record, [](const std::string& text) {
          return text.find("0011" + std::string("73636f72650a")) != std::string::npos;
        }))
      return;
    type_line("//quit");
    driven = true;
  };
  const test_support::process_result result = test_support::run_driven(
      {QUENDRIS_EXECUTABLE},
      {"HOME=" + home.path(), "DISPLAY=" + desktop.name(), "QUENDRIS_SERVER_HOST=127.0.0.1",
       "QUENDRIS_SERVER_PORT=" + std::to_string(server.port),
       "QUENDRIS_TLS_CA_FILE=" + certs.file("ca.pem")},
      home.path(), drive);
  EXPECT_TRUE(driven) << result.output;
  EXPECT_EQ(result.exit_status, 0) << result.output;
  for (const char* noise : library_noise)
    EXPECT_EQ(result.output.find(noise), std::string::npos) << noise << " in:\n" << result.output;
}

}  // namespace
