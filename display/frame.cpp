#include "display/frame.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

// Last: Xlib's macros would clash with names in the headers above.
#include <gdk/gdkx.h>
#include <X11/Xatom.h>

namespace {

wxIconBundle application_icons;

// A realized window's X window on the toolkit's connection to the X server.
struct x_window {
  GdkDisplay* display = nullptr;
  Display* x = nullptr;
  Window id = None;
};

// False while the window is not realized on an X display.
bool x_window_of(wxWindow& window, x_window& found) {
  GtkWidget* widget = window.GetHandle();
  if (!widget || !gtk_widget_get_realized(widget)) return false;
  GdkWindow* own = gtk_widget_get_window(widget);
  if (!GDK_IS_X11_WINDOW(own)) return false;
  found.display = gdk_window_get_display(own);
  found.x = GDK_DISPLAY_XDISPLAY(found.display);
  found.id = GDK_WINDOW_XID(own);
  return true;
}

// Whether the X server has the keyboard focus in the top-level window or in a frame that
// hands its keys to it.
bool keyboard_with(wxWindow& top, bool top_itself);

// The toolkit hands a key only to the focused window of the active frame, and offers no
// way to let another frame's native text control type it; so the key is caught where GTK
// first delivers it, on the frame's own GTK window ahead of the toolkit's handlers, and
// given to the parent's top-level GTK window, as its own, for the toolkit's usual handling
// there: the parent's focused window first (the input line), then its menu shortcuts.
// Presses and releases alike, so the input line's held-key handling sees both. When the
// frame loses the keyboard to a window that neither is the parent nor hands its keys to
// it, the parent hears of it: the key-ups of the keys down then go there.
gboolean hand_key_to_parent(GtkWidget*, GdkEvent* event, gpointer frame) {
  wxWindow* parent = static_cast<wxWindow*>(frame)->GetParent();
  if (event->type == GDK_FOCUS_CHANGE && !event->focus_change.in) {
    auto* top = dynamic_cast<vesk_frame*>(parent ? wxGetTopLevelParent(parent) : nullptr);
    if (top && !keyboard_with(*top, true)) top->handed_keyboard_left();
    return FALSE;
  }
  if (event->type != GDK_KEY_PRESS && event->type != GDK_KEY_RELEASE) return FALSE;
  wxWindow* top = parent ? wxGetTopLevelParent(parent) : nullptr;
  GtkWidget* target = top ? static_cast<GtkWidget*>(top->GetHandle()) : nullptr;
  // A parent not on the screen, or disabled under a modal dialog, takes no keys.
  if (!target || !gtk_widget_get_realized(target) || !gtk_widget_is_sensitive(target))
    return FALSE;
  GdkEvent* own = gdk_event_copy(event);
  if (own->key.window) g_object_unref(own->key.window);
  own->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(target)));
  gtk_widget_event(target, own);
  gdk_event_free(own);
  return TRUE;
}

bool keyboard_with(wxWindow& top, bool top_itself) {
  x_window own;
  if (!x_window_of(top, own)) return false;
  GdkDisplay* display = own.display;
  Display* x = own.x;
  // The window with the focus and its ancestors: a toolkit puts the focus on a window of
  // its own inside the top-level one.
  std::vector<Window> focus_chain;
  gdk_x11_display_error_trap_push(display);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(x, &focus, &revert);
  while (focus != None && focus != PointerRoot) {
    focus_chain.push_back(focus);
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    const bool read = XQueryTree(x, focus, &root, &parent, &children, &count);
    if (children) XFree(children);
    if (!read || parent == root) break;
    focus = parent;
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  const auto has_focus = [&](wxWindow* w) {
    GtkWidget* handle = w->GetHandle();
    if (!handle || !gtk_widget_get_realized(handle)) return false;
    const Window id = GDK_WINDOW_XID(gtk_widget_get_window(handle));
    return std::find(focus_chain.begin(), focus_chain.end(), id) != focus_chain.end();
  };
  if (top_itself && has_focus(&top)) return true;
  for (wxWindow* w : wxTopLevelWindows) {
    auto* frame = dynamic_cast<vesk_frame*>(w);
    if (frame && frame->keys() == frame_keys::to_parent && frame->GetParent() &&
        wxGetTopLevelParent(frame->GetParent()) == &top && has_focus(frame))
      return true;
  }
  return false;
}

}  // namespace

