// vesk_frame: the base of the program's top-level frames (the main window, the separate
// automap frame, the popup windows), and the process-wide application icon bundle that
// every new frame takes when one was set. A frame built to hand its keys to its parent (the
// map's frame and the popups, which have nothing to type into) has every key typed while
// it is the active window handled by the parent's top-level window as if typed there, so
// the keys reach the main window's input line, the first one after a click on the frame
// too, while the frame stays active where it is; and the parent hears when the keyboard
// leaves such a frame for a window that keeps its keys. Any other frame, floating on its
// parent or not, keeps the keys typed in it. Also the window manager's side of a top-level
// window's place: its borders, its outer size, where it is mapped when shown again, and
// when the X server has mapped it.
// Layer: display (toolkit). GUI thread only.
#pragma once

#include <wx/event.h>
#include <wx/frame.h>
#include <wx/iconbndl.h>

#include <functional>
#include <utility>
#include <vector>

class wxTopLevelWindow;

// The toolkit takes a window for shown when the window manager's word that it mapped the
// window comes, also when the program hid the window after asking for the mapping and
// before that word came (a popup's button pressed twice in quick succession): the window,
// off the screen, then counted as shown, so the next hide did nothing. Called from the
// window's own first look at each of its events, with whether the program last asked for
// it shown: a showing the program did not ask for is hidden again, before any handler
// hears of it, and true is returned (the event is taken).
bool refuse_unasked_showing(wxTopLevelWindow& window, bool asked_shown, wxEvent& event);

// The X window of a top-level window can go from under the toolkit at any moment: a window
// manager may destroy its frame with the window still inside, and any client may destroy
// any window. Until the toolkit has read the server's word of it, its own mapping, unmapping
// or destroying of the window meets an X error, which ends the program outside an error
// trap. with_x_errors_dropped runs act with the errors of the toolkit's requests made
// meanwhile dropped. release_x_window unmaps and destroys a realized top-level window's X
// window in such a trap, ahead of the toolkit's own teardown of the window, which then has
// no X window left to ask about.
void with_x_errors_dropped(const std::function<void()>& act);
void release_x_window(wxTopLevelWindow& window);

// A top-level window (a frame or a dialog) shown or hidden as the program last asked
// (refuse_unasked_showing), whose X window may go from under the toolkit (above).
template <typename top_level>
class shown_as_asked : public top_level {
public:
  using top_level::top_level;
  ~shown_as_asked() override { release_x_window(*this); }

  bool Show(bool show = true) override {
    asked_shown = show;
    bool changed = false;
    with_x_errors_dropped([&] { changed = top_level::Show(show); });
    return changed;
  }
  // Whether the program last asked for the window shown.
  bool asked_to_show() const { return asked_shown; }

protected:
  bool TryBefore(wxEvent& event) override {
    return refuse_unasked_showing(*this, asked_shown, event) || top_level::TryBefore(event);
  }

private:
  bool asked_shown = false;
};

// Where the keys typed while a frame is the active window go.
enum class frame_keys {
  own,        // to the frame's own focused window
  to_parent,  // to the parent's top-level window, as if typed there; a frame without a
              // parent keeps them
};

class vesk_frame : public shown_as_asked<wxFrame> {
public:
  // The window name becomes "vesk frame " and the title.
  vesk_frame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
             const wxSize& size, long style, frame_keys keys = frame_keys::own);

  frame_keys keys() const { return keys_to; }
  // Called when the keyboard leaves a frame that hands its keys to this one for a window
  // that keeps them (another program's, a dialog): the keys down then come up there.
  void on_handed_keyboard_lost(std::function<void()> lost) {
    handed_keyboard_lost = std::move(lost);
  }
  // A frame that hands its keys to this one lost the keyboard (frame.cpp's watch calls it).
  void handed_keyboard_left() const {
    if (handed_keyboard_lost) handed_keyboard_lost();
  }

private:
  frame_keys keys_to;
  std::function<void()> handed_keyboard_lost;
};

// Whether the X server has the keyboard in a frame that hands its keys to the top-level
// window of window (frame_keys::to_parent), so that the keys typed now, their key-ups too,
// reach it. Asked of the X server, which has the keyboard where it is now, also while the
// events of its move are still to be handled here.
bool keyboard_handed_to(wxWindow& window);

// Under a window manager the toolkit puts off a frame's first showing until the manager has
// told it the frame's borders, and meanwhile creates the frame's X window 2 by 1 pixels
// large; the showing then lays the frame's content out at that size once, before the
// manager's word of the real size comes, and a menu bar given less than its least width
// makes GTK complain on standard error. Called before the first showing, this sets the
// frame's own size as the size that first layout uses, and so the size the X window is
// made at; once the frame was shown it does nothing.
void set_first_layout_size(wxTopLevelWindow& window);

// The bundle when one has been set, else null (the frames keep the toolkit's icon).
const wxIconBundle* get_application_icons();
// An empty bundle takes the set one back.
void set_application_icons(const wxIconBundle& icons);

