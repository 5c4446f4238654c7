// Glyph fonts against the toolkit's own measurements; never fixed glyph sizes, which depend
// on the installed fonts.
#include "display/glyph_font.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "display/font_description.h"
#include "display/textctrl_render.h"

#include "tests/support/gui_environment.h"
#include "tests/support/test_support.h"
#include "tests/display/picture.h"
#include "tests/display/text_pane_reference.h"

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

// The font of the text panes.
vesk_glyph_font make_main_font() {
  return vesk_glyph_font(8, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL,
                         false, wxEmptyString, wxFONTENCODING_DEFAULT);
}

// Every byte, alpha included, from a seeded generator.
vesk_bitmap noise_bitmap(int width, int height, unsigned seed) {
  vesk_bitmap bitmap(width, height);
  std::mt19937 random(seed);
  unsigned char* p = bitmap.pixels();
  for (size_t i = 0; i < size_t(width) * size_t(height) * 4; ++i)
    p[i] = static_cast<unsigned char>(random());
  return bitmap;
}

vesk_glyph_font make_font(int points) {
  return vesk_glyph_font(points, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                         wxFONTWEIGHT_NORMAL, false, wxEmptyString, wxFONTENCODING_DEFAULT);
}

TEST(GlyphFont, RendersPrintableAsciiAtTheToolkitsSizes) {
  vesk_glyph_font font(8, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                       wxEmptyString, wxFONTENCODING_DEFAULT);
  for (int code = 0; code < 128; ++code) {
    EXPECT_EQ(font.glyph(code) != nullptr, code >= 32 && code <= 126) << code;
  }
  const int line = font.glyph('M')->GetHeight();
  EXPECT_GT(line, 0);
  for (int code = 32; code <= 126; ++code) {
    const wxSize expected = toolkit_extent(font, static_cast<char>(code));
    EXPECT_EQ(font.glyph(code)->GetWidth(), expected.GetWidth()) << code;
    EXPECT_EQ(font.glyph(code)->GetHeight(), line) << code;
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
  const vesk_bitmap& m = *font.glyph('M');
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
  const vesk_bitmap& space = *font.glyph(' ');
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
    const int small = font.glyph('M')->GetHeight();
    change.apply(font);
    const wxSize expected = toolkit_extent(font, 'M');
    EXPECT_GT(expected.GetHeight(), small) << change.name;
    EXPECT_EQ(font.glyph('M')->GetHeight(), expected.GetHeight()) << change.name;
    EXPECT_EQ(font.glyph('M')->GetWidth(), expected.GetWidth()) << change.name;
  }
}

TEST(GlyphFont, CopyFontTakesEverythingAndTheSameSizeStillRenders) {
  vesk_glyph_font font = make_font(8);
  font.copy_font(wxFont(14, wxFONTFAMILY_SWISS, wxFONTSTYLE_ITALIC, wxFONTWEIGHT_BOLD));
  EXPECT_EQ(font.GetPointSize(), 14);
  EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_ITALIC);

  // A glyph spoiled by hand comes back from a SetPointSize that changes nothing.
  font.set_glyph('x', std::make_unique<vesk_bitmap>(1, 1));
  font.SetPointSize(font.GetPointSize());
  EXPECT_EQ(font.glyph('x')->GetWidth(), toolkit_extent(font, 'x').GetWidth());
  EXPECT_GT(font.glyph('x')->GetHeight(), 1);
}

// A chosen font as the character file gives it: its native description. The faces are
// installed by scripts/install-deps.sh.
wxFont described(const std::string& description) {
  return font_from_description(wxString::FromAscii(description.c_str()));
}

// A line drawn white on black with the glyphs of the font.
vesk_bitmap drawn_line(const vesk_glyph_font& font, const char* text) {
  int width = 0, height = 0;
  vesk_bitmap::GetTextExtent(font, text, &width, &height);
  vesk_bitmap bitmap = test_picture::black_bitmap(width, height);
  bitmap.DrawText(font, text, 0, 0, vesk_color_white, vesk_color_black);
  return bitmap;
}

