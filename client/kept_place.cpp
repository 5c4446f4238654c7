#include "client/kept_place.h"

#include <wx/toplevel.h>

#include "display/frame.h"

namespace {

// From a frame's corner to its client area, as the last kept window mapped was framed: the
// guess for a window not yet mapped, until its own mapping shows its borders.
wxPoint last_border;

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
}

kept_place::~kept_place() {
  window.Unbind(wxEVT_SHOW, &kept_place::show_handler, this);
  window.Unbind(wxEVT_SIZE, &kept_place::size_handler, this);
  window.Unbind(wxEVT_MOVE, &kept_place::move_handler, this);
  forget_mapping(window, mapping_calls);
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
  ask_place(client_corner(place, last_border, window.GetSize(), window.GetClientSize()),
            wxDefaultPosition);
}

void kept_place::ask_place(const wxPoint& corner, const wxPoint& from, const wxSize& client) {
  moving = from != wxDefaultPosition && from != corner;
  moving_from = from;
  // Through the toolkit too, whose own idea of where the window is would otherwise lag.
  window.Move(corner, wxSIZE_ALLOW_MINUS_ONE);
  place_client_area(window, corner, client);
}

void kept_place::resize(const wxSize& size) {
  wanted_size = size;
  size_due = true;
  kept_size = size;
  size_known = true;
  window.SetSize(size);
}

void kept_place::resize_client(const wxSize& client) {
  size_due = false;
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
  if (own_state() && !place_due && read_window_frame(window, client, frame)) {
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
  if (!read_window_frame(window, client, frame)) return;
  const wxPoint border = client.GetPosition() - frame.GetPosition();
  last_border = border;
  // The size the client area is to take: a first showing put off by the toolkit maps the
  // window at its placeholder size and lays it out after.
  wxSize client_to_come = client.GetSize();
  if (const wxSize first = first_client_size(window);
      first != wxDefaultSize && client.GetWidth() <= 2 && client.GetHeight() <= 1)
    client_to_come = first;
  if (size_due) {
    size_due = false;
    // The toolkit sized the window by the borders it expected; the client area takes
    // what the window manager's borders leave of the size given.
    const wxSize client_wanted = wanted_size - (frame.GetSize() - client.GetSize());
    if (client_wanted != client.GetSize()) {
      window.SetClientSize(window.GetClientSize() + client_wanted - client.GetSize());
      client_to_come = client_wanted;
    }
  }
  frame.SetSize(frame.GetSize() + client_to_come - client.GetSize());
  if (place_due) {
    place_due = false;
    const wxPoint corner = client_corner(wanted, border, frame.GetSize(), client_to_come);
    // Mapped with its frame's corner at the place asked for the client area, or with a
    // frame that the fit moves: asked once more, now that the window is mapped, with the
    // size it is to take when that is not its size yet.
    if (corner != client.GetPosition())
      ask_place(corner, client.GetPosition(),
                client_to_come == client.GetSize() ? wxDefaultSize : client_to_come);
    last = {corner, false};
  }
  if (own_state()) {
    kept_size = frame.GetSize();
    size_known = true;
  }
}

void kept_place::show_handler(wxShowEvent& event) {
  event.Skip();
  if (!event.IsShown()) mapped = false;
}

void kept_place::size_handler(wxSizeEvent& event) {
  event.Skip();
  wxRect client, frame;
  if (!own_state() || size_due || !read_window_frame(window, client, frame)) return;
  // The toolkit's client size is the one the window is being given; the borders are the
  // window manager's, as the server has the frame around the window now.
  kept_size = window.GetClientSize() + frame.GetSize() - client.GetSize();
  size_known = true;
}

void kept_place::move_handler(wxMoveEvent& event) {
  event.Skip();
  if (own_state() && !place_due) keep_place();
}
