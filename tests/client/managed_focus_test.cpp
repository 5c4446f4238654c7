// Where the keyboard goes after a click, through the real main window under a window
// manager: a click on any panel or control of the window, or on the map's own frame or a
// popup floating on it, then typing, and the keys reach the input line.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/config.h"
#include "client/exit_dialogs.h"
#include "client/input_window.h"
#include "client/main_window.h"
#include "client/popup_windows.h"
#include "display/ansi_display.h"
#include "display/automap.h"
#include "display/automap_window.h"
#include "display/automap_window_model.h"
#include "display/builtin_images.h"
#include "display/button_bars.h"
#include "display/channel_model.h"
#include "display/channel_window.h"
#include "display/direction_pad.h"
#include "display/group_display.h"
#include "display/main_display.h"
#include "display/status_panels.h"
#include "display/textctrl.h"
#include "display/textctrl_interaction.h"
#include "tests/support/driven_client.h"
#include "tests/support/game_server_process.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/managed_window.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_support.h"

namespace {

using gui_test::centre;
using gui_test::main_text;
using gui_test::press_count;
using gui_test::tick_until;
using test_support::event_bound_ms;

void tag(vesk_mw* window, const char* name, const std::string& data) {
  window->session.process_tagged_data(name, data.c_str(), int(data.size()));
}

// A point of w given in its own client coordinates, on the screen.
wxPoint on_screen(wxWindow* w, int x, int y) { return w->ClientToScreen(wxPoint(x, y)); }

TEST(ManagedFocus, AClickOnAnyPanelOrControlLeavesTypingInTheInputLine) {
  OConfig::setup_default_config(nullptr);
  OConfig::set_current_layout(1);  // the automap and the group display in the left column
  OConfig::set_automap_docked(1);
  OConfig::set_automap_display(1);
  OConfig::set_group_status_display(1);
  OConfig::set_direction_button_enable(1);
  OConfig::set_hint_button_enable(1);
  OConfig::set_fkey_button_display(1);
  OConfig::set_popup_display(1);
  OConfig::set_status_bar(1);
  OConfig::set_sky_bar(1);
  OConfig::set_hpbar_enable(1);
  OConfig::set_channel_window_enable(1);
  test_support::stand_in_browser browser;  // the logo opens the game's web page
  browser.install();
  browser.put_on_path(browser.old_path());
  // The padlock's picture gives the icon its place; the buttons and the status bar draw
  // with the test look.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  load_embedded_images();
  gui_test::use_test_button_look();
  vesk_mw* window = gui_test::managed_window();
  vesk_line_edit& line = window->input_window->line_edit;

  // Every panel that shows while playing, with something in it.
  tag(window, "login", "Wanderer");
  tag(window, "dirs", "on CV");
  tag(window, "b1", "Look\nlook");
  tag(window, "hp", "150 200 30 120 90 90");
  tag(window, "group", "150 200 30 120 90 90 Wanderer\n50 100 60 120 10 90 Brannoc\n");
  tag(window, "skystate", "110 3 720 12:00 pm");
  tag(window, "window_create", "Notes\nYour Notes\n60 12\nnotes\n\n");
  tag(window, "chdiv", "gossip");
  const std::string chat = "Aldric gossips: fair winds!\n";
  window->session.begin_server_output();
  window->session.server_output(chat.data(), int(chat.size()));
  window->session.end_server_output();
  tag(window, "chudiv", "");
  vesk_channel* gossip = window->channel_window->list.find_channel("gossip");
  ASSERT_NE(gossip, nullptr);
  window->channel_window->list.select_channel("gossip");
  auto* gossip_display = dynamic_cast<vesk_channel_display*>(gossip->display);
  ASSERT_NE(gossip_display, nullptr);
  vesk_popup_window* notes = window->popup_manager->find_window("Notes");
  ASSERT_NE(notes, nullptr);
  vesk_status_bar* bar = window->status_bar;
  vesk_automap_window* automap = window->automap;

  struct click_case {
    const char* name;
    wxWindow* target;  // the window the press reaches
    std::function<wxPoint()> at;
    const char* typed;
    std::function<void()> before = [] {};
  };
  auto middle = [](wxWindow* w) { return [w] { return centre(w->GetScreenRect()); }; };
  const click_case cases[] = {
      {"background", window,
       [&] {
         wxPoint found;
         EXPECT_TRUE(gui_test::find_background(window, &found));
         return found;
       },
       "look"},
      // The logo's place is worked out as the window paints.
      {"logo", window,
       [&] {
         window->Refresh();
         window->Update();
         const vesk_logo_placement& area = window->logo_area;
         return on_screen(window, area.rect_x + area.rect_width / 2,
                          area.rect_y + area.rect_height / 2);
       },
       "west"},
      {"main pane", window->main_display->textctrl, middle(window->main_display->textctrl),
       "score"},
      // Half way up the trough, above the thumb of the filled pane: a page up.
      {"main pane's scrollbar", window->main_display->scrollbar,
       middle(window->main_display->scrollbar), "east",
       [&] { window->debug_fill_main_output(); }},
      {"input line's frame", window->input_window,
       [&] {
         return on_screen(window->input_window, 0,
                          window->input_window->GetClientSize().GetHeight() / 2);
       },
       "north"},
      {"automap's title bar", automap,
       [&] { return on_screen(automap, automap->GetClientSize().GetWidth() / 2, automap_map_y / 2); },
       "south"},
      // The centre of the map, where no compass arrow lies.
      {"automap's map", &automap->renderer, middle(&automap->renderer), "up"},
      {"direction pad button", window->direction_pad->buttons[1],
       middle(window->direction_pad->buttons[1]), "down"},
      {"hint button", window->hint_buttons->buttons[0], middle(window->hint_buttons->buttons[0]),
       "inventory"},
      {"function key button", window->fkey_bar->buttons[0], middle(window->fkey_bar->buttons[0]),
       "equipment"},
      {"channel tab", gossip_display->tab, middle(gossip_display->tab), "where"},
      {"channel tab's small button", gossip_display->tab->small_button,
       middle(gossip_display->tab->small_button), "time"},
      {"channel group button", window->channel_window->group_button,
       middle(window->channel_window->group_button), "weather"},
      {"channel pane", gossip_display->textctrl, middle(gossip_display->textctrl), "news"},
      {"group display", window->group_display, middle(window->group_display), "quest"},
      {"vitals display", window->status_display, middle(window->status_display), "affects"},
      {"status bar's clock", bar,
       [&] { return on_screen(bar, (bar->model.clock_left + bar->model.clock_right) / 2, 10); },
       "time"},
      {"status bar's padlock", bar,
       [&] { return on_screen(bar, (bar->model.lock_x + bar->model.lock_right) / 2, 10); },
       "scan", [&] { window->main_display->freeze_output(); }},
      {"sky", bar->sky, middle(bar->sky), "sleep"},
      // Last: the popup it opens may cover other panels.
      {"popup bar button", notes->button, middle(notes->button), "who"},
  };
  wxUIActionSimulator player;
  for (const click_case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tick_until(window, [&] { return c.target->IsShownOnScreen(); }, 5000));
    c.before();
    line.Clear();
    press_count presses(c.target);
    player.MouseMove(c.at());
    player.MouseClick();
    ASSERT_TRUE(tick_until(window, [&] { return presses.count() > 0; }, 5000));
    player.Text(c.typed);
    EXPECT_TRUE(tick_until(window, [&] { return line.GetValue() == c.typed; }, 5000))
        << "the input line holds '" << line.GetValue() << "'";
  }
  EXPECT_TRUE(window->main_display->is_following());  // the padlock's click
  EXPECT_TRUE(tick_until(window, [&] {
    return test_support::read_file(browser.record()) == vesk_mw::main_web_page();
  }, 10000)) << main_text(window);
  EXPECT_EQ(test_support::wait_for_browsers(), 0);
  window->Destroy();
}

