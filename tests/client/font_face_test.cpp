// The face a character's file names is the face the real client draws, and the face it
// writes back when it saves: the client started from a prepared configuration on an X
// server of the test's own under openbox, its main font made a point bigger from the
// keyboard, a typed line's echo read back from the screen, then the client quit (which
// saves) and started again from what it saved. A face the machine lacks as well.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/driven_client.h"
#include "tests/support/private_display.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_support.h"

namespace {

using test_support::event_bound_ms;
using test_support::read_file;
using test_support::startup_port;
using test_support::temp_dir;
using test_support::wait_until;

// A configuration whose last character, "Fontwyn", has a file naming its two fonts. The
// caret does not blink, so two screens of one client state are the same pixels.
void write_configuration(const temp_dir& home, const std::string& font,
                         const std::string& button_font) {
  std::filesystem::create_directories(home.file(".Quendris/char_configs"));
  std::filesystem::create_directories(home.file(".config/gtk-3.0"));
  test_support::write_file(home.file(".config/gtk-3.0/settings.ini"),
                           "[Settings]\ngtk-cursor-blink = false\n");
  test_support::write_file(home.file(".Quendris/quendris.cfg"),
                           "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                           "<system_config_list>\n"
                           "  <uuid>0123456789abcdef0123456789abcdef</uuid>\n"
                           "  <curr_config>Fontwyn</curr_config>\n"
                           "</system_config_list>\n");
  test_support::write_file(home.file(".Quendris/char_configs/Fontwyn.cfg"),
                           "<single_config>\n  <name>Fontwyn</name>\n"
                           "  <font>" + font + "</font>\n  <font_size>14</font_size>\n"
                           "  <button_font>" + button_font + "</button_font>\n"
                           "  <button_font_size>9</button_font_size>\n"
                           "</single_config>\n");
}

std::vector<uint32_t> whole_screen() {
  int width = 0, height = 0;
  if (!test_support::screen_size(width, height)) return {};
  return test_support::read_screen(0, 0, width, height);
}

// Pixels of bright yellow text (0xffff55, the echo's marks and the client's highlights)
// over black, at any coverage of a glyph's edge: red and green equal, blue a third of them.
size_t yellow_text_pixels(const std::vector<uint32_t>& screen) {
  size_t n = 0;
  for (uint32_t p : screen) {
    const int r = p >> 16 & 255, g = p >> 8 & 255, b = p & 255;
    n += r == g && r >= 96 && std::abs(3 * b - r) <= 6;
  }
  return n;
}

// Reads the screen every 50 ms until two readings in a row are the same and satisfy done;
// that reading, or empty after the bound.
std::vector<uint32_t> settled_screen(
    const std::function<bool(const std::vector<uint32_t>&)>& done) {
  std::vector<uint32_t> last, now;
  const bool settled = wait_until([&] {
    now = whole_screen();
    const bool same = !now.empty() && now == last && done(now);
    last = now;
    return same;
  });
  return settled ? now : std::vector<uint32_t>();
}

// One run of the client from the configuration in home, with the main font one point
// bigger (Ctrl+=) first when asked: the screen once the echo of a typed line is drawn, and
// the process's end after "//quit", which saves the configuration.
struct client_run {
  std::vector<uint32_t> screen;
  test_support::process_result result;
};

client_run run_client(const temp_dir& home, const std::string& display,
                      const startup_port& startup, bool bigger) {
  client_run run;
  const auto drive = [&] {
    if (!test_support::focus_client_window(startup)) return;
    // The start-up link's end is written, with its highlighted hint.
    std::vector<uint32_t> before =
        settled_screen([](const std::vector<uint32_t>& s) { return yellow_text_pixels(s) > 0; });
    if (before.empty()) return;
    if (bigger) {
      test_support::xdotool("key ctrl+equal");
      before = settled_screen([&](const std::vector<uint32_t>& s) { return s != before; });
      if (before.empty()) return;
    }
    test_support::type_line("The quick brown fox 0123 gjq@");
    run.screen = settled_screen([&](const std::vector<uint32_t>& s) {
      return yellow_text_pixels(s) > yellow_text_pixels(before);
    });
    test_support::type_line("//quit");
  };
  run.result = test_support::run_driven(
      {QUENDRIS_EXECUTABLE},
      {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.file(".config"), "DISPLAY=" + display,
       "QUENDRIS_SERVER_HOST=127.0.0.1", startup.environment()},
      home.path(), drive);
  return run;
}

std::string character_file(const temp_dir& home) {
  return read_file(home.file(".Quendris/char_configs/Fontwyn.cfg"));
}

std::string debug_logfile(const temp_dir& home) {
  return read_file(home.file(".Quendris/ovrelin_log.txt"));
}

// An X server of the test's own, with a player's desktop on it: the window manager runs
// before the client starts; one start-up port for every run, so the connection messages
// are the same text.
class FontFace : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.running());
    ASSERT_GT(startup.port, 0);
  }

  test_support::private_desktop desktop;
  startup_port startup;
};

