#include "tests/support/screen_capture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>

namespace test_support {

bool screen_size(int& width, int& height) {
  Display* x = XOpenDisplay(nullptr);
  if (!x) return false;
  width = DisplayWidth(x, DefaultScreen(x));
  height = DisplayHeight(x, DefaultScreen(x));
  XCloseDisplay(x);
  return true;
}

std::vector<uint32_t> read_screen(int left, int top, int width, int height) {
  std::vector<uint32_t> pixels;
  Display* x = XOpenDisplay(nullptr);
  if (!x) return pixels;
  XImage* image =
      XGetImage(x, DefaultRootWindow(x), left, top, width, height, AllPlanes, ZPixmap);
  if (image) {
    pixels.reserve(size_t(width) * height);
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column)
        pixels.push_back(uint32_t(XGetPixel(image, column, row) & 0xffffff));
    XDestroyImage(image);
  }
  XCloseDisplay(x);
  return pixels;
}

namespace {

// Xlib's error handler is one for the whole process, and its default ends the program. A
// reading meets errors of its own whenever a window it found goes before it reads it (a
// client quits, a window manager drops a frame, a window manager's list of windows lags
// behind): the call that met the error then returns false or nothing, which the reading
// takes as "no such window". So while any reader's connection is open, reader_error stands
// as the handler: it drops the errors of the readers' connections and passes any other (the
// toolkit's, in a program that runs one) to the handler that stood before.
std::mutex readers_lock;
std::vector<Display*> open_readers;  // under readers_lock
XErrorHandler handler_before = nullptr;  // under readers_lock, while a reader is open

int reader_error(Display* display, XErrorEvent* error) {
  XErrorHandler pass_to = nullptr;
  {
    std::lock_guard<std::mutex> hold(readers_lock);
    for (Display* reader : open_readers)
      if (reader == display) return 0;
    pass_to = handler_before;
  }
  return pass_to ? pass_to(display, error) : 0;
}

Display* open_reader() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  std::lock_guard<std::mutex> hold(readers_lock);
  if (open_readers.empty()) {
    // A toolkit's trap, pushed on another thread while a reader was open and popped after
    // the last reader closed, may have put reader_error back already.
    const XErrorHandler previous = XSetErrorHandler(reader_error);
    if (previous != reader_error) handler_before = previous;
  }
  open_readers.push_back(display);
  return display;
}

void close_reader(Display* display) {
  if (!display) return;
  // Closing waits for the server's answers to all the reader asked, errors among them,
  // which the handler still drops.
  XCloseDisplay(display);
  std::lock_guard<std::mutex> hold(readers_lock);
  for (auto at = open_readers.begin(); at != open_readers.end(); ++at)
    if (*at == display) {
      open_readers.erase(at);
      break;
    }
  if (open_readers.empty()) XSetErrorHandler(handler_before);
}

// An X connection of its own for the reading, with the window properties it asks for; the
// errors it meets end nothing (see reader_error).
class x_reader {
public:
  x_reader() : display(open_reader()) {}
  ~x_reader() { close_reader(display); }
  x_reader(const x_reader&) = delete;
  x_reader& operator=(const x_reader&) = delete;

