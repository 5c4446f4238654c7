// Where the map's own frame comes up under a window manager (openbox on a display of this
// program's own), read back from the X server: closed by the player, then shown again by
// a login to a character whose configuration file remembers another place for it; or left
// open through such a login.
// A program of its own: the toolkit keeps a kind of frame's borders process-wide, so the
// frames shown here start from borders no other test left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "client/automap_frame_place.h"
#include "client/config.h"
#include "client/config_files.h"
#include "client/main_window.h"
#include "display/automap_window.h"
#include "foundation/config_dir.h"
#include "tests/support/config_home_case.h"
#include "tests/support/gui_environment.h"
#include "tests/support/managed_window.h"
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
  void remember_map_frames(const wxPoint& rover, const wxPoint& wanderer) const {
    test_support::write_file(folder() + "/quendris.cfg",
                             "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                             "<system_config_list>\n  <curr_config>Rover</curr_config>\n"
                             "</system_config_list>\n");
    std::filesystem::create_directories(folder() + "/char_configs");
    for (const auto& [name, place] : {std::pair{"Rover", rover}, std::pair{"Wanderer", wanderer}})
      test_support::write_file(folder() + "/char_configs/" + name + ".cfg",
                               std::string("<single_config>\n  <name>") + name + "</name>\n"
                               "  <automap_docked>0</automap_docked>\n"
                               "  <automap_display>1</automap_display>\n"
                               "  <automap_frame_x>" + std::to_string(place.x) +
                               "</automap_frame_x>\n  <automap_frame_y>" +
                               std::to_string(place.y) + "</automap_frame_y>\n"
                               "</single_config>\n");
  }
  // The frame on the screen with its outer corner at place: the X server has its client
  // area below the title bar there, the toolkit has heard of the place, and two readings
  // with the events between them handled agree (the server sends the event of a move
  // before its answer to a reading, so no move of the frame is still on its way).
  bool frame_at(wxTopLevelWindow* frame, const wxPoint& place) {
    wxPoint last(-1, -1);
    return tick_until(window, [&] {
      const wxPoint origin = client_origin(frame);
      if (!frame->IsShownOnScreen() || origin.x < place.x || origin.x >= place.x + 16 ||
          origin.y < place.y || origin.y >= place.y + 48 || frame->GetPosition() != place) {
        last = wxPoint(-1, -1);
        return false;
      }
      const wxPoint before = last;
      last = origin;
      return last == before;
    }, event_bound_ms);
  }
};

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
// place; the place it stood at for the one before, moved there by the player, stays that
// one's, and a save writes each character's own place into its file.
TEST_F(MapFramePlace, AFrameLeftOpenThroughALoginMovesToTheNewCharactersPlace) {
  const wxPoint rover(520, 140), wanderer(180, 460), dragged(600, 200);
  remember_map_frames(rover, wanderer);
  load_configuration();
  window = gui_test::managed_window();
  wxTopLevelWindow* frame = window->automap_frame;
  ASSERT_TRUE(frame_at(frame, rover)) << where(frame);
  frame->Move(dragged);
  ASSERT_TRUE(frame_at(frame, dragged)) << where(frame);

  connect_to_server();
  ASSERT_TRUE(tick_until(window, [&] { return window->session.playing(); }, event_bound_ms))
      << main_text(window);
  ASSERT_TRUE(frame->IsShown());
  EXPECT_TRUE(frame_at(frame, wanderer)) << where(frame);
  window->session.disconnect("Connection to server closed.\n");
  // Saved as the window saves.
  store_automap_frame_position(window->automap_frame);
  ASSERT_TRUE(save_system_config());
  for (const auto& [name, place] :
       {std::pair{"Rover", dragged}, std::pair{"Wanderer", wanderer}}) {
    const std::string text =
        test_support::read_file(folder() + "/char_configs/" + name + ".cfg");
    EXPECT_NE(text.find("<automap_frame_x>" + std::to_string(place.x) +
                        "</automap_frame_x>\n  <automap_frame_y>" + std::to_string(place.y) +
                        "</automap_frame_y>"),
              std::string::npos)
        << name << ":\n" << text;
  }
}

}  // namespace
