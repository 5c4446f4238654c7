// The test display's pixels and windows, read back through an X connection of the test's own, to
// compare what reached the screen with what the client meant to draw.
#pragma once

#include <cstdint>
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
// it. False while there is no such window, its borders are not reported yet, or the window
// manager has more than one window of that title.
bool frame_rect(const std::string& title, int& x, int& y, int& width, int& height);

}  // namespace test_support