bool keyboard_handed_to(wxWindow& window) {
  wxWindow* top = wxGetTopLevelParent(&window);
  return top && keyboard_with(*top, false);
}

const wxIconBundle* get_application_icons() {
  return application_icons.IsEmpty() ? nullptr : &application_icons;
}

void set_application_icons(const wxIconBundle& icons) { application_icons = icons; }

vesk_frame::vesk_frame(wxWindow* parent, wxWindowID id, const wxString& title,
                       const wxPoint& position, const wxSize& size, long style, frame_keys keys)
    : shown_as_asked(parent, id, title, position, size, style, title), keys_to(keys) {
  SetName("vesk frame " + title);
  if (const wxIconBundle* icons = get_application_icons()) SetIcons(*icons);
  // "event" runs before the specific key signals, where the toolkit's handlers sit.
  if (parent && keys == frame_keys::to_parent)
    g_signal_connect(GetHandle(), "event", G_CALLBACK(hand_key_to_parent), this);
}

void set_first_layout_size(wxTopLevelWindow& window) {
  GtkWidget* widget = window.GetHandle();
  if (!widget || gtk_widget_get_realized(widget)) return;
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  // Only a frame never laid out, at GTK's 1 by 1 placeholder: the toolkit widens that to 2
  // by 1 while it creates the X window, so that GTK lays nothing out then, and the X window
  // takes that size. Any size but the placeholder keeps GTK from laying out then as well;
  // the default size (the outer size less the borders the toolkit expects) is the one the
  // window manager is about to be asked for.
  if (allocation.width != 1 || allocation.height != 1) return;
  int width = 0, height = 0;
  gtk_window_get_default_size(GTK_WINDOW(widget), &width, &height);
  if (width < 1 || height < 1) return;
  allocation.x = 0;
  allocation.y = 0;
  allocation.width = width;
  allocation.height = height;
  gtk_widget_set_allocation(widget, &allocation);
}

void with_x_errors_dropped(const std::function<void()>& act) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) {
    act();
    return;
  }
  gdk_x11_display_error_trap_push(display);
  act();
  // Without waiting on the server: the trap holds for the requests made within it, also
  // when their errors come later.
  gdk_x11_display_error_trap_pop_ignored(display);
}

void release_x_window(wxTopLevelWindow& window) {
  GtkWidget* widget = window.GetHandle();
  if (!widget || !gtk_widget_get_realized(widget)) return;
  with_x_errors_dropped([widget] { gtk_widget_unrealize(widget); });
}

bool refuse_unasked_showing(wxTopLevelWindow& window, bool asked_shown, wxEvent& event) {
  if (asked_shown || event.GetEventType() != wxEVT_SHOW ||
      !static_cast<wxShowEvent&>(event).IsShown())
    return false;
  // The toolkit's flag says shown when the word of the mapping came after the hiding. A
  // first showing the toolkit put off until it knew the frame's borders is reported before
  // its mapping, with the flag as the hiding left it: the mapping's word, still to come,
  // is refused in its turn.
  if (window.IsShown()) window.Hide();
  return true;
}

wxSize frame_borders(wxTopLevelWindow& window) {
  GtkWidget* widget = window.GetHandle();
  if (!widget || !gtk_widget_get_mapped(widget)) return {};
  GdkWindow* own = gtk_widget_get_window(widget);
  // The window manager's _NET_FRAME_EXTENTS when it sets them, else the frame found as the
  // window's ancestor; the window's own rectangle when nothing frames it.
  GdkRectangle frame;
  gdk_window_get_frame_extents(own, &frame);
  const wxSize added(frame.width - gdk_window_get_width(own),
                     frame.height - gdk_window_get_height(own));
  if (added.GetWidth() < 0 || added.GetHeight() < 0) return {};
  return added;
}

wxSize frame_size(wxTopLevelWindow& window) {
  wxRect client, frame;
  return read_window_frame(window, client, frame) ? frame.GetSize() : window.GetSize();
}

