// The test display's pixels, read back through an X connection of the test's own, to
// compare what reached the screen with what the client meant to draw.
#pragma once

#include <cstdint>
#include <vector>

namespace test_support {

// The screen's size on the display named by DISPLAY; false when it cannot be opened.
bool screen_size(int& width, int& height);

// The pixels of a rectangle of the screen, row by row, each 0xRRGGBB; empty when the
// display cannot be opened or the rectangle does not lie on the screen.
std::vector<uint32_t> read_screen(int x, int y, int width, int height);

}  // namespace test_support
