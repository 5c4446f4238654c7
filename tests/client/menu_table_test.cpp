// The menu table against the menus the player is meant to see: every item's id, label and
// kind in order, the option each check and radio item follows, and the radio item of each
// option value.
#include "client/menu_table.h"

#include <gtest/gtest.h>

#include <string>

#include "client/config.h"

namespace {

// One line per item: "id label kind", "-" for a separator, "[label" and "]" around a
// submenu.
std::string listing(const menu_definition& menu) {
  // The listing starts with the menu's title on a line of its own, so each expected string below
  // opens with a title such as "&File".
  std::string out = std::string(menu.title) + "\n";
  // Items are read in stored order up to menu.count, so a missing, extra or moved item changes the
  // listing and fails the comparison.
  for (int i = 0; i < menu.count; ++i) {
    const menu_item& item = menu.items[i];
    switch (item.kind) {
      case menu_item_kind::separator: out += "-\n"; break;
      // A submenu's own label follows the bracket with no id or kind; its items come on the lines
      // after it, up to the matching "]".
      case menu_item_kind::submenu: out += std::string("[") + item.label + "\n"; break;
      case menu_item_kind::submenu_end: out += "]\n"; break;
      default: {
        // The kind's name is picked by the kind's integer value, so a kind whose value falls on an
        // empty entry would list with a trailing space and no name.
        static const char* const kinds[] = {"normal", "check", "radio", "", "", "", "disabled"};
        // For example, the File menu's first item lists as "1 &Connect normal".
        out += std::to_string(item.id) + " " + item.label + " " + kinds[int(item.kind)] + "\n";
      }
    }
  }
  return out;
}

TEST(MenuTable, SevenMenusWithEveryItemInOrder) {
  // One listing per menu in menu-bar order: expected[0] is File and expected[6] is Help.
  const char* const expected[menu_count] = {
      "&File\n1 &Connect normal\n2 &Disconnect normal\n-\n3 &Save Logfile normal\n-\n"
      "6 C&lear Scrollback normal\n-\n4 Save and &Quit normal\n",

      "&Preferences\n[Layout\n7 Embedded radio\n8 Left Top radio\n9 Left Bottom radio\n]\n-\n"
      "[Group Display\n19 Off radio\n21 Vertical radio\n20 Horizontal radio\n"
      "22 Bar Invert check\n]\n"
      "14 &Status Bar check\n15 S&ky Bar check\n16 HP Bar check\n18 Enemy HP Bar check\n"
      "17 E&xp Bar check\n25 Show &Color Flash Events check\n-\n"
      "23 Tabbed &Channel Window check\n24 D&uplicate Channel Sends in Main Window check\n-\n"
      "10 &Popup Buttons check\n13 &Function Key Buttons check\n12 &Direction Buttons check\n"
      "11 &Hint Buttons check\n-\n"
      "26 Select &Last Command check\n28 &Enable Local Echo check\n"
      "27 Command Separator check\n29 Move Using &Number Pad check\n-\n"
      "30 Main Scrollbar check\n31 Locking Scrollback check\n32 Enable URL Linking check\n-\n"
      "34 Enable Sounds check\n-\n35 Use Default Preferences normal\n",

      "&Themes\n[Button Colors\n45 Red radio\n46 Brown radio\n47 Yellow radio\n"
      "48 YGreen radio\n49 Green radio\n50 Cyan radio\n51 Blue radio\n52 Purple radio\n"
      "53 Grey radio\n]\n"
      "[Background Colors\n36 Red radio\n37 Brown radio\n38 Yellow radio\n39 YGreen radio\n"
      "40 Green radio\n41 Cyan radio\n42 Blue radio\n43 Purple radio\n44 Grey radio\n]\n"
      "[Background Styles\n54 None radio\n55 Solid radio\n56 Maze1 radio\n57 Maze2 radio\n"
      "58 Maze3 radio\n59 Bubbles radio\n]\n"
      "60 Default Color/Background normal\n-\n"
      "[Font Colors\n61 Default radio\n62 ZMud Font Colors radio\n63 GMud Font Colors radio\n"
      "64 Bright Font Colors radio\n]\n"
      "65 Bigger Font normal\n66 Smaller Font normal\n33 Compact Font check\n-\n"
      "67 Change &Font normal\n68 Change &Button/UI Font normal\n",

      "&Popups\n110 Not Connected disabled\n",

      "&Maps\n83 &Online Maps normal\n-\n69 &Automap check\n70 Docked Map check\n-\n"
      "71 Big Map normal\n72 Medium Map normal\n73 Small Map normal\n-\n"
      "74 Increase Map Size normal\n75 Decrease Map Size normal\n",

      "Online &Info\n79 Quendris &Web Site normal\n80 Player &Forums normal\n"
      "82 &Help Search normal\n-\n83 &Maps normal\n86 &Quests normal\n"
      "85 S&pells and Skills normal\n84 &Shops and Stores normal\n-\n"
      "88 Game &Rules normal\n89 All &Commands normal\n90 S&ocials normal\n"
      "91 F.A.&Q. normal\n-\n92 Recent &Changes normal\n",

      "&Help\n76 &Keyboard Shortcuts normal\n77 &Basic Commands normal\n"
      "78 &More Commands normal\n-\n93 &About normal\n",
  };
  // Each menu is compared as one whole string, so a failure prints both listings and the first
  // differing line can be read off directly.
  for (int i = 0; i < menu_count; ++i) EXPECT_EQ(listing(menu_bar_menus[i]), expected[i]);
  // The popups index must land on the menu whose listing above holds only the disabled item 110.
  EXPECT_STREQ(menu_bar_menus[popups_menu_index].title, "&Popups");
}

// What each check and radio item follows and sets, by the item's value.
TEST(MenuTable, CheckAndRadioItemsFollowAndSetTheirOptions) {
  // Resetting and then loading the defaults gives every getter a known starting value before the
  // items' setters change it.
  OConfig::reset();
  OConfig::setup_default_config(nullptr);
  struct {
    int id;
    int (*get)();
    // Only radio items compare this value; check items leave it at 0.
    int value;  // radio items
  } cases[] = {
      {7, &OConfig::get_current_layout, 0},
      {9, &OConfig::get_current_layout, 2},
      {21, &OConfig::get_group_status_display, 1},
      {20, &OConfig::get_group_status_display, 2},
      {22, &OConfig::get_group_status_inverted_bars, 0},
      {10, &OConfig::get_popup_display, 0},
      {11, &OConfig::get_hint_button_enable, 0},
      {12, &OConfig::get_direction_button_enable, 0},
      {13, &OConfig::get_fkey_button_display, 0},
      {14, &OConfig::get_status_bar, 0},
      {15, &OConfig::get_sky_bar, 0},
      {16, &OConfig::get_hpbar_enable, 0},
      {17, &OConfig::get_exp_display, 0},
      {18, &OConfig::get_enemy_hpbar_enable, 0},
      {23, &OConfig::get_channel_window_enable, 0},
      {24, &OConfig::get_channel_window_dupe, 0},
      {25, &OConfig::get_colorflash_enable, 0},
      {26, &OConfig::get_cmd_pushthrough, 0},
      {27, &OConfig::get_cmd_separator, 0},
      {28, &OConfig::get_local_echo, 0},
      {29, &OConfig::get_keypad_walking, 0},
      {30, &OConfig::get_mw_scrollbar_enable, 0},
      {31, &OConfig::get_locking_scrollback_enable, 0},
      {32, &OConfig::get_url_hotlinking, 0},
      {33, &OConfig::get_compact_mode, 0},
      {34, &OConfig::get_system_audio, 0},
      {45, &OConfig::get_current_theme, 2},
      {51, &OConfig::get_current_theme, 1},
      {44, &OConfig::get_current_background_theme, 90},
      {58, &OConfig::get_theme_bg_setting, 5},
      {59, &OConfig::get_theme_bg_setting, 4},
  };
  for (const auto& c : cases) {
    const menu_item* item = find_menu_item(c.id);
    ASSERT_NE(item, nullptr) << c.id;
    EXPECT_EQ(item->get, c.get) << c.id;
    ASSERT_NE(item->set, nullptr) << c.id;
    // A radio item sets its own value and must then read as marked. For example, id 9 calls
    // set(2), after which get_current_layout() returns 2.
    if (item->kind == menu_item_kind::radio) {
      EXPECT_EQ(item->value, c.value) << c.id;
      item->set(item->value);
      EXPECT_EQ(c.get(), c.value) << c.id;
      EXPECT_TRUE(menu_item_marked(*item)) << c.id;
    } else if (c.id != 34) {  // the audio switch needs the window
      const int before = c.get();
      // For example, with before == 1 this calls set(0), the getter then returns 0, and
      // menu_item_marked must be false.
      item->set(before ? 0 : 1);
      EXPECT_EQ(c.get(), before ? 0 : 1) << c.id;
      EXPECT_EQ(menu_item_marked(*item), before == 0) << c.id;
    }
  }
  // The automap items and the colour tables are the window's own actions; their marks
  // still follow the options.
  for (int id : {69, 70, 61, 62, 63, 64}) {
    // These items have a getter for their mark but no setter, so menu handling cannot route them
    // through item->set.
    const menu_item* item = find_menu_item(id);
    ASSERT_NE(item, nullptr) << id;
    EXPECT_EQ(item->set, nullptr) << id;
    EXPECT_NE(item->get, nullptr) << id;
  }
  // Ids 5 and 81 appear in no listing above (File skips 5, Online Info goes from 80 to 82), and 0
  // is no item's id, so the lookup must return null for each.
  EXPECT_EQ(find_menu_item(5), nullptr);
  EXPECT_EQ(find_menu_item(81), nullptr);
  EXPECT_EQ(find_menu_item(0), nullptr);
  // Reset again so later tests do not see the options this test toggled.
  OConfig::reset();
}

// Each lookup maps an option value to the id of the radio item carrying it.
TEST(MenuTable, RadioItemOfEachOptionValue) {
  struct {
    int (*lookup)(int);
    int value;
    // An id of -1 means no radio item holds that value, as with button theme 33, layout 3 or
    // background style 6.
    int id;
  } cases[] = {
      {button_theme_menu_id, 2, 45},       {button_theme_menu_id, 90, 53},
      {button_theme_menu_id, 33, -1},      {background_theme_menu_id, 1, 42},
      {background_theme_menu_id, 40, 37},  {background_theme_menu_id, -1, -1},
      {background_style_menu_id, 0, 54},   {background_style_menu_id, 4, 59},
      {background_style_menu_id, 5, 58},   {background_style_menu_id, 6, -1},
      {layout_menu_id, 1, 8},              {layout_menu_id, 3, -1},
      {group_display_menu_id, 1, 21},      {group_display_menu_id, 2, 20},
  };
  // The value is streamed with a failure so the failing row can be found, since one lookup
  // function appears in several rows.
  for (const auto& c : cases) EXPECT_EQ(c.lookup(c.value), c.id) << c.value;
}

}  // namespace
