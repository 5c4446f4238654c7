// The main window's menu bar: its marks follow the options from the start and on every
// change, and the items run their handlers (chosen as the toolkit does for a click).
#include <gtest/gtest.h>
#include <wx/menu.h>

#include <string>

#include "client/config.h"
#include "client/launcher_args.h"
#include "client/main_window.h"
#include "display/ansi_colors.h"
#include "display/automap_window.h"
#include "display/main_display.h"
#include "display/textctrl.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/test_support.h"

namespace {

using gui_test::main_text;

// Each case's window is built on the configuration its case set up.
using gui_test::show_main_window;

// Chooses a menu item as a click does: a check item toggles first; a disabled item does
// nothing. The text the item added to the main display.
std::string choose(vesk_mw* window, int id) {
  const size_t before = main_text(window).size();
  window->ProcessCommand(id);
  return main_text(window).substr(before);
}

const char* const rule = "=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=";

class MenuBar : public ::testing::Test {
protected:
  void SetUp() override {
    OConfig::setup_default_config(nullptr);
  }
  void TearDown() override {
    if (window) window->Destroy();
    vesk_select_ansi_color_table(ansi_table_default);
    launcher_version[0] = '\0';
  }
  bool checked(int id) { return window->GetMenuBar()->IsChecked(id); }
  bool enabled(int id) { return window->GetMenuBar()->IsEnabled(id); }

  vesk_mw* window = nullptr;
};

TEST_F(MenuBar, MarksStartFromTheRecordAndFollowEveryChange) {
  single_config& r = *OConfig::current();
  r.status_bar = 0;
  r.current_layout = 1;
  r.theme_bg_setting = 4;
  r.group_status_display = 2;
  r.group_status_inverted_bars = 1;
  r.font_colors_setting = 1;
  r.current_theme = 80;
  r.current_background_theme = 50;
  r.automap_display = 0;
  r.keypad_walking = 0;
  window = show_main_window();
  wxMenuBar* bar = window->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->GetMenuCount(), 7u);
  EXPECT_EQ(bar->GetMenuLabel(3), "&Popups");
  EXPECT_FALSE(enabled(110));

  EXPECT_FALSE(checked(14));
  EXPECT_TRUE(checked(15));
  EXPECT_TRUE(checked(8));
  EXPECT_FALSE(checked(7));
  EXPECT_TRUE(checked(59));  // "Bubbles" is style 4
  EXPECT_TRUE(checked(20));  // "Horizontal" is group display 2
  EXPECT_TRUE(checked(22));
  EXPECT_TRUE(checked(52));  // Purple buttons
  EXPECT_TRUE(checked(39));  // YGreen background
  EXPECT_TRUE(checked(64));  // the bright table, also selected for the text
  EXPECT_EQ(vesk_ansi_color_table(), ansi_color_tables[ansi_table_bright]);
  EXPECT_FALSE(checked(29));
  EXPECT_EQ(checked(34), OConfig::get_system_audio() != 0);
  EXPECT_FALSE(checked(69));
  for (int id = 71; id <= 75; ++id) EXPECT_FALSE(enabled(id)) << id;

  // Set operations move the marks.
  OConfig::set_status_bar(1);
  EXPECT_TRUE(checked(14));
  OConfig::set_current_layout(0);
  EXPECT_TRUE(checked(7));
  EXPECT_FALSE(checked(8));
  OConfig::set_theme_bg_setting(5);
  EXPECT_TRUE(checked(58));
  OConfig::set_keypad_walking(1);
  EXPECT_TRUE(checked(29));

  // Items call their set operations: flipped for a check item, the value for a radio item.
  choose(window, 29);
  EXPECT_EQ(OConfig::get_keypad_walking(), 0);
  EXPECT_FALSE(checked(29));
  choose(window, 24);  // store-only: the click's own toggle is the mark
  EXPECT_EQ(OConfig::get_channel_window_dupe(), 0);
  EXPECT_FALSE(checked(24));
  choose(window, 9);
  EXPECT_EQ(OConfig::get_current_layout(), 2);
  EXPECT_TRUE(checked(9));
  choose(window, 45);
  EXPECT_EQ(OConfig::get_current_theme(), 2);
  choose(window, 19);
  EXPECT_EQ(OConfig::get_group_status_display(), 0);
  choose(window, 60);  // "Default Color/Background"
  EXPECT_EQ(OConfig::get_current_theme(), 1);
  EXPECT_EQ(OConfig::get_current_background_theme(), 2);
  EXPECT_EQ(OConfig::get_theme_bg_setting(), 3);
  EXPECT_TRUE(checked(51));
  EXPECT_TRUE(checked(36));  // Red, code 2
  EXPECT_TRUE(checked(57));

  // "Use Default Preferences" puts the record's marks back.
  choose(window, 35);
  EXPECT_TRUE(checked(29));
  EXPECT_TRUE(checked(24));
  EXPECT_TRUE(checked(69));
  EXPECT_TRUE(enabled(71));
}

