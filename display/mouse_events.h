// The toolkit's complete mouse event set, for windows that route every mouse event to one
// handler: the three buttons' and the two extra buttons' down, up and double-click,
// motion, entering, leaving and the wheel (19 types; the touchpad's magnify gesture is
// not a mouse event here).
// Layer: display (toolkit). GUI thread only.
#pragma once

#include <wx/event.h>

#include <vector>

// The set's types. Made on first use, after the toolkit's own event types exist.
inline const std::vector<wxEventTypeTag<wxMouseEvent>>& mouse_event_types() {
  static const std::vector<wxEventTypeTag<wxMouseEvent>> types = {
      wxEVT_LEFT_DOWN,   wxEVT_LEFT_UP,    wxEVT_LEFT_DCLICK,  wxEVT_MIDDLE_DOWN,
      wxEVT_MIDDLE_UP,   wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
      wxEVT_RIGHT_DCLICK, wxEVT_AUX1_DOWN, wxEVT_AUX1_UP,     wxEVT_AUX1_DCLICK,
      wxEVT_AUX2_DOWN,   wxEVT_AUX2_UP,    wxEVT_AUX2_DCLICK,  wxEVT_MOTION,
      wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL};
  return types;
}

// Binds every type of the set on source; the arguments after the type are Bind's own (a
// functor, or a method and the object it is called on).
template <class... Handler>
void bind_mouse_events(wxEvtHandler& source, const Handler&... handler) {
  for (const wxEventTypeTag<wxMouseEvent>& type : mouse_event_types())
    source.Bind(type, handler...);
}

// A press of the left button, also when it is the second press of a double click: the
// toolkit reports that one as a double click alone, without a press before it.
inline bool left_press(const wxMouseEvent& event) { return event.LeftDown() || event.LeftDClick(); }

// A press of any mouse button, the second press of a double click included.
inline bool any_press(const wxMouseEvent& event) {
  return event.ButtonDown() || event.ButtonDClick();
}
