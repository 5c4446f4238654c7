// Where top-level windows come up under a window manager (openbox on a display of this
// program's own), read back from the X server rather than from the toolkit's idea of it: a
// server popup's remembered place and size across two connections, with the configuration
// saved to and loaded again from a real configuration folder between them.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <memory>
#include <string>

#include "client/config.h"
#include "client/config_files.h"
#include "client/main_window.h"
#include "client/popup_windows.h"
#include "display/automap_window.h"
#include "foundation/config_dir.h"
#include "tests/support/config_home_case.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/managed_window.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_support.h"

namespace {

using gui_test::main_text;
using gui_test::tick_until;
using test_support::event_bound_ms;

// Where the X server has the window's client area (asked of the server each time).
wxPoint client_origin(wxWindow* window) { return window->ClientToScreen(wxPoint(0, 0)); }

// The client area of a frame whose outer top left corner is at place lies below its title
// bar and inside its left border.
bool below_title_at(wxWindow* window, const wxPoint& place) {
  const wxPoint origin = client_origin(window);
  return origin.x >= place.x && origin.x < place.x + 16 && origin.y >= place.y &&
         origin.y < place.y + 48;
}

// The outer size of the top-level window titled title as the X server has it; 0 by 0 while
// the window manager has not framed it.
wxSize server_frame_size(const std::string& title) {
  int x = 0, y = 0, width = 0, height = 0;
  if (!test_support::frame_rect(title, x, y, width, height)) return {0, 0};
  return {width, height};
}

// ---- a popup's place across connections ----------------------------------------------------

// A HOME of the test's with the client's configuration folder in it, entered as the client
// does at start; "Wanderer" (the local server's character) remembers the popup "Notes".
class PopupPlace : public gui_test::config_home_case {
protected:
  // The map in its own frame too with map_frame set.
  void remember_notes(const std::string& geometry, bool map_frame = false) const {
    test_support::write_file(folder() + "/quendris.cfg",
                             "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                             "<system_config_list>\n  <curr_config>Wanderer</curr_config>\n"
                             "</system_config_list>\n");
    std::filesystem::create_directories(folder() + "/char_configs");
    test_support::write_file(folder() + "/char_configs/Wanderer.cfg",
                             "<single_config>\n  <name>Wanderer</name>\n" +
                             std::string(map_frame ? "  <automap_docked>0</automap_docked>\n"
                                                     "  <automap_display>1</automap_display>\n"
                                                   : "") +
                             "  <popup_window_list>\n    <single_popup_window>\n"
                             "      <name>Notes</name>\n" + geometry +
                             "    </single_popup_window>\n  </popup_window_list>\n"
                             "</single_config>\n");
  }
  // One run of the client: the configuration read from the folder, the main window, a
  // connection to a fresh local server that defines "Notes", and the popup opened; with
  // map_frame, only once the map's own frame is on the screen with its borders known.
  vesk_popup_window* open_notes(bool map_frame = false) {
    load_configuration();
    window = gui_test::managed_window();
    if (map_frame) {
      EXPECT_TRUE(tick_until(window, [&] {
        return window->automap_frame->IsShownOnScreen() &&
               server_frame_size("Quendris Map").GetHeight() > 0;
      }, event_bound_ms));
    }
    connect_to_server({"--behaviour", "popups"});
    EXPECT_TRUE(tick_until(window, [&] {
      return window->session.playing() && window->popup_manager->has_popups();
    }, event_bound_ms)) << main_text(window);
    vesk_popup_window* popup = window->popup_manager->find_window("Notes");
    if (popup) popup->button->toggle_state();
    return popup;
  }
  // The connection ends (the popups' places are stored), the configuration is saved and
  // the main window goes.
  void end_run() {
    window->session.disconnect("Connection to server closed.\n");
    EXPECT_TRUE(save_system_config());
    window->Destroy();
    window = nullptr;
    gui_test::pump_events_until([] { return false; }, 100);
    server.reset();
  }
  // The player drags the popup by its title bar (border: from the frame's corner to the
  // client area) by the distance; returns once the X server has it there.
  void drag(vesk_popup_window* popup, const wxPoint& border, const wxPoint& distance) {
    const wxPoint start = client_origin(popup);
    const wxPoint grip = start + wxPoint(popup->GetClientSize().GetWidth() / 2, -border.y / 2);
    wxUIActionSimulator player;
    player.MouseMove(grip);
    ASSERT_TRUE(tick_until(window, [&] { return wxGetMousePosition() == grip; }, event_bound_ms));
    player.MouseDown();
    player.MouseMove(grip + wxPoint(10, 10));
    player.MouseMove(grip + distance);
    player.MouseUp();
    ASSERT_TRUE(tick_until(window, [&] { return client_origin(popup) == start + distance; },
                           event_bound_ms))
        << "the popup's client area is at " << client_origin(popup).x << ","
        << client_origin(popup).y;
  }
  // The place and size stored for "Notes" in the character's file.
  std::string stored_notes() const {
    const std::string text = test_support::read_file(folder() + "/char_configs/Wanderer.cfg");
    const size_t at = text.find("<name>Notes</name>");
    return at == std::string::npos ? "" : text.substr(at, text.find("</single_popup_window>", at) - at);
  }
  // Whether the character's file has "Notes" stored at place.
  ::testing::AssertionResult notes_stored_at(const wxPoint& place) const {
    const std::string notes = stored_notes();
    if (notes.find("<x>" + std::to_string(place.x) + "</x>\n      <y>" +
                   std::to_string(place.y) + "</y>") != std::string::npos)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << notes;
  }
};

std::string geometry_elements(int x, int y, int width, int height) {
  return "      <x>" + std::to_string(x) + "</x>\n      <y>" + std::to_string(y) +
         "</y>\n      <width>" + std::to_string(width) + "</width>\n      <height>" +
         std::to_string(height) + "</height>\n";
}

// A remembered place of an earlier release (the frame's corner) holds from the first
// showing, whether the record also remembers a size or not; the place the player then drags
// the popup to is stored (its client area's corner), and the next run opens it there, to
// the pixel.
TEST_F(PopupPlace, ARememberedPlaceHoldsFromTheFirstShowAndAcrossConnections) {
  struct {
    const char* name;
    int width, height;
  } cases[] = {{"with a remembered size", 360, 200}, {"without a size", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const wxPoint stored(400, 300);
    remember_notes(geometry_elements(stored.x, stored.y, c.width, c.height));
    vesk_popup_window* popup = open_notes();
    ASSERT_NE(popup, nullptr);
    // A place of an earlier release's file is the frame's corner. Where the X server has
    // it, the same on two readings with the events between them handled: the server sends
    // the event of a move before its answer to a reading, so no move of the window is still
    // on its way.
    wxPoint last(-1, -1);
    ASSERT_TRUE(tick_until(window, [&] {
      if (!popup->IsShownOnScreen() || !below_title_at(popup, stored)) {
        last = wxPoint(-1, -1);
        return false;
      }
      const wxPoint before = last;
      last = client_origin(popup);
      return last == before;
    }, event_bound_ms)) << "the popup's client area is at " << client_origin(popup).x << ","
                        << client_origin(popup).y;
    // A remembered size is the frame's.
    if (c.width) {
      EXPECT_TRUE(tick_until(window, [&] { return popup->GetSize() == wxSize(c.width, c.height); },
                             event_bound_ms));
    }
    // The frame's borders: where the client area lies from the frame's corner.
    const wxPoint border = client_origin(popup) - stored;

    const wxPoint moved = stored + wxPoint(120, 90);
    drag(popup, border, moved - stored);
    end_run();
    // Stored as its client area's corner.
    EXPECT_TRUE(notes_stored_at(moved + border));

    // The next run, on the next connection: where the player left it.
    popup = open_notes();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(tick_until(window, [&] {
      return popup->IsShownOnScreen() && client_origin(popup) == moved + border;
    }, event_bound_ms)) << "the popup's client area is at " << client_origin(popup).x << ","
                        << client_origin(popup).y;
    end_run();
  }
}

// The toolkit keeps the borders of a kind of frame process-wide and takes a frame the
// window manager lets go of as borderless; the map's own frame and the popups are of one
// kind. After the player closed the map's frame, a popup dragged is stored at the place
// its client area stands, both by the regular save and at the connection's end, opens there
// again when closed and opened, and the next run opens it there, to the pixel.
TEST_F(PopupPlace, APopupDraggedAfterTheMapFrameClosedIsStoredWhereItStands) {
  const wxPoint stored(400, 300);
  remember_notes(geometry_elements(stored.x, stored.y, 360, 200), true);
  vesk_popup_window* popup = open_notes(true);
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(tick_until(window, [&] {
    return popup->IsShownOnScreen() && below_title_at(popup, stored) &&
           server_frame_size("Your Notes").GetHeight() > 0;
  }, event_bound_ms));
  const wxPoint border = client_origin(popup) - stored;
  // Where the X server has the popup's client area: there on two readings with the events
  // between them handled.
  auto stands_at = [&](const wxPoint& place) {
    wxPoint last(-1, -1);
    return tick_until(window, [&] {
      const wxPoint before = last;
      last = popup->IsShownOnScreen() ? client_origin(popup) : wxPoint(-1, -1);
      return last == place + border && before == last;
    }, event_bound_ms);
  };
  ASSERT_TRUE(stands_at(stored));

  window->automap_frame->Close();
  ASSERT_TRUE(tick_until(window, [&] {
    return !window->automap_frame->IsShown() && server_frame_size("Quendris Map").GetHeight() == 0;
  }, event_bound_ms));
  const wxPoint moved = stored + wxPoint(120, 90);
  drag(popup, border, moved - stored);
  ASSERT_TRUE(stands_at(moved));
  // The save the window makes every five minutes, while the popup stands there.
  window->popup_manager->save_window_positions();
  const single_popup_window saved = OConfig::get_popup_window_geometry("Notes");
  EXPECT_EQ(saved.x, moved.x + border.x);
  EXPECT_EQ(saved.y, moved.y + border.y);

  // Closed and opened again by its button: where it stood.
  popup->button->toggle_state();
  ASSERT_TRUE(tick_until(window, [&] {
    return !popup->IsShown() && server_frame_size("Your Notes").GetHeight() == 0;
  }, event_bound_ms));
  popup->button->toggle_state();
  EXPECT_TRUE(stands_at(moved)) << "the popup's client area is at " << client_origin(popup).x
                                << "," << client_origin(popup).y;
  end_run();
  EXPECT_TRUE(notes_stored_at(moved + border));

  // The next run: where the player left it.
  popup = open_notes();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(stands_at(moved)) << "the popup's client area is at " << client_origin(popup).x
                                << "," << client_origin(popup).y;
  end_run();
}

// A remembered size is the popup's outer size from its first showing, whatever kind of
// frame the process showed before (the map's own frame has borders of another size), so
// saving and loading it again leaves it as it was.
TEST_F(PopupPlace, ARememberedSizeHoldsAfterTheMapFrameWasShown) {
  const wxSize stored(360, 200);
  remember_notes(geometry_elements(400, 300, stored.GetWidth(), stored.GetHeight()), true);
  for (const char* run : {"first run", "after a save"}) {
    SCOPED_TRACE(run);
    vesk_popup_window* popup = open_notes(true);
    ASSERT_NE(popup, nullptr);
    // The X server's size, and the toolkit's, the same on two readings with the events
    // between them handled.
    wxSize last(0, 0);
    EXPECT_TRUE(tick_until(window, [&] {
      const wxSize size = server_frame_size("Your Notes");
      const wxSize before = last;
      last = size;
      return popup->IsShownOnScreen() && size == stored && before == stored &&
             popup->GetSize() == stored;
    }, event_bound_ms)) << "the X server has the popup at " << last.GetWidth() << "x"
                        << last.GetHeight() << ", the toolkit at " << popup->GetSize().GetWidth()
                        << "x" << popup->GetSize().GetHeight();
    end_run();
    const std::string notes = stored_notes();
    EXPECT_NE(notes.find("<width>360</width>\n      <height>200</height>"), std::string::npos)
        << notes;
  }
}

}  // namespace
