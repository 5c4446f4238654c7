/*
 * Turns a "window_create" payload into a popup definition, keeps the popups in two owning lists,
 * and works out popup sizes and positions that stay on the screens. popup_name_key cuts names the
 * same way when a payload is parsed, when add stores an entry and when find looks one up, so a
 * long server name always keys the same entry. The list hands out menu ids in creation order and
 * reuses none until clear, which lets menu_items sort newest first by id alone. The size helpers
 * clamp their inputs before multiplying, and cut to the screen before applying the least size, so
 * on a tiny screen the least size wins.
 */
#include "display/popup_model.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/log.h"
#include "foundation/text.h"

// ---- "window_create" ----------------------------------------------------------------------

namespace {

// The next line of the payload, up to its LF, cut to 5999 characters; false when the
// payload ends before an LF and one is required.
bool take_line(const char*& at, const char* end, bool need_lf, std::string* line) {
  // With no LF left, the rest of the payload is the line, which is accepted only for the options
  // line; when at already equals end, a required line fails and an optional one comes back empty.
  const char* lf = static_cast<const char*>(memchr(at, '\n', size_t(end - at)));
  if (!lf && need_lf) return false;
  const char* stop = lf ? lf : end;
  // Only the stored copy is cut at 5999; at still moves past the whole line, so the overflow is
  // dropped rather than read as the next line.
  line->assign(at, std::min(size_t(stop - at), vesk_popup_definition::max_line_length));
  at = lf ? lf + 1 : end;
  return true;
}

// A word read as a decimal number, as strtol reads it, held to an int.
int read_number(const char* word) {
  if (!word) return 0;
  errno = 0;
  // Text after the digits is ignored and a word without leading digits gives 0; the clamp keeps a
  // huge value such as 99999999999 at INT_MAX instead of wrapping where long is 64-bit.
  long value = strtol(word, nullptr, 10);
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return int(value);
}

}  // namespace

std::string popup_name_key(const char* name) {
  if (!name) return std::string();
  // strnlen stops at 400 characters or at an earlier NUL, so "name" followed by a NUL and more
  // text keys as "name".
  return std::string(name, strnlen(name, vesk_popup_definition::max_name_length));
}

vesk_popup_parse parse_window_create(const char* data, int length, vesk_popup_definition* out) {
  // A null payload or negative length reads as empty, so parsing stops at the first line with
  // no_name.
  if (!data || length < 0) length = 0;
  const char* at = data ? data : "";
  const char* end = at + length;
  std::string size, options;
  // The first missing LF names the result: "chat\nChat\n80 24\nsay" lacks the command's LF and
  // gives no_command, with name and title already filled in out.
  if (!take_line(at, end, true, &out->name)) return vesk_popup_parse::no_name;
  if (!take_line(at, end, true, &out->title)) return vesk_popup_parse::no_title;
  if (!take_line(at, end, true, &size)) return vesk_popup_parse::no_size;
  if (!take_line(at, end, true, &out->command)) return vesk_popup_parse::no_command;
  // The options line may end the payload without an LF, so its result is not checked.
  take_line(at, end, false, &options);
  // The name is cut to 400 only now, after take_line has already held it to 5999.
  out->name = popup_name_key(out->name.c_str());
  if (out->command.size() > vesk_popup_definition::max_command_length)
    out->command.resize(vesk_popup_definition::max_command_length);
  // Words are read from the front of the line: next_arg finds the second one.
  const char* first = size.c_str();
  while (*first == ' ' || *first == '\t') ++first;
  // A blank size line gives 0 x 0, and "80 24" gives 80 columns and 24 rows; "80" alone leaves no
  // second word, and rows read as 0 whether next_arg gives null or an empty word.
  out->columns = *first ? read_number(first) : 0;
  out->rows = *first ? read_number(next_arg(first)) : 0;
  // The flags are cleared first, so an out reused for a second payload keeps none from the first;
  // unknown option words are skipped.
  out->noscroll = out->nowrap = out->menuonly = false;
  for (const char* word = options.c_str(); word && *word; word = next_arg(word)) {
    while (*word == ' ' || *word == '\t') ++word;
    // Trailing blanks leave an empty word, which ends the loop.
    if (!*word) break;
    if (word_equal(word, "noscroll")) out->noscroll = true;
    else if (word_equal(word, "nowrap")) out->nowrap = true;
    else if (word_equal(word, "menuonly")) out->menuonly = true;
  }
  return vesk_popup_parse::ok;
}