// A frame floating on the main window that was not built to hand its keys over keeps them:
// with a text field of its own, what is typed after a click into the field is the field's,
// and the input line gets none of it.
TEST(ManagedFocus, AFloatingFrameWithATextFieldOfItsOwnKeepsItsKeys) {
  OConfig::setup_default_config(nullptr);
  vesk_mw* window = gui_test::managed_window();
  vesk_frame* notepad = new vesk_frame(window, wxID_ANY, "Notepad", wxPoint(300, 300),
                                       wxSize(320, 120),
                                       wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT);
  wxTextCtrl* field = new wxTextCtrl(notepad, wxID_ANY);
  notepad->Show();
  test_support::managed_frame shown;
  ASSERT_TRUE(tick_until(window, [&] {
    return field->IsShownOnScreen() && test_support::read_managed_frame("Notepad", shown);
  }, event_bound_ms));
  wxUIActionSimulator player;
  player.MouseMove(centre(field->GetScreenRect()));
  player.MouseClick();
  ASSERT_TRUE(tick_until(window, [&] { return notepad->IsActive(); }, event_bound_ms));
  vesk_line_edit& line = window->input_window->line_edit;
  line.Clear();
  player.Text("hello");
  EXPECT_TRUE(tick_until(window, [&] { return field->GetValue() == "hello"; }, event_bound_ms))
      << "the field holds '" << field->GetValue() << "'";
  EXPECT_TRUE(line.GetValue().empty()) << line.GetValue();
  notepad->Destroy();
  window->Destroy();
}