void place_for_mapping(wxTopLevelWindow& window, const wxPoint& corner) {
  GtkWidget* widget = window.GetHandle();
  if (!widget || !gtk_widget_get_realized(widget) || gtk_widget_get_mapped(widget)) return;
  // The X window itself: the window manager takes its place as the frame's corner when it
  // maps it, as it does for the toolkit's first placing.
  gdk_window_move(gtk_widget_get_window(widget), corner.x, corner.y);
}

namespace {

gboolean call_mapped(GtkWidget*, GdkEvent*, gpointer mapped) {
  (*static_cast<std::function<void()>*>(mapped))();
  return FALSE;
}

void delete_mapped(gpointer mapped, GClosure*) { delete static_cast<std::function<void()>*>(mapped); }

// What the X server reported of a window's own place since its mapping.
struct place_news {
  bool on_root = true;  // its parent is the root window (no window manager frames it)
  bool mapped = false;
  // The first ones after, up to a bound: what the toolkit took from the connection ahead
  // of handling the mapping (while it holds its events back). A window mapped for long
  // and moved often (the main window) holds no more.
  std::vector<wxPoint> since_mapping;
};
constexpr size_t places_kept_since_mapping = 64;
// By X window, for the windows of the program that have been mapped or reparented, until
// they are destroyed. GUI thread only.
std::map<Window, place_news> place_news_of;

// The client area's corner on the screen that a ConfigureNotify of the window tells: a
// window manager's own report of a frame's move gives it (ICCCM), and so does the X
// server's for a window whose parent is the root window; the server's for a framed window
// tells its place within the frame only.
bool reported_corner(const XConfigureEvent& event, bool on_root, wxPoint& corner) {
  if (event.event != event.window || (!event.send_event && !on_root)) return false;
  corner = wxPoint(event.x, event.y);
  return true;
}

// Sees every event from the X server before the toolkit handles it, in the order it came.
GdkFilterReturn note_place_news(GdkXEvent* native, GdkEvent*, gpointer) {
  const XEvent& event = *static_cast<const XEvent*>(native);
  switch (event.type) {
    case MapNotify:
      if (event.xmap.event == event.xmap.window) {
        place_news& news = place_news_of[event.xmap.window];
        news.mapped = true;
        news.since_mapping.clear();
      }
      break;
    case UnmapNotify:
      if (event.xunmap.event == event.xunmap.window) {
        const auto found = place_news_of.find(event.xunmap.window);
        if (found != place_news_of.end()) {
          found->second.mapped = false;
          found->second.since_mapping.clear();
        }
      }
      break;
    case ReparentNotify:
      if (event.xreparent.event == event.xreparent.window)
        place_news_of[event.xreparent.window].on_root =
            event.xreparent.parent == XDefaultRootWindow(event.xany.display);
      break;
    case ConfigureNotify: {
      const auto found = place_news_of.find(event.xconfigure.window);
      wxPoint corner;
      if (found != place_news_of.end() && found->second.mapped &&
          found->second.since_mapping.size() < places_kept_since_mapping &&
          reported_corner(event.xconfigure, found->second.on_root, corner))
        found->second.since_mapping.push_back(corner);
      break;
    }
    case DestroyNotify:
      if (event.xdestroywindow.event == event.xdestroywindow.window)
        place_news_of.erase(event.xdestroywindow.window);
      break;
    default:
      break;
  }
  return GDK_FILTER_CONTINUE;
}

// The reports of one window's place in the events received and not yet handled, up to its
// next unmapping. Called by Xlib for each such event: it takes none of them.
struct queued_news {
  Window window = None;
  bool on_root = true;
  bool mapped = true;
  std::vector<wxPoint> places;
};

Bool note_queued_news(Display*, XEvent* event, XPointer pointer) {
  queued_news& news = *reinterpret_cast<queued_news*>(pointer);
  wxPoint corner;
  if (event->type == UnmapNotify && event->xunmap.window == news.window)
    news.mapped = false;
  else if (event->type == ConfigureNotify && news.mapped &&
           event->xconfigure.window == news.window &&
           reported_corner(event->xconfigure, news.on_root, corner))
    news.places.push_back(corner);
  return False;
}

}  // namespace