// The glyph font becomes the chosen font, face included, whatever it was made with: it
// keeps the description the record stores and renders what a font set wholesale from that
// description renders. A face named after a family's generic face or with a stretch of
// its own is a face like any other.
TEST(GlyphFont, CopyFontTakesTheChosenFace) {
  for (const char* description : {"Nimbus Mono PS 14", "DejaVu Sans Mono Bold Oblique 10",
                                  "DejaVu Sans Condensed 12", "Nimbus Sans Narrow Italic 9"}) {
    const wxFont chosen = described(description);
    ASSERT_EQ(chosen.GetNativeFontInfoDesc().ToStdString(), description) << "not installed";
    vesk_glyph_font copied = make_main_font();
    copied.copy_font(chosen);
    EXPECT_EQ(copied.GetNativeFontInfoDesc().ToStdString(), description);
    EXPECT_EQ(copied.GetPointSize(), chosen.GetPointSize()) << description;
    vesk_glyph_font reference = make_main_font();
    reference.SetNativeFontInfo(chosen.GetNativeFontInfoDesc());
    int other_glyphs = 0;
    for (int code = 32; code <= 126; ++code)
      other_glyphs += !test_picture::same_picture(*copied.glyph(code), *reference.glyph(code));
    EXPECT_EQ(other_glyphs, 0) << description;
  }
  // The same line in two monospace faces of one size differs, so the face drawn is seen.
  vesk_glyph_font nimbus = make_main_font(), dejavu = make_main_font();
  nimbus.copy_font(described("Nimbus Mono PS 14"));
  dejavu.copy_font(described("DejaVu Sans Mono 14"));
  EXPECT_FALSE(test_picture::same_picture(drawn_line(nimbus, "Quendris 0123 gjq@"),
                                          drawn_line(dejavu, "Quendris 0123 gjq@")));
}

// A face no machine has, named anew on every call: the report of a missing face comes once
// per face in the process, whatever ran before.
std::string missing_face() {
  static int calls = 0;
  std::string name = "Frobozz Sans Q";
  for (int n = ++calls; n > 0; n /= 26) name += static_cast<char>('a' + n % 26);
  return name;
}

// Every glyph of the two fonts is the same picture.
bool same_glyphs(const vesk_glyph_font& a, const vesk_glyph_font& b) {
  for (int code = 32; code <= 126; ++code)
    if (!test_picture::same_picture(*a.glyph(code), *b.glyph(code))) return false;
  return true;
}

// The face a description names stays whether the machine has it or not, with what the
// toolkit writes in front of pango's words; an empty description makes no font.
TEST(FontDescription, TheFaceNamedIsKept) {
  const std::string missing[] = {missing_face(), missing_face(), missing_face()};
  const struct {
    std::string description, face;
  } cases[] = {
      {missing[0] + " 12", missing[0]},
      {"underlined strikethrough " + missing[1] + " Bold Italic 9", missing[1]},
      {"underlined " + missing[2] + " 10", missing[2]},
      {"DejaVu Sans Condensed 12", "DejaVu Sans"},
      {"Nimbus Mono PS Bold 14", "Nimbus Mono PS"},
  };
  for (const auto& c : cases) {
    const wxFont font = described(c.description);
    ASSERT_TRUE(font.IsOk()) << c.description;
    EXPECT_EQ(font.GetNativeFontInfoDesc().ToStdString(), c.description);
    EXPECT_EQ(font.GetFaceName().ToStdString(), c.face);
  }
  EXPECT_FALSE(described("").IsOk());
}

