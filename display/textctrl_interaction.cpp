/*
 * Mouse and colour-flash behaviour of the scrollback pane, kept apart from the toolkit. Events
 * arrive as vesk_mouse_input. Selection and background are written to the model, and everything
 * else goes out through vesk_textctrl_requests. The selection is an anchor and a current point,
 * each a line and offset. Each change is ordered, written to the model and copied out. Lines
 * dropped from the front shift both points; this is checked at each mouse event and each tick. The
 * counters of the vesk_animated drive both the drag autoscroll and the colour flashes: flash_count
 * counts half periods down, and the animation runs while it is above zero.
 */
#include "display/textctrl_interaction.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "foundation/fixed_string.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "foundation/web_link.h"

namespace {

// Packed as 0xRRGGBB, the form the model keeps backgrounds in; for example, {255, 128, 0} becomes
// 0xFF8000.
uint32_t pack(const vesk_color& c) {
  return (uint32_t)(c.red & 0xff) << 16 | (uint32_t)(c.green & 0xff) << 8 |
         (uint32_t)(c.blue & 0xff);
}

vesk_color unpack(uint32_t c) {
  return {(int)(c >> 16 & 0xff), (int)(c >> 8 & 0xff), (int)(c & 0xff)};
}

// Gives -1 for any character that is not a hex digit, so the caller can reject the word.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A duration word as a tick count within the range a step may last.
bool read_duration(const char* word, int* ticks) {
  // A missing word or one that is not a number fails. A negative value becomes 0.
  int value = 0;
  if (!word || !text_to_int(word, &value)) return false;
  *ticks = std::min(std::max(value, 0), vesk_textctrl_interaction::max_step_duration);
  return true;
}

}  // namespace

int vesk_wheel_notches::add(int rotation, int delta) {
  // A delta of zero or below is taken as 120.
  if (delta <= 0) delta = 120;
  // Bounded so that no sum overflows, whatever the toolkit reports.
  const int limit = 1000 * delta;
  rotation = std::min(std::max(rotation, -limit), limit);
  // Rotation left over from partial notches carries to the next event. With delta 120, a rotation
  // of 200 gives 1 notch and keeps 80; a further 40 gives 1 more and keeps 0. Division truncates
  // toward zero, so negative rotation carries the same way.
  partial += rotation;
  const int notches = partial / delta;
  partial -= notches * delta;
  return notches;
}

vesk_textctrl_interaction::vesk_textctrl_interaction(vesk_textctrl_model& text_model,
                                                     vesk_animated& flash_counters,
                                                     vesk_textctrl_requests& owner_requests)
    : model(text_model),
      counters(flash_counters),
      requests(owner_requests),
      seen_dropped_lines(text_model.get_dropped_lines()) {}

void vesk_textctrl_interaction::follow_dropped_lines() {
  const uint64_t dropped = model.get_dropped_lines();
  if (dropped == seen_dropped_lines) return;
  const long long moved = (long long)(dropped - seen_dropped_lines);
  seen_dropped_lines = dropped;
  // A point on a dropped line moves to the start of the oldest kept one.
  auto follow = [&](int& line, int& offset) {
    if ((long long)line - moved < 0) {
      line = 0;
      offset = 0;
    } else {
      line -= (int)moved;
    }
  };
  follow(anchor_line, anchor_offset);
  follow(current_line, current_offset);
}

// ---- selection ----

void vesk_textctrl_interaction::clear_selection() {
  anchor_line = anchor_offset = current_line = current_offset = 0;
  model.clear_selection();
}

void vesk_textctrl_interaction::normalize_selection() {
  // Points that are equal count as current first; either order would give the same range.
  const bool current_first =
      current_line < anchor_line ||
      (current_line == anchor_line && current_offset <= anchor_offset);
  if (current_first)
    model.set_selection(current_line, current_offset, anchor_line, anchor_offset);
  else
    model.set_selection(anchor_line, anchor_offset, current_line, current_offset);
  // Every change to the selection is copied out at once, not only when the button is released.
  copy_selection_to_clipboard();
}

std::string vesk_textctrl_interaction::selection_text() const {
  std::string out;
  if (!model.has_selection()) return out;
  const int first = model.sel_start_line, last = model.sel_end_line;
  for (int line = first; line <= last; ++line) {
    // A line outside the model aborts the whole copy with an empty text, so nothing is copied.
    if (line < 0 || line > model.get_last_line()) {
      vesk_log_at_level(2, "Error in copy_selection_to_clipboard(), line %d NULL.\n", line);
      return std::string();
    }
    const std::string text = model.line_text(line);
    const long long length = (long long)text.size();
    // Offsets may point past the text (a click right of it): only the text is copied.
    long long from = line == first ? std::max(model.sel_start_offset, 0) : 0;
    // The end offset is inclusive. For "hello" with sel_end_offset 10, to becomes 4. An empty line
    // gives to -1, so nothing is appended.
    long long to = line == last ? std::min<long long>(model.sel_end_offset, length - 1)
                                : length - 1;
    if (from <= to) out.append(text, (size_t)from, (size_t)(to - from + 1));
    // A newline goes only after lines that end in a hard newline, so wrapped parts of one line are
    // joined.
    if (line != last && model.line_hard_newline(line)) out += '\n';
  }
  return out;
}

