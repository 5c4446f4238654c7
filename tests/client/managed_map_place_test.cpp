// Where the map's own frame comes up under a window manager (openbox on a display of this
// program's own), read back from the X server: closed by the player, then shown again by
// a login to a character whose configuration file remembers another place for it; left
// open through such a login; dragged by the player, then a login to a character whose map
// is docked or not, a save and a start from the saved files; on the main window after a
// start; moved after a popup of its kind showed and hid, then saved and started again;
// at the map's size each time it is undocked; and, with no place remembered, over the
// main window's client area, with no window manager too. The files the cases write hold
// places as an earlier release kept them, the frame's corner.
// A program of its own: the toolkit keeps a kind of frame's borders process-wide, so the
// frames shown here start from borders no other test left.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/automap_frame_place.h"
#include "client/config.h"
#include "client/config_files.h"
#include "client/main_window.h"
#include "client/popup_windows.h"
#include "display/automap_window.h"
#include "foundation/config_dir.h"
#include "tests/support/config_home_case.h"
#include "tests/support/gui_environment.h"
#include "tests/support/managed_window.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_support.h"

namespace {

using gui_test::main_text;
using gui_test::tick_until;
using test_support::event_bound_ms;

// Where the X server has the window's client area (asked of the server each time).
wxPoint client_origin(wxWindow* window) { return window->ClientToScreen(wxPoint(0, 0)); }

std::string where(wxWindow* frame) {
  const wxPoint origin = client_origin(frame);
  return "the frame's client area is at " + std::to_string(origin.x) + "," +
         std::to_string(origin.y);
}

// A HOME of the test's with the client's configuration folder in it, entered as the client
// does at start, holding two characters whose maps stand in their own frames, each at a
// place of its own: "Rover", the last one played, and "Wanderer", whom the local server
// logs in.
class MapFramePlace : public gui_test::config_home_case {
protected:
  // With wanderer_docked, Wanderer's map is docked (its frame's place is remembered still).
  void remember_map_frames(const wxPoint& rover, const wxPoint& wanderer,
                           bool wanderer_docked = false) const {
    test_support::write_file(folder() + "/quendris.cfg",
                             "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                             "<system_config_list>\n  <curr_config>Rover</curr_config>\n"
                             "</system_config_list>\n");
    std::filesystem::create_directories(folder() + "/char_configs");
    for (const auto& [name, place] : {std::pair{"Rover", rover}, std::pair{"Wanderer", wanderer}})
      test_support::write_file(folder() + "/char_configs/" + name + ".cfg",
                               std::string("<single_config>\n  <name>") + name + "</name>\n"
                               "  <automap_docked>" +
                               (wanderer_docked && name == std::string("Wanderer") ? "1" : "0") +
                               "</automap_docked>\n"
                               "  <automap_display>1</automap_display>\n"
                               "  <automap_frame_x>" + std::to_string(place.x) +
                               "</automap_frame_x>\n  <automap_frame_y>" +
                               std::to_string(place.y) + "</automap_frame_y>\n"
                               "</single_config>\n");
  }
  // The frame on the screen with its outer corner at place (a place in a file of an
  // earlier release): the X server has its client area below the title bar there, and two
  // readings with the events between them handled agree (the server sends the event of a
  // move before its answer to a reading, so no move of the frame is still on its way).
  bool frame_at(wxTopLevelWindow* frame, const wxPoint& place) {
    wxPoint last(-1, -1);
    return tick_until(window, [&] {
      const wxPoint origin = client_origin(frame);
      if (!frame->IsShownOnScreen() || origin.x < place.x || origin.x >= place.x + 16 ||
          origin.y < place.y || origin.y >= place.y + 48) {
        last = wxPoint(-1, -1);
        return false;
      }
      const wxPoint before = last;
      last = origin;
      return last == before;
    }, event_bound_ms);
  }
  // The map frame as the X server has it once it has settled: mapped, done() holding, and
  // two readings with the events between them handled agreeing.
  bool server_frame(test_support::managed_frame& frame,
                    const std::function<bool(const test_support::managed_frame&)>& done) {
    std::string last;
    return tick_until(window, [&] {
      test_support::managed_frame now;
      if (!window->automap_frame->IsShownOnScreen() ||
          !test_support::read_managed_frame("Quendris Map", now)) {
        last.clear();
        return false;
      }
      frame = now;
      if (!done(now)) {
        last.clear();
        return false;
      }
      const std::string before = last;
      last = std::to_string(now.x) + "," + std::to_string(now.y) + " " +
             std::to_string(now.client_width) + "x" + std::to_string(now.client_height);
      return last == before;
    }, event_bound_ms);
  }
  // The frame on the screen with its client area at place, the same on two readings.
  bool client_at(wxTopLevelWindow* frame, const wxPoint& place) {
    wxPoint last(-1, -1);
    return tick_until(window, [&] {
      const wxPoint before = last;
      last = frame->IsShownOnScreen() ? client_origin(frame) : wxPoint(-1, -1);
      return last == place && before == last;
    }, event_bound_ms);
  }
  // The player drags the map frame by its title bar by the offset; its client area's corner
  // where the window manager put it.
  wxPoint drag_frame(const wxPoint& offset) {
    test_support::managed_frame start;
    EXPECT_TRUE(server_frame(start, [](const test_support::managed_frame&) { return true; }));
    const wxPoint grab(start.x + 40, start.y + (start.client_y - start.y) / 2);
    wxUIActionSimulator player;
    player.MouseMove(grab);
    player.MouseDown();
    for (int step = 1; step <= 4; ++step) player.MouseMove(grab + offset * step / 4);
    player.MouseUp();
    test_support::managed_frame moved;
    EXPECT_TRUE(server_frame(moved, [&](const test_support::managed_frame& now) {
      return now.x != start.x || now.y != start.y;
    }));
    return {moved.client_x, moved.client_y};
  }
  // The client saves as its exit does and starts again from the saved files.
  void restart() {
    window->map_frame_place->store();
    EXPECT_TRUE(save_system_config());
    window->Destroy();
    window = nullptr;
    gui_test::pump_events_until([] { return false; }, 100);
    server.reset();
    load_configuration();
    window = gui_test::managed_window();
  }
  // The remembered place of the character's map frame in its file.
  std::string stored_place(const char* name) const {
    const std::string text = test_support::read_file(folder() + "/char_configs/" + name + ".cfg");
    const size_t x = text.find("<automap_frame_x>"), y = text.find("<automap_frame_y>");
    if (x == std::string::npos || y == std::string::npos) return "none";
    return std::to_string(atoi(text.c_str() + x + 17)) + "," +
           std::to_string(atoi(text.c_str() + y + 17));
  }
};

std::string text(const wxPoint& place) {
  return std::to_string(place.x) + "," + std::to_string(place.y);
}

// The titles of the managed windows from the bottom of the stacking order up.
std::string stacking() {
  std::string titles;
  for (const std::string& title : test_support::stacking_order()) titles += "[" + title + "] ";
  return titles;
}

bool map_above_main() {
  const std::vector<std::string> order = test_support::stacking_order();
  const auto map = std::find(order.begin(), order.end(), "Quendris Map");
  const auto main = std::find(order.begin(), order.end(), "Quendris");
  return map != order.end() && main != order.end() && map > main;
}

// The map frame, closed by the player, comes back at the place of the character logged in
// next, not where it stood for the last one.
TEST_F(MapFramePlace, AFrameShownAgainAfterALoginStandsAtTheNewCharactersPlace) {
  const wxPoint rover(520, 140), wanderer(180, 460);
  remember_map_frames(rover, wanderer);
  load_configuration();
  window = gui_test::managed_window();
  wxTopLevelWindow* frame = window->automap_frame;
  ASSERT_TRUE(frame_at(frame, rover)) << where(frame);
  frame->Close();
  ASSERT_FALSE(frame->IsShown());

  connect_to_server();
  ASSERT_TRUE(tick_until(window, [&] { return window->session.playing(); }, event_bound_ms))
      << main_text(window);
  ASSERT_EQ(OConfig::get_automap_display(), 1);  // Wanderer's record, with the map shown
  EXPECT_TRUE(frame_at(frame, wanderer)) << where(frame);
  window->session.disconnect("Connection to server closed.\n");
}

// A frame left open through a login to another character moves to that character's
// place; the place it stood at for the one before, moved there by the program, stays that
// one's, and a save writes each character's own place into its file: where the client
// area stands.
TEST_F(MapFramePlace, AFrameLeftOpenThroughALoginMovesToTheNewCharactersPlace) {
  const wxPoint rover(520, 140), wanderer(180, 460), dragged(600, 200);
  remember_map_frames(rover, wanderer);
  load_configuration();
  window = gui_test::managed_window();
  wxTopLevelWindow* frame = window->automap_frame;
  ASSERT_TRUE(frame_at(frame, rover)) << where(frame);
  frame->Move(dragged);
  ASSERT_TRUE(client_at(frame, dragged)) << where(frame);

  connect_to_server();
  ASSERT_TRUE(tick_until(window, [&] { return window->session.playing(); }, event_bound_ms))
      << main_text(window);
  ASSERT_TRUE(frame->IsShown());
  EXPECT_TRUE(frame_at(frame, wanderer)) << where(frame);
  const wxPoint wanderer_client = client_origin(frame);
  window->session.disconnect("Connection to server closed.\n");
  // Saved as the window saves.
  window->map_frame_place->store();
  ASSERT_TRUE(save_system_config());
  for (const auto& [name, place] :
       {std::pair{"Rover", dragged}, std::pair{"Wanderer", wanderer_client}}) {
    const std::string text =
        test_support::read_file(folder() + "/char_configs/" + name + ".cfg");
    EXPECT_NE(text.find("<automap_frame_x>" + std::to_string(place.x) +
                        "</automap_frame_x>\n  <automap_frame_y>" + std::to_string(place.y) +
                        "</automap_frame_y>"),
              std::string::npos)
        << name << ":\n" << text;
  }
}

// The frame the player dragged keeps that place for its character through a login to
// another one, whose map is docked or stands in the frame at that one's own place, and a
// start from the saved files: each character's place is its own, where the frame's client
// area was dragged to.
TEST_F(MapFramePlace, ADraggedPlaceStaysTheCharactersThroughALoginAndARestart) {
  for (const bool docked : {true, false}) {
    SCOPED_TRACE(docked ? "Wanderer's map docked" : "Wanderer's map in its frame");
    const wxPoint rover(700, 150), wanderer(180, 460);
    remember_map_frames(rover, wanderer, docked);
    load_configuration();
    window = gui_test::managed_window();
    ASSERT_TRUE(frame_at(window->automap_frame, rover)) << where(window->automap_frame);
    const wxPoint dragged = drag_frame({-300, 250});

    connect_to_server();
    ASSERT_TRUE(tick_until(window, [&] {
      return window->session.playing() && window->automap_frame->IsShown() != docked;
    }, event_bound_ms)) << main_text(window);
    restart();  // as Wanderer, the last one played
    if (docked) {
      EXPECT_FALSE(window->automap_frame->IsShown());
      window->toggle_docked_map();
    }
    EXPECT_TRUE(frame_at(window->automap_frame, wanderer)) << where(window->automap_frame);
    EXPECT_EQ(stored_place("Rover"), text(dragged));
    // Shown, its place of an earlier release became its client area's; never shown, it
    // stays as it was.
    EXPECT_EQ(stored_place("Wanderer"),
              text(docked ? wanderer : client_origin(window->automap_frame)));
    window->Destroy();
    window = nullptr;
    gui_test::pump_events_until([] { return false; }, 100);
  }
}

// The toolkit keeps the borders of a kind of frame process-wide and takes a frame the
// window manager lets go of as borderless; the popups and the map's own frame are of one
// kind. After a popup showed and hid, the map frame moved is stored where the X server has
// its client area, and the next start brings it back there.
TEST_F(MapFramePlace, AFrameMovedAfterAPopupHidIsStoredWhereItStands) {
  remember_map_frames({520, 140}, {180, 460});
  load_configuration();
  window = gui_test::managed_window();
  connect_to_server({"--behaviour", "popups"});
  ASSERT_TRUE(tick_until(window, [&] {
    return window->session.playing() && window->popup_manager->has_popups() &&
           window->automap_frame->IsShown();
  }, event_bound_ms)) << main_text(window);
  test_support::managed_frame start;
  ASSERT_TRUE(server_frame(start, [](const test_support::managed_frame&) { return true; }));

  vesk_popup_window* popup = window->popup_manager->find_window("Notes");
  ASSERT_NE(popup, nullptr);
  test_support::managed_frame notes;
  popup->button->toggle_state();
  ASSERT_TRUE(tick_until(window, [&] {
    return popup->IsShownOnScreen() && test_support::read_managed_frame("Your Notes", notes);
  }, event_bound_ms));
  popup->button->toggle_state();
  ASSERT_TRUE(tick_until(window, [&] {
    return !popup->IsShown() && !test_support::read_managed_frame("Your Notes", notes);
  }, event_bound_ms));

  window->automap_frame->Move(wxPoint(start.x, start.y) + wxPoint(150, -120));
  test_support::managed_frame moved;
  ASSERT_TRUE(server_frame(moved, [&](const test_support::managed_frame& now) {
    return now.x != start.x || now.y != start.y;
  }));
  const wxPoint corner(moved.client_x, moved.client_y);
  // The save the window makes, while the frame stands there.
  window->map_frame_place->store();
  ASSERT_TRUE(save_system_config());
  EXPECT_EQ(stored_place("Wanderer"), text(corner));

  restart();  // as Wanderer, the last one played
  test_support::managed_frame again;
  EXPECT_TRUE(server_frame(again, [&](const test_support::managed_frame& now) {
    return now.client_x == corner.x && now.client_y == corner.y;
  })) << "the frame's client area is at " << again.client_x << "," << again.client_y;
}

// After a start the frame floats on the main window, which the window manager maps after
// it: it stands above the main window in the stacking order, and stays so when the player
// clicks the main window, which raises it. Twice: a first start in a process may wait for
// the window manager's word on the frames' borders, a second one knows them.
TEST_F(MapFramePlace, AfterAStartTheFrameFloatsOnTheMainWindow) {
  const wxPoint rover(400, 200);
  remember_map_frames(rover, {180, 460});
  load_configuration();
  window = gui_test::managed_window();
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    if (start == 2) restart();
    ASSERT_TRUE(frame_at(window->automap_frame, rover)) << where(window->automap_frame);
    EXPECT_TRUE(tick_until(window, map_above_main, event_bound_ms)) << stacking();
    wxPoint background;
    ASSERT_TRUE(gui_test::find_background(window, &background));
    gui_test::press_count presses(window);
    wxUIActionSimulator player;
    player.MouseMove(background);
    player.MouseClick();
    ASSERT_TRUE(tick_until(window, [&] { return presses.count() > 0; }, event_bound_ms));
    EXPECT_TRUE(tick_until(window, map_above_main, event_bound_ms)) << stacking();
  }
}