// A chosen face this machine lacks, set whole in either way, is drawn in the default
// fixed-width face at the chosen size, weight and style, so a line of "i" is as wide as a
// line of "W"; the font keeps the chosen face, and its size follows the size drawn.
TEST(GlyphFont, AFaceThisMachineLacksIsDrawnFixedWidthAndKeptAsChosen) {
  test_support::log_capture log;  // the reports of the missing faces
  const struct {
    const char* how;
    std::function<void(vesk_glyph_font&, const std::string&)> set;
  } ways[] = {
      {"copy_font", [](vesk_glyph_font& f, const std::string& d) { f.copy_font(described(d)); }},
      {"SetNativeFontInfo",
       [](vesk_glyph_font& f, const std::string& d) {
         f.SetNativeFontInfo(*described(d).GetNativeFontInfo());
       }},
  };
  for (const auto& way : ways) {
    for (const char* style : {"12", "Bold 12", "Italic 9", "Bold Oblique 15", "Heavy 10"}) {
      const std::string face = missing_face(), description = face + " " + style;
      vesk_glyph_font font = make_main_font();
      way.set(font, description);
      SCOPED_TRACE(std::string(way.how) + " " + description);
      int i_width = 0, w_width = 0;
      font.get_text_extent("iiiiiiiiii", &i_width, nullptr);
      font.get_text_extent("WWWWWWWWWW", &w_width, nullptr);
      EXPECT_GT(i_width, 0);
      EXPECT_EQ(i_width, w_width);
      vesk_glyph_font fixed_width = make_main_font();
      fixed_width.copy_font(described(std::string("Monospace ") + style));
      EXPECT_TRUE(same_glyphs(font, fixed_width));
      EXPECT_EQ(font.chosen_font().GetNativeFontInfoDesc().ToStdString(), description);

      font.SetPointSize(font.GetPointSize() + 2);
      fixed_width.SetPointSize(fixed_width.GetPointSize() + 2);
      EXPECT_TRUE(same_glyphs(font, fixed_width));
      EXPECT_EQ(font.chosen_font().GetPointSize(), font.GetPointSize());
      EXPECT_EQ(font.chosen_font().GetFaceName().ToStdString(), face);
    }
  }
}

// A face the machine has is drawn as itself, after a missing face too, and so is a list of
// faces of which one is installed (the toolkit draws that one).
TEST(GlyphFont, AnInstalledFaceIsDrawnAsItself) {
  test_support::log_capture log;
  const struct {
    std::string description;
    bool installed;
  } cases[] = {{missing_face() + " 12", false},
               {"DejaVu Sans 12", true},
               {missing_face() + ",DejaVu Sans 12", true},
               {"monospace 11", true}};
  vesk_glyph_font font = make_main_font();
  for (const auto& c : cases) {
    font.copy_font(described(c.description));
    EXPECT_EQ(font.GetNativeFontInfoDesc() == font.chosen_font().GetNativeFontInfoDesc(),
              c.installed)
        << c.description;
    EXPECT_EQ(font.chosen_font().GetNativeFontInfoDesc().ToStdString(), c.description);
  }
  // The lines of the test above differ in a proportional face.
  vesk_glyph_font proportional = make_main_font();
  proportional.copy_font(described("DejaVu Sans 12"));
  int i_width = 0, w_width = 0;
  proportional.get_text_extent("iiiiiiiiii", &i_width, nullptr);
  proportional.get_text_extent("WWWWWWWWWW", &w_width, nullptr);
  EXPECT_LT(i_width, w_width);
}

// The debug logfile says once per face that it is drawn fixed-width, however many fonts
// take it and however often they render.
TEST(GlyphFont, AMissingFaceIsReportedOncePerFace) {
  test_support::log_capture log;
  const std::string face = missing_face(), other = missing_face();
  vesk_glyph_font panes = make_main_font(), buttons = make_font(6);
  panes.copy_font(described(face + " 14"));
  buttons.copy_font(described(face + " Bold 9"));
  panes.SetPointSize(15);
  panes.copy_font(described(face + " 14"));
  buttons.copy_font(described(other + " 9"));
  const std::string line = " is not installed; it is drawn in the default fixed-width face.\n";
  EXPECT_EQ(test_support::occurrences(log.text(), "Font face '" + face + "'" + line), 1u)
      << log.text();
  EXPECT_EQ(test_support::occurrences(log.text(), "Font face '" + other + "'" + line), 1u);
  EXPECT_EQ(test_support::occurrences(log.text(), line), 2u);
}

