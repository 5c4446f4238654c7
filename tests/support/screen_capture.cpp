#include "tests/support/screen_capture.h"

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

}  // namespace test_support
