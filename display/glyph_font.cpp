#include "display/glyph_font.h"

#include <wx/arrstr.h>
#include <wx/dcmemory.h>
#include <wx/fontenum.h>

#include <algorithm>
#include <set>

#include "foundation/log.h"

vesk_glyph_font* main_font = nullptr;
vesk_glyph_font* ui_font = nullptr;
vesk_glyph_font* status_font = nullptr;

namespace {

// Whether the machine has the face: the toolkit's list of the font families fontconfig
// knows (read once, through pango) names it, or, for a list of faces, one of them, which
// is then the one drawn. Matching the face itself would not tell: fontconfig answers every
// request with some font, a proportional one for a face it lacks. An empty face is the
// toolkit's default.
bool face_installed(const wxString& face) {
  if (face.empty()) return true;
  for (wxString name : wxSplit(face, ',', '\0')) {
    name.Trim(true).Trim(false);
    if (!name.empty() && wxFontEnumerator::IsValidFacename(name)) return true;
  }
  return false;
}

// Once per face in the process, however many fonts name it and however often.
void report_missing_face(const wxString& face) {
  static std::set<wxString> reported;
  if (!reported.insert(face).second) return;
  vesk_log_at_level(1, "Font face '%.200s' is not installed; it is drawn in the default "
                       "fixed-width face.\n", static_cast<const char*>(face.utf8_str()));
}

}  // namespace

vesk_glyph_font::vesk_glyph_font(int point_size, wxFontFamily family, wxFontStyle style,
                                 wxFontWeight weight, bool underline,
                                 const wxString& face_name, wxFontEncoding encoding)
    : wxFont(point_size, family, style, weight, underline, face_name, encoding) {
  render_glyphs();
}

int vesk_glyph_font::GetPointSize() const { return wxFont::GetPointSize(); }

void vesk_glyph_font::SetPointSize(int point_size) { resize(point_size); }

// The toolkit routes its own size changes (SetPointSize of the base, Scale, symbolic
// sizes) through this setter.
void vesk_glyph_font::SetFractionalPointSize(double point_size) { resize(point_size); }

// The base class searches the pixel size by setting point sizes; searching on a plain
// copy renders only once.
void vesk_glyph_font::SetPixelSize(const wxSize& pixel_size) {
  wxFont sized(*this);
  sized.SetPixelSize(pixel_size);
  resize(sized.GetFractionalPointSize());
}

// The face the player chose keeps the size drawn, so the configuration stores both alike.
void vesk_glyph_font::resize(double point_size) {
  wxFont::SetFractionalPointSize(point_size);
  if (missing_face.IsOk()) missing_face.SetFractionalPointSize(point_size);
  render_glyphs();
}

void vesk_glyph_font::DoSetNativeFontInfo(const wxNativeFontInfo& info) {
  take_face(info);
  render_glyphs();
}

void vesk_glyph_font::take_face(const wxNativeFontInfo& info) {
  wxFont named;
  named.SetNativeFontInfo(info);
  if (face_installed(named.GetFaceName())) {
    missing_face = wxFont();
    wxFont::DoSetNativeFontInfo(info);
    return;
  }
  report_missing_face(named.GetFaceName());
  missing_face = named;
  // The family's generic face takes the face's place; size, weight, style and stretch stay.
  wxFont drawn(named);
  drawn.SetFamily(wxFONTFAMILY_TELETYPE);
  wxFont::DoSetNativeFontInfo(*drawn.GetNativeFontInfo());
}

const wxFont& vesk_glyph_font::chosen_font() const {
  return missing_face.IsOk() ? missing_face : *this;
}

// The other font's native description holds its face with the family, weight, style and
// stretch it came with. Setting those one by one loses the face: a family set after the
// face name replaces it with the family's generic face, and the stretch of a face such as
// "DejaVu Sans Condensed" has no setter at all.
void vesk_glyph_font::copy_font(const wxFont& other) {
  if (!other.IsOk()) return;
  take_face(*other.GetNativeFontInfo());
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
