// The popup windows without the toolkit: the "window_create" payload, the bar and menu
// order with the menu ids, menu labels from server names, and sizes and positions kept on
// the screens.
#include "display/popup_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "tests/support/test_support.h"

namespace {

vesk_popup_parse parse(const std::string& payload, vesk_popup_definition* out) {
  return parse_window_create(payload.data(), int(payload.size()), out);
}

TEST(WindowCreate, FiveLinesAndTheirFailures) {
  vesk_popup_definition d;
  ASSERT_EQ(parse("notes\nYour Notes\n80 24\nnotes list\nnowrap MENUONLY other", &d),
            vesk_popup_parse::ok);
  EXPECT_EQ(d.name, "notes");
  EXPECT_EQ(d.title, "Your Notes");
  EXPECT_EQ(d.columns, 80);
  EXPECT_EQ(d.rows, 24);
  EXPECT_EQ(d.command, "notes list");
  EXPECT_TRUE(d.nowrap);
  EXPECT_TRUE(d.menuonly);
  EXPECT_FALSE(d.noscroll);

  struct {
    const char* payload;
    vesk_popup_parse result;
  } cases[] = {
      {"", vesk_popup_parse::no_name},
      {"name", vesk_popup_parse::no_name},
      {"name\ntitle", vesk_popup_parse::no_title},
      {"name\ntitle\n80 24", vesk_popup_parse::no_size},
      // Four lines without the LF after the command.
      {"name\ntitle\n80 24\ncommand", vesk_popup_parse::no_command},
      {"name\ntitle\n80 24\ncommand\n", vesk_popup_parse::ok},
  };
  for (const auto& c : cases) {
    vesk_popup_definition out;
    EXPECT_EQ(parse(c.payload, &out), c.result) << c.payload;
  }
  EXPECT_STREQ(popup_parse_message(vesk_popup_parse::no_command),
               "Error in vesk_popup_manager::create_window(), no command.\n");
  vesk_popup_definition out;
  EXPECT_EQ(parse_window_create(nullptr, 5, &out), vesk_popup_parse::no_name);
}

TEST(WindowCreate, SizeLinesReadAsNumbersWithoutEndingTheProgram) {
  struct {
    const char* size;
    int columns, rows;
  } cases[] = {
      {"80 24", 80, 24},   {"  +40   -3", 40, -3}, {"12x 7y", 12, 7}, {"", 0, 0},
      {"60", 60, 0},       {"wide tall", 0, 0},    {"99999999999 5", 2147483647, 5},
  };
  for (const auto& c : cases) {
    vesk_popup_definition d;
    ASSERT_EQ(parse(std::string("n\nt\n") + c.size + "\ncmd\n", &d), vesk_popup_parse::ok);
    EXPECT_EQ(d.columns, c.columns) << c.size;
    EXPECT_EQ(d.rows, c.rows) << c.size;
  }
}

TEST(WindowCreate, LongNamesAndCommandsAreCutAndStillFound) {
  const std::string name(500, 'n');
  vesk_popup_definition d;
  ASSERT_EQ(parse(name + "\nt\n1 1\n" + std::string(450, 'c') + "\n", &d), vesk_popup_parse::ok);
  EXPECT_EQ(d.name.size(), 400u);
  EXPECT_EQ(d.command.size(), 400u);
  vesk_popup_list list;
  list.add(d.name, false);
  EXPECT_NE(list.find(name.c_str()), nullptr);
  EXPECT_EQ(list.find(name.substr(0, 399).c_str()), nullptr);
  EXPECT_EQ(list.find(nullptr), nullptr);
}

TEST(PopupList, BarAndMenuOrderWithMenuIds) {
  vesk_popup_list list;
  list.add("one", false);
  list.add("hidden", true);
  list.add("two", false);
  list.add("three", false);
  // Ctrl+1 is the newest bar popup; the menu-only one comes after every bar popup.
  std::vector<std::string> order;
  for (int n = 1; list.nth(n); ++n) order.push_back(list.nth(n)->name);
  EXPECT_EQ(order, (std::vector<std::string>{"three", "two", "one", "hidden"}));
  EXPECT_EQ(list.nth(0), nullptr);
  EXPECT_EQ(list.nth(5), nullptr);

  // Ids by creation, newest at the top; each id finds its own popup, the menu-only one too.
  const std::vector<vesk_popup_menu_item> items = list.menu_items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].id, 97);
  EXPECT_EQ(items[0].label, "three");
  EXPECT_EQ(items[3].id, 94);
  EXPECT_EQ(list.by_menu_id(95)->name, "hidden");
  EXPECT_EQ(list.by_menu_id(110), nullptr);
  EXPECT_EQ(list.by_menu_id(0), nullptr);

  list.find("two")->open = true;
  EXPECT_TRUE(list.menu_items()[1].checked);

  // After a reset the ids start again at 94.
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.add("again", false)->menu_id, 94);
}