// The main window playing against the local game server (the popup "Notes" defined, every
// line the server receives recorded, the channel tabs on), the character's map alone in its
// frame beside the main window's right edge and the popup open low on the left, its notes
// in it: apart, each over the main window.
class ManagedKeys : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(gui_test::trust_test_server(certs));
    OConfig::setup_default_config(nullptr);
    OConfig::set_channel_window_enable(1);
    window = gui_test::managed_window();
    player = std::make_unique<wxUIActionSimulator>();
    releases = std::make_unique<gui_test::release_count>(&line());
    // The start-up connection goes to the default port, where nothing listens.
    ASSERT_TRUE(tick_until(window, [&] {
      return main_text(window).find("To log in again") != std::string::npos;
    }, event_bound_ms)) << main_text(window);
    server = std::make_unique<test_support::game_server_process>(
        certs.file("server.pem"), certs.file("server.key"),
        std::vector<std::string>{"--packet", "--behaviour", "popups", "--record", record});
    ASSERT_GT(server->port, 0);
    window->commands.process_command(("connect " + std::to_string(server->port)).c_str(), 0);
    ASSERT_TRUE(tick_until(window, [&] {
      return window->session.playing() && window->popup_manager->find_window("Notes");
    }, event_bound_ms)) << main_text(window);
    OConfig::set_automap_frame_position(760, 140);
    if (OConfig::get_automap_docked()) window->toggle_docked_map();
    if (!OConfig::get_automap_display()) window->set_automap_display(1);
    notes = window->popup_manager->find_window("Notes");
    notes->place.move({wxPoint(100, 440)});
    notes->button->toggle_state();  // its command fills it
    map_frame = window->automap_frame;
    const vesk_textctrl_model& notes_lines = notes->display->model.textctrl;
    test_support::managed_frame shown;
    ASSERT_TRUE(tick_until(window, [&] {
      return map_frame->IsShownOnScreen() && notes->IsShownOnScreen() &&
             notes_lines.get_last_line() >= 0 &&
             notes_lines.line_text(0).find("Buy bread") != std::string::npos &&
             test_support::read_managed_frame("Quendris Map", shown) &&
             test_support::read_managed_frame("Your Notes", shown);
    }, event_bound_ms)) << "the popup's first line: "
                        << (notes_lines.get_last_line() >= 0 ? notes_lines.line_text(0) : "");
  }
  void TearDown() override {
    if (window) window->Destroy();
  }

  // The middle of a frame's title bar, where the window manager has it.
  static wxPoint title_bar(const char* title) {
    test_support::managed_frame frame;
    EXPECT_TRUE(test_support::read_managed_frame(title, frame)) << title;
    return wxPoint(frame.x + frame.width / 2, frame.y + (frame.client_y - frame.y) / 2);
  }
  // How often the server received the bytes as a line.
  size_t times_sent(const std::string& line) const {
    return test_support::occurrences(test_support::read_file(record),
                                     test_support::to_hex(line + "\n"));
  }
  // The main window made the active one by a click on its main pane.
  void activate_main_window() {
    player->MouseMove(centre(window->main_display->textctrl->GetScreenRect()));
    player->MouseClick();
    ASSERT_TRUE(tick_until(window, [&] { return window->IsActive(); }, event_bound_ms));
  }
  vesk_line_edit& line() { return window->input_window->line_edit; }
  // A key with modifiers pressed in the main window; returns once the line has handled all
  // of the press.
  void press(int key, int modifiers) {
    const int before = releases->count();
    player->Char(key, modifiers);
    ASSERT_TRUE(tick_until(window, [&] {
      return releases->count() >= before + gui_test::release_count::keys(modifiers);
    }, event_bound_ms));
  }
  // A drag from a pane's top left corner down to its bottom, a third of the way across: over
  // text wherever the pane has it (the channel pane's sits at its bottom, the popup's at its
  // top). With freezing, each step waits for the pane as a player's hand does: the move
  // once the press has taken the pointer (a move while the toolkit takes it may be lost,
  // and a selection made at the release alone does not freeze the pane), the release once
  // the move has frozen it.
  void drag_over(vesk_textctrl* pane, bool freezing = false) {
    const wxSize size = pane->GetClientSize();
    player->MouseMove(pane->ClientToScreen(wxPoint(2, 2)));
    player->MouseDown();
    if (freezing) {
      EXPECT_TRUE(tick_until(window, [&] { return pane->HasCapture(); }, event_bound_ms));
    }
    player->MouseMove(pane->ClientToScreen(wxPoint(size.GetWidth() / 3, size.GetHeight() - 3)));
    if (freezing) {
      EXPECT_TRUE(tick_until(window, [&] { return pane->model.get_frozen() != 0; },
                             event_bound_ms));
    }
    player->MouseUp();
    ASSERT_TRUE(tick_until(window, [&] { return pane->model.has_selection(); }, event_bound_ms));
  }
  // The channel "gossip" filled with lines numbered 1 to count, selected and on the screen.
  vesk_ansi_display* gossip_channel(int count) {
    window->commands.process_command(("gossip " + std::to_string(count)).c_str(), 0);
    const std::string newest = std::to_string(count) + " of " + std::to_string(count);
    vesk_channel_window& channels = *window->channel_window;
    vesk_ansi_display* shown = nullptr;
    const bool filled = tick_until(window, [&] {
      if (!channels.list.find_channel("gossip")) return false;
      channels.list.select_channel("gossip");
      shown = channels.current_display();
      if (!shown || !shown->textctrl->IsShownOnScreen()) return false;
      const vesk_textctrl_model& lines = shown->textctrl->model;
      for (int i = lines.get_last_line(); i >= 0 && i >= lines.get_last_line() - 2; --i)
        if (lines.line_text(i).find(newest) != std::string::npos) return true;
      return false;
    }, event_bound_ms);
    if (!filled) ADD_FAILURE() << "no line '" << newest << "' in the channel shown";
    return filled ? shown : nullptr;
  }

  test_support::temp_dir certs;
  const std::string record = certs.file("record.txt");
  std::unique_ptr<test_support::game_server_process> server;
  vesk_mw* window = nullptr;
  vesk_popup_window* notes = nullptr;
  vesk_automap_frame* map_frame = nullptr;
  // Made once the window is up: XTest aims at the display named then.
  std::unique_ptr<wxUIActionSimulator> player;
  std::unique_ptr<gui_test::release_count> releases;
};

