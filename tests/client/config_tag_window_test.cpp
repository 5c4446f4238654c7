// The server's "config" tag on the real main window: options switched as the menu would,
// and the borders it flashes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "client/config.h"
#include "client/input_window.h"
#include "client/main_window.h"
#include "display/automap_window.h"
#include "display/button_bars.h"
#include "display/main_display.h"
#include "display/status_panels.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"

namespace {

// Runs tags through the session of a real main window, so each command reaches the widgets the
// window owns; the lambda passes the text's length from strlen.
TEST(ConfigTagWindow, TagsSwitchOptionsAndFlashTheNamedPanels) {
  vesk_mw* window = gui_test::open_main_window();
  auto tag = [&](const char* data) { window->session.process_tagged_data("config", data, int(strlen(data))); };

  tag("automap disable");
  EXPECT_EQ(OConfig::get_automap_display(), 0);
  EXPECT_FALSE(window->automap->IsShown());
  tag("automap flash");
  EXPECT_EQ(OConfig::get_automap_display(), 1);
  // Flashing a hidden automap also shows it, so the option returns to 1 along with the flash.
  EXPECT_GT(window->automap->flash_count, 0);

  struct flash_case {
    const char* data;
    std::function<int()> count;
  } flashes[] = {
      {"main_window flash", [&] { return window->main_display->flash_count; }},
      {"input_window flash", [&] { return window->input_window->flash_count; }},
      {"status_bar flash", [&] { return window->status_display->flash_count; }},
      {"hint_buttons flash", [&] { return window->hint_buttons->buttons[0]->flash_count; }},
  };
  for (const flash_case& c : flashes) {
    // Each panel starts at zero flashes, so any rise can only come from its own tag.
    EXPECT_EQ(c.count(), 0) << c.data;
    tag(c.data);
    EXPECT_GT(c.count(), 0) << c.data;
  }
  tag("fkey_buttons disable");
  EXPECT_EQ(OConfig::get_fkey_button_display(), 0);
  tag("status_bar disable");
  EXPECT_EQ(OConfig::get_hpbar_enable(), 0);
  EXPECT_EQ(OConfig::get_status_bar(), 1);
  window->Destroy();
}

}  // namespace
