// vesk_glyph_font: a toolkit font that keeps one pre-rendered glyph bitmap per printable
// ASCII character, so panels measure and draw text without the toolkit (vesk_bitmap's text
// primitives read the table). Every change of the font's size renders the glyphs again,
// whichever setter makes it; the other setters do not (copy_font renders once at the end).
// A whole font set from another (copy_font, SetNativeFontInfo) whose face this machine
// lacks is drawn in the default fixed-width face at its size and style, so the game's
// columns hold; the font keeps the face named for chosen_font. (The toolkit's own reading
// of a description loses such a face before it gets here: display/font_description.h reads
// it whole.) Also the three process-wide glyph fonts.
// Layer: display (toolkit). Rendering needs a display connection. GUI thread only.
#pragma once

#include <wx/font.h>

#include "display/glyph_set.h"

class vesk_glyph_font : public wxFont, public vesk_glyph_set {
public:
  // Glyph bitmaps are limited to this size in either direction.
  static constexpr int max_glyph_dimension = 2048;

  vesk_glyph_font(int point_size, wxFontFamily family, wxFontStyle style, wxFontWeight weight,
                  bool underline, const wxString& face_name, wxFontEncoding encoding);

  int GetPointSize() const override;
  void SetPointSize(int point_size) override;
  void SetFractionalPointSize(double point_size) override;
  void SetPixelSize(const wxSize& pixel_size) override;

  // Renders glyphs 32 to 126 with the toolkit's anti-aliased rasteriser.
  void render_glyphs();
  // Becomes the other font: takes its face, with the family, weight, style and stretch
  // that come with it, and last its point size, and renders once. A font that is not valid
  // changes nothing.
  void copy_font(const wxFont& other);
  // The font the player chose, as the configuration keeps it: this font itself, or, while
  // its face is one this machine lacks, that face at this font's size and style.
  const wxFont& chosen_font() const;

protected:
  void DoSetNativeFontInfo(const wxNativeFontInfo& info) override;

private:
  // Becomes the described font without rendering.
  void take_face(const wxNativeFontInfo& info);
  void resize(double point_size);

  // The font with the face this machine lacks; not valid while the face is drawn.
  wxFont missing_face;
};

// Created at start and never deleted; null before.
extern vesk_glyph_font* main_font;    // output panes, popups, input line, compass labels
extern vesk_glyph_font* ui_font;      // function-key captions
extern vesk_glyph_font* status_font;  // buttons, tabs, status bar, vitals, group display