const char* popup_parse_message(vesk_popup_parse result) {
  switch (result) {
    case vesk_popup_parse::ok: return "";
    case vesk_popup_parse::no_name:
      return "Error in vesk_popup_manager::create_window(), no name.\n";
    case vesk_popup_parse::no_title:
      return "Error in vesk_popup_manager::create_window(), no title.\n";
    case vesk_popup_parse::no_size:
      return "Error in vesk_popup_manager::create_window(), no size.\n";
    case vesk_popup_parse::no_command:
      return "Error in vesk_popup_manager::create_window(), no command.\n";
  }
  // Reached only for a value outside the enumerators, such as one cast from an int.
  return "";
}

// ---- menu labels ---------------------------------------------------------------------------

std::string escape_menu_label(const std::string& name) {
  std::string label;
  label.reserve(name.size());
  // Bytes are read as unsigned, so characters of 128 and above pass through unchanged; for example
  // "R&D\t2" becomes "R&&D 2".
  for (unsigned char c : name) {
    if (c == '&') {
      label += "&&";
    } else if (c < 32 || c == 127) {
      label += ' ';
    } else {
      label += char(c);
    }
  }
  return label;
}

// ---- sizes and positions -------------------------------------------------------------------

namespace {

// Cut to the screen (when known), at least least_width x least_height.
vesk_popup_size cut_popup_size(int width, int height, int screen_width, int screen_height,
                               int least_width, int least_height) {
  vesk_popup_size size{width, height};
  // A zero or negative screen size counts as unknown and leaves that side uncut. Because the least
  // size is applied last, it wins: 2000 x 50 on a 1024 x 768 screen becomes 1024 x 60 in
  // clamp_popup_size.
  if (screen_width > 0) size.width = std::min(size.width, screen_width);
  if (screen_height > 0) size.height = std::min(size.height, screen_height);
  size.width = std::max(size.width, least_width);
  size.height = std::max(size.height, least_height);
  return size;
}

}  // namespace

vesk_popup_size clamp_popup_size(int width, int height, int screen_width, int screen_height) {
  return cut_popup_size(width, height, screen_width, screen_height, popup_least_width,
                        popup_least_height);
}

vesk_popup_size popup_cells_size(int columns, int rows, int cell_width, int line_height,
                                 int screen_width, int screen_height) {
  // Clamping before the multiply keeps the product within 1000 * 1000 plus half a line. For
  // example, 80 columns of 8 pixels by 24 rows of 16 pixels give 640 x 392 (384 plus 8).
  columns = std::clamp(columns, 1, popup_max_cells);
  rows = std::clamp(rows, 1, popup_max_cells);
  cell_width = std::clamp(cell_width, 0, 1000);
  line_height = std::clamp(line_height, 0, 1000);
  return cut_popup_size(columns * cell_width, rows * line_height + line_height / 2,
                        screen_width, screen_height, 1, 1);
}

namespace {

// On a screen at x 0 and 1920 wide, a 400-pixel window passes for x from -199 to 1719.
bool x_on(int x, int w, const vesk_screen_rect& s) {
  // The window's middle lies inside the screen.
  return x > s.x - w / 2 && x < s.x + s.width - w / 2;
}

// On a screen at y 0 and 1080 high, y passes from 0 to 1059.
bool y_on(int y, const vesk_screen_rect& s) { return y >= s.y && y < s.y + s.height - 20; }

}  // namespace

