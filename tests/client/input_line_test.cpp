// The input line and the text panes asking their host: keys, lines and the focus, with a
// stub host in place of the main window.
#include "client/input_window.h"

#include <gtest/gtest.h>

#include "client/config.h"
#include "display/ansi_display.h"
#include "display/focus_return.h"
#include "display/frame.h"
#include "display/glyph_font.h"
#include "display/textctrl.h"
#include "tests/support/gui_environment.h"
#include "tests/support/stub_panel_host.h"

namespace {

// The input line's host beside the panel host: its requests noted in the same calls.
struct stub_input_line_host : stub_panel_host, input_line_host {
  // This is what clear_pane_selections reports. Its first call clears it, so a second call returns
  // false and notes nothing.
  bool has_selection = false;

  void send_break() override { note("break"); }
  void send_suspend() override { note("suspend"); }
  void grow_input_window() override { note("grow"); }
  void shrink_input_window() override { note("shrink"); }
  void toggle_automap() override { note("automap"); }
  void increase_map_size() override { note("map_bigger"); }
  void decrease_map_size() override { note("map_smaller"); }
  void grow_channel_window() override { note("channel_taller"); }
  void shrink_channel_window() override { note("channel_shorter"); }
  void increase_font_size() override { note("font_bigger"); }
  void decrease_font_size() override { note("font_smaller"); }
  void toggle_popup_window(int n) override { note("popup " + std::to_string(n)); }
  // The inherited following flag is also turned off, so the main output stays locked for whatever
  // reads that flag afterwards.
  void lock_main_output() override {
    following = false;
    note("lock");
  }
  void scroll_main_output_up(int lines) override { note("up " + std::to_string(lines)); }
  void scroll_main_output_down(int lines) override { note("down " + std::to_string(lines)); }
  void page_main_output_up() override { note("page_up"); }
  void page_main_output_down() override { note("page_down"); }
  void clear_main_output_selection() override { note("clear_selection"); }
  // Because the channel always reports following, a key that locks it must come through as
  // "channel_lock".
  bool is_channel_following() override { return true; }
  void set_channel_follow(bool follow) override { note(follow ? "channel_follow" : "channel_lock"); }
  void clear_channel_selection() override { note("clear_channel_selection"); }
  // Notes "clear_selections" only when a selection was there, mirroring a host that clears nothing
  // twice.
  bool clear_pane_selections() override {
    if (!has_selection) return false;
    has_selection = false;
    note("clear_selections");
    return true;
  }
};

// Outlives every frame, whose deletion the toolkit defers.
stub_input_line_host host;

class InputLine : public ::testing::Test {
protected:
  void SetUp() override {
    gui_test::use_test_main_font();
    OConfig::setup_default_config(nullptr);
    // With keypad walking and command pushthrough off, keys keep their plain meanings, which the
    // expected notes rely on.
    OConfig::set_keypad_walking(0);
    OConfig::set_cmd_pushthrough(0);
    // The global host is reassigned rather than recreated, because frames whose deletion is
    // deferred still refer to it. The assignment drops the notes and phase left by earlier tests.
    host = stub_input_line_host();
    frame = new vesk_frame(nullptr, wxID_ANY, "Input", wxDefaultPosition, wxSize(600, 200),
                           wxDEFAULT_FRAME_STYLE);
    // The stub stands in for both hosts, so panel requests and input-line requests land in one
    // notes string.
    input = new vesk_input_window(frame, wxID_ANY, "main input window", host, host);
    input->set_position_and_size(0, 0, 500, 40);
    frame->Show();
  }
  void TearDown() override { frame->Destroy(); }

  // A press is sent as a key-down carrying the modifiers and the line as its object, then a bare
  // key-up with only the code.
  void key(int code, bool ctrl = false, bool shift = false) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.SetControlDown(ctrl);
    event.SetShiftDown(shift);
    event.SetEventObject(&input->line_edit);
    input->line_edit.GetEventHandler()->ProcessEvent(event);
    wxKeyEvent up(wxEVT_KEY_UP);
    up.m_keyCode = code;
    input->line_edit.GetEventHandler()->ProcessEvent(up);
  }

  vesk_frame* frame = nullptr;
  vesk_input_window* input = nullptr;
};

