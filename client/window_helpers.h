// Placement helpers for top-level windows, and a layout tracing aid. Toolkit side.
#pragma once

#include <wx/gdicmn.h>

#include <vector>

class wxMoveEvent;
class wxShowEvent;
class wxTopLevelWindow;
class wxWindow;

// Moves the window, keeping its size, to the centre of the display that holds it. A display
// reporting a size below 1 is taken as 640 wide or 480 high, with a log line.
void wx_center_window(wxWindow* window);

// A top-level window's place that holds from its showing on (the exit and disconnect
// dialogs, and the main window they centre on). Under a window manager the toolkit keeps a
// move made while the window is hidden for its first showing only: a window shown again is
// mapped where it was hidden. So a place set while the window is not on the screen is given
// to the window itself, where the window manager finds it when it maps the window. And the
// place the frame stands at, read back: the toolkit takes a frame's place from where its
// client area lies less the borders it last heard of for that kind of frame anywhere in the
// process, and a window manager that lets go of a hidden window reports that window's
// borders as none; a frame moved after that is taken to stand a border and a title bar off
// until a frame of its kind is framed again. A frame shown again after its own hiding can
// be taken so too, when the window manager's word of its place comes before the word of its
// borders. So when a held window hides, every shown one that none hid since it showed
// measures the distance from its frame's corner to its client area, and once measured its
// place is read through that distance. Made with the window (hidden), it lives as long as
// the window. GUI thread only.
class held_place {
public:
  explicit held_place(wxTopLevelWindow& window);
  ~held_place();
  held_place(const held_place&) = delete;
  held_place& operator=(const held_place&) = delete;

  // The window's top left corner to place (either coordinate may be -1), keeping its size:
  // a hidden window is mapped there when next shown. A window on the screen is moved even
  // when the toolkit takes it to stand there already.
  void move(const wxPoint& place);
  // The top left corner of the window's frame, the place a move puts it at: while shown,
  // where it stands; while hidden, where it last stood neither maximised nor minimised, or
  // was last placed by move.
  wxPoint position() const;

private:
  void show_handler(wxShowEvent& event);
  void move_handler(wxMoveEvent& event);
  // Where it stands, while shown neither maximised nor minimised: its place while hidden.
  void keep_place();
  // The toolkit's place of the shown window can be measured against: no held window hid
  // since it showed.
  bool place_sound() const;
  // While the place is sound, the distance from the frame's corner to the client area.
  void measure_border();
  // Every held window in the process (GUI thread).
  static std::vector<held_place*>& all_held();

  wxTopLevelWindow& window;
  bool mapped = false;  // shown and mapped since the last hiding
  unsigned hidings_at_show = 0;  // held windows hidden in the process before this showed
  wxPoint border;                // from the frame's corner to the client area, measured
  bool border_known = false;
  wxPoint last_place;  // where the frame stood in its own state when last moved or placed
  bool placed = false;
};

// Layout tracing on standard output: "<label> - start    x,    y" for end 0 and
// "<label> - end      x,    y" for end 1, indented by the depth, which grows by three after
// each start and shrinks by three after each end. A depth below 0 is logged and reset to 0.
void resize_debug_function(const char* label, int end, int x, int y);
// The trace's current indentation; 0 at start.
extern int resize_debug_depth;