  // The property's items as longs or windows (count of them, 0 when it is missing).
  template <typename item>
  std::vector<item> property(Window w, const char* name, Atom type) const {
    std::vector<item> items;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, w, XInternAtom(display, name, False), 0, 4096, False, type,
                           &actual, &format, &count, &after, &data) == Success && data)
      items.assign(reinterpret_cast<item*>(data), reinterpret_cast<item*>(data) + count);
    if (data) XFree(data);
    return items;
  }
  std::string title(Window w) const {
    const std::vector<char> name =
        property<char>(w, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False));
    return std::string(name.begin(), name.end());
  }
  std::vector<Window> clients(const char* list) const {
    return property<Window>(DefaultRootWindow(display), list, XA_WINDOW);
  }
  // The one managed window titled title; None when there is none or more than one.
  Window find(const std::string& name) const {
    Window found = None;
    int matches = 0;
    for (Window w : clients("_NET_CLIENT_LIST"))
      if (title(w) == name) {
        found = w;
        ++matches;
      }
    return matches == 1 ? found : None;
  }
  // left, right, top, bottom; empty while not reported. A window manager that reports no
  // borders at all (it does not name them among what it supports) has them read from the
  // frame it put the window in: the window's ancestor just below the root window.
  std::vector<long> extents(Window w) const {
    const std::vector<long> reported = property<long>(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (!reported.empty() || reports_extents()) return reported;
    const Window frame = top_ancestor(w);
    Window ignored = None;
    int x = 0, y = 0, client_x = 0, client_y = 0;
    unsigned width = 0, height = 0, client_width = 0, client_height = 0, border = 0, depth = 0;
    if (frame == None || frame == w ||
        !XGetGeometry(display, frame, &ignored, &x, &y, &width, &height, &border, &depth) ||
        !XGetGeometry(display, w, &ignored, &client_x, &client_y, &client_width,
                      &client_height, &border, &depth) ||
        !XTranslateCoordinates(display, w, frame, 0, 0, &client_x, &client_y, &ignored))
      return {};
    return {client_x, long(width) - client_x - long(client_width), client_y,
            long(height) - client_y - long(client_height)};
  }
  bool reports_extents() const {
    const Atom reported = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    for (Atom supported : property<Atom>(DefaultRootWindow(display), "_NET_SUPPORTED", XA_ATOM))
      if (supported == reported) return true;
    return false;
  }
  // The window's ancestor that is a child of the root window; None on an error.
  Window top_ancestor(Window w) const {
    for (;;) {
      Window root = None, parent = None, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display, w, &root, &parent, &children, &count)) return None;
      if (children) XFree(children);
      if (parent == root) return w;
      w = parent;
    }
  }

  Display* const display;
};

}  // namespace

bool read_managed_frame(const std::string& title, managed_frame& frame) {
  x_reader x;
  if (!x.display) return false;
  const Window w = x.find(title);
  if (w == None) return false;
  const std::vector<long> e = x.extents(w);
  Window ignored = None;
  int left = 0, top = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (e.size() != 4 ||
      !XGetGeometry(x.display, w, &ignored, &left, &top, &width, &height, &border, &depth) ||
      !XTranslateCoordinates(x.display, w, DefaultRootWindow(x.display), 0, 0, &left, &top,
                             &ignored))
    return false;
  frame.client_x = left;
  frame.client_y = top;
  frame.client_width = int(width);
  frame.client_height = int(height);
  frame.x = left - int(e[0]);
  frame.y = top - int(e[2]);
  frame.width = int(width + e[0] + e[1]);
  frame.height = int(height + e[2] + e[3]);
  return true;
}

namespace {

// The one mapped window titled title at most three levels below the root window (a client
// window, framed or not); None when there is none or more than one.
Window find_shown(const x_reader& x, const std::string& title) {
  Window found = None;
  int matches = 0;
  std::function<void(Window, int)> look = [&](Window w, int depth) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x.display, w, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(x.display, children[i], &attributes) ||
          attributes.map_state != IsViewable)
        continue;
      if (x.title(children[i]) == title) {
        found = children[i];
        ++matches;
      } else if (depth < 3) {
        look(children[i], depth + 1);
      }
    }
    if (children) XFree(children);
  };
  look(DefaultRootWindow(x.display), 1);
  return matches == 1 ? found : None;
}

// A window manager runs: it names its own window on the root window.
bool managed_desktop(const x_reader& x) {
  return !x.property<Window>(DefaultRootWindow(x.display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)
              .empty();
}

}  // namespace

bool read_shown_window(const std::string& title, managed_frame& frame) {
  x_reader x;
  if (!x.display) return false;
  const Window w = find_shown(x, title);
  Window top = w, root = None, parent = None, ignored = None;
  bool read = w != None;
  while (read) {
    Window* children = nullptr;
    unsigned count = 0;
    read = XQueryTree(x.display, top, &root, &parent, &children, &count);
    if (children) XFree(children);
    if (!read || parent == root) break;
    top = parent;
  }
  XWindowAttributes client, outer;
  read = read && XGetWindowAttributes(x.display, w, &client) &&
         XGetWindowAttributes(x.display, top, &outer) &&
         XTranslateCoordinates(x.display, w, root, 0, 0, &frame.client_x, &frame.client_y,
                               &ignored);
  if (!read) return false;
  frame.client_width = client.width;
  frame.client_height = client.height;
  frame.x = outer.x;
  frame.y = outer.y;
  frame.width = outer.width + 2 * outer.border_width;
  frame.height = outer.height + 2 * outer.border_width;
  return true;
}

