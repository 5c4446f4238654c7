#include "tests/support/screen_capture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

bool frame_rect(const std::string& title, int& x, int& y, int& width, int& height) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int matches = 0;
  bool framed = false;
  const Window root = DefaultRootWindow(display);
  // The property's items, or none; XFree frees them.
  auto property = [&](Window w, const char* name, Atom type, unsigned long* count) {
    Atom actual = None;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    *count = 0;
    if (XGetWindowProperty(display, w, XInternAtom(display, name, False), 0, 4096, False, type,
                           &actual, &format, count, &after, &data) != Success)
      *count = 0;
    return data;
  };
  unsigned long clients = 0;
  unsigned char* list = property(root, "_NET_CLIENT_LIST", XA_WINDOW, &clients);
  for (unsigned long i = 0; i < clients; ++i) {
    const Window w = reinterpret_cast<Window*>(list)[i];
    unsigned long length = 0;
    unsigned char* name = property(w, "_NET_WM_NAME",
                                   XInternAtom(display, "UTF8_STRING", False), &length);
    const bool match = name && std::string(reinterpret_cast<char*>(name), length) == title;
    if (name) XFree(name);
    if (!match) continue;
    ++matches;
    unsigned long sides = 0;
    unsigned char* extents = property(w, "_NET_FRAME_EXTENTS", XA_CARDINAL, &sides);
    Window ignored = None;
    int left = 0, top = 0;
    unsigned client_width = 0, client_height = 0, border = 0, depth = 0;
    framed = sides == 4 &&
             XGetGeometry(display, w, &ignored, &left, &top, &client_width, &client_height,
                          &border, &depth) &&
             XTranslateCoordinates(display, w, root, 0, 0, &left, &top, &ignored);
    if (framed) {
      const long* e = reinterpret_cast<long*>(extents);  // left, right, top, bottom
      x = left - int(e[0]);
      y = top - int(e[2]);
      width = int(client_width + e[0] + e[1]);
      height = int(client_height + e[2] + e[3]);
    }
    if (extents) XFree(extents);
  }
  if (list) XFree(list);
  XCloseDisplay(display);
  return matches == 1 && framed;
}

}  // namespace test_support
