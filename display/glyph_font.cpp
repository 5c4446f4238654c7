#include "display/glyph_font.h"

#include <wx/dcmemory.h>

#include <algorithm>

vesk_glyph_font* main_font = nullptr;
vesk_glyph_font* ui_font = nullptr;
vesk_glyph_font* status_font = nullptr;

vesk_glyph_font::vesk_glyph_font(int point_size, wxFontFamily family, wxFontStyle style,
                                 wxFontWeight weight, bool underline,
                                 const wxString& face_name, wxFontEncoding encoding)
    : wxFont(point_size, family, style, weight, underline, face_name, encoding) {
  render_glyphs();
}

int vesk_glyph_font::GetPointSize() const { return wxFont::GetPointSize(); }

void vesk_glyph_font::SetPointSize(int point_size) {
  wxFont::SetFractionalPointSize(point_size);
  render_glyphs();
}

// The toolkit routes its own size changes (SetPointSize of the base, Scale, symbolic
// sizes) through this setter.
void vesk_glyph_font::SetFractionalPointSize(double point_size) {
  wxFont::SetFractionalPointSize(point_size);
  render_glyphs();
}

// The base class searches the pixel size by setting point sizes; searching on a plain
// copy renders only once.
void vesk_glyph_font::SetPixelSize(const wxSize& pixel_size) {
  wxFont sized(*this);
  sized.SetPixelSize(pixel_size);
  wxFont::SetFractionalPointSize(sized.GetFractionalPointSize());
  render_glyphs();
}

void vesk_glyph_font::DoSetNativeFontInfo(const wxNativeFontInfo& info) {
  wxFont::DoSetNativeFontInfo(info);
  render_glyphs();
}

// The other font's native description holds its face with the family, weight, style and
// stretch it came with. Setting those one by one loses the face: a family set after the
// face name replaces it with the family's generic face, and the stretch of a face such as
// "DejaVu Sans Condensed" has no setter at all.
void vesk_glyph_font::copy_font(const wxFont& other) {
  if (!other.IsOk()) return;
  wxFont::DoSetNativeFontInfo(*other.GetNativeFontInfo());
  SetPointSize(other.GetPointSize());
}

void vesk_glyph_font::render_glyphs() {
  wxBitmap scratch(16, 16, 24);
  wxMemoryDC measure(scratch);
  measure.SetFont(*this);
  for (int code = 32; code <= 126; ++code) {
    const wxString text(static_cast<wxChar>(code));
    wxCoord w = 0, h = 0;
    measure.GetTextExtent(text, &w, &h);
    w = std::min(std::max(w, 0), max_glyph_dimension);
    h = std::min(std::max(h, 0), max_glyph_dimension);
    auto glyph = std::make_unique<vesk_bitmap>(w, h);
    glyph->Clear(vesk_color_black);
    if (w > 0 && h > 0) {
      wxBitmap cell(w, h, 24);
      {
        wxMemoryDC dc(cell);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetFont(*this);
        dc.SetTextForeground(*wxWHITE);
        dc.SetTextBackground(*wxBLACK);
        dc.DrawText(text, 0, 0);
      }
      const wxImage image = cell.ConvertToImage();
      const unsigned char* rgb = image.GetData();
      for (int y = 0; y < h; ++y) {
        unsigned char* p = glyph->pixel_at(0, y);
        for (int x = 0; x < w; ++x, p += 4, rgb += 3) {
          p[vesk_bitmap::red_byte] = rgb[0];
          p[vesk_bitmap::green_byte] = rgb[1];
          p[vesk_bitmap::blue_byte] = rgb[2];
        }
      }
    }
    set_glyph(code, std::move(glyph));
  }
}