// The map's own frame and a popup float on the main window and have nothing to type into.
// After a click on either's title bar or inside it the frame is the active window, and
// stays so where it stands; the keys typed then, the first one too, reach the input line
// as if typed there, and Return sends the line to the server. What the mouse does there
// goes on: the compass walks, a drag over the popup's text selects it.
TEST_F(ManagedKeys, KeysTypedInTheMapFrameOrAPopupReachTheInputLine) {
  vesk_automap_renderer* map = &window->automap->renderer;
  vesk_textctrl* notes_text = notes->display->textctrl;
  // The compass's arrow above the map's centre.
  const int frame_size = map->model.frame_size;
  const wxPoint arrow(frame_size / 2, frame_size / 4);
  ASSERT_STREQ(automap_direction_word(map->model.direction_at(arrow.x, arrow.y)), "north");
  struct frame_case {
    const char* name;
    wxTopLevelWindow* frame;  // the frame clicked
    wxWindow* pressed;        // the window the press reaches; none for a title bar
    std::function<wxPoint()> at;
    wxPoint drag;             // from the press to the release
    const char* typed;
    const char* walked;       // what the click itself sends, if anything
  };
  const frame_case cases[] = {
      {"map frame's title bar", map_frame, nullptr, [] { return title_bar("Quendris Map"); },
       {}, "look", nullptr},
      // The centre of the map, where no compass arrow lies.
      {"map", map_frame, map, [&] { return centre(map->GetScreenRect()); }, {}, "score",
       nullptr},
      {"map's compass", map_frame, map, [&] { return map->ClientToScreen(arrow); }, {},
       "inventory", "north"},
      {"popup's title bar", notes, nullptr, [] { return title_bar("Your Notes"); }, {}, "who",
       nullptr},
      {"popup's text", notes, notes_text,
       [&] { return notes_text->ClientToScreen(wxPoint(4, 6)); }, {}, "equipment", nullptr},
      {"popup's text, dragged over", notes, notes_text,
       [&] { return notes_text->ClientToScreen(wxPoint(4, 6)); }, {60, 0}, "time", nullptr},
  };
  for (const frame_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The main window active first: the click is what makes the frame so.
    activate_main_window();
    const std::string title(c.frame->GetTitle().utf8_str());
    test_support::managed_frame before;
    ASSERT_TRUE(test_support::read_managed_frame(title, before));
    notes_text->model.clear_selection();
    const size_t walked_before = c.walked ? times_sent(c.walked) : 0;

    std::unique_ptr<press_count> presses;
    if (c.pressed) presses = std::make_unique<press_count>(c.pressed);
    const wxPoint at = c.at();
    player->MouseMove(at);
    player->MouseDown();
    if (c.drag != wxPoint()) player->MouseMove(at + c.drag);
    player->MouseUp();
    ASSERT_TRUE(tick_until(window, [&] {
      return c.frame->IsActive() && (!presses || presses->count() > 0);
    }, event_bound_ms));
    player->Text(c.typed);
    player->Char(WXK_RETURN);
    EXPECT_TRUE(tick_until(window, [&] { return times_sent(c.typed) == 1; }, event_bound_ms))
        << "the input line holds '" << line().GetValue() << "'";
    EXPECT_TRUE(line().GetValue().empty()) << line().GetValue();

    // The frame still the active one, where it stood, above the main window.
    EXPECT_TRUE(c.frame->IsActive());
    test_support::managed_frame after;
    EXPECT_TRUE(test_support::read_managed_frame(title, after));
    EXPECT_EQ(wxPoint(after.x, after.y), wxPoint(before.x, before.y));
    const std::vector<std::string> order = test_support::stacking_order();
    const std::string main_title(window->GetTitle().utf8_str());
    EXPECT_GT(std::find(order.begin(), order.end(), title) - order.begin(),
              std::find(order.begin(), order.end(), main_title) - order.begin());
    if (c.walked) {
      EXPECT_EQ(times_sent(c.walked), walked_before + 1);
    }
    if (c.drag != wxPoint()) {
      EXPECT_TRUE(notes_text->model.has_selection());
    }
  }

  // A line typed in the popup that ends the connection takes the popup away while its own
  // key is being handled; the client goes on, and once the window manager has made the
  // main window active again (keys typed before go to no window) typing reaches the input
  // line.
  player->MouseMove(title_bar("Your Notes"));
  player->MouseClick();
  ASSERT_TRUE(tick_until(window, [&] { return notes->IsActive(); }, event_bound_ms));
  player->Text("//disconnect");
  player->Char(WXK_RETURN);
  ASSERT_TRUE(tick_until(window, [&] {
    return !window->session.is_connected() && !window->popup_manager->has_popups() &&
           window->IsActive();
  }, event_bound_ms)) << main_text(window);
  line().Clear();
  player->Text("north");
  EXPECT_TRUE(tick_until(window, [&] { return line().GetValue() == "north"; }, event_bound_ms))
      << "the input line holds '" << line().GetValue() << "'";
}