// A frame with no place remembered comes up over the main window's client area, the
// corner of its frame at the area's, below the menu bar: with no window manager the
// toolkit would leave it at the screen's corner, over the main window's menus, where the
// player cannot move it. Under openbox likewise. Read from the X server (the toolkit's
// reading can be off by the borders another case's window manager left it with).
TEST_F(MapFramePlace, AFrameWithNoPlaceComesUpOverTheMainWindowsClientArea) {
  for (const test_support::manager_kind kind :
       {test_support::manager_kind::none, test_support::manager_kind::openbox}) {
    SCOPED_TRACE(test_support::manager_name(kind));
    ASSERT_TRUE(gui_test::use_window_manager(kind));
    load_configuration();  // a fresh folder: the map docked, no place remembered
    // The main window where the window manager, if any, puts it; the frame is shown once
    // the main window is on the screen.
    setenv("DISPLAY", gui_test::display_name(), 1);
    window = gui_test::show_main_window();
    window->toggle_docked_map();
    wxPoint area, corner;
    std::string last;
    EXPECT_TRUE(tick_until(window, [&] {
      test_support::managed_frame frame;
      if (!window->automap_frame->IsShownOnScreen()) return false;
      area = client_origin(window);
      if (kind == test_support::manager_kind::none)
        corner = client_origin(window->automap_frame);  // no borders
      else if (test_support::read_managed_frame("Quendris Map", frame))
        corner = {frame.x, frame.y};
      else
        return false;
      const std::string before = last;
      last = text(area) + " " + text(corner);
      return corner == area && last == before;
    }, event_bound_ms)) << "the frame's corner is at " << text(corner)
                        << ", the main window's client area at " << text(area);
    window->Destroy();
    window = nullptr;
    gui_test::pump_events_until([] { return false; }, 100);
  }
}

