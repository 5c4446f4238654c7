/*
 * Links the configuration's font settings to the glyph fonts. Reading a setting turns a glyph
 * font's chosen font into a 7-bit native description, and applying one rebuilds a font from a
 * description at a given size. install_font_bridge registers a single static bridge with OConfig,
 * and a missing glyph font gives an empty description or point size 6.
 */
#include "client/font_bridge.h"

#include <string>

#include "client/config.h"
#include "client/text_convert.h"
#include "display/font_description.h"
#include "display/glyph_font.h"

std::string font_description(const wxFont& font) {
  vesk_fixed_string text;
  wx_string_to_ascii(font.GetNativeFontInfoDesc(), text);
  // The length is passed explicitly, so the copy ends at the string's reported length rather than
  // at a terminator.
  return std::string(text.text(), (size_t)text.length());
}

namespace {

// A font from the configured description at the given size onto the glyph font; when the
// description makes no font, only the size changes.
void apply(vesk_glyph_font* target, const char* description, int point_size) {
  if (!target) return;
  wxFont configured;
  // With a null description, configured stays default-constructed and is not IsOk, so only the
  // size is set.
  if (description) configured = font_from_description(wxString::FromAscii(description));
  if (configured.IsOk()) {
    configured.SetPointSize(point_size);
    target->copy_font(configured);
  } else {
    target->SetPointSize(point_size);
  }
}

class glyph_font_bridge : public config_font_bridge {
public:
  std::string main_font_description() override {
    return main_font ? font_description(main_font->chosen_font()) : std::string();
  }
  std::string button_font_description() override {
    return ui_font ? font_description(ui_font->chosen_font()) : std::string();
  }
  int button_font_point_size() override { return ui_font ? ui_font->GetPointSize() : 6; }
  void apply_main_font(const char* description, int point_size) override {
    apply(main_font, description, point_size);
  }
  void apply_button_font(const char* description, int point_size) override {
    apply(ui_font, description, point_size);
    // The status font takes the button description two points larger; for example, 8 gives the
    // status font 10.
    apply(status_font, description, point_size + 2);
  }
};

}  // namespace

void install_font_bridge() {
  static glyph_font_bridge bridge;
  OConfig::set_font_bridge(&bridge);
}
