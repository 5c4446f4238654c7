// The test display's pixels and windows, read back through an X connection of the test's own, to
// compare what reached the screen with what the client meant to draw.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

// The screen's size on the display named by DISPLAY; false when it cannot be opened.
bool screen_size(int& width, int& height);

// The pixels of a rectangle of the screen, row by row, each 0xRRGGBB; empty when the
// display cannot be opened or the rectangle does not lie on the screen.
std::vector<uint32_t> read_screen(int x, int y, int width, int height);

// The outer rectangle of the top-level window titled title, as the X server has it: its
// client window's place and size with the borders that the window manager reports around
// it (under a window manager that reports no borders at all, the frame it put the window
// in). False while there is no such window, its borders are not reported yet, or the window
// manager has more than one window of that title.
bool frame_rect(const std::string& title, int& x, int& y, int& width, int& height);

// Where the X server has the top-level window titled title: the top left corner of its
// frame (its client window's place on the screen less the window manager's left and top
// borders), the frame's outer size, and its client window's place and size. False as
// frame_rect is.
struct managed_frame {
  int x = 0, y = 0, width = 0, height = 0;
  int client_x = 0, client_y = 0, client_width = 0, client_height = 0;
};
bool read_managed_frame(const std::string& title, managed_frame& frame);

// Waits, without handling any of the program's events, until the window manager manages
// a window titled title (read_managed_frame) and, when wanted is given, its frame as read
// is the one wanted; false after milliseconds.
bool wait_for_managed_frame(const std::string& title, int milliseconds,
                            const std::function<bool(const managed_frame&)>& wanted = nullptr);

// Where the X server shows the top-level window titled title, under any window manager or
// none: frame is the window's ancestor just below the root window (the window itself when
// nothing frames it), whether or not the window manager reports its borders. False while
// no mapped window has that title, or more than one has.
bool read_shown_window(const std::string& title, managed_frame& frame);

// Moves the frame of the window titled title so that its top left corner stands at x, y,
// or gives it an outer size, as the player does on the desktop: asked of the window
// manager when one runs (as a drag of the title bar or of a border does), else done to the
// window itself, as another X client may. False when there is no such window.
bool player_move(const std::string& title, int x, int y);
bool player_resize(const std::string& title, int width, int height);

// The window titled title is shown maximised in either direction, as the window manager
// says on the window (_NET_WM_STATE).
bool shown_maximised(const std::string& title);

// Asks the window manager, as a player's drag of the title bar does, to move the frame of
// the managed window titled title so that its top left corner stands at x, y; false when
// there is no such window.
bool move_frame(const std::string& title, int x, int y);

// Asks the window manager, as a player's click on the frame's maximise box does, to
// maximise the managed window titled title; false when there is no such window.
bool maximise_frame(const std::string& title);
// The same for the player's other passing states of a window: back from the maximise (the
// maximise box again), rolled up to the title bar (fluxbox's double click on the title,
// openbox's and xfwm4's shade button), and minimised.
bool unmaximise_frame(const std::string& title);
bool roll_up_frame(const std::string& title);
bool minimise_frame(const std::string& title);

// The managed window titled title has the state named (as "_NET_WM_STATE_SHADED"), as the
// window manager says on the window.
bool shown_with_state(const std::string& title, const char* state);

// Destroys the managed window titled title on the X server, from a connection of its own,
// as a window manager that destroys a frame with the window still inside does; false when
// there is no such window. The program hears of it only when it next reads its events.
bool destroy_managed_window(const std::string& title);

// Asks the window manager, as a click on the frame's close box does, to close the managed
// window titled title; false when there is no such window.
bool close_frame(const std::string& title);

// The window manager's frames as the X server reports them to a connection of the
// recorder's own, from its making on: the making, mapping and moves of every window on the
// root window (under a reparenting window manager, the frames around the managed windows).
class frame_recorder {
public:
  frame_recorder();
  ~frame_recorder();
  frame_recorder(const frame_recorder&) = delete;
  frame_recorder& operator=(const frame_recorder&) = delete;

  // A frame's top left corner on the screen.
  struct place {
    int x = 0, y = 0;
  };
  // The places of the frame around the managed window titled title, from its last mapping
  // that the recorder heard of: where it stood when mapped, then every place it was
  // moved to while mapped, in order (the last where it stands now, once the server has
  // handled the requests made before the call). Empty when there is no such window or the
  // recorder heard of no mapping of its frame.
  std::vector<place> places_since_mapping(const std::string& title);

private:
  // What the server told of a window on the root window; x and y its place after the news.
  struct news {
    unsigned long window;
    enum { made, moved, mapped, unmapped } what;
    int x, y;
  };
  // Takes in every event the server has sent so far.
  void read_events();

  void* display;  // the recorder's Xlib Display*
  std::vector<news> heard;
};

// Catches the first mapping of a top-level window titled title that is made after the
// catcher: as soon as the X server reports the window mapped, the window's program (its
// _NET_WM_PID), which hears of the mapping at the same moment and is most often still to
// handle it, is stopped; act runs, as the player's drag that starts as the window appears,
// and the program goes on.
class mapping_catcher {
public:
  explicit mapping_catcher(const std::string& title);
  ~mapping_catcher();
  mapping_catcher(const mapping_catcher&) = delete;
  mapping_catcher& operator=(const mapping_catcher&) = delete;

  // Waits for the mapping and acts at it; false, without acting, when no such window was
  // mapped within the bound (milliseconds), else what act returned.
  bool act_at_mapping(const std::function<bool()>& act, int milliseconds);

private:
  void* display;  // the catcher's Xlib Display*
  std::string title;
};

// For the program's own connection to the X server (an Xlib Display*, as the toolkit's
// wxGetDisplay() gives it): sends what it has buffered; or sends it, waits until the
// server has handled it, and tells whether events the server sent are still unread.
void flush_requests(void* display);
bool events_unread_after_sync(void* display);

// The titles of the top-level windows the window manager manages, from the bottom of its
// stacking order to the top (_NET_CLIENT_LIST_STACKING); empty when the display cannot be
// opened.
std::vector<std::string> stacking_order();

// A text property of the root window, each call on a connection of its own that ends
// before it returns: set_root_text() stores it, root_text() reads it ("" when there is
// none). False when the display cannot be opened.
bool set_root_text(const std::string& name, const std::string& value);
bool root_text(const std::string& name, std::string& value);

}  // namespace test_support