void vesk_textctrl_interaction::copy_selection_to_clipboard() {
  const std::string text = selection_text();
  // An empty selection (beyond the end of the text) leaves the primary selection alone.
  if (!text.empty()) requests.copy_to_clipboard(text);
}

char vesk_textctrl_interaction::get_char_from_line_and_offset(int line, int offset) const {
  if (line < 0 || line > model.get_last_line()) {
    vesk_log_at_level(2, "Error in get_char_from_line_and_offset(), null line %d.\n", line);
    // An out-of-range line or offset is logged and answered with 'x'.
    return 'x';
  }
  const std::string text = model.line_text(line);
  if (offset < 0 || offset >= (int)text.size()) {
    vesk_log_at_level(2,
                      "Error in get_char_from_line_and_offset(), remaining offset was %d for "
                      "line %d.\n",
                      offset - (int)text.size(), line);
    return 'x';
  }
  return text[offset];
}

// ---- links ----

int vesk_textctrl_interaction::url_clicked_on(int line, int offset) {
  if (line < 0 || line > model.get_last_line()) {
    if (line != 0) vesk_log_at_level(2, "Error in url_clicked_on(), null line %d.\n", line);
    return 0;
  }
  std::string text = model.line_text(line);
  // The text is cut to what a vesk_fixed_string holds, so a link beyond that point is not found.
  if (text.size() > (size_t)vesk_fixed_string::max_length)
    text.resize(vesk_fixed_string::max_length);
  vesk_fixed_string url;
  int start = 0, end = 0;
  if (!vesk_find_url_at_position(url, text.c_str(), offset, &start, &end)) return 0;
  requests.open_url(url.text());
  anchor_line = current_line = line;
  anchor_offset = start;
  current_offset = end;
  model.set_selection(line, start, line, end);
  copy_selection_to_clipboard();
  // The link is opened, selected and copied. The release that follows is swallowed, so it does not
  // turn the click into a selection.
  swallow_left_up = true;
  return 1;
}

int vesk_textctrl_interaction::check_url_click(int line, int offset) {
  return url_hotlinking ? url_clicked_on(line, offset) : 0;
}

// ---- mouse ----

void vesk_textctrl_interaction::hit(int x, int y, int* line, int* offset) const {
  // Left of the pane selects to the end of the line above.
  if (x < 0) {
    x = model.get_width();
    y -= model.get_line_height();
  }
  model.translate_xy_to_line_and_offset(x, y, line, offset);
}

void vesk_textctrl_interaction::arm_autoscroll() {
  // A running autoscroll with 15 or more counts left is left alone. Otherwise the counters are set
  // to 15, and the animation starts only if it was not running.
  if (counters.flash_count >= 15) return;
  const bool start = counters.flash_count == 0;
  counters.flash_drawn = 0;
  counters.flash_count = 15;
  counters.flash_elapsed = 0;
  counters.flash_half_period = autoscroll_half_period;
  if (start) counters.start_animation();
}