TEST(PopupList, SixteenMenuItemsThenNoneAndABoundOnPopups) {
  test_support::log_capture log;
  vesk_debug_level = 2;
  vesk_popup_list list;
  for (int i = 0; i < 16; ++i) list.add("p" + std::to_string(i), false);
  vesk_popup_entry* seventeenth = list.add("p16", false);
  ASSERT_NE(seventeenth, nullptr);
  EXPECT_EQ(seventeenth->menu_id, 0);
  EXPECT_NE(log.text().find("vesk_mw::add_popup_menu_item : too many popup windows!"),
            std::string::npos);
  // Still reachable as Ctrl+1 (newest first), just not from the menu.
  EXPECT_EQ(list.nth(1), seventeenth);
  EXPECT_EQ(list.menu_items().size(), 16u);
  while (int(list.all().size()) < vesk_popup_list::max_popups)
    ASSERT_NE(list.add("q" + std::to_string(list.all().size()), false), nullptr);
  EXPECT_EQ(list.add("%s%n", false), nullptr);
  EXPECT_NE(log.text().find("too many popup windows, '%s%n' refused"), std::string::npos);
}

TEST(PopupMenuLabel, ServerNamesAreEscaped) {
  EXPECT_EQ(escape_menu_label("Tom & Jerry"), "Tom && Jerry");
  EXPECT_EQ(escape_menu_label("&x"), "&&x");
  EXPECT_EQ(escape_menu_label("a\tb\nc\x7f" "d\x1b[31m"), "a b c d [31m");
  EXPECT_EQ(escape_menu_label("%s %d"), "%s %d");
}

TEST(PopupSize, CellsAndPixelsStayOnTheScreen) {
  // 80 x 24 cells of 8 x 14 pixels: 640 wide, 24.5 lines high.
  vesk_popup_size s = popup_cells_size(80, 24, 8, 14, 1920, 1080);
  EXPECT_EQ(s.width, 640);
  EXPECT_EQ(s.height, 24 * 14 + 7);
  // Missing or negative counts count as one cell.
  s = popup_cells_size(0, -5, 8, 14, 1920, 1080);
  EXPECT_EQ(s.width, 8);
  EXPECT_EQ(s.height, 21);
  // Huge counts stop at the screen, without overflow.
  s = popup_cells_size(2147483647, 2147483647, 8, 14, 1920, 1080);
  EXPECT_EQ(s.width, 1920);
  EXPECT_EQ(s.height, 1080);
  s = clamp_popup_size(5000, -3, 1280, 1024);
  EXPECT_EQ(s.width, 1280);
  EXPECT_EQ(s.height, popup_least_height);
  // Without a known screen only the floor holds.
  s = clamp_popup_size(5000, 0, 0, 0);
  EXPECT_EQ(s.width, 5000);
  EXPECT_EQ(s.height, popup_least_height);
  // A remembered size too small to see or grab (a window left a pixel wide, or read rolled
  // up to its title bar) comes back at the least size; the server's cells need no such floor.
  s = clamp_popup_size(11, 20, 1280, 1024);
  EXPECT_EQ(s.width, popup_least_width);
  EXPECT_EQ(s.height, popup_least_height);
  s = clamp_popup_size(popup_least_width + 1, popup_least_height + 1, 1280, 1024);
  EXPECT_EQ(s.width, popup_least_width + 1);
  EXPECT_EQ(s.height, popup_least_height + 1);
}

TEST(PopupPosition, OffScreenCoordinatesGoHome) {
  const std::vector<vesk_screen_rect> one = {{0, 0, 1920, 1080}};
  struct {
    int x, y, w;
    int want_x, want_y;
    bool x_reset, y_reset;
  } cases[] = {
      {-500, 100, 400, 48, 100, true, false},   // middle left of the screen
      {-199, 100, 400, -199, 100, false, false},
      {-200, 100, 400, 48, 100, true, false},   // middle exactly on the edge
      {1719, 0, 400, 1719, 0, false, false},
      {1720, 0, 400, 48, 0, true, false},
      {100, -1, 400, 100, 48, false, true},
      {100, 1059, 400, 100, 1059, false, false},
      {100, 1060, 400, 100, 48, false, true},   // within 20 pixels of the bottom
      {5000, 5000, 400, 48, 48, true, true},
  };
  for (const auto& c : cases) {
    const vesk_popup_position p = correct_popup_position(c.x, c.y, c.w, one);
    EXPECT_EQ(p.x, c.want_x) << c.x << "," << c.y;
    EXPECT_EQ(p.y, c.want_y) << c.x << "," << c.y;
    EXPECT_EQ(p.x_reset, c.x_reset) << c.x << "," << c.y;
    EXPECT_EQ(p.y_reset, c.y_reset) << c.x << "," << c.y;
  }
  // A second screen to the right keeps a window that lies on it.
  const std::vector<vesk_screen_rect> two = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  vesk_popup_position p = correct_popup_position(2500, 900, 400, two);
  EXPECT_EQ(p.x, 2500);
  EXPECT_EQ(p.y, 900);
  // Beside the second screen's bottom (below its height, within the first's): moved home
  // on the first screen, where its x is off.
  p = correct_popup_position(2500, 1050, 400, two);
  EXPECT_EQ(p.x, 48);
  EXPECT_EQ(p.y, 1050);
  EXPECT_TRUE(p.x_reset);
  // No screens known: left alone.
  p = correct_popup_position(-9000, -9000, 400, {});
  EXPECT_EQ(p.x, -9000);
}

}  // namespace
