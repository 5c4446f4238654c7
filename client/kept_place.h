// The place and size of a top-level window that the player arranges and the client keeps
// for the character (the popups and the map's own frame), across the window's hidings and,
// through the character's file, across connections and runs.
//
// A place is where the window's client area has its top left corner on the screen: what
// the player sees of the window, and the one point that every window manager agrees on.
// The frame around it differs from one manager to another, some report none (a tiling one
// that floats the window), and the toolkit's own reading of a frame's corner goes by the
// borders it last heard of for that kind of frame anywhere in the process. So the place is
// read from the X server each time, and the window asks for its client area to stand at
// the place it is given, the frame around it (X's static gravity). A window manager that
// puts the frame's corner there instead when it maps the window has the client area moved
// to the place once more as soon as the window is mapped; one moved after the mapping to a
// place not asked for (the player's drag begun as it appeared) stays there, as that move
// came after the request. Character files of earlier releases hold the frame's corner;
// such a place is turned into the client area's when the window is first mapped, by the
// borders it is mapped with.
//
// A size is the frame's outer size as the window manager makes it (the window's own size
// without one). A size given is set once more when the window is mapped with other borders
// than the toolkit took it to have. Made with the window (hidden), it lives as long as the
// window. GUI thread only.
#pragma once

#include <wx/gdicmn.h>

#include <functional>
#include <vector>

class wxMoveEvent;
class wxShowEvent;
class wxSizeEvent;
class wxTopLevelWindow;

// A window's place: its client area's corner, or a frame's corner read from a file of an
// earlier release.
struct window_place {
  wxPoint corner;
  bool frame_corner = false;
};

// Where a frame should stand instead, given the rectangle it would have (its outer corner
// and size on the screen) and its client area's.
using frame_fit = std::function<wxRect(const wxRect& frame, const wxRect& client)>;

class kept_place {
public:
  explicit kept_place(wxTopLevelWindow& window);
  ~kept_place();
  kept_place(const kept_place&) = delete;
  kept_place& operator=(const kept_place&) = delete;

  // Puts the window at the place: at once when it is on the screen, else when it is next
  // shown. fit, when given, says where the frame goes instead of where the place puts it,
  // as soon as its borders are known (the window on the screen): onto the screen.
  void move(const window_place& place, const frame_fit& fit = nullptr);
  // The frame's outer size, keeping the place: at once by the borders the toolkit expects,
  // and again once the window is on the screen with others.
  void resize(const wxSize& size);
  // The window's client area, keeping the place; its outer size is not known (size())
  // until the window is on the screen.
  void resize_client(const wxSize& client);
  // The place and size to make the window again as it is: while it stands on the screen
  // in its own state (neither maximised, minimised nor rolled up), its own; else the ones
  // it had when it last stood so, or was last given. The size is wxDefaultSize while not
  // known.
  window_place place() const;
  wxSize size() const { return size_known ? kept_size : wxDefaultSize; }
  // Just before the window hides: where it stands now is its place while hidden, even if
  // the toolkit has not yet heard of its last move.
  void keep_place();

private:
  void show_handler(wxShowEvent& event);
  void size_handler(wxSizeEvent& event);
  void move_handler(wxMoveEvent& event);
  // Shown neither maximised, minimised nor rolled up (on the screen once the X server has
  // mapped it), by the toolkit's word and by the state the X server holds at this moment.
  bool own_state() const;
  // The client area's corner for the place, with the frame's borders (from its corner to
  // the client area), its outer size and its client area's size.
  wxPoint client_corner(const window_place& place, const wxPoint& border, const wxSize& outer,
                        const wxSize& client) const;
  // Asks for the client area's corner to stand there; from: where it stands on the screen
  // now (wxDefaultPosition while not mapped); client: the client area's size to ask with
  // it, when the mapped window is still to take that size.
  void ask_place(const wxPoint& corner, const wxPoint& from,
                 const wxSize& client = wxDefaultSize);
  // The window just mapped: the place and size it was given carried out as the window
  // manager framed it.
  void settle();
  // The frame around the window just mapped with a size given took other borders than
  // the ones it was mapped with (fluxbox first frames a window with a shorter frame): the
  // client area sized again to keep the frame's size.
  void keep_given_size();
  // The window manager changed the window's state: back in its own state from the one it
  // was mapped in, the window is asked for its own place and size.
  void come_back();

  wxTopLevelWindow& window;
  unsigned long mapping_calls = 0;
  unsigned long state_calls = 0;
  bool mapped = false;  // mapped since the last hiding
  window_place wanted;  // given, carried out at the next mapping
  frame_fit wanted_fit;
  bool place_due = false;
  // The client area's corners asked for since the window was last hidden, until its
  // mapping is handled: the window manager maps the window with its client area or its
  // frame's corner at one of them.
  std::vector<wxPoint> asked_for_mapping;
  wxSize wanted_size;  // an outer size given, carried out at the next mapping
  bool size_due = false;
  // The client area asked for the size given at the mapping, kept to that size while the
  // frame around it changes, until the window hides or is given another size.
  wxSize given_client;
  bool given_due = false;
  window_place last;  // where it last stood in its own state, or was given
  bool placed = false;
  // A move of the mapped window asked for and not yet seen carried out, from where.
  mutable bool moving = false;
  wxPoint moving_from;
  wxSize kept_size;   // the outer size it last had in its own state, or was given
  bool size_known = false;
  wxSize own_borders;  // its frame's outer size less its client area's, in its own state
  bool own_borders_known = false;
  // Mapped in a passing state: its own place and size (last, kept_size) are asked for when
  // it comes back from it, and what it stands at until then is not its own.
  bool back_due = false;
  // Mapped in a frame not yet made around it: settled once it is.
  bool settle_due = false;
};