// The window manager's borders around a top-level window on the screen: its frame's outer
// size less the size of the window itself (its menu bar included), read from the X server;
// zero while the window is not framed (not shown, or no window manager).
wxSize frame_borders(wxTopLevelWindow& window);

// The outer size of a top-level window's frame on the screen, read from the X server: the
// window itself with frame_borders around it. The toolkit counts only the borders a window
// manager reports on the window, and one that reports none (a tiling one) leaves the
// toolkit's size the window's own. The toolkit's size while the window is not framed.
wxSize frame_size(wxTopLevelWindow& window);

// Where the X server has a top-level window: the window itself (its client area, menu bar
// included) and the window manager's frame around it, the window's ancestor just below the
// root window (the window itself when nothing frames it). Read from the server, so true
// from the moment the window is mapped, however late the window manager's word of its
// borders reaches the toolkit. False while the window is not mapped.
bool read_window_frame(wxTopLevelWindow& window, wxRect& client, wxRect& frame);

// Calls mapped whenever the X server reports the top-level window mapped, the window
// manager's frame around it by then (the toolkit's show event can come before that);
// a number to end the calls with (forget_mapping).
unsigned long on_mapping(wxTopLevelWindow& window, std::function<void()> mapped);
// Called from on_mapping's call: the client area's corners on the screen that the X server
// reported for the window after the mapping being handled, in their order, up to this
// moment, news not yet handled here included (a window manager reports each move of the
// frame around a window to the window; with none, the moves of the window itself are
// reported). Whatever moved the window after it was mapped (the player's drag begun as it
// appeared) did so after the program's requests that came before the mapping. Empty when
// the window stood still.
std::vector<wxPoint> places_since_mapping(wxTopLevelWindow& window);
// Calls changed whenever the toolkit hears that the window manager changed the top-level
// window's state (maximised, minimised, rolled up and the like); a number to end the calls
// with (forget_mapping).
unsigned long on_state_change(wxTopLevelWindow& window, std::function<void()> changed);
void forget_mapping(wxTopLevelWindow& window, unsigned long calls);

// The window manager holds the top-level window in a state of its own: maximised (either
// way), full screen, minimised or rolled up (shaded), as the X server has the window's
// state at this moment (_NET_WM_STATE). Some window managers move a window they maximise before they set its
// state, and the toolkit hears of the state only after the move; read at the move, the
// state is already the window manager's. False while the window is not realized.
bool managed_state_holds(wxTopLevelWindow& window);

// Asks the window manager to bring the mapped top-level window to the front with the
// keyboard, as the player's last key or click asks (the toolkit's time of it). A window
// manager may map a dialog in the back without the keyboard when the dialog's parent is
// not the active window (a dialog opened from the menus while the map's frame or a popup
// has the keyboard), and give it the keyboard only when asked.
void bring_to_keyboard(wxTopLevelWindow& window);

// Makes a place given to the top-level window (place_client_area, and the toolkit's own
// moves) the place of its client area's corner, the window manager's frame around it
// (X's static gravity), rather than the place of the frame's corner.
void use_client_area_places(wxTopLevelWindow& window);

// Asks for the client area's corner of a window set up by use_client_area_places to stand
// at corner: at once when the window is on the screen, else when the window manager next
// maps it, its first showing or a later one. From the first such request on, the window's
// places are marked as the user's own (USPosition), which a window manager maps the window
// at where it may move a program's own place onto the screen.
void place_client_area(wxTopLevelWindow& window, const wxPoint& corner);

// Asks for the client area's corner of a window set up by use_client_area_places to stand
// at corner with the size client, in one request. A first showing that the toolkit put off
// until it knew the borders of the window's kind of frame maps the window at 2 by 1 pixels,
// the toolkit's placeholder, and sizes it after; a window manager that keeps a window's move
// near the screen's edge by the window's size (openbox keeps a tenth of it on the screen)
// would keep so small a window's move within a few pixels of the edge. A window shown
// before and hidden since is mapped at that place and size: a window manager that maps it
// in a state of its own (maximised) takes them for the window's own, the ones it comes back
// to from that state. A window never realized, or client not a size (wxDefaultSize), is
// placed as place_client_area above.
void place_client_area(wxTopLevelWindow& window, const wxPoint& corner, const wxSize& client);

// Asks for the client area of a mapped top-level window set up by use_client_area_places to
// take the size client (its menu bar included, as read_window_frame has it), where it
// stands: in the X server's terms, whatever the toolkit last heard of the window's size.
// Nothing while the window is not mapped.
void size_client_area(wxTopLevelWindow& window, const wxSize& client);

// The size the toolkit lays the window's client area out at, menu bar included, when it is
// first mapped (its default size); wxDefaultSize when it has none.
wxSize first_client_size(wxTopLevelWindow& window);

// Asks for the corner of a hidden top-level window's frame to stand at corner when the
// window manager next maps it. The toolkit applies a move made while a window is hidden at
// the window's first showing only: shown again, the window manager would map it where it
// was hidden and the move would follow once the window is on the screen. A window never
// shown is left to the toolkit's own move.
void place_for_mapping(wxTopLevelWindow& window, const wxPoint& corner);
