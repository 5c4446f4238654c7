#include "client/kept_place.h"

#include <wx/toplevel.h>

#include <algorithm>

#include "display/frame.h"

namespace {

// From a frame's corner to its client area, as the last kept window mapped was framed: the
// guess for a window not yet mapped, until its own mapping shows its borders.
wxPoint last_border;

// The frame holds all of the client area: a reading of the window's own size and borders,
// never of a window rolled up to its title bar whose state the window manager has yet to
// set, nor of a frame still being made (fluxbox maps a frame first at the window's size).
bool frames_whole(const wxRect& client, const wxRect& frame) {
  return frame.Contains(client);
}

}  // namespace

kept_place::kept_place(wxTopLevelWindow& window) : window(window) {
  use_client_area_places(window);
  window.Bind(wxEVT_SHOW, &kept_place::show_handler, this);
  window.Bind(wxEVT_SIZE, &kept_place::size_handler, this);
  window.Bind(wxEVT_MOVE, &kept_place::move_handler, this);
  mapping_calls = on_mapping(window, [this] {
    mapped = true;
    settle();
  });
  state_calls = on_state_change(window, [this] { come_back(); });
}

kept_place::~kept_place() {
  window.Unbind(wxEVT_SHOW, &kept_place::show_handler, this);
  window.Unbind(wxEVT_SIZE, &kept_place::size_handler, this);
  window.Unbind(wxEVT_MOVE, &kept_place::move_handler, this);
  forget_mapping(window, mapping_calls);
  forget_mapping(window, state_calls);
}

wxPoint kept_place::client_corner(const window_place& place, const wxPoint& border,
                                  const wxSize& outer, const wxSize& client) const {
  const wxPoint corner = place.frame_corner ? place.corner + border : place.corner;
  if (!wanted_fit) return corner;
  return wanted_fit(wxRect(corner - border, outer), wxRect(corner, client)).GetPosition() +
         border;
}

void kept_place::move(const window_place& place, const frame_fit& fit) {
  wanted = place;
  wanted_fit = fit;
  wxRect client, frame;
  if (mapped && read_window_frame(window, client, frame)) {
    // On the screen: its borders are known, and every window manager puts a client area
    // of a mapped window where it is asked to.
    const wxPoint corner = client_corner(place, client.GetPosition() - frame.GetPosition(),
                                         frame.GetSize(), client.GetSize());
    ask_place(corner, client.GetPosition());
    last = {corner, false};
    placed = true;
    place_due = false;
    return;
  }
  last = place;
  placed = true;
  place_due = true;
  moving = false;
  // Shown before, it is mapped at the size its X window was hidden with unless given its
  // own: hidden maximised, the maximised size, which a window manager that maps it
  // maximised again takes for the one to come back to from the maximise.
  wxSize own_client = wxDefaultSize;
  if (size_known && own_borders_known) own_client = kept_size - own_borders;
  ask_place(client_corner(place, last_border, window.GetSize(), window.GetClientSize()),
            wxDefaultPosition, own_client);
}

void kept_place::ask_place(const wxPoint& corner, const wxPoint& from, const wxSize& client) {
  moving = from != wxDefaultPosition && from != corner;
  moving_from = from;
  if (from == wxDefaultPosition) asked_for_mapping.push_back(corner);
  place_client_area(window, corner, client);
  // Through the toolkit too, whose own idea of where the window is would otherwise lag.
  // After the request above: the toolkit asks a mapped window's move alone, at the size
  // the window has, and the request above would then ask the size alone at the place.
  // openbox pulls a window that grows to the right with its left edge where it is wholly
  // onto the screen, and so took a popup left partly off the right edge, mapped small
  // before the toolkit laid it out, off that edge.
  window.Move(corner, wxSIZE_ALLOW_MINUS_ONE);
}

void kept_place::resize(const wxSize& size) {
  wanted_size = size;
  size_due = true;
  given_due = false;
  kept_size = size;
  size_known = true;
  window.SetSize(size);
}

void kept_place::resize_client(const wxSize& client) {
  size_due = false;
  given_due = false;
  size_known = false;
  window.SetClientSize(client);
}

bool kept_place::own_state() const {
  // The state read from the X server too: a window manager that moves the window it
  // maximises before it says so would otherwise have the move kept as the window's place.
  return window.IsShown() && !window.IsMaximized() && !window.IsIconized() &&
         !managed_state_holds(window);
}

window_place kept_place::place() const {
  wxRect client, frame;
  if (own_state() && !place_due && !back_due && read_window_frame(window, client, frame)) {
    // Asked of the window manager and not carried out yet: the place asked.
    if (moving && client.GetPosition() == moving_from) return last;
    moving = false;
    return {client.GetPosition(), false};
  }
  // Never placed nor seen on the screen: where the toolkit put it.
  return placed ? last : window_place{window.GetPosition(), false};
}

void kept_place::keep_place() {
  last = place();
  placed = true;
}

