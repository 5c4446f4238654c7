// The server's "config" tag: which option each command changes, which border flashes, and
// the log lines of commands it does not take.
#include "client/config_tag.h"

#include <gtest/gtest.h>

#include <string>

#include "client/config.h"
#include "foundation/log.h"
#include "tests/support/test_support.h"

namespace {

// The automap override writes the option through OConfig before recording it, so later cases see
// the stored value. This is why the second "automap flash" case records only the flash once the
// first has shown the map. The flash overrides only record, so each case's expected calls name
// exactly the border the command asked for.
struct recording_host : config_tag_host {
  std::string calls;
  void set_automap_display(int on) override {
    OConfig::set_automap_display(on);
    calls += "automap " + std::to_string(on) + ";";
  }
  void flash_automap() override { calls += "flash automap;"; }
  void flash_hint_buttons() override { calls += "flash hints;"; }
  void flash_status_display() override { calls += "flash status;"; }
  void flash_popup_buttons() override { calls += "flash popups;"; }
  void flash_main_display() override { calls += "flash main;"; }
  void flash_input_window() override { calls += "flash input;"; }
};

// The options the tag may change, as one text.
std::string options() {
  // Joins the eight options the tag may touch into one text, so the final check shows every one at
  // once and points to the one that differs.
  return "map " + std::to_string(OConfig::get_automap_display()) +
         " hint " + std::to_string(OConfig::get_hint_button_enable()) +
         " fkey " + std::to_string(OConfig::get_fkey_button_display()) +
         " hp " + std::to_string(OConfig::get_hpbar_enable()) +
         " popup " + std::to_string(OConfig::get_popup_display()) +
         " dir " + std::to_string(OConfig::get_direction_button_enable()) +
         " exp " + std::to_string(OConfig::get_exp_display()) +
         " statusbar " + std::to_string(OConfig::get_status_bar());
}

// The cases run in table order on one record and build on each other. "AUTOMAP DISABLE", in
// capitals, still switches the map off, so the first "automap flash" has to switch it on (automap
// 1) before flashing.
TEST(ConfigTag, CommandsChangeTheirOptionFlashOrLog) {
  test_support::log_capture log;
  // The expected error and warning lines in the table are checked at this debug level.
  vesk_debug_level = 2;
  struct tag_case {
    const char* data;
    const char* calls;
    const char* logged;  // "" when nothing may be logged
  } cases[] = {
      {"AUTOMAP DISABLE", "automap 0;", ""},
      {"automap", "", ""},
      {"automap flash", "automap 1;flash automap;", ""},
      {"automap flash", "flash automap;", ""},  // shown already: only the flash
      {"automap enable", "", ""},
      {"automap hide", "", "Error in vesk_mw::parse_cmd_automap(), bad command 'hide'."},
      {"hint_buttons disable", "", ""},
      {"hint_buttons enable now", "", ""},
      {"hint_buttons flash", "flash hints;", ""},
      {"fkey_buttons disable", "", ""},
      {"fkey_buttons flash", "",
       "Error in vesk_mw::parse_cmd_fkey_buttons(), bad command 'flash'."},
      {"status_bar disable", "", ""},
      {"status_bar flash", "flash status;", ""},
      {"popup_buttons disable", "", ""},
      {"popup_buttons flash", "flash popups;", ""},
      {"main_window flash", "flash main;", ""},
      {"main_window enable", "",
       "Error in vesk_mw::parse_cmd_main_display(), bad command 'enable'."},
      {"input_window flash", "flash input;", ""},
      {"input_window disable x", "",
       "Error in vesk_mw::parse_cmd_input_window(), bad command 'disable x'."},
      {"direction_buttons disable", "", ""},
      {"exp_bar disable", "", ""},
      {"exp_bars enable", "",
       "Warning in vesk_mw::config_cmd_process() - got unknown command 'exp_bars enable'."},
      {"", "", "Warning in vesk_mw::config_cmd_process() - got null string?"},
  };
  // A blank default record gives the setters somewhere to store; with no current record they store
  // nothing.
  OConfig::setup_default_config(nullptr);
  recording_host host;
  for (const tag_case& c : cases) {
    host.calls.clear();
    // Only text logged after this point belongs to the case, so lines from earlier cases can
    // neither satisfy nor fail it.
    const size_t before = log.text().size();
    config_cmd_process(host, c.data);
    EXPECT_EQ(host.calls, c.calls) << c.data;
    const std::string added = log.text().substr(before);
    // A non-empty entry is looked for as a substring, since the captured text may hold more than
    // the message, such as its newline.
    if (*c.logged)
      EXPECT_NE(added.find(c.logged), std::string::npos) << c.data << ": " << added;
    else
      EXPECT_EQ(added, "") << c.data;
  }
  // "status_bar" is the hit-point bars; the status bar at the window's foot stays.
  EXPECT_EQ(options(), "map 1 hint 1 fkey 0 hp 1 popup 1 dir 0 exp 0 statusbar 1");
  // A null data pointer is sent after the table; the test requires only that the call returns.
  config_cmd_process(host, nullptr);
}

// The command names and the record's fields differ: "status_bar" writes hpbar_enable and leaves
// the status_bar field at 1, and "exp_bar" writes exp_display.
TEST(ConfigTag, ChangesAreStoredInTheCurrentRecord) {
  OConfig::setup_default_config(nullptr);
  recording_host host;
  config_cmd_process(host, "status_bar disable");
  EXPECT_EQ(OConfig::current()->hpbar_enable, 0);
  EXPECT_EQ(OConfig::get_status_bar(), 1);
  config_cmd_process(host, "exp_bar enable");
  EXPECT_EQ(OConfig::current()->exp_display, 1);
}

}  // namespace
