// Feeds arbitrary "bf" and "b" tags to the button rows' rules: the input up to its first
// NUL is the tag name, the rest its data. Every set request names a button in range and
// carries one line of label; the wrapped label lines hold no tab or line feed and never
// more than the label.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "display/button_bars_model.h"
#include "display/glyph_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vesk_glyph_set font;
  static bool ready = false;
  if (!ready) {
    // Glyphs of three widths, so the fitting meets uneven text.
    for (int c = 32; c <= 126; ++c) {
      auto glyph = std::make_unique<vesk_bitmap>(4 + c % 3, 10);
      glyph->Clear({0, 0, 0});
      font.set_glyph(c, std::move(glyph));
    }
    ready = true;
  }
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t end = input.find('\0');
  const std::string tag = input.substr(0, end);
  const std::string body = end == std::string::npos ? "" : input.substr(end + 1);
  const char* text = body.c_str();

  const fkey_tag fkey = parse_fkey_tag(tag.c_str(), text);
  if (fkey.kind == fkey_tag::set &&
      (fkey.number < 1 || fkey.number > fkey_button_count || fkey.label.empty() ||
       fkey.label.find('\n') != std::string::npos))
    abort();
  const hint_tag hint = parse_hint_tag(tag.c_str(), text);
  if (hint.kind == hint_tag::set &&
      (hint.number < 1 || hint.number > hint_button_count ||
       hint.label.find('\n') != std::string::npos ||
       hint.label.size() + (hint.command.empty() ? 0 : hint.command.size() + 1) > body.size()))
    abort();

  const std::string label = fkey.label.substr(0, 400);
  const int width = size ? 1 + data[0] % 90 : 41;
  const fkey_label_lines lines = wrap_fkey_label(font, label, width);
  for (const std::string* line : {&lines.line1, &lines.line2})
    if (line->size() > label.size() || line->find_first_of("\t\n") != std::string::npos)
      abort();
  return 0;
}