void vesk_textctrl_interaction::handle_mouse(const vesk_mouse_input& event) {
  using in = vesk_mouse_input;
  follow_dropped_lines();
  // Any mouse event stops an autoscroll; the next motion outside the pane arms it again.
  autoscroll_step = 0;
  if (event.kind == in::wheel && event.wheel_horizontal) return;
  const int notches = event.kind == in::wheel ? wheel.add(event.wheel_rotation,
                                                          event.wheel_delta)
                                              : 0;
  const bool held = event.held_left || event.held_middle || event.held_right;
  // With nothing held and no wheel notch, only a left release goes on. While a release is being
  // swallowed, every other event is dropped until the left release ends it.
  if (!held && notches == 0) {
    if (event.kind != in::left_up) return;
    if (swallow_left_up) {
      swallow_left_up = false;
      return;
    }
  } else if (swallow_left_up) {
    if (event.kind == in::left_up) swallow_left_up = false;
    return;
  }

  if (notches != 0) {
    requests.freeze_if_following();
    // For example, with wheel_lines 3, two notches up scroll 6 lines.
    if (notches > 0) requests.scroll_up(wheel_lines * notches);
    else requests.scroll_down(wheel_lines * -notches);
    return;
  }
  // Any event with the right button held returns the pane to following.
  if (event.held_right) {
    requests.follow_if_frozen();
    return;
  }
  if (event.kind == in::middle_down || event.kind == in::middle_double) {
    requests.middle_click();
    return;
  }
  if (!event.held_left && event.kind != in::left_up) return;

  int line = 0, offset = 0;
  hit(event.x, event.y, &line, &offset);
  // The height is kept at least 1 so that it can be divided by.
  const int height = std::max(model.get_height(), 1);
  const long long rows = 2LL * model.get_line_height();
  // The toolkit reports the second press of a double click only as the double click.
  if (event.kind == in::left_down || event.kind == in::left_double) {
    if (url_hotlinking && url_clicked_on(line, offset)) return;
    model.clear_selection();
    anchor_line = current_line = line;
    anchor_offset = current_offset = offset;
    if (!dragging) {
      dragging = true;
      requests.capture_mouse();
    }
  } else if (event.kind == in::motion && event.held_left) {
    current_line = line;
    current_offset = offset;
    if (event.y < 0) {
      // The step grows with the distance outside the pane. With line height 14, rows is 28; in a
      // pane 280 high, y = -50 gives a step of -5 lines.
      autoscroll_step = (int)(event.y * rows / height);
      arm_autoscroll();
      hit(0, 0, &current_line, &current_offset);
    } else if (event.y > model.get_height()) {
      autoscroll_step = (int)((event.y - (long long)model.get_height()) * rows / height);
      arm_autoscroll();
      hit(0, 2 * model.get_height(), &current_line, &current_offset);
    } else if (current_line != anchor_line || current_offset != anchor_offset) {
      // A drag that has moved inside the pane freezes following, so new text does not scroll the
      // selection away.
      requests.freeze_if_following();
    }
  } else if (event.kind == in::left_up && dragging) {
    dragging = false;
    current_line = line;
    current_offset = offset;
    requests.release_mouse();
  }

  // A press clears the model's selection, so a plain click selects nothing. Once a drag has made a
  // selection, coming back to the anchor still rewrites it.
  if (current_line == anchor_line && current_offset == anchor_offset) {
    if (model.has_selection()) normalize_selection();
  } else {
    normalize_selection();
  }
}

void vesk_textctrl_interaction::mouse_capture_lost() {
  vesk_log_at_level(2, "vesk_textctrl::mouse_event_handler()\n");
  dragging = false;
  if (!model.has_selection()) return;
  // The selection made so far is copied out before it is cleared.
  normalize_selection();
  clear_selection();
}

// ---- colour flashes ----

vesk_color vesk_textctrl_interaction::GetColorFromHexString(const char* text) {
  // Only the first six characters are read, so anything after them is ignored. For example,
  // "ff8000" gives {255, 128, 0}. A short or non-hex word gives black and is logged.
  if (!text || strnlen(text, 6) < 6) {
    vesk_log_at_level(2, "vesk_textctrl::GetColorFromHexString() - string too short.\n");
    return vesk_color_black;
  }
  int value[6];
  for (int i = 0; i < 6; ++i) {
    value[i] = hex_digit(text[i]);
    if (value[i] < 0) {
      vesk_log_at_level(2, "vesk_textctrl::GetColorFromHexString() - string doesn't appear to "
                           "be hex.\n");
      return vesk_color_black;
    }
  }
  return {value[0] * 16 + value[1], value[2] * 16 + value[3], value[4] * 16 + value[5]};
}

void vesk_textctrl_interaction::set_background(const vesk_color& c) {
  model.set_background(pack(c));
  // A new background invalidates every row, so the whole pane is redrawn.
  requests.reset_dirty_rows();
}

