// Feeds arbitrary server bytes to the ANSI display model, which every byte of game text goes
// through, in pieces the input chooses, with view operations between the pieces: scrolling,
// freezing, a rewrap at a new size, wrap switched, a rebuild after suspended output, a
// selection on the newest line, and both log exports, under the sanitizers, with the
// scrollback's bound small for half the inputs (which the scrollback and the runs must
// keep after every piece, long lines included). The plain-text log must hold one byte for
// each byte of the runs. Only the model
// is built, no window, so a run takes a fraction of a millisecond.
// Input: byte 0 seeds the pane size and the cuts; then the stream. Before a piece of odd
// length, its first byte also picks an operation.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/ansi_display_model.h"
#include "tests/fuzz/fuzz_pieces.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

std::string text_log(vesk_ansi_display_model& display) {
  char* bytes = nullptr;
  size_t length = 0;
  FILE* file = open_memstream(&bytes, &length);
  check(file && display.write_text_log(file));
  fclose(file);
  std::string text(bytes, length);
  free(bytes);
  return text;
}

void operate(vesk_ansi_display_model& display, uint8_t op) {
  switch (op % 13) {
    case 0: display.scroll_up(op / 12 + 1); break;
    case 1: display.scroll_down(op / 12 + 1); break;
    case 2: display.half_page_up(); break;
    case 3: display.freeze_output(); break;
    case 4: display.follow_output(); break;
    case 5: display.textctrl.set_size(20 + op * 7, 10 + op * 3); display.size_changed(); break;
    case 6: display.set_wrap(op & 16); break;
    case 7: display.suspend_updates(); break;
    case 8: if (display.get_suspended()) display.resume_updates(); break;
    case 9: display.scrollbar_moved(op * 13 - 400); break;
    case 10: display.flush_partial_line(); break;
    case 11: {
      const int last = display.textctrl.get_last_line();
      display.textctrl.set_selection(last, op % 7, last, op % 7 + op / 13);
      break;
    }
    default: display.mousewheel((op & 16) ? 1 : -1); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  send_fuzz_log_nowhere();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input input;
  if (!split_fuzz_input(data, size, input) || size > (1u << 18)) return 0;
  const uint8_t seed = input.selector;
  vesk_ansi_display_model display;
  int widths[256] = {};
  for (int c = 32; c <= 126; ++c) widths[c] = 6 + c % 5;
  display.textctrl.set_char_widths(widths, 12);
  display.textctrl.set_size(40 + seed * 3, 24 + seed);
  // Half the inputs run against a small scrollback bound, so old lines drop between the
  // view operations.
  const uint64_t max_bytes = (seed & 1) ? 200 + seed * 37 : vesk_textctrl_model::default_max_bytes;
  if (seed & 1) display.set_scrollback_limits(10 + seed, max_bytes);

  feed_in_pieces(input.stream, input.size, fuzz_cutter::seeded(seed),
                 [&](const uint8_t* piece, size_t length) {
                   if (length & 1) operate(display, piece[0]);
                   display.display_socket_data(reinterpret_cast<const char*>(piece), int(length));
                   check(display.textctrl.kept_bytes() <= max_bytes);
                   check(display.runs().kept_bytes() <= max_bytes);
                   return true;
                 });
  if (display.get_suspended()) display.resume_updates();

  std::string logged = text_log(display);  // closes the run being collected
  std::string runs;
  display.runs().for_each([&](const vesk_run_store::run& r) { runs.append(r.text, r.length); });
  check(logged.size() == runs.size());  // one byte out (made safe) for each byte kept
  FILE* sink = fopen("/dev/null", "w");
  check(sink && display.write_html_log(sink, 0));
  fclose(sink);
  display.scroll_to_end();
  return 0;
}