// Each row's notes are the host calls in order, each ended by ';'. For example, Ctrl+Shift+Up
// yields "lock;up 2;": the output locks, then scrolls two lines. F1 while playing sends "f01",
// then "follow".
TEST_F(InputLine, KeysReachTheHost) {
  struct {
    const char* typed;  // text in the line first, or ""
    int code;
    bool ctrl, shift;
    connection_phase phase;
    const char* calls;
  } cases[] = {
      {"look", WXK_RETURN, false, false, connection_phase::playing, "echo look;"},
      {"", WXK_PAGEUP, false, false, connection_phase::playing, "lock;page_up;"},
      {"", WXK_UP, true, true, connection_phase::playing, "lock;up 2;"},
      {"", WXK_F1, false, false, connection_phase::playing, "send f01;follow;"},
      {"", WXK_F1, false, true, connection_phase::playing, "send sf01;follow;"},
      {"", 'C', true, false, connection_phase::playing, "break;"},
      {"", 'Z', true, false, connection_phase::playing, "lock;"},
      {"", '\\', true, false, connection_phase::playing, "suspend;"},
      {"", 'M', true, false, connection_phase::logged_out, "automap;"},
      {"", '1', true, true, connection_phase::playing, "automap;"},
      {"", ']', true, false, connection_phase::playing, "map_bigger;"},
      {"", '[', true, false, connection_phase::playing, "map_smaller;"},
      {"", '=', true, true, connection_phase::playing, "channel_taller;"},
      {"", '-', true, true, connection_phase::playing, "channel_shorter;"},
      {"", '=', true, false, connection_phase::playing, "font_bigger;"},
      {"", '-', true, false, connection_phase::logged_out, "font_smaller;"},
  };
  // Calls are cleared and the phase and line text set before every key, so each row sees only its
  // own calls.
  for (const auto& c : cases) {
    host.calls.clear();
    host.current_phase = c.phase;
    input->line_edit.ChangeValue(c.typed);
    input->line_edit.SetInsertionPointEnd();
    key(c.code, c.ctrl, c.shift);
    EXPECT_EQ(host.calls, c.calls) << c.typed << " " << c.code;
  }
  // F1 while not playing is an ordinary key.
  host.calls.clear();
  // The line still holds the last row's text, and the logged-out phase alone decides that F1 sends
  // no word.
  host.current_phase = connection_phase::logged_out;
  key(WXK_F1);
  EXPECT_EQ(host.calls.find("f01"), std::string::npos) << host.calls;
}

// A window that is its panels' host, as the main window is.
struct host_frame : vesk_frame, stub_panel_host {
  host_frame()
      : vesk_frame(nullptr, wxID_ANY, "Host", wxDefaultPosition, wxSize(600, 300),
                   wxDEFAULT_FRAME_STYLE) {}
};

// A pane's text or scrollbar in the host window returns 1 and notes "focus". A pane in a floating
// popup returns 0 and notes nothing, even though the window is its host; so does a null window.
TEST(PanelFocus, PanesHandTheFocusBackThroughTheirHost) {
  host_frame* window = new host_frame;
  vesk_ansi_display* pane = new vesk_ansi_display(window, wxID_ANY, "pane", *window);
  vesk_frame* popup = new vesk_frame(window, wxID_ANY, "Popup", wxDefaultPosition,
                                     wxSize(200, 100),
                                     wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT);
  vesk_ansi_display* popup_pane = new vesk_ansi_display(popup, wxID_ANY, "popup", *window);
  const struct {
    const char* name;
    wxWindow* from;
    int result;
    const char* calls;
  } cases[] = {
      {"text", pane->textctrl, 1, "focus;"},
      {"scrollbar", pane->scrollbar, 1, "focus;"},
      {"floating popup", popup_pane->textctrl, 0, ""},
      {"none", nullptr, 0, ""},
  };
  for (const auto& c : cases) {
    window->calls.clear();
    // Each case is checked through both the return value and the notes, cleared first so they hold
    // only this call.
    EXPECT_EQ(transfer_focus_main(c.from, window), c.result) << c.name;
    EXPECT_EQ(window->calls, c.calls) << c.name;
  }
  window->Destroy();
}

}  // namespace
