// Parts of the real main window that its other tests pass by: the popup windows' sizes and
// remembered places, the primary selection and the paste into the input line, and the
// "//colorflash" and "//chanclear" commands.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "client/config.h"
#include "client/input_window.h"
#include "client/main_window.h"
#include "client/popup_windows.h"
#include "client/text_convert.h"
#include "display/channel_window.h"
#include "display/main_display.h"
#include "display/textctrl.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"

namespace {

using gui_test::main_text;
using gui_test::open_main_window;

// A popup as the server defines it: name, title, size in cells, command.
vesk_popup_window* define_popup(vesk_mw* window, const std::string& name) {
  const std::string payload = name + "\nThe " + name + "\n40 10\n" + name + " list\n";
  window->popup_manager->create_window(payload.data(), int(payload.size()));
  return window->popup_manager->find_window(name.c_str());
}

TEST(PopupWindows, ARememberedSizeWinsAndPlacesAreSavedAndReset) {
  vesk_mw* window = open_main_window();
  single_popup_window remembered = OConfig::get_popup_window_geometry("notes");
  remembered.x = 300;
  remembered.y = 200;
  remembered.width = 420;
  remembered.height = 260;
  OConfig::set_popup_window_geometry(remembered);
  vesk_popup_window* notes = define_popup(window, "notes");
  vesk_popup_window* who = define_popup(window, "who");
  ASSERT_TRUE(notes && who);
  EXPECT_EQ(notes->GetSize(), wxSize(420, 260));
  // Without a remembered size: 40 columns and 10 rows of the text's font.
  int cell_width = 0, cell_height = 0;
  who->display->model.textctrl.get_text_size(&cell_width, &cell_height);
  EXPECT_GE(who->GetClientSize().GetWidth(), 40 * cell_width);
  EXPECT_GE(who->GetClientSize().GetHeight(), 10 * cell_height);
  EXPECT_LT(who->GetClientSize().GetHeight(), 12 * cell_height);

  struct geometry {
    const char* name;
    int x, y, width, height;
  };
  auto expect_saved = [](std::initializer_list<geometry> saved) {
    for (const geometry& s : saved) {
      const single_popup_window g = OConfig::get_popup_window_geometry(s.name);
      EXPECT_EQ(g.x, s.x) << s.name;
      EXPECT_EQ(g.y, s.y) << s.name;
      EXPECT_EQ(g.width, s.width) << s.name;
      EXPECT_EQ(g.height, s.height) << s.name;
    }
  };
  // Never shown: the size it was made with, and none for the one sized in cells, whose
  // outer size no window manager has framed (the toolkit's is its client area).
  window->popup_manager->save_window_positions();
  expect_saved({{"notes", 300, 200, 420, 260}, {"who", 48, 48, 0, 0}});
  // Placed and sized as the client does, through its kept place.
  notes->place.move({{100, 120}});
  notes->place.resize({500, 300});
  who->place.move({{60, 70}});
  who->place.resize({380, 240});
  window->popup_manager->save_window_positions();
  expect_saved({{"notes", 100, 120, 500, 300}, {"who", 60, 70, 380, 240}});

  // Reset: both home at their cell size, nothing remembered but the cell size.
  window->popup_manager->reset_window_positions();
  for (vesk_popup_window* popup : {notes, who}) {
    EXPECT_EQ(popup->GetPosition(), wxPoint(48, 48));
    EXPECT_EQ(popup->GetSize(), who->GetSize());
  }
  for (const char* name : {"notes", "who"}) {
    const single_popup_window g = OConfig::get_popup_window_geometry(name);
    EXPECT_EQ(g.x + g.y + g.width + g.height, 0) << name;
  }
  // Saved again while hidden: home, and no size, so the next creation sizes them in cells.
  window->popup_manager->save_window_positions();
  expect_saved({{"notes", 48, 48, 0, 0}, {"who", 48, 48, 0, 0}});
  window->Destroy();
}

TEST(Clipboard, ThePrimarySelectionHoldsSevenBitTextAndPastesIntoTheInputLine) {
  vesk_mw* window = open_main_window();
  set_clipboard_data(wxString::FromUTF8("caf\xc3\xa9 au lait"));
  wxString got;
  ASSERT_EQ(get_clipboard_data(got), 1);
  EXPECT_EQ(got, "cafe au lait");

  // The paste goes in at the caret. (A selection in the line would take the primary
  // selection itself.)
  vesk_line_edit& line = window->input_window->line_edit;
  struct {
    const char* before;
    long caret;
    const char* after;
  } cases[] = {
      {"say ", 4, "say cafe au lait"},
      {"say  loud", 4, "say cafe au lait loud"},
      {"", 0, "cafe au lait"},
  };
  for (const auto& c : cases) {
    line.SetValue(c.before);
    line.SetInsertionPoint(c.caret);
    set_clipboard_data(wxString::FromUTF8("caf\xc3\xa9 au lait"));
    window->paste_into_input();
    EXPECT_EQ(line.GetValue(), c.after) << c.before;
  }
  window->Destroy();
}

TEST(MainWindow, ColorflashAndChanclearCommands) {
  vesk_mw* window = open_main_window();
  auto flashes = [&] { return window->main_display->textctrl->interaction.get_flashes().size(); };
  window->commands.process_command("//colorflash", 1);
  EXPECT_NE(main_text(window).find("//colorflash <startcolor> <endcolor> <duration>"),
            std::string::npos);
  EXPECT_EQ(flashes(), 0u);
  // As the server's event: only while colour flashes are on.
  OConfig::set_colorflash_enable(0);
  window->commands.process_command("//colorflash ff0000 00ff00 10", 0);
  EXPECT_EQ(flashes(), 0u);
  OConfig::set_colorflash_enable(1);
  window->commands.process_command("//colorflash ff0000 00ff00 10", 0);
  EXPECT_EQ(flashes(), 1u);

  // "//chanclear": every channel goes with its tab; the next "chdiv" starts afresh.
  vesk_channel_list& channels = window->channel_window->list;
  auto tabs = [&] {
    int n = 0;
    for (wxWindow* child : window->GetChildren()) n += dynamic_cast<vesk_channel_tab*>(child) != nullptr;
    return n;
  };
  const int placeholder_tabs = tabs();
  window->session.process_tagged_data("chdiv", "gossip", 6);
  window->session.process_tagged_data("chudiv", "", 0);
  ASSERT_EQ(channels.channels().size(), 2u);
  EXPECT_EQ(tabs(), placeholder_tabs + 2);
  window->commands.process_command("//chanclear", 1);
  EXPECT_TRUE(channels.channels().empty());
  EXPECT_EQ(channels.current, nullptr);
  EXPECT_EQ(tabs(), placeholder_tabs);
  EXPECT_NE(main_text(window).find("//chanclear"), std::string::npos);
  window->session.process_tagged_data("chdiv", "trade", 5);
  EXPECT_NE(channels.find_channel("trade"), nullptr);
  EXPECT_EQ(channels.find_channel("gossip"), nullptr);
  EXPECT_EQ(channels.channels().size(), 2u);
  window->Destroy();
}

}  // namespace