// Tab never takes the keyboard from the input line: typed with or without Shift or Ctrl
// in the main window, or while the map's frame or the popup is the active window, it does
// nothing, and the keys typed right after it, with Return, send the whole word. The input
// line's own frame, given the focus the toolkit's way (as GTK's Tab did), hands it on to
// the line.
TEST_F(ManagedKeys, AfterATabTheKeysTypedReachTheInputLine) {
  const struct {
    const char* name;
    std::function<void()> activate;
    int modifiers;  // held with the Tab
    const char* before;
    const char* after;
  } cases[] = {
      {"main window", [&] { activate_main_window(); }, wxMOD_NONE, "lo", "ok"},
      {"main window, Shift+Tab", [&] { activate_main_window(); }, wxMOD_SHIFT, "sc", "ore"},
      {"main window, Ctrl+Tab", [&] { activate_main_window(); }, wxMOD_CONTROL, "we", "st"},
      {"popup", [&] {
         player->MouseMove(title_bar("Your Notes"));
         player->MouseClick();
         ASSERT_TRUE(tick_until(window, [&] { return notes->IsActive(); }, event_bound_ms));
       }, wxMOD_NONE, "wh", "o"},
      {"map frame", [&] {
         player->MouseMove(title_bar("Quendris Map"));
         player->MouseClick();
         ASSERT_TRUE(tick_until(window, [&] { return map_frame->IsActive(); }, event_bound_ms));
       }, wxMOD_NONE, "ea", "st"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.activate();
    line().Clear();
    player->Text(c.before);
    player->Char(WXK_TAB, c.modifiers);
    player->Text(c.after);
    player->Char(WXK_RETURN);
    const std::string word = std::string(c.before) + c.after;
    EXPECT_TRUE(tick_until(window, [&] { return times_sent(word) == 1; }, event_bound_ms))
        << "the input line holds '" << line().GetValue() << "'";
  }

  // The input line's frame itself given the focus, as GTK's focus chain gives it.
  activate_main_window();
  line().Clear();
  window->input_window->wxWindow::SetFocus();
  player->Text("up");
  player->Char(WXK_RETURN);
  EXPECT_TRUE(tick_until(window, [&] { return times_sent("up") == 1; }, event_bound_ms))
      << "the input line holds '" << line().GetValue() << "'";
}

// Ctrl+C over a selection in any of the client's text panes, as a player copies, sends
// nothing: the selection stays on the primary selection, as another program reads it (of
// two panes' selections the one made last), the panes' selections and the line go, and
// typing goes on. Without a selection Ctrl+C clears the line and sends the break.
TEST_F(ManagedKeys, CtrlCOverASelectionInAnyPaneClearsItAndSendsNothing) {
  window->debug_fill_main_output();  // text wherever the main pane is dragged over
  window->commands.process_command("gossip", 0);
  ASSERT_TRUE(tick_until(window, [&] {
    return window->channel_window->list.find_channel("gossip") != nullptr;
  }, event_bound_ms)) << main_text(window);
  window->channel_window->list.select_channel("gossip");
  vesk_textctrl* main_pane = window->main_display->textctrl;
  vesk_textctrl* channel_pane = window->channel_window->current_display()->textctrl;
  vesk_textctrl* notes_pane = notes->display->textctrl;
  auto channel_text = [&] {
    std::string all;
    for (int i = 0; i <= channel_pane->model.get_last_line(); ++i)
      all += channel_pane->model.line_text(i) + "\n";
    return all;
  };
  ASSERT_TRUE(tick_until(window, [&] {
    return channel_pane->IsShownOnScreen() &&
           channel_text().find("fair winds") != std::string::npos;
  }, event_bound_ms)) << channel_text();

  // What a program other than the client reads from the primary selection.
  auto read_selection = [&] {
    return test_support::run_process(
               {"xclip", "-selection", "primary", "-o"},
               {std::string("DISPLAY=") + gui_test::display_name()}, "", event_bound_ms,
               [&] {
                 gui_test::pump_events_until([] { return false; }, 5);
                 return false;
               }).output;
  };
  const struct {
    const char* name;
    std::vector<vesk_textctrl*> dragged;  // in turn; the last is the one copied
    const char* before;  // typed before the selection, cleared by Ctrl+C
    const char* after;   // typed after Ctrl+C, then Return
  } cases[] = {
      {"main pane", {main_pane}, "ki", "kick"},
      {"channel pane", {channel_pane}, "sm", "smile"},
      {"popup", {notes_pane}, "wa", "wave"},
      {"main pane, then the popup", {main_pane, notes_pane}, "n", "nod"},
      {"popup, then the main pane", {notes_pane, main_pane}, "sh", "shrug"},
  };
  const size_t breaks = times_sent("\x03");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    activate_main_window();
    line().Clear();
    player->Text(c.before);
    ASSERT_TRUE(tick_until(window, [&] { return line().GetValue() == c.before; },
                           event_bound_ms));
    for (vesk_textctrl* pane : c.dragged) drag_over(pane);
    const std::string selected = c.dragged.back()->interaction.selection_text();
    ASSERT_FALSE(selected.empty());
    player->Char('c', wxMOD_CONTROL);
    ASSERT_TRUE(tick_until(window, [&] {
      return !main_pane->model.has_selection() && !channel_pane->model.has_selection() &&
             !notes_pane->model.has_selection();
    }, event_bound_ms));
    ASSERT_TRUE(tick_until(window, [&] { return line().IsEmpty(); }, event_bound_ms));
    player->Text(c.after);
    player->Char(WXK_RETURN);
    EXPECT_TRUE(tick_until(window, [&] { return times_sent(c.after) == 1; }, event_bound_ms))
        << "the input line holds '" << line().GetValue() << "'";
    EXPECT_EQ(read_selection(), selected);
    EXPECT_EQ(times_sent("\x03"), breaks);
  }

  // No selection anywhere: the break, and the line typed before goes.
  activate_main_window();
  line().Clear();
  player->Text("xx");
  player->Char('c', wxMOD_CONTROL);
  EXPECT_TRUE(tick_until(window, [&] { return times_sent("\x03") == breaks + 1; },
                         event_bound_ms));
  player->Text("bow");
  player->Char(WXK_RETURN);
  EXPECT_TRUE(tick_until(window, [&] { return times_sent("bow") == 1; }, event_bound_ms))
      << "the input line holds '" << line().GetValue() << "'";
  EXPECT_EQ(times_sent("xxbow"), 0u);
}