TEST_F(MenuBar, AutomapItemsShowDockAndSizeTheMap) {
  OConfig::current()->automap_display = 0;
  OConfig::current()->automap_docked = 1;
  window = show_main_window();
  const int size = OConfig::get_automap_size();
  // Hidden: the size items cannot be chosen.
  choose(window, 71);
  EXPECT_EQ(OConfig::get_automap_size(), size);

  // "Docked Map" while hidden shows the map and flips the docking in one step.
  choose(window, 70);
  EXPECT_EQ(OConfig::get_automap_display(), 1);
  EXPECT_EQ(OConfig::get_automap_docked(), 0);
  EXPECT_TRUE(checked(69));
  EXPECT_FALSE(checked(70));
  EXPECT_TRUE(enabled(71));
  EXPECT_TRUE(window->automap_frame->IsShown());  // undocked: the map's own frame

  const struct {
    int id;
    int size;
  } steps[] = {{71, 13}, {73, 7}, {75, 5}, {75, 5}, {74, 7}, {72, 9}, {74, 11}};
  for (const auto& s : steps) {
    choose(window, s.id);
    EXPECT_EQ(OConfig::get_automap_size(), s.size) << s.id;
    EXPECT_EQ(window->automap->renderer.model.cell_size, s.size) << s.id;
  }

  choose(window, 69);
  EXPECT_EQ(OConfig::get_automap_display(), 0);
  EXPECT_FALSE(checked(69));
  EXPECT_FALSE(enabled(75));
}

TEST_F(MenuBar, FileAndHelpItemsWhileNotConnected) {
  window = show_main_window();
  window->print_local("old text\n");
  window->ProcessCommand(6);
  EXPECT_EQ(main_text(window).find("old text"), std::string::npos);
  EXPECT_NE(main_text(window).find("\nScrollback cleared.\n\n"), std::string::npos);

  EXPECT_NE(choose(window, 2).find("\nYou are not connected to the server.\n"),
            std::string::npos);
  // "Save and Quit" while not connected starts the exit at once.
  choose(window, 4);
  EXPECT_EQ(window->exit_countdown, vesk_mw::exit_ticks);
  window->exit_countdown = 0;

  // Not connected: "Connect" connects (the refused port is reported on a later tick).
  EXPECT_NE(choose(window, 1).find("Connecting to server..."), std::string::npos);

  const std::string help = choose(window, 77);
  EXPECT_NE(help.find(std::string(rule) + "\n\nYou must be connected to the server to view the "
                      "in-game help.\n(The on-line help is the same, you could try there "
                      "instead.)\n\n" + rule),
            std::string::npos)
      << help;
  EXPECT_EQ(choose(window, 78), help);

  launcher_version[0] = '\0';
  std::string about = choose(window, 93);
  EXPECT_NE(about.find(std::string(rule) + "\nQuendris Client Version: 1.098-g64-rc1\nClient "
                                           "config directory:   "),
            std::string::npos)
      << about;
  EXPECT_EQ(about.find("Launcher"), std::string::npos);
  EXPECT_NE(about.find(std::string(rule) + "\n\nUnable to retrieve server version."),
            std::string::npos)
      << about;
  strcpy(launcher_version, "2.7b");
  about = choose(window, 93);
  EXPECT_NE(about.find("1.098-g64-rc1\nLauncher Version:          2.7b\nClient config"),
            std::string::npos)
      << about;
  // "//version" is the same report.
  const size_t before = main_text(window).size();
  window->commands.process_command("//version", 0);
  EXPECT_EQ(main_text(window).substr(before), about);
}

// The items whose operations live with the web pages, fonts and colour tables reach them.
TEST_F(MenuBar, PageFontAndColourTableItemsReachTheirOperations) {
  window = show_main_window();
  EXPECT_NE(choose(window, 64).find("Future text will now use bright ansi colors."),
            std::string::npos);
  EXPECT_EQ(OConfig::get_font_colors_setting(), 1);
  EXPECT_NE(choose(window, 63).find("GMud-style"), std::string::npos);
  EXPECT_EQ(vesk_ansi_color_table(), ansi_color_tables[ansi_table_gmud]);
  const int size = OConfig::get_main_font_size();
  choose(window, 65);
  EXPECT_EQ(OConfig::get_main_font_size(), size + 1);
  choose(window, 66);
  EXPECT_EQ(OConfig::get_main_font_size(), size);

  // Without a browser the next tick says where the page is.
  test_support::temp_dir empty;
  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", empty.path().c_str(), 1);
  const size_t before = main_text(window).size();
  window->ProcessCommand(92);
  window->tick();
  setenv("PATH", path.c_str(), 1);
  const std::string shown = main_text(window).substr(before);
  EXPECT_NE(shown.find("can't seem invoke"), std::string::npos) << shown;
  EXPECT_NE(shown.find(":8080/changes"), std::string::npos) << shown;
}

