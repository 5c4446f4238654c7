// The font a native font description names, as the configuration stores it, with the face
// it names even when this machine lacks that face: the toolkit's own reading puts its
// default face in place of a missing one, and the player's choice would be lost (the
// glyph fonts draw a missing face fixed-width and keep it, display/glyph_font.h).
// Layer: display (toolkit; reads the description's face with pango, beneath the toolkit).
// GUI thread only.
#pragma once

#include <wx/font.h>
#include <wx/string.h>

// A font that is not valid when the description is empty.
wxFont font_from_description(const wxString& description);