// Undocked, docked and undocked again, and so on, the frame's client area is the map's
// size every time, as the X server has it once the window system has laid the mapped frame
// out (the toolkit has heard of its borders); so is the map's.
TEST_F(MapFramePlace, TheFrameHoldsTheMapAtItsSizeEachTimeItIsUndocked) {
  load_configuration();  // a fresh folder: the map docked
  window = gui_test::managed_window();
  vesk_automap_window* map = window->automap;
  wxTopLevelWindow* automap_frame = window->automap_frame;
  const wxSize size(map->get_width(), map->get_height());
  for (int undocking = 1; undocking <= 3; ++undocking) {
    SCOPED_TRACE("undocking " + std::to_string(undocking));
    window->toggle_docked_map();
    ASSERT_EQ(OConfig::get_automap_docked(), 0);
    test_support::managed_frame frame;
    EXPECT_TRUE(server_frame(frame, [&](const test_support::managed_frame& now) {
      return automap_frame->GetSize() != automap_frame->GetClientSize() &&
             automap_frame->GetClientSize() == size && now.client_width == size.GetWidth() &&
             now.client_height == size.GetHeight();
    })) << frame.client_width << "x" << frame.client_height;
    EXPECT_EQ(map->get_width(), size.GetWidth());
    EXPECT_EQ(map->get_height(), size.GetHeight());
    // Docked again; the window manager lets the frame go.
    window->toggle_docked_map();
    test_support::managed_frame gone;
    ASSERT_TRUE(tick_until(window, [&] {
      return !test_support::read_managed_frame("Quendris Map", gone);
    }, event_bound_ms));
  }
}

}  // namespace
