// The toolkit side of the configuration's fonts: turns the three glyph fonts into 7-bit
// native descriptions and back. Installed once the glyph fonts exist.
// Layer: client (toolkit). GUI thread only.
#pragma once

void install_font_bridge();
