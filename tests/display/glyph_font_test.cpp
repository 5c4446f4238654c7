// Glyph fonts against the toolkit's own measurements; never fixed glyph sizes, which depend
// on the installed fonts.
#include "display/glyph_font.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>

#include <functional>

#include "tests/support/gui_environment.h"
#include "tests/display/picture.h"

namespace {

using test_picture::A;
using test_picture::B;
using test_picture::G;
using test_picture::R;

wxSize toolkit_extent(const wxFont& font, char c) {
  wxBitmap scratch(16, 16, 24);
  wxMemoryDC dc(scratch);
  dc.SetFont(font);
  return dc.GetTextExtent(wxString(static_cast<wxChar>(c)));
}

vesk_glyph_font make_font(int points) {
  return vesk_glyph_font(points, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                         wxFONTWEIGHT_NORMAL, false, wxEmptyString, wxFONTENCODING_DEFAULT);
}

TEST(GlyphFont, RendersPrintableAsciiAtTheToolkitsSizes) {
  vesk_glyph_font font(8, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                       wxEmptyString, wxFONTENCODING_DEFAULT);
  for (int code = 0; code < 128; ++code) {
    EXPECT_EQ(font.glyphs[code] != nullptr, code >= 32 && code <= 126) << code;
  }
  const int line = font.glyphs['M']->GetHeight();
  EXPECT_GT(line, 0);
  for (int code = 32; code <= 126; ++code) {
    const wxSize expected = toolkit_extent(font, static_cast<char>(code));
    EXPECT_EQ(font.glyphs[code]->GetWidth(), expected.GetWidth()) << code;
    EXPECT_EQ(font.glyphs[code]->GetHeight(), line) << code;
  }
  int width = -1, height = -1;
  EXPECT_EQ(font.get_glyph_size(32, &width, &height), line);
  EXPECT_EQ(width, toolkit_extent(font, ' ').GetWidth());
  EXPECT_GT(width, 0);
  EXPECT_EQ(font.get_glyph_size(31, &width, &height), 0);
  EXPECT_EQ(font.get_glyph_size(127, &width, &height), 0);
  EXPECT_EQ(width, 0);

  int a = 0, b = 0;
  font.get_glyph_size('a', &a, nullptr);
  font.get_glyph_size('b', &b, nullptr);
  font.get_text_extent("ab", &width, &height);
  EXPECT_EQ(width, a + b);
  EXPECT_EQ(height, line);
  font.get_text_extent("\xE1", &width, &height);
  EXPECT_EQ(width, a);
  font.get_text_extent("\t\r\x7f", &width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

TEST(GlyphFont, GlyphsAreWhiteOnBlackCoverage) {
  vesk_glyph_font font = make_font(12);
  const vesk_bitmap& m = *font.glyphs['M'];
  int lit = 0;
  for (int y = 0; y < m.GetHeight(); ++y) {
    for (int x = 0; x < m.GetWidth(); ++x) {
      const unsigned char* p = m.pixel_at(x, y);
      EXPECT_EQ(p[R], p[G]);  // grey: the green byte is the coverage
      EXPECT_EQ(p[A], 255);
      lit += p[G] > 128;
    }
  }
  EXPECT_GT(lit, 4);
  const vesk_bitmap& space = *font.glyphs[' '];
  for (int y = 0; y < space.GetHeight(); ++y) {
    for (int x = 0; x < space.GetWidth(); ++x) EXPECT_EQ(space.pixel_at(x, y)[G], 0);
  }
}

// Every way of changing the size renders the glyphs again, at the toolkit's new size.
TEST(GlyphFont, EverySizeChangeRendersTheGlyphsAgain) {
  struct size_change {
    const char* name;
    std::function<void(vesk_glyph_font&)> apply;
  };
  const size_change changes[] = {
      {"SetPointSize", [](vesk_glyph_font& f) { f.SetPointSize(20); }},
      {"SetPointSize through wxFont",
       [](vesk_glyph_font& f) { static_cast<wxFont&>(f).SetPointSize(20); }},
      {"SetFractionalPointSize",
       [](vesk_glyph_font& f) { static_cast<wxFont&>(f).SetFractionalPointSize(20.5); }},
      {"Scale", [](vesk_glyph_font& f) { f.Scale(2.5f); }},
      {"SetPixelSize",
       [](vesk_glyph_font& f) { static_cast<wxFont&>(f).SetPixelSize(wxSize(0, 30)); }},
      {"SetSymbolicSize", [](vesk_glyph_font& f) { f.SetSymbolicSize(wxFONTSIZE_XX_LARGE); }},
      {"SetNativeFontInfoUserDesc",
       [](vesk_glyph_font& f) { f.SetNativeFontInfoUserDesc("Monospace 21"); }},
      {"copy_font", [](vesk_glyph_font& f) {
         f.copy_font(wxFont(22, wxFONTFAMILY_SWISS, wxFONTSTYLE_ITALIC, wxFONTWEIGHT_BOLD));
       }},
  };
  for (const size_change& change : changes) {
    vesk_glyph_font font = make_font(8);
    const int small = font.glyphs['M']->GetHeight();
    change.apply(font);
    const wxSize expected = toolkit_extent(font, 'M');
    EXPECT_GT(expected.GetHeight(), small) << change.name;
    EXPECT_EQ(font.glyphs['M']->GetHeight(), expected.GetHeight()) << change.name;
    EXPECT_EQ(font.glyphs['M']->GetWidth(), expected.GetWidth()) << change.name;
  }
}

TEST(GlyphFont, CopyFontTakesEverythingAndTheSameSizeStillRenders) {
  vesk_glyph_font font = make_font(8);
  font.copy_font(wxFont(14, wxFONTFAMILY_SWISS, wxFONTSTYLE_ITALIC, wxFONTWEIGHT_BOLD));
  EXPECT_EQ(font.GetPointSize(), 14);
  EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_ITALIC);

  // A glyph spoiled by hand comes back from a SetPointSize that changes nothing.
  font.glyphs['x'] = std::make_unique<vesk_bitmap>(1, 1);
  font.SetPointSize(font.GetPointSize());
  EXPECT_EQ(font.glyphs['x']->GetWidth(), toolkit_extent(font, 'x').GetWidth());
  EXPECT_GT(font.glyphs['x']->GetHeight(), 1);
}

TEST(GlyphFont, TextDrawingLandsInsideTheTextCells) {
  vesk_glyph_font font = make_font(12);
  int width = 0, height = 0;
  vesk_bitmap::GetTextExtent(font, "Hi", &width, &height);
  vesk_bitmap bitmap = test_picture::black_bitmap(width + 6, height + 6);
  bitmap.Clear(vesk_color_blue);
  bitmap.DrawText(font, "Hi", 3, 3, vesk_color_white, vesk_color_black);
  int foreground = 0, background = 0, outside = 0;
  for (int y = 0; y < bitmap.GetHeight(); ++y) {
    for (int x = 0; x < bitmap.GetWidth(); ++x) {
      const unsigned char* p = bitmap.pixel_at(x, y);
      const bool inside = x >= 3 && y >= 3 && x < 3 + width && y < 3 + height;
      if (!inside) outside += !(p[R] == 0 && p[G] == 0 && p[B] == 255);
      else if (p[B] == 0 && p[R] == 0) ++background;
      else if (p[R] == p[B] && p[R] > 0) ++foreground;
    }
  }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(foreground, 4);
  EXPECT_GT(background, foreground);

  // Transparent text changes only covered pixels, and only towards the foreground.
  vesk_bitmap over = test_picture::black_bitmap(width, height);
  over.Clear(vesk_color_blue);
  over.DrawTextTransparent(font, "Hi", 0, 0, vesk_color_red);
  int reddened = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = over.pixel_at(x, y);
      EXPECT_EQ(p[G], 0);
      reddened += p[R] > 0;
    }
  }
  EXPECT_GT(reddened, 4);
}

}  // namespace