TEST_F(FontFace, TheFaceInTheCharacterFileIsDrawnSavedAndDrawnAgainAfterARestart) {
  // The size changed from the keyboard makes the record take the glyph font's own
  // description, which the quit then saves.
  temp_dir nimbus_home;
  write_configuration(nimbus_home, "Nimbus Mono PS 14", "Nimbus Mono PS 9");
  const client_run first = run_client(nimbus_home, desktop.name(), startup, true);
  ASSERT_FALSE(first.screen.empty()) << first.result.output;
  EXPECT_EQ(first.result.exit_status, 0) << first.result.output;
  const std::string saved = character_file(nimbus_home);
  EXPECT_NE(saved.find("<font>Nimbus Mono PS 15</font>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<font_size>15</font_size>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<button_font>Nimbus Mono PS 9</button_font>"), std::string::npos)
      << saved;

  // Started again from the saved file, the client draws what it drew before.
  const client_run again = run_client(nimbus_home, desktop.name(), startup, false);
  ASSERT_FALSE(again.screen.empty()) << again.result.output;
  EXPECT_TRUE(again.screen == first.screen);
  EXPECT_EQ(character_file(nimbus_home), saved);

  // Another monospace face at the same size draws the same lines otherwise.
  temp_dir dejavu_home;
  write_configuration(dejavu_home, "DejaVu Sans Mono 14", "Nimbus Mono PS 9");
  const client_run other = run_client(dejavu_home, desktop.name(), startup, true);
  ASSERT_FALSE(other.screen.empty()) << other.result.output;
  EXPECT_FALSE(other.screen == first.screen);
  EXPECT_NE(character_file(dejavu_home).find("<font>DejaVu Sans Mono 15</font>"),
            std::string::npos);
}

// A face this machine lacks, named by the file for both fonts, is drawn exactly as the
// default fixed-width face at the same sizes (so the game's columns hold), the debug
// logfile says so once per run, and the file keeps naming the face across a save and a
// restart.
TEST_F(FontFace, AFaceThisMachineLacksIsDrawnFixedWidthAndKeptInTheFile) {
  temp_dir frobozz_home;
  write_configuration(frobozz_home, "Frobozz Sans 14", "Frobozz Sans 9");
  const client_run first = run_client(frobozz_home, desktop.name(), startup, true);
  ASSERT_FALSE(first.screen.empty()) << first.result.output;
  EXPECT_EQ(first.result.exit_status, 0) << first.result.output;
  const std::string saved = character_file(frobozz_home);
  EXPECT_NE(saved.find("<font>Frobozz Sans 15</font>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<font_size>15</font_size>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<button_font>Frobozz Sans 9</button_font>"), std::string::npos)
      << saved;
  const std::string report =
      "Font face 'Frobozz Sans' is not installed; it is drawn in the default fixed-width "
      "face.\n";
  EXPECT_EQ(test_support::occurrences(debug_logfile(frobozz_home), report), 1u)
      << debug_logfile(frobozz_home);

  const client_run again = run_client(frobozz_home, desktop.name(), startup, false);
  ASSERT_FALSE(again.screen.empty()) << again.result.output;
  EXPECT_TRUE(again.screen == first.screen);
  EXPECT_EQ(character_file(frobozz_home), saved);
  EXPECT_EQ(test_support::occurrences(debug_logfile(frobozz_home), report), 2u);

  temp_dir monospace_home;
  write_configuration(monospace_home, "Monospace 14", "Monospace 9");
  const client_run monospace = run_client(monospace_home, desktop.name(), startup, true);
  ASSERT_FALSE(monospace.screen.empty()) << monospace.result.output;
  EXPECT_TRUE(monospace.screen == first.screen);
  EXPECT_EQ(debug_logfile(monospace_home).find("is not installed"), std::string::npos);
}

}  // namespace
