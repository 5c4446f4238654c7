/*
 * Joins a vesk_ansi_display_model to two child windows, a vesk_textctrl drawing the model's
 * textctrl data and a vesk_scrollbar, and registers itself as the model's view and line hook so
 * the model calls back for repaints, scrollbar updates and follow-state changes. Toolkit events go
 * the other way: wheel notches, scrollbar moves and resizes become model calls. Focus landing on
 * the pane or its bar is first offered to transfer_focus_main. draw paints only the two-pixel
 * frame and skips the work when nothing it depends on changed.
 */
#include "display/ansi_display.h"

#include <wx/string.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "display/focus_return.h"
#include "display/panel_host.h"
#include "display/textctrl.h"
#include "foundation/random.h"

namespace {

vesk_color unpack(uint32_t c) {
  // Unpacks 0xRRGGBB into its three channels; for example, 0x12AB34 becomes {0x12, 0xAB, 0x34}.
  return {(int)(c >> 16 & 0xff), (int)(c >> 8 & 0xff), (int)(c & 0xff)};
}

}  // namespace

vesk_scrollbar::vesk_scrollbar(wxWindow* parent, wxWindowID id, panel_host& panel_host)
    : wxScrollBar(parent, id, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL,
                  wxDefaultValidator, "scrollBar"),
      host(panel_host) {
  Bind(wxEVT_SET_FOCUS, &vesk_scrollbar::focus_handler, this);
}

void vesk_scrollbar::focus_handler(wxFocusEvent& event) {
  // The event is skipped only when transfer_focus_main declines, so the bar keeps focus only then.
  if (!transfer_focus_main(this, &host)) event.Skip();
}

vesk_ansi_display::vesk_ansi_display(wxWindow* parent, wxWindowID id, const wxString& name,
                                     panel_host& panel_host)
    : vesk_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE),
      host(panel_host) {
  textctrl = new vesk_textctrl(this, id, name, model.textctrl, host);
  textctrl->owner = this;
  scrollbar = new vesk_scrollbar(this, id, host);
  // Registered once both children exist, since update_scrollbar and repaint_display dereference
  // them.
  model.set_view(this);
  model.set_line_hook(this);

  Bind(wxEVT_SET_FOCUS, &vesk_ansi_display::focus_handler, this);
  Bind(wxEVT_MOUSEWHEEL, &vesk_ansi_display::mousewheel_handler, this);
  // Every scroll kind goes to the one handler, which uses only the new position.
  for (const auto& kind : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP,
                            wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN,
                            wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE,
                            wxEVT_SCROLL_CHANGED})
    scrollbar->Bind(kind, &vesk_ansi_display::scroll_handler, this);
}

vesk_ansi_display::~vesk_ansi_display() {
  // Unhooked first, so the model cannot call back into a display that is being torn down.
  model.set_view(nullptr);
  model.set_line_hook(nullptr);
  // The pane draws from the model: it goes before the model does.
  DestroyChildren();
}

void vesk_ansi_display::init_font(const vesk_glyph_font* font) { textctrl->set_font(font); }

void vesk_ansi_display::set_font(const vesk_glyph_font* font) {
  textctrl->set_font(font);
  model.font_changed();
}

void vesk_ansi_display::process_line(const char*, int) {}

int vesk_ansi_display::get_scroll_position() const { return scrollbar->GetThumbPosition(); }

void vesk_ansi_display::set_scrollbar_shown(bool shown) {
  // Both sides are reduced to bool, so a repeated request skips the relayout.
  if ((model.scrollbar_shown != 0) == shown) return;
  model.scrollbar_shown = shown ? 1 : 0;
  size_changed(true);
}

int vesk_ansi_display::get_scrollbar_width() const {
  // At least 1 pixel while shown, matching the width size_changed lays the bar out with.
  return model.scrollbar_shown ? std::max(1, scrollbar->GetBestSize().GetWidth()) : 0;
}

void vesk_ansi_display::refresh_display() {
  textctrl->repaint();
  // A pane waiting for its paced paint brings the bar along when it is released.
  if (!textctrl->repaint_waiting()) update_scrollbar();
}

void vesk_ansi_display::repaint_display() {
  repaint();
  textctrl->repaint();
}

void vesk_ansi_display::update_scrollbar() {
  int top = 0, count = 0, visible = 0;
  model.textctrl.get_scroll_info(&top, &count, &visible);
  // Most batches leave the bar as it is (a frozen pane, a full screen that did not grow).
  if (scrollbar->GetThumbPosition() == top && scrollbar->GetThumbSize() == visible &&
      scrollbar->GetRange() == count && scrollbar->GetPageSize() == visible)
    return;
  // Set twice so the toolkit always sees a change and moves the thumb.
  scrollbar->SetScrollbar(top - 1, visible, count, visible);
  scrollbar->SetScrollbar(top, visible, count, visible);
}

void vesk_ansi_display::follow_state_changed() {
  host.follow_state_changed();
}

void vesk_ansi_display::open_url(const char* url) {
  if (url) host.open_url(url);
}

void vesk_ansi_display::set_url_linking(bool on) {
  if (textctrl) textctrl->interaction.set_url_hotlinking(on);
}

void vesk_ansi_display::middle_click() {
  host.paste_into_input();
}