bool frame_rect(const std::string& title, int& x, int& y, int& width, int& height) {
  managed_frame frame;
  if (!read_managed_frame(title, frame)) return false;
  x = frame.x;
  y = frame.y;
  width = frame.width;
  height = frame.height;
  return true;
}


bool wait_for_managed_frame(const std::string& title, int milliseconds,
                            const std::function<bool(const managed_frame&)>& wanted) {
  x_reader x;
  if (!x.display) return false;
  // The window manager lists the window on the root window, reports its borders on the
  // window and tells the window of each move: each of these wakes the wait, which then
  // reads them again.
  XSelectInput(x.display, DefaultRootWindow(x.display), PropertyChangeMask);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  managed_frame frame;
  bool managed = false;
  for (;;) {
    const Window listed = x.find(title);
    if (listed != None)
      XSelectInput(x.display, listed, PropertyChangeMask | StructureNotifyMask);
    // The selections hold at the server before the reading below.
    XSync(x.display, False);
    managed = read_managed_frame(title, frame) && (!wanted || wanted(frame));
    if (managed) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (!XPending(x.display)) {
      pollfd wake = {ConnectionNumber(x.display), POLLIN, 0};
      poll(&wake, 1, int(left.count()));
    }
    while (XPending(x.display)) {
      XEvent event;
      XNextEvent(x.display, &event);
    }
  }
  return managed;
}