unsigned long on_mapping(wxTopLevelWindow& window, std::function<void()> mapped) {
  GtkWidget* widget = window.GetHandle();
  if (!widget) return 0;
  // Before the window's first mapping.
  static bool watching = false;
  if (!watching && GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    gdk_window_add_filter(nullptr, note_place_news, nullptr);
    watching = true;
  }
  return g_signal_connect_data(widget, "map-event", G_CALLBACK(call_mapped),
                               new std::function<void()>(std::move(mapped)), delete_mapped,
                               GConnectFlags(0));
}

unsigned long on_state_change(wxTopLevelWindow& window, std::function<void()> changed) {
  GtkWidget* widget = window.GetHandle();
  if (!widget) return 0;
  return g_signal_connect_data(widget, "window-state-event", G_CALLBACK(call_mapped),
                               new std::function<void()>(std::move(changed)), delete_mapped,
                               GConnectFlags(0));
}

std::vector<wxPoint> places_since_mapping(wxTopLevelWindow& window) {
  x_window own;
  if (!x_window_of(window, own)) return {};
  const auto found = place_news_of.find(own.id);
  if (found == place_news_of.end() || !found->second.mapped) return {};
  // The toolkit may have taken events past the mapping from the connection already (the
  // filter saw them); the rest are read from the connection, up to what the server sent by
  // now, and looked at where they wait.
  queued_news queued;
  queued.window = own.id;
  queued.on_root = found->second.on_root;
  XSync(own.x, False);
  XEvent taken;
  XCheckIfEvent(own.x, &taken, note_queued_news, reinterpret_cast<XPointer>(&queued));
  std::vector<wxPoint> places = found->second.since_mapping;
  places.insert(places.end(), queued.places.begin(), queued.places.end());
  return places;
}

void forget_mapping(wxTopLevelWindow& window, unsigned long calls) {
  GtkWidget* widget = window.GetHandle();
  if (widget && calls) g_signal_handler_disconnect(widget, calls);
}

// The X error handler on the toolkit's connection is GDK's, from the display's opening on:
// an error outside a GDK trap ends the program (it prints "received an X Window System
// error" and exits). The frame and the windows between it and the client window are the
// window manager's, which may destroy them at any moment (as it lets the window go, or as
// it ends); so every call here stands inside a GDK trap, whose pop waits for the server's
// answers and takes any error among them, and the reading reports false. GDK's own reads of
// those windows (gdk_window_get_frame_extents, its checks of the window manager) trap
// within GDK. The program asks of another client's windows only this and, likewise in a
// trap, which window has the keyboard and its ancestors (keyboard_with).
bool read_window_frame(wxTopLevelWindow& window, wxRect& client, wxRect& frame) {
  x_window own;
  if (!x_window_of(window, own)) return false;
  GdkDisplay* display = own.display;
  Display* x = own.x;
  const Window id = own.id;
  gdk_x11_display_error_trap_push(display);
  XWindowAttributes attributes;
  bool read = XGetWindowAttributes(x, id, &attributes) && attributes.map_state != IsUnmapped;
  Window top = id;
  if (read) {
    Window child = None;
    int client_x = 0, client_y = 0;
    read = XTranslateCoordinates(x, id, attributes.root, 0, 0, &client_x, &client_y, &child);
    client = wxRect(client_x, client_y, attributes.width, attributes.height);
  }
  while (read) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    read = XQueryTree(x, top, &root, &parent, &children, &count);
    if (children) XFree(children);
    if (!read || parent == root || parent == None) break;
    top = parent;
  }
  XWindowAttributes outer;
  read = read && XGetWindowAttributes(x, top, &outer);
  if (read)
    frame = wxRect(outer.x, outer.y, outer.width + 2 * outer.border_width,
                   outer.height + 2 * outer.border_width);
  return gdk_x11_display_error_trap_pop(display) == 0 && read;
}

void bring_to_keyboard(wxTopLevelWindow& window) {
  GtkWidget* widget = window.GetHandle();
  if (!widget || !gtk_widget_get_mapped(widget)) return;
  GdkWindow* own = gtk_widget_get_window(widget);
  guint32 time = gtk_get_current_event_time();
  if (GDK_IS_X11_WINDOW(own)) time = gdk_x11_display_get_user_time(gdk_window_get_display(own));
  gdk_window_focus(own, time);
}