void vesk_ansi_display::debug_fill(int line_count) {
  vesk_textctrl_model& text = model.textctrl;
  int characters = 0;
  char word[16];
  for (int line = 0; line < line_count; ++line) {
    const int words = vesk_random_roll(50);
    for (int w = 0; w < words; ++w) {
      // n letters counting down from the letter n places after "a", then a blank.
      const int n = vesk_random_roll(10);
      // For example, n = 3 writes "dcb" and the blank makes four bytes, the n + 1 appended.
      for (int k = 0; k < n; ++k) word[k] = (char)('a' + n - k);
      word[n] = ' ';
      const uint32_t fg = (uint32_t)(vesk_random_roll(256) - 1) << 16 |
                          (uint32_t)(vesk_random_roll(256) - 1) << 8 |
                          (uint32_t)(vesk_random_roll(256) - 1);
      const uint32_t bg = (uint32_t)(vesk_random_roll(256) - 1) << 16 |
                          (uint32_t)(vesk_random_roll(256) - 1) << 8 |
                          (uint32_t)(vesk_random_roll(256) - 1);
      text.set_colors(fg, bg);
      text.append(word, n + 1);
      characters += n + 1;
    }
    text.append("\n", 1);
  }
  char report[96];
  // The kb figure uses integer division, so 2500 characters report 2.
  snprintf(report, sizeof report, "%d characters written (%d kb).\n", characters,
           characters / 1000);
  text.append(report);
  printf("size of vesk_textctrl_chunk %5d\n", vesk_textctrl_model::color_record_size);
  printf("size of vesk_textctrl_line  %5d\n", vesk_textctrl_model::line_record_size);
  printf("size of wxString            %5d\n", (int)sizeof(wxString));
  printf("size of vesk_render_list    %5d\n", vesk_run_store::record_size());
  printf("entries in render list   %8d\n", (int)model.runs().count());
  fflush(stdout);
  // Jumps to the newest text before the repaint, so the report is what shows.
  model.scroll_to_end();
  refresh_display();
}

void vesk_ansi_display::mousewheel_handler(wxMouseEvent& event) {
  if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) {
    event.Skip();
    return;
  }
  // Fractions of a notch add up until they make one; each notch scrolls 3 lines.
  const int notches = wheel.add(event.GetWheelRotation(), event.GetWheelDelta());
  // model.mousewheel is called once per notch, up to 100 times, each time with the signed count.
  for (int i = 0; i < std::min(std::abs(notches), 100); ++i) model.mousewheel(notches);
}

void vesk_ansi_display::start_colorflash(const char* text) {
  if (textctrl) textctrl->parse_colorflash(text);
}

void vesk_ansi_display::size_changed(bool /*new_bitmap*/) {
  // Resets the record of the drawn frame, so the next draw paints the frame in full at the new
  // size.
  frame_drawn = drawn_frame();
  const wxSize client = GetClientSize();
  // The toolkit's best size for the bar is no less than the least it lays the bar out at.
  const wxSize bar = scrollbar->GetBestSize();
  const vesk_ansi_display_layout l = vesk_ansi_display_compute_layout(
      client.GetWidth(), client.GetHeight(), std::max(1, bar.GetWidth()), bar.GetHeight(),
      model.scrollbar_shown != 0, model.border != 0);
  scrollbar->SetSize(l.scrollbar_x, l.scrollbar_y, l.scrollbar_width, l.scrollbar_height);
  scrollbar->Show(model.scrollbar_shown != 0);
  // A resize always returns to the newest text.
  model.size_changed();
  textctrl->set_position_and_size(l.text_x, l.text_y, l.text_width, l.text_height);
  // Only a following pane jumps to the end; a frozen one keeps its place.
  if (model.following) model.scroll_to_end();
  update_scrollbar();
  repaint();
}

void vesk_ansi_display::draw(vesk_bitmap& target) {
  // W leaves out the scrollbar's column, so the frame surrounds the text area alone.
  const int W = target.GetWidth() - get_scrollbar_width();
  const int H = target.GetHeight();
  uint32_t inner = 0, outer = 0;
  vesk_ansi_display_frame_colors(model.following != 0, flash_count > 0, flash_count, &inner,
                                 &outer);
  const drawn_frame now = {&target, W, H, inner, outer};
  // Same bitmap, size and colours as the last draw: the strips already hold this frame.
  if (now == frame_drawn) return;
  frame_drawn = now;
  const vesk_color in = unpack(inner), out = unpack(outer);
  // The inner ring sits one pixel inside the outer one; with W = 100 its right edge is x = 98 and
  // the outer ring's is x = 99.
  target.DrawLine(1, 1, W - 1, 1, in);
  target.DrawLine(1, 1, 1, H - 1, in);
  target.DrawLine(1, H - 2, W - 1, H - 2, in);
  target.DrawLine(W - 2, 1, W - 2, H - 1, in);
  target.DrawLine(0, 0, W, 0, out);
  target.DrawLine(0, 0, 0, H, out);
  target.DrawLine(0, H - 1, W, H - 1, out);
  target.DrawLine(W - 1, 0, W - 1, H, out);
}

int vesk_ansi_display::animation_callback(int elapsed_ms) {
  // repaint_display repaints both the frame and the text pane, and the bar is then brought up to
  // date.
  if (advance_flash(elapsed_ms)) {
    repaint_display();
    update_scrollbar();
  }
  return flash_count > 0;
}

void vesk_ansi_display::focus_handler(wxFocusEvent& event) {
  if (!transfer_focus_main(this, &host)) event.Skip();
}

void vesk_ansi_display::scroll_handler(wxScrollEvent& event) {
  // The model gets the new position first; focus then goes back to the main input, or to this pane
  // when that is declined.
  model.scrollbar_moved(event.GetPosition());
  if (!transfer_focus_main(this, &host)) SetFocus();
}