namespace {

// Asks the window manager about the frame of that title, as a player's request would.
bool ask_window_manager(const std::string& title, const char* message, const long (&data)[5]) {
  x_reader x;
  if (!x.display) return false;
  const Window w = x.find(title);
  if (w == None) return false;
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = XInternAtom(x.display, message, False);
  event.xclient.format = 32;
  for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
  XSendEvent(x.display, DefaultRootWindow(x.display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(x.display, False);
  return true;
}

}  // namespace

bool move_frame(const std::string& title, int left, int top) {
  // The frame's top left corner given (north-west gravity, x and y), asked for by the
  // player rather than by the program.
  return ask_window_manager(title, "_NET_MOVERESIZE_WINDOW",
                            {NorthWestGravity | 1 << 8 | 1 << 9 | 2 << 12, left, top, 0, 0});
}

bool player_move(const std::string& title, int left, int top) {
  x_reader x;
  if (!x.display) return false;
  if (managed_desktop(x)) {
    if (!ask_window_manager(title, "_NET_MOVERESIZE_WINDOW",
                            {NorthWestGravity | 1 << 8 | 1 << 9 | 2 << 12, left, top, 0, 0}))
      return false;
  } else {
    const Window w = find_shown(x, title);
    if (w == None) return false;
    XMoveWindow(x.display, w, left, top);
  }
  XSync(x.display, False);
  return true;
}

bool player_resize(const std::string& title, int width, int height) {
  x_reader x;
  if (!x.display) return false;
  managed_frame shown;
  if (!read_shown_window(title, shown)) return false;
  // The window manager sizes the window it frames; the frame's outer size is asked for.
  const int client_width = width - (shown.width - shown.client_width);
  const int client_height = height - (shown.height - shown.client_height);
  if (managed_desktop(x)) {
    if (!ask_window_manager(title, "_NET_MOVERESIZE_WINDOW",
                            {NorthWestGravity | 1 << 10 | 1 << 11 | 2 << 12, 0, 0,
                             client_width, client_height}))
      return false;
  } else {
    const Window w = find_shown(x, title);
    if (w == None) return false;
    XResizeWindow(x.display, w, unsigned(client_width), unsigned(client_height));
  }
  XSync(x.display, False);
  return true;
}

bool shown_maximised(const std::string& title) {
  x_reader x;
  if (!x.display) return false;
  const Window w = find_shown(x, title);
  if (w == None) return false;
  const Atom vertical = XInternAtom(x.display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  const Atom horizontal = XInternAtom(x.display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  for (Atom state : x.property<Atom>(w, "_NET_WM_STATE", XA_ATOM))
    if (state == vertical || state == horizontal) return true;
  return false;
}

bool maximise_frame(const std::string& title) {
  x_reader x;
  if (!x.display) return false;
  // Both directions added, asked for by the player.
  return ask_window_manager(
      title, "_NET_WM_STATE",
      {1, long(XInternAtom(x.display, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
       long(XInternAtom(x.display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), 2, 0});
}

bool unmaximise_frame(const std::string& title) {
  x_reader x;
  if (!x.display) return false;
  // Both directions removed, asked for by the player.
  return ask_window_manager(
      title, "_NET_WM_STATE",
      {0, long(XInternAtom(x.display, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
       long(XInternAtom(x.display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), 2, 0});
}

bool roll_up_frame(const std::string& title) {
  x_reader x;
  if (!x.display) return false;
  return ask_window_manager(title, "_NET_WM_STATE",
                            {1, long(XInternAtom(x.display, "_NET_WM_STATE_SHADED", False)), 0,
                             2, 0});
}

bool minimise_frame(const std::string& title) {
  // The window asked into IconicState, as the toolkit's and the desktops' minimise do.
  return ask_window_manager(title, "WM_CHANGE_STATE", {3, 0, 0, 0, 0});
}

bool shown_with_state(const std::string& title, const char* state) {
  x_reader x;
  if (!x.display) return false;
  // Listed by the window manager, shown on the screen or not (minimised, rolled up).
  const Window w = x.find(title);
  if (w == None) return false;
  const Atom wanted = XInternAtom(x.display, state, False);
  for (Atom held : x.property<Atom>(w, "_NET_WM_STATE", XA_ATOM))
    if (held == wanted) return true;
  return false;
}

bool close_frame(const std::string& title) {
  // No time of the click known; asked for by the player.
  return ask_window_manager(title, "_NET_CLOSE_WINDOW", {0, 2, 0, 0, 0});
}

bool destroy_managed_window(const std::string& title) {
  x_reader x;
  if (!x.display) return false;
  const Window w = x.find(title);
  if (w == None) return false;
  XDestroyWindow(x.display, w);
  XSync(x.display, False);
  return true;
}

frame_recorder::frame_recorder() : display(XOpenDisplay(nullptr)) {
  if (!display) return;
  Display* x = static_cast<Display*>(display);
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  // The selection holds at the server before anything the caller does next.
  XSync(x, False);
}

frame_recorder::~frame_recorder() {
  if (display) XCloseDisplay(static_cast<Display*>(display));
}

void frame_recorder::read_events() {
  Display* x = static_cast<Display*>(display);
  XSync(x, False);
  while (XPending(x)) {
    XEvent event;
    XNextEvent(x, &event);
    switch (event.type) {
      case CreateNotify:
        heard.push_back({event.xcreatewindow.window, news::made, event.xcreatewindow.x,
                         event.xcreatewindow.y});
        break;
      case ConfigureNotify:
        heard.push_back({event.xconfigure.window, news::moved, event.xconfigure.x,
                         event.xconfigure.y});
        break;
      case MapNotify: heard.push_back({event.xmap.window, news::mapped, 0, 0}); break;
      case UnmapNotify: heard.push_back({event.xunmap.window, news::unmapped, 0, 0}); break;
      default: break;
    }
  }
}

std::vector<frame_recorder::place> frame_recorder::places_since_mapping(
    const std::string& title) {
  std::vector<place> places;
  if (!display) return places;
  read_events();
  x_reader reader;
  if (!reader.display) return places;
  // The frame is the managed window's ancestor that is a child of the root window.
  Window frame = reader.find(title);
  for (;;) {
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (frame == None || !XQueryTree(reader.display, frame, &root, &parent, &children, &count))
      return places;
    if (children) XFree(children);
    if (parent == root) break;
    frame = parent;
  }
  // Its place at each piece of news, from its last making (a window's number can come back
  // once the window is gone).
  place at;
  for (const news& n : heard) {
    if (n.window != frame) continue;
    switch (n.what) {
      case news::made:
        places.clear();
        at = {n.x, n.y};
        break;
      case news::moved:
        at = {n.x, n.y};
        if (!places.empty()) places.push_back(at);
        break;
      case news::mapped:
        places.assign(1, at);
        break;
      case news::unmapped: places.clear(); break;
    }
  }
  return places;
}

namespace {

// A window's title (_NET_WM_NAME) and the process that made it (_NET_WM_PID; 0 when not
// said), read on the catcher's connection.
std::string title_of(Display* x, Window w) {
  std::string title;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x, w, XInternAtom(x, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(x, "UTF8_STRING", False), &actual, &format, &count, &after,
                         &data) == Success &&
      data && format == 8)
    title.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return title;
}

pid_t pid_of(Display* x, Window w) {
  pid_t pid = 0;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x, w, XInternAtom(x, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                         &actual, &format, &count, &after, &data) == Success &&
      data && format == 32 && count == 1)
    pid = pid_t(*reinterpret_cast<long*>(data));
  if (data) XFree(data);
  return pid;
}

}  // namespace

mapping_catcher::mapping_catcher(const std::string& title)
    : display(open_reader()), title(title) {
  if (!display) return;
  Display* x = static_cast<Display*>(display);
  // Every window made on the root window from now on is heard of, a program's top-level
  // windows among them.
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  XSync(x, False);
}

mapping_catcher::~mapping_catcher() { close_reader(static_cast<Display*>(display)); }

bool mapping_catcher::act_at_mapping(const std::function<bool()>& act, int milliseconds) {
  if (!display) return false;
  Display* x = static_cast<Display*>(display);
  const Window root = DefaultRootWindow(x);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::map<Window, pid_t> titled;  // made since, with the title: the process that made it
  Window mapped = None;
  // A window made is watched for its title and its mapping; the title may have been given
  // before the watch held, so it is read once the watch holds, and so is a mapping that came
  // before it (the window manager was quicker than the catcher).
  const auto look_at = [&](Window w) {
    if (titled.count(w) || title_of(x, w) != title) return;
    // Read now, so that nothing stands between the mapping and the stop.
    titled[w] = pid_of(x, w);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x, w, &attributes) && attributes.map_state != IsUnmapped)
      mapped = w;
  };
  while (mapped == None) {
    while (mapped == None && XPending(x)) {
      XEvent event;
      XNextEvent(x, &event);
      if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
        XSelectInput(x, event.xcreatewindow.window, StructureNotifyMask | PropertyChangeMask);
        XSync(x, False);
        look_at(event.xcreatewindow.window);
      } else if (event.type == PropertyNotify) {
        look_at(event.xproperty.window);
      } else if (event.type == MapNotify && titled.count(event.xmap.window)) {
        mapped = event.xmap.window;
      }
    }
    if (mapped != None) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wake = {ConnectionNumber(x), POLLIN, 0};
    poll(&wake, 1, int(left.count()));
  }
  const pid_t program = titled[mapped];
  const bool stopped = program > 0 && kill(program, SIGSTOP) == 0;
  const bool acted = act();
  if (stopped) kill(program, SIGCONT);
  return acted;
}

void flush_requests(void* display) { XFlush(static_cast<Display*>(display)); }

bool events_unread_after_sync(void* display) {
  Display* x = static_cast<Display*>(display);
  XSync(x, False);
  return XEventsQueued(x, QueuedAlready) > 0;
}

std::vector<std::string> stacking_order() {
  std::vector<std::string> titles;
  x_reader x;
  if (!x.display) return titles;
  for (Window w : x.clients("_NET_CLIENT_LIST_STACKING")) titles.push_back(x.title(w));
  return titles;
}

bool set_root_text(const std::string& name, const std::string& value) {
  x_reader x;
  if (!x.display) return false;
  XChangeProperty(x.display, DefaultRootWindow(x.display),
                  XInternAtom(x.display, name.c_str(), False), XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(value.data()), int(value.size()));
  XSync(x.display, False);
  return true;
}

bool root_text(const std::string& name, std::string& value) {
  x_reader x;
  if (!x.display) return false;
  const std::vector<char> text =
      x.property<char>(DefaultRootWindow(x.display), name.c_str(), XA_STRING);
  value.assign(text.begin(), text.end());
  return true;
}

}  // namespace test_support