void kept_place::settle() {
  wxRect client, frame;
  settle_due = false;
  if (!read_window_frame(window, client, frame)) return;
  if (!frames_whole(client, frame) && !managed_state_holds(window)) {
    // Settled at the window's next size or move, once the frame is made.
    settle_due = true;
    return;
  }
  const wxPoint border = client.GetPosition() - frame.GetPosition();
  last_border = border;
  // The size the client area is to take: a first showing put off by the toolkit maps the
  // window at its placeholder size and lays it out after.
  wxSize client_to_come = client.GetSize();
  bool placeholder = false;
  if (const wxSize first = first_client_size(window);
      first != wxDefaultSize && client.GetWidth() <= 2 && client.GetHeight() <= 1) {
    client_to_come = first;
    placeholder = true;
  }
  if (size_due) {
    size_due = false;
    // The toolkit sized the window by the borders it expected; the client area takes
    // what the window manager's borders leave of the size given.
    const wxSize client_wanted = wanted_size - (frame.GetSize() - client.GetSize());
    if (client_wanted != client.GetSize()) {
      window.SetClientSize(window.GetClientSize() + client_wanted - client.GetSize());
      client_to_come = client_wanted;
    }
    given_due = true;
    given_client = client_wanted;
  }
  frame.SetSize(frame.GetSize() + client_to_come - client.GetSize());
  if (managed_state_holds(window)) {
    // Mapped maximised (shown again as it was hidden): the window manager holds its place
    // and size, and has the ones it comes back to from the maximise, given before the
    // mapping; a request now would put the maximised size in their stead. Some window
    // managers take the size the window had when hidden all the same: the place and size
    // are asked for once the window is back in its own state.
    size_due = false;
    place_due = false;
    back_due = size_known && own_borders_known;
    return;
  }
  if (place_due) {
    place_due = false;
    // Moved since the mapping to a place the client did not ask for, by the window
    // manager's word (neither its client area nor its frame's corner there): someone moved
    // it after the client's requests (the player's drag begun as it appeared), and that
    // move is kept. A window manager's own placing at the mapping (onto the screen) came
    // before it. The toolkit's placeholder is mapped where its X window stood, not where
    // asked, and is asked for once more.
    const std::vector<wxPoint> since = places_since_mapping(window);
    const auto asked_there = [&](const wxPoint& at) {
      return std::any_of(asked_for_mapping.begin(), asked_for_mapping.end(),
                         [&](const wxPoint& asked) { return at == asked || at - border == asked; });
    };
    const bool moved = !placeholder && !std::all_of(since.begin(), since.end(), asked_there);
    asked_for_mapping.clear();
    if (moved) {
      last = {client.GetPosition(), false};
    } else {
      const wxPoint corner = client_corner(wanted, border, frame.GetSize(), client_to_come);
      // Mapped with its frame's corner at the place asked for the client area, or with a
      // frame that the fit moves: asked once more, now that the window is mapped, with the
      // size it is to take when that is not its size yet.
      if (corner != client.GetPosition())
        ask_place(corner, client.GetPosition(),
                  client_to_come == client.GetSize() ? wxDefaultSize : client_to_come);
      last = {corner, false};
    }
  }
  if (own_state() && frames_whole(client, frame)) {
    kept_size = frame.GetSize();
    size_known = true;
    own_borders = frame.GetSize() - client_to_come;
    own_borders_known = true;
  }
}

void kept_place::come_back() {
  wxRect client, frame;
  if (!back_due || !own_state() || !read_window_frame(window, client, frame)) return;
  back_due = false;
  const wxSize own_client = kept_size - own_borders;
  if (client.GetPosition() != last.corner || client.GetSize() != own_client)
    ask_place(last.corner, client.GetPosition(), own_client);
}

void kept_place::keep_given_size() {
  wxRect client, frame;
  if (!given_due || !own_state() || !read_window_frame(window, client, frame) ||
      !frames_whole(client, frame) || client.GetSize() != given_client)
    return;
  // The client area has the size asked at the mapping and the frame has other borders
  // around it now: asked again, so the frame keeps the size given. A client area of any
  // other size is a request not carried out yet, or the player's own size.
  const wxSize client_wanted = wanted_size - (frame.GetSize() - client.GetSize());
  if (client_wanted == client.GetSize()) return;
  given_client = client_wanted;
  // Asked in the X server's terms, in which the sizes above were read: the toolkit's own
  // idea of the window's size can lag them (fluxbox reports the size the window had before
  // the client's last request as it settles the frame, and carries the request out after),
  // and a size reckoned from it would be off by as much.
  size_client_area(window, client_wanted);
}

void kept_place::show_handler(wxShowEvent& event) {
  event.Skip();
  if (!event.IsShown()) {
    mapped = false;
    asked_for_mapping.clear();
    given_due = false;
    back_due = false;
    settle_due = false;
  }
}

void kept_place::size_handler(wxSizeEvent& event) {
  event.Skip();
  if (settle_due) settle();
  keep_given_size();
  wxRect client, frame;
  if (!own_state() || size_due || back_due || !read_window_frame(window, client, frame) ||
      !frames_whole(client, frame))
    return;
  // The toolkit's client size is the one the window is being given; the borders are the
  // window manager's, as the server has the frame around the window now.
  own_borders = frame.GetSize() - client.GetSize();
  own_borders_known = true;
  kept_size = window.GetClientSize() + own_borders;
  size_known = true;
  // Its place too, when a move came with the size (see move_handler).
  if (!place_due) keep_place();
}

void kept_place::move_handler(wxMoveEvent& event) {
  event.Skip();
  if (settle_due) settle();
  keep_given_size();
  if (!own_state() || place_due || back_due) return;
  // A move that comes with another size of the client area is kept with that size, once
  // the toolkit lays the window out at it (size_handler): a window manager that maximises
  // a window moves and sizes it before it says so on the window (fluxbox, one direction at
  // a time), and the toolkit hears of the new size only after the state.
  wxRect client, frame;
  if (size_known && own_borders_known && read_window_frame(window, client, frame) &&
      client.GetSize() != kept_size - own_borders)
    return;
  keep_place();
}