vesk_popup_position correct_popup_position(int x, int y, int w,
                                           const std::vector<vesk_screen_rect>& screens) {
  vesk_popup_position p;
  p.x = x;
  p.y = y;
  // Without screens the position is kept as given, and screen stays all zeros.
  if (screens.empty()) return p;
  // The first screen that holds both coordinates wins, and neither coordinate is reset.
  for (const vesk_screen_rect& s : screens) {
    if (x_on(x, w, s) && y_on(y, s)) {
      p.screen = s;
      return p;
    }
  }
  // From here each coordinate is tested on its own against the first screen; an x on it with a y
  // below its bottom keeps x and moves y to that screen's top plus 48.
  p.screen = screens.front();
  if (!x_on(x, w, p.screen)) {
    p.x = p.screen.x + popup_home_position;
    p.x_reset = true;
  }
  if (!y_on(y, p.screen)) {
    p.y = p.screen.y + popup_home_position;
    p.y_reset = true;
  }
  return p;
}

// ---- the list of popups --------------------------------------------------------------------

vesk_popup_entry* vesk_popup_list::add(const std::string& name, bool menu_only) {
  // Both lists count together, so 64 popups in any split refuse the next.
  if (int(bar.size() + menu.size()) >= max_popups) {
    vesk_log_at_level(2, "Error in vesk_popup_manager::create_window(), too many popup "
                         "windows, '%s' refused.\n", name.c_str());
    return nullptr;
  }
  auto entry = std::make_unique<vesk_popup_entry>();
  entry->name = popup_name_key(name.c_str());
  entry->menu_only = menu_only;
  // Ids are not given back when a single popup goes; only clear restarts them. After 16 creations,
  // each later popup is still added but has id 0 and no menu item.
  if (menu_item_count < max_menu_items) {
    entry->menu_id = first_menu_id + menu_item_count;
    ++menu_item_count;
  } else {
    vesk_log_at_level(2, "vesk_mw::add_popup_menu_item : too many popup windows!\n");
  }
  // The pointer is taken before the move. Later inserts shift only the unique_ptrs, not the entry,
  // so the pointer stays valid until that entry is erased or the list cleared.
  vesk_popup_entry* added = entry.get();
  auto& into = menu_only ? menu : bar;
  into.insert(into.begin(), std::move(entry));
  return added;
}

vesk_popup_entry* vesk_popup_list::find(const char* name) const {
  const std::string key = popup_name_key(name);
  // This is the same cut as add, so a name over 400 characters finds the entry stored from it.
  for (const auto* list : {&bar, &menu})
    for (const auto& entry : *list)
      if (entry->name == key) return entry.get();
  return nullptr;
}

std::vector<vesk_popup_entry*> vesk_popup_list::all() const {
  std::vector<vesk_popup_entry*> out;
  for (const auto* list : {&bar, &menu})
    for (const auto& entry : *list) out.push_back(entry.get());
  return out;
}

vesk_popup_entry* vesk_popup_list::nth(int n) const {
  const std::vector<vesk_popup_entry*> every = all();
  // all() is rebuilt on each call, so n counts over the lists as they are now.
  if (n < 1 || n > int(every.size())) return nullptr;
  return every[size_t(n - 1)];
}

vesk_popup_entry* vesk_popup_list::by_menu_id(int id) const {
  // 0 marks entries without a menu item, so it must never match one.
  if (id == 0) return nullptr;
  for (vesk_popup_entry* entry : all())
    if (entry->menu_id == id) return entry;
  return nullptr;
}

std::vector<vesk_popup_menu_item> vesk_popup_list::menu_items() const {
  std::vector<vesk_popup_menu_item> items;
  // checked mirrors open, so the menu shows which popups are on screen.
  for (vesk_popup_entry* entry : all())
    if (entry->menu_id) items.push_back({entry->menu_id, escape_menu_label(entry->name), entry->open});
  // Newest at the top: ids were handed out in creation order.
  std::sort(items.begin(), items.end(),
            [](const vesk_popup_menu_item& a, const vesk_popup_menu_item& b) { return a.id > b.id; });
  return items;
}

void vesk_popup_list::clear() {
  bar.clear();
  menu.clear();
  // Each entry owns its widgets, so they go with it.
  menu_item_count = 0;
}
