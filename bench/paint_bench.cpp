// The text pane's paint on a real X display, toolkit copy included: a full repaint of a
// 1920x1080 pane and one appended line in follow mode, each drawn by the paint handler and
// copied to the screen, with a round trip to the X server. The CPU column is the client's
// cost; the time column also holds the wait for the toolkit's next frame (up to 17 ms).
// Needs a display at least 1930x1090:
//   xvfb-run -a -s "-screen 0 2560x1440x24" build/release/bench/paint_bench
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <string>

#include "bench/coloured_lines.h"
#include "display/ansi_display.h"
#include "display/frame.h"
#include "display/glyph_font.h"
#include "display/textctrl.h"
#include "tests/support/stub_panel_host.h"

// Last: Xlib's macros would clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

constexpr int pane_width = 1920, pane_height = 1080;

// The pane's host: nothing around the pane asks anything while it paints.
stub_panel_host host;

// The window's text pane, counting the paints that reach it.
class screen_pane {
public:
  screen_pane() {
    if (!main_font)
      main_font = new vesk_glyph_font(8, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL,
                                      wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                                      wxFONTENCODING_DEFAULT);
    frame = new vesk_frame(nullptr, wxID_ANY, "Paint", wxPoint(0, 0), wxSize(2000, 1200),
                           wxDEFAULT_FRAME_STYLE);
    // Like the main window, the frame shows only what its panes leave uncovered (here
    // nothing): it erases nothing under them.
    frame->SetBackgroundStyle(wxBG_STYLE_PAINT);
    display = new vesk_ansi_display(frame, wxID_ANY, "pane", host);
    display->init_font(main_font);
    // The frame and scrollbar take a margin: grow the display until the pane is 1920x1080.
    display->set_position_and_size(0, 0, pane_width, pane_height);
    const wxSize inner = display->textctrl->GetSize();
    display->set_position_and_size(0, 0, 2 * pane_width - inner.GetWidth(),
                                   2 * pane_height - inner.GetHeight());
    frame->Show();
    const std::string lines = make_lines(2000);
    display->display_socket_data(lines.data(), (int)lines.size());
    paint();
  }
  ~screen_pane() { frame->Destroy(); }

  // Asks for a repaint and runs the toolkit until the paint handler has drawn and copied
  // the pane; the X server has done its part when this returns.
  void paint() {
    const int before = display->textctrl->paint_count();
    display->refresh_display();
    // Blocks until the toolkit's next event: the CPU column counts the work, not the wait
    // for the toolkit's frame clock, which the real-time column includes.
    while (display->textctrl->paint_count() == before) wxEventLoopBase::GetActive()->Dispatch();
    XSync(wxGetX11Display(), False);
  }
  bool ok() const { return display->textctrl->GetSize() == wxSize(pane_width, pane_height); }

  vesk_frame* frame = nullptr;
  vesk_ansi_display* display = nullptr;
};

void BM_full_repaint_1080p_on_screen(benchmark::State& state) {
  screen_pane pane;
  if (!pane.ok()) {
    state.SkipWithError("the display is too small for a 1920x1080 pane");
    return;
  }
  for (auto _ : state) {
    pane.display->textctrl->reset_dirty_rows();
    pane.paint();
  }
}
BENCHMARK(BM_full_repaint_1080p_on_screen)->Unit(benchmark::kMillisecond);

void BM_follow_append_line_on_screen(benchmark::State& state) {
  screen_pane pane;
  if (!pane.ok()) {
    state.SkipWithError("the display is too small for a 1920x1080 pane");
    return;
  }
  const std::string lines = make_lines(1000);
  size_t at = 0;
  for (auto _ : state) {
    const size_t end = lines.find('\n', at) + 1;
    pane.display->display_socket_data(lines.data() + at, (int)(end - at));
    at = end < lines.size() ? end : 0;
    pane.paint();
  }
}
BENCHMARK(BM_follow_append_line_on_screen)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  wxApp::SetInstance(new wxApp);
  int wx_argc = 1;
  char name[] = "paint_bench";
  char* wx_argv[] = {name, nullptr};
  if (!wxEntryStart(wx_argc, wx_argv)) {
    fprintf(stderr, "paint_bench needs an X display (run it under xvfb-run)\n");
    return 1;
  }
  {
    wxEventLoop loop;
    wxEventLoopBase::SetActive(&loop);
    benchmark::RunSpecifiedBenchmarks();
    wxEventLoopBase::SetActive(nullptr);
  }
  wxEntryCleanup();
  return 0;
}