// A pane's newest line at its bottom row, and the pane following what comes.
bool shows_newest(vesk_ansi_display* pane) {
  const vesk_textctrl_model& lines = pane->textctrl->model;
  return pane->is_following() && lines.get_scroll_position() >= lines.get_last_line();
}

// Escape and Ctrl+Q bring the newest text back one pane a press: the main display's first
// (scrolled back with PageUp) and nothing else, then, once it follows, the channel's
// (scrolled back with the wheel); the line keeps its text throughout. The Ctrl key reaches
// the line first and, typing nothing, brings nothing back, whether or not the player keeps
// the scrollback locked.
TEST_F(ManagedKeys, EscapeAndCtrlQBringBackTheMainDisplayThenTheChannel) {
  vesk_ansi_display* channel = gossip_channel(300);
  ASSERT_TRUE(channel);
  vesk_ansi_display* main = window->main_display;
  vesk_textctrl* channel_pane = channel->textctrl;
  const struct {
    const char* name;
    int key, modifiers;
    bool locked;  // "Locking Scrollback"
  } cases[] = {
      {"Escape", WXK_ESCAPE, wxMOD_NONE, false},
      {"Ctrl+Q, scrollback locked", 'q', wxMOD_CONTROL, true},
      {"Ctrl+Q", 'q', wxMOD_CONTROL, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OConfig::set_locking_scrollback_enable(c.locked ? 1 : 0);
    activate_main_window();
    line().Clear();
    player->Text("abc");
    ASSERT_TRUE(tick_until(window, [&] { return line().GetValue() == "abc"; }, event_bound_ms));
    ASSERT_TRUE(shows_newest(channel) && shows_newest(main));
    // Two notches of the wheel up over the channel's text, PageUp in the input line.
    const wxPoint over = channel_pane->ClientToScreen(
        wxPoint(channel_pane->GetClientSize().GetWidth() / 2, 6));
    ASSERT_EQ(test_support::xdotool("mousemove --sync " + std::to_string(over.x) + " " +
                                    std::to_string(over.y) + " click --repeat 2 4"), 0);
    player->Char(WXK_PAGEUP);
    ASSERT_TRUE(tick_until(window, [&] {
      return !channel->is_following() && !main->is_following() &&
             channel_pane->model.get_scroll_position() < channel_pane->model.get_last_line();
    }, event_bound_ms));

    press(c.key, c.modifiers);
    EXPECT_TRUE(shows_newest(main));
    EXPECT_FALSE(channel->is_following());
    EXPECT_EQ(line().GetValue().ToStdString(), "abc");
    player->Char(c.key, c.modifiers);
    EXPECT_TRUE(tick_until(window, [&] { return shows_newest(channel); }, event_bound_ms));
    EXPECT_TRUE(shows_newest(main));
    EXPECT_EQ(line().GetValue().ToStdString(), "abc");
  }
}

// A drag over the main pane and over the channel's selects their text and freezes both.
// Escape then brings back the main display, then the channel, and only the third press
// clears the line and both selections; what is typed next reaches the server whole.
TEST_F(ManagedKeys, EscapeClearsTheLineAndTheSelectionsOnlyOnceEveryPaneFollows) {
  vesk_ansi_display* channel = gossip_channel(300);
  ASSERT_TRUE(channel);
  vesk_ansi_display* main = window->main_display;
  activate_main_window();
  line().Clear();
  player->Text("abc");
  ASSERT_TRUE(tick_until(window, [&] { return line().GetValue() == "abc"; }, event_bound_ms));
  drag_over(main->textctrl, true);
  drag_over(channel->textctrl, true);
  ASSERT_FALSE(main->is_following());
  ASSERT_FALSE(channel->is_following());
  auto selections = [&] {
    return int(main->textctrl->model.has_selection()) +
           int(channel->textctrl->model.has_selection());
  };

  player->Char(WXK_ESCAPE);
  ASSERT_TRUE(tick_until(window, [&] { return main->is_following(); }, event_bound_ms));
  EXPECT_FALSE(channel->is_following());
  EXPECT_EQ(selections(), 2);
  EXPECT_EQ(line().GetValue().ToStdString(), "abc");

  player->Char(WXK_ESCAPE);
  ASSERT_TRUE(tick_until(window, [&] { return channel->is_following(); }, event_bound_ms));
  EXPECT_EQ(selections(), 2);
  EXPECT_EQ(line().GetValue().ToStdString(), "abc");

  player->Char(WXK_ESCAPE);
  EXPECT_TRUE(tick_until(window, [&] { return line().IsEmpty() && selections() == 0; },
                         event_bound_ms))
      << "the line holds '" << line().GetValue() << "', " << selections() << " selections";
  player->Text("wave");
  player->Char(WXK_RETURN);
  EXPECT_TRUE(tick_until(window, [&] { return times_sent("wave") == 1; }, event_bound_ms))
      << "the input line holds '" << line().GetValue() << "'";
  EXPECT_EQ(times_sent("abcwave"), 0u);
}

// The same on each desktop that frames the windows: openbox, xfwm4, and icewm, which maps a
// dialog whose parent is not the active window in the back unless asked to bring it forward.
class ManagedKeysOnEachDesktop : public ManagedKeys,
                                 public ::testing::WithParamInterface<test_support::manager_kind> {
protected:
  void SetUp() override {
    ASSERT_TRUE(gui_test::use_window_manager(GetParam()));
    ManagedKeys::SetUp();
  }
};

// File / Disconnect and File / Save and Quit chosen with the keys while the map's frame or
// the popup has them: the dialog comes up with the keyboard, and Escape closes it.
TEST_P(ManagedKeysOnEachDesktop, AnExitDialogOpenedFromTheMapFrameOrAPopupTakesTheKeys) {
  int menus_opened = 0;
  window->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
    ++menus_opened;
    event.Skip();
  });
  // A click inside the frame: xfwm4 holds the keys typed soon after a click on a title bar
  // while it waits for a second click.
  const struct {
    wxTopLevelWindow* frame;
    wxWindow* clicked;
  } frames[] = {{map_frame, &window->automap->renderer}, {notes, notes->display->textctrl}};
  const struct {
    char item;  // the mnemonic of the File menu's item
    wxDialog* dialog;
  } items[] = {{'d', window->exit_dialogs->disconnect_dialog},
               {'q', window->exit_dialogs->save_quit_dialog}};
  for (const auto& from : frames)
    for (const auto& item : items) {
      SCOPED_TRACE(from.frame->GetTitle().ToStdString() + ", File / " + item.item);
      player->MouseMove(centre(from.clicked->GetScreenRect()));
      player->MouseClick();
      ASSERT_TRUE(tick_until(window, [&] { return from.frame->IsActive(); }, event_bound_ms));
      const int opened = menus_opened;
      player->Char('f', wxMOD_ALT);
      ASSERT_TRUE(tick_until(window, [&] { return menus_opened > opened; }, event_bound_ms));
      player->Char(item.item);
      EXPECT_TRUE(tick_until(window, [&] {
        return item.dialog->IsShownOnScreen() && item.dialog->IsActive();
      }, event_bound_ms)) << (item.dialog->IsShown() ? "shown without the keyboard" : "not shown");
      player->Char(WXK_ESCAPE);
      EXPECT_TRUE(tick_until(window, [&] { return !item.dialog->IsShown(); }, event_bound_ms));
      EXPECT_TRUE(window->session.is_connected());
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, ManagedKeysOnEachDesktop,
                         ::testing::Values(test_support::manager_kind::openbox,
                                           test_support::manager_kind::xfwm4,
                                           test_support::manager_kind::icewm),
                         [](const ::testing::TestParamInfo<test_support::manager_kind>& info) {
                           return std::string(test_support::manager_name(info.param));
                         });

}  // namespace
