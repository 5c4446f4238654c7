// The toolkit side of the configuration's fonts: turns the three glyph fonts into 7-bit
// native descriptions and back. Installed once the glyph fonts exist.
// Layer: client (toolkit). GUI thread only.
#pragma once

#include <wx/font.h>

#include <string>

void install_font_bridge();
// The font's native description as 7-bit text, as the configuration stores it.
std::string font_description(const wxFont& font);