// The coverage blend the text pane draws with writes exactly what the transparent glyph
// primitive writes, for every glyph of two real fonts in several colours over noise:
// inside the bitmap, against its right and bottom edges, and across the wrap of a turned
// ring of rows.
TEST(GlyphFont, CoverageBlendEqualsTheTransparentPrimitive) {
  const vesk_color colors[] = {vesk_color_white, {200, 100, 0}, {17, 250, 133}, vesk_color_black};
  vesk_glyph_font fonts[] = {make_main_font(), make_font(13)};
  for (const vesk_glyph_font& font : fonts) {
    for (int code = 32; code <= 126; ++code) {
      const vesk_bitmap& glyph = *font.glyph(code);
      const vesk_glyph_coverage& coverage = *font.coverage(code);
      const int w = glyph.GetWidth(), h = glyph.GetHeight();
      ASSERT_EQ(coverage.width(), w);
      ASSERT_EQ(coverage.height(), h);
      const int width = w + 5, height = 2 * h + 3;
      const struct { int x, y; } places[] = {{2, 1}, {width - w, height - h}, {0, 0}};
      for (const int turn : {0, height - h / 2 - 2}) {
        vesk_bitmap noise = noise_bitmap(width, height, unsigned(code * 7 + h));
        noise.rotate_rows(turn);
        for (const vesk_color& color : colors) {
          for (const auto& at : places) {
            vesk_bitmap expected = noise, blended = noise;
            expected.DrawTextGlyphTransparent(glyph, at.x, at.y, color);
            std::vector<unsigned char*> rows(size_t(h) + 1);
            blended.row_addresses(at.y, h, rows.data());
            coverage.blend(rows.data(), at.x, color);
            ASSERT_EQ(memcmp(expected.pixels(), blended.pixels(), size_t(width) * height * 4), 0)
                << "glyph " << code << " at " << at.x << "," << at.y << " turn " << turn;
          }
        }
      }
    }
  }
}

// The text pane draws exactly what the transparent glyph primitive draws glyph by glyph,
// with the panes' real font: in follow mode (the ring of rows turns with every line), with
// the top row cut by the pane's top edge, lines running off its right edge and bytes above
// 127, which draw the glyph of their low seven bits without advancing.
TEST(GlyphFont, TextPaneDrawsWhatTheGlyphPrimitiveDraws) {
  vesk_glyph_font font = make_main_font();
  int widths[256] = {};
  for (int c = 32; c <= 126; ++c) font.get_glyph_size(c, &widths[c], nullptr);
  int line_height = 0;
  font.get_glyph_size('f', nullptr, &line_height);
  vesk_textctrl_model model;
  model.set_char_widths(widths, line_height);
  model.set_wrap(false);
  const int width = 40 * widths['m'], height = 7 * line_height + line_height / 2;
  model.set_size(width, height);
  vesk_bitmap bitmap(width, height);
  vesk_textctrl_renderer renderer;
  std::mt19937 random(5);
  const uint32_t colors[] = {0xffffff, 0xc86400, 0x11fa85};
  for (int i = 0; i < 30; ++i) {
    std::string line;
    const int length = 10 + int(random() % 60);
    for (int k = 0; k < length; ++k) line += static_cast<char>(33 + random() % 94);
    if (i % 4 == 0) line += "\xe9";
    model.set_colors(colors[i % 3], 0x203040);
    model.append((line + "\n").c_str());
    renderer.repaint(model, bitmap, font);
  }
  EXPECT_NE(bitmap.row_origin(), 0);
  EXPECT_TRUE(test_picture::same_picture(test_picture::text_pane_by_primitives(model, font),
                                         bitmap));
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
