#include "display/font_description.h"

#include <pango/pango.h>
#include <wx/fontutil.h>

wxFont font_from_description(const wxString& description) {
  wxFont font;
  if (!font.SetNativeFontInfo(description)) return font;
  // The toolkit hands pango the description less the words it writes in front of pango's
  // own for what pango does not describe.
  wxString pango_part = description;
  if (font.GetUnderlined()) pango_part.StartsWith("underlined ", &pango_part);
  if (font.GetStrikethrough()) pango_part.StartsWith("strikethrough ", &pango_part);
  PangoFontDescription* named = pango_font_description_from_string(pango_part.utf8_str());
  const char* face = pango_font_description_get_family(named);
  if (face && *face) {
    wxNativeFontInfo info(*font.GetNativeFontInfo());
    info.SetFaceName(wxString::FromUTF8(face));
    font.SetNativeFontInfo(info);
  }
  pango_font_description_free(named);
  return font;
}
