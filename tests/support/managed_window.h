// The real main window under a window manager (openbox on a display of the program's
// own), for tests that click and type at it through XTest as a player does: the window
// placed where the test wants it, and what such tests wait for. For test programs built
// with QUENDRIS_GUI_WINDOW_MANAGER.
#pragma once

#include <gtest/gtest.h>
#include <wx/window.h>

#include <stdlib.h>

#include <memory>

#include "client/main_window.h"
#include "display/background.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"

namespace gui_test {

// The window moved (and sized) by the window manager: waits until the X server has its
// client area below the frame's title and menu bars at the new place, at about the new
// size. The window's own idea of its rectangle changes at once; where the X server has
// its client area, and the client area's size, only once the window manager has carried
// the change out.
inline bool move_managed_window(vesk_mw* window, const wxRect& place) {
  window->SetSize(place);
  return tick_until(window, [&] {
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
    const wxSize client = window->GetClientSize();
    return origin.x >= place.x && origin.x < place.x + 20 && origin.y >= place.y &&
           origin.y < place.y + 120 && client.GetWidth() > place.width - 40 &&
           client.GetHeight() > place.height - 150;
  }, test_support::event_bound_ms);
}

// The main window shown and active, then moved by the window manager to a place of the
// test's (where it first puts a window is its own choice), with XTest aimed at its
// display.
inline vesk_mw* managed_window() {
  setenv("DISPLAY", display_name(), 1);
  vesk_mw* window = show_main_window();
  EXPECT_TRUE(tick_until(window, [&] { return window->IsShownOnScreen() && window->IsActive(); },
                         test_support::event_bound_ms));
  EXPECT_TRUE(move_managed_window(window, wxRect(40, 30, 984, 728)));
  return window;
}

inline wxPoint centre(const wxRect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// Left presses that reached w (the toolkit's own handling goes on); a native scrollbar
// reports a press as the scrolling it does instead. The count lives as long as the
// window's binding, so a press after the counter went is no harm.
class press_count {
public:
  explicit press_count(wxWindow* w) {
    std::shared_ptr<int> counter = presses;
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK})
      w->Bind(type, [counter](wxMouseEvent& event) {
        ++*counter;
        event.Skip();
      });
    for (auto type : {wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                      wxEVT_SCROLL_CHANGED})
      w->Bind(type, [counter](wxScrollEvent& event) {
        ++*counter;
        event.Skip();
      });
  }
  int count() const { return *presses; }

private:
  std::shared_ptr<int> presses = std::make_shared<int>(0);
};

// Key releases that reached w (its own handling goes on). A press through XTest lets go of
// its key, then of the modifiers held around it: once all of them are counted, w has handled
// the whole press. The count lives as long as the window's binding, as press_count's.
class release_count {
public:
  explicit release_count(wxWindow* w) {
    std::shared_ptr<int> counter = releases;
    w->Bind(wxEVT_KEY_UP, [counter](wxKeyEvent& event) {
      ++*counter;
      event.Skip();
    });
  }
  int count() const { return *releases; }
  // The keys a press of one key with these modifiers (wxMOD_SHIFT, wxMOD_CONTROL,
  // wxMOD_ALT) lets go of.
  static int keys(int modifiers) {
    return 1 + int((modifiers & wxMOD_SHIFT) != 0) + int((modifiers & wxMOD_CONTROL) != 0) +
           int((modifiers & wxMOD_ALT) != 0);
  }

private:
  std::shared_ptr<int> releases = std::make_shared<int>(0);
};

// A point of the window's own background in screen coordinates: no shown child covers
// it, nor the logo.
inline bool find_background(vesk_mw* window, wxPoint* found) {
  const wxSize client = window->GetClientSize();
  for (int y = 4; y < client.GetHeight() - 4; y += 2)
    for (int x = 4; x < client.GetWidth() - 4; x += 2) {
      bool covered = logo_hit(window->logo_area, x, y);
      for (wxWindow* child : window->GetChildren())
        covered = covered || (child->IsShown() && !child->IsTopLevel() &&
                              child->GetRect().Inflate(2).Contains(x, y));
      if (!covered) {
        *found = window->ClientToScreen(wxPoint(x, y));
        return true;
      }
    }
  return false;
}

}  // namespace gui_test