// The server's popups are listed newest first under their escaped names, and go with the
// connection.
TEST_F(MenuBar, PopupsMenuListsTheServersPopupsWithEscapedLabels) {
  window = show_main_window();
  window->session.phase = connection_phase::playing;
  const std::string first = "Bags & Boxes\nBags\n40 10\ninventory\n";
  const std::string second = std::string("who\x01list\nWho\n40 10\nwho\n");
  window->session.process_tagged_data("window_create", first.c_str(), int(first.size()));
  window->session.process_tagged_data("window_create", second.c_str(), int(second.size()));
  wxMenu* popups = window->GetMenuBar()->GetMenu(3);
  ASSERT_EQ(popups->GetMenuItemCount(), 4u);
  const wxMenuItemList& items = popups->GetMenuItems();
  auto at = [&](int i) { return items[i]; };
  EXPECT_EQ(at(0)->GetId(), 95);
  EXPECT_EQ(at(0)->GetItemLabel(), "who list");
  EXPECT_EQ(at(1)->GetId(), 94);
  EXPECT_EQ(at(1)->GetItemLabel(), "Bags && Boxes");
  EXPECT_TRUE(at(1)->IsCheckable());
  EXPECT_TRUE(at(2)->IsSeparator());
  EXPECT_EQ(at(3)->GetId(), 111);
  EXPECT_EQ(window->GetMenuBar()->FindItem(110), nullptr);

  // Choosing an item opens its popup and checks the item.
  window->ProcessCommand(94);
  EXPECT_TRUE(checked(94));

  window->session.connection_closed("gone");
  popups = window->GetMenuBar()->GetMenu(3);
  ASSERT_EQ(popups->GetMenuItemCount(), 1u);
  EXPECT_EQ(popups->GetMenuItems()[0]->GetId(), 110);
  EXPECT_FALSE(enabled(110));
}

// 19 key lines while not playing, the F-key line too while playing; each dash is the
// 19th character of its line.
TEST_F(MenuBar, KeyboardShortcutsListTheKeysOfThePhase) {
  window = show_main_window();
  for (bool playing : {false, true}) {
    window->session.phase = playing ? connection_phase::playing : connection_phase::logged_out;
    const std::string text = choose(window, 76);
    const size_t first = text.find("Keyboard controls you can use with this client:\n\n");
    ASSERT_NE(first, std::string::npos) << text;
    const size_t last = text.rfind(rule);
    ASSERT_NE(last, std::string::npos);
    const std::string keys = text.substr(first, last - first);
    int lines = 0;
    size_t at = keys.find("\n\n") + 2;
    while (at < keys.size()) {
      const size_t end = keys.find('\n', at);
      const std::string line = keys.substr(at, end - at);
      EXPECT_EQ(line.substr(18, 2), "- ") << line;
      ++lines;
      at = end + 1;
    }
    EXPECT_EQ(lines, playing ? 20 : 19) << keys;
    EXPECT_EQ(keys.find("F1-F12") != std::string::npos, playing);
    EXPECT_NE(keys.find("Control \\         - (abort)"), std::string::npos);
  }
  window->session.phase = connection_phase::logged_out;
  const size_t before = main_text(window).size();
  window->commands.process_command("//help", 0);
  EXPECT_NE(main_text(window).substr(before).find("Up/Down           - look through previous "
                                                  "commands"),
            std::string::npos);
}

TEST_F(MenuBar, InputAndChannelWindowSizesKeepTheirBounds) {
  window = show_main_window();
  OConfig::set_input_height(40);
  window->input_keys.shrink_input_window();
  EXPECT_EQ(OConfig::get_input_height(), 28);
  window->input_keys.shrink_input_window();
  EXPECT_EQ(OConfig::get_input_height(), 24);
  window->input_keys.grow_input_window();
  EXPECT_EQ(OConfig::get_input_height(), 36);

  OConfig::set_channel_window_height(77);
  window->input_keys.grow_channel_window();
  EXPECT_EQ(OConfig::get_channel_window_height(), 80);
  window->input_keys.grow_channel_window();
  EXPECT_EQ(OConfig::get_channel_window_height(), 80);
  OConfig::set_channel_window_height(13);
  window->input_keys.shrink_channel_window();
  EXPECT_EQ(OConfig::get_channel_window_height(), 10);
  window->input_keys.shrink_channel_window();
  EXPECT_EQ(OConfig::get_channel_window_height(), 10);

  OConfig::set_automap_display(1);
  window->toggle_automap();
  EXPECT_EQ(OConfig::get_automap_display(), 0);
  EXPECT_FALSE(checked(69));
  window->toggle_automap();
  EXPECT_TRUE(checked(69));
}

}  // namespace
