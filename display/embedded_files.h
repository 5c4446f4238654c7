// The PNG files built into the program (resources/, drawn by tools/make_images.py), as
// read-only byte arrays generated at build time, in the order the client decodes them:
// the logo, the padlock, then the five status icons.
// Layer: display resources (data only).
#pragma once

#include <cstddef>

struct vesk_embedded_file {
  const char* name;             // the file's name in resources/
  const unsigned char* bytes;
  size_t size;
};

extern const vesk_embedded_file vesk_embedded_images[];
extern const int vesk_embedded_images_count;