bool managed_state_holds(wxTopLevelWindow& window) {
  x_window own;
  if (!x_window_of(window, own)) return false;
  GdkDisplay* display = own.display;
  Display* x = own.x;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  const bool read =
      XGetWindowProperty(x, own.id,
                         gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE"), 0, 64,
                         False, XA_ATOM, &type, &format, &count, &left, &data) == Success;
  gdk_x11_display_error_trap_pop_ignored(display);
  bool holds = false;
  if (read && data && type == XA_ATOM && format == 32) {
    const Atom* states = reinterpret_cast<const Atom*>(data);
    for (const char* name : {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
                             "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN",
                             "_NET_WM_STATE_SHADED"}) {
      const Atom state = gdk_x11_get_xatom_by_name_for_display(display, name);
      for (unsigned long i = 0; i < count; ++i) holds = holds || states[i] == state;
    }
  }
  if (data) XFree(data);
  return holds;
}

void use_client_area_places(wxTopLevelWindow& window) {
  if (GtkWidget* widget = window.GetHandle())
    gtk_window_set_gravity(GTK_WINDOW(widget), GDK_GRAVITY_STATIC);
}

namespace {

// The places the window is asked for are the player's own (USPosition, where the
// toolkit's move alone says PPosition): openbox maps a window that a program places
// partly off the screen wholly onto it, and keeps one that the user placed where it asks
// to stand. Once per window, as GTK lays a window out again whenever its hints are set.
// The program gives these windows no size hints of their own, which this would replace.
void mark_place_users(GtkWidget* widget) {
  static const char* const marked = "quendris-user-position";
  if (g_object_get_data(G_OBJECT(widget), marked)) return;
  g_object_set_data(G_OBJECT(widget), marked, widget);
  GdkGeometry geometry{};
  gtk_window_set_geometry_hints(GTK_WINDOW(widget), nullptr, &geometry, GDK_HINT_USER_POS);
}

}  // namespace

void place_client_area(wxTopLevelWindow& window, const wxPoint& corner) {
  GtkWidget* widget = window.GetHandle();
  if (!widget) return;
  mark_place_users(widget);
  gtk_window_move(GTK_WINDOW(widget), corner.x, corner.y);
  // Shown before and hidden since, the window is mapped where its X window stands; GTK
  // would follow with the move only once the window is on the screen.
  if (gtk_widget_get_realized(widget) && !gtk_widget_get_mapped(widget))
    gdk_window_move(gtk_widget_get_window(widget), corner.x, corner.y);
}

void place_client_area(wxTopLevelWindow& window, const wxPoint& corner, const wxSize& client) {
  GtkWidget* widget = window.GetHandle();
  if (!widget || !gtk_widget_get_realized(widget) || client.GetWidth() < 1 ||
      client.GetHeight() < 1) {
    place_client_area(window, corner);
    return;
  }
  mark_place_users(widget);
  if (!gtk_widget_get_mapped(widget)) {
    // GTK asks for its own idea of the window's size as it maps it again: the size given.
    gtk_window_move(GTK_WINDOW(widget), corner.x, corner.y);
    gtk_window_resize(GTK_WINDOW(widget), client.GetWidth(), client.GetHeight());
  }
  // GTK moves a mapped window by its position alone.
  gdk_window_move_resize(gtk_widget_get_window(widget), corner.x, corner.y, client.GetWidth(),
                         client.GetHeight());
}

void size_client_area(wxTopLevelWindow& window, const wxSize& client) {
  GtkWidget* widget = window.GetHandle();
  if (!widget || !gtk_widget_get_mapped(widget) || client.GetWidth() < 1 ||
      client.GetHeight() < 1)
    return;
  gdk_window_resize(gtk_widget_get_window(widget), client.GetWidth(), client.GetHeight());
}

wxSize first_client_size(wxTopLevelWindow& window) {
  GtkWidget* widget = window.GetHandle();
  int width = 0, height = 0;
  if (widget) gtk_window_get_default_size(GTK_WINDOW(widget), &width, &height);
  if (width < 1 || height < 1) return wxDefaultSize;
  return {width, height};
}
