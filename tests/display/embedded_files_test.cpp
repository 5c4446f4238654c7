// The images built into the program: seven PNG files of the sizes the client draws.
#include "display/embedded_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// PNG stores its header integers most significant byte first.
int big_endian(const unsigned char* p) { return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

TEST(EmbeddedFiles, HoldSevenRgbaPngFilesOfTheDrawnSizes) {
  struct expected_file {
    const char* name;
    int width, height;
  };
  const expected_file expected[] = {
      {"logo.png", 172, 43},           {"scroll_lock.png", 21, 21},
      {"status_no_fighting.png", 17, 17}, {"status_sleeping.png", 17, 17},
      {"status_red_hand.png", 17, 17},  {"status_blue_hand.png", 17, 17},
      {"status_green_hand.png", 17, 17},
  };
  // The files are compared by index, so their order in vesk_embedded_images matters as well as
  // their names.
  ASSERT_EQ(vesk_embedded_images_count, 7);
  for (int i = 0; i < 7; ++i) {
    const vesk_embedded_file& file = vesk_embedded_images[i];
    EXPECT_STREQ(file.name, expected[i].name);
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk (4 length, 4 type, 13 data, 4
    // CRC), so a longer file has data past the header.
    ASSERT_GT(file.size, 33u) << file.name;
    // After the signature come IHDR's length of 13 and its type, so the width starts at byte 16
    // and the height at byte 20.
    EXPECT_EQ(0, memcmp(file.bytes, "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)) << file.name;
    EXPECT_EQ(big_endian(file.bytes + 16), expected[i].width) << file.name;
    EXPECT_EQ(big_endian(file.bytes + 20), expected[i].height) << file.name;
    EXPECT_EQ(file.bytes[24], 8) << file.name;  // bits per channel
    EXPECT_EQ(file.bytes[25], 6) << file.name;  // RGBA
  }
}

}  // namespace