void vesk_textctrl_interaction::parse_colorflash(const char* text) {
  const char* start_word = text ? text : "";
  const char* target_word = next_arg(start_word);
  // A missing target word makes GetColorFromHexString log it and give black. A missing or bad
  // first duration drops the whole flash.
  const char* duration_word = target_word ? next_arg(target_word) : nullptr;
  const vesk_color start = GetColorFromHexString(start_word);
  const vesk_color target = GetColorFromHexString(target_word);
  int duration = 0;
  if (!read_duration(duration_word, &duration)) {
    vesk_log_at_level(2, "vesk_textctrl::parse_colorflash() - bad duration.\n");
    return;
  }
  auto flash = std::make_unique<vesk_colorflash>();
  flash->start = start;
  flash->steps.push_back({target, duration, 0});
  // Each step lasts its duration plus one tick. For "000000 ff0000 10 00ff00 5", the total is 11 +
  // 6 = 17.
  long long ticks = (long long)duration + 1;
  for (const char* color_word = next_arg(duration_word); color_word;) {
    duration_word = next_arg(color_word);
    if (!read_duration(duration_word, &duration)) {
      vesk_log_at_level(2, "vesk_textctrl::parse_colorflash() - bad subsequent duration.\n");
      break;
    }
    flash->steps.push_back({GetColorFromHexString(color_word), duration, 0});
    ticks += (long long)duration + 1;
    color_word = next_arg(duration_word);
  }
  flashes.insert(flashes.begin(), std::move(flash));
  // The newest flash goes to the front; beyond max_flashes, the oldest is dropped.
  if ((int)flashes.size() > max_flashes) flashes.pop_back();

  // The first step is shown at once, without waiting for a tick.
  set_background(step_colorflash());
  const int total = (int)std::min<long long>(ticks, INT_MAX);
  // The counters are only ever raised, so a longer animation already running is not cut short. The
  // animation starts only when none was running.
  if (counters.flash_count < total) {
    const bool begin = counters.flash_count <= 0;
    counters.flash_drawn = 0;
    counters.flash_count = total;
    counters.flash_elapsed = 0;
    counters.flash_half_period = autoscroll_half_period;
    if (begin) counters.start_animation();
  }
  // A repaint is asked only when the count changed since the last draw.
  if (counters.flash_count != counters.flash_drawn) {
    counters.flash_drawn = counters.flash_count;
    counters.repaint();
  }
}

vesk_color vesk_textctrl_interaction::step_colorflash() {
  const vesk_color normal = unpack(model.get_normal_background());
  if (flashes.empty()) return normal;
  vesk_color result = {0, 0, 0};
  bool any = false;
  for (auto it = flashes.begin(); it != flashes.end(); ++it) {
    vesk_colorflash& flash = **it;
    if (flash.steps.empty()) {
      // The pass ends at a finished flash; later flashes go on with the next tick.
      flashes.erase(it);
      return any ? result : normal;
    }
    vesk_colorflash_step& step = flash.steps.front();
    const long long d = step.duration, e = step.elapsed, k = d - e;
    // A step of no duration shows its target for its tick.
    auto channel = [&](int from, int to) {
      // Linear from start to target. With start 0, target 200, d 10 and e 4, k is 6 and the
      // channel is 800 / 10 = 80.
      return d <= 0 ? to : (int)((from * k + to * e) / d);
    };
    const vesk_color c = {channel(flash.start.red, step.target.red),
                          channel(flash.start.green, step.target.green),
                          channel(flash.start.blue, step.target.blue)};
    // Overlapping flashes mix by taking the brighter of each channel.
    result = {std::max(result.red, c.red), std::max(result.green, c.green),
              std::max(result.blue, c.blue)};
    any = true;
    // The tick where elapsed reaches the duration shows the target. After that, the target becomes
    // the start of the next step.
    if (k < 1) {
      flash.start = step.target;
      flash.steps.erase(flash.steps.begin());
    } else {
      ++step.elapsed;
    }
  }
  return result;
}

int vesk_textctrl_interaction::animation_callback(int elapsed_ms) {
  follow_dropped_lines();
  counters.flash_elapsed += elapsed_ms;
  if (counters.flash_elapsed >= counters.flash_half_period) {
    // Each full half period counts the animation down by one, and the remainder carries over. With
    // a half period of 50, ticks of 30 and 30 leave 10. A single tick of 70 or more drops its
    // remainder.
    counters.flash_elapsed = elapsed_ms < counters.flash_half_period
                                 ? counters.flash_elapsed - counters.flash_half_period
                                 : 0;
    --counters.flash_count;
  }
  if (!flashes.empty()) set_background(step_colorflash());
  // The autoscroll scrolls whenever flash_count % 4 is 1. Once the count falls to 3 or below it is
  // set back to 4, so the animation runs for as long as autoscroll_step is nonzero.
  if (autoscroll_step != 0 && counters.flash_count % 4 == 1) {
    if (counters.flash_count <= 3) {
      counters.flash_drawn = 0;
      counters.flash_count = 4;
      counters.flash_elapsed = 0;
      counters.flash_half_period = autoscroll_half_period;
    }
    requests.freeze_if_following();
    if (autoscroll_step < 0) {
      requests.scroll_up(-autoscroll_step);
      // After scrolling, the current point is taken again at the edge the drag went past, and the
      // selection is rewritten.
      hit(0, 0, &current_line, &current_offset);
    } else {
      requests.scroll_down(autoscroll_step);
      hit(0, 4 * model.get_height(), &current_line, &current_offset);
    }
    normalize_selection();
  }
  if (counters.flash_count != counters.flash_drawn) {
    counters.flash_drawn = counters.flash_count;
    counters.repaint();
  }
  // A nonzero result while the count is above zero keeps the animation running.
  return counters.flash_count > 0;
}
