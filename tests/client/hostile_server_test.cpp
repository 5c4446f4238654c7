// What a hostile game server can cost, end to end: the real main window over the packet
// link to tools/game_server.py on 127.0.0.1, whose scene is a barrage of screen-sized
// popups, refused sound names, "x ESC c" clears and diverts to no popup, or lines of
// zero-width bytes longer than a pane's bound. Each bound holds (the popups' pixels, the
// debug logfile, the scrollback of every pane), nothing below them is lost, and text and
// typing afterwards work as ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "client/config.h"
#include "client/input_window.h"
#include "client/main_window.h"
#include "client/popup_windows.h"
#include "display/channel_window.h"
#include "display/main_display.h"
#include "foundation/log.h"
#include "foundation/logfile.h"
#include "tests/support/game_server_process.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/test_support.h"

namespace {

constexpr int refused_sounds = 3000;
constexpr int clears = 40000;
constexpr int apologies = 1000;
constexpr int popup_notes = 10000;

// The greeting, as the test server's script writes bytes ("\e" is ESC).
std::string barrage() {
  std::string script = ";slogin;Wanderer;elogin;";
  // One popup more than are taken, each asking for 1000 x 1000 cells.
  for (int i = 0; i <= vesk_popup_list::max_popups; ++i)
    script += ";swindow_create;P" + std::to_string(i) + "\\nA popup\\n1000 1000\\nlook\\n\\n"
              ";ewindow_create;";
  const std::string padding(300, 'p');
  for (int i = 0; i < refused_sounds; ++i)
    script += ";ssound;../" + std::to_string(i) + padding + ";esound;";
  for (int i = 0; i < clears; ++i) script += "x\\ec";
  for (int i = 0; i < apologies; ++i) script += ";sdivert;nosuch;edivert;";
  // More lines into one popup than its share of the scrollback keeps.
  script += ";sappend;P1;eappend;";
  for (int i = 0; i < popup_notes; ++i) script += "note " + std::to_string(i) + "\\n";
  script += ";tunappend;";
  script += "After the barrage.\\n";
  return script;
}

// The newest lines of the main display, joined at hard newlines.
std::string newest_text(vesk_mw* window, int count) {
  const vesk_textctrl_model& text = window->main_display->model.textctrl;
  std::string all;
  for (int line = std::max(0, text.get_last_line() - count); line <= text.get_last_line(); ++line) {
    all += text.line_text(line);
    if (text.line_hard_newline(line)) all += "\n";
  }
  return all;
}

TEST(HostileServer, EveryBoundHoldsAndTextAfterwardsShows) {
  test_support::temp_dir certs;
  ASSERT_TRUE(gui_test::trust_test_server(certs));
  test_support::write_file(certs.file("script.txt"), barrage());
  test_support::game_server_process server(certs.file("server.pem"), certs.file("server.key"),
                                           {"--packet", "--script", certs.file("script.txt")});
  ASSERT_GT(server.port, 0);

  test_support::log_capture log;
  constexpr long long log_limit = 256 * 1024;
  vesk_client_set_debug_logfile_size_limit(log_limit);
  vesk_debug_level = 2;
  vesk_mw* window = gui_test::open_main_window();
  // Sound on without an audio stream: the soundpack still answers every "sound" tag.
  OConfig::set_listener(nullptr);
  OConfig::SetSystemAudio(1);
  // The start-up connection to the default port goes nowhere; this one reaches the test
  // server.
  window->session.connection->close_connection("Connection to server closed.\n");
  window->commands.process_command(("connect " + std::to_string(server.port)).c_str(), 1);
  ASSERT_TRUE(gui_test::tick_until(
      window,
      [&] { return newest_text(window, 3).find("After the barrage.") != std::string::npos; },
      120000))
      << newest_text(window, 20) << test_support::read_file(log.path()).substr(0, 3000);

  // Popups: as many as are taken, and not one of them holds a picture while hidden.
  vesk_popup_manager& popups = *window->popup_manager;
  EXPECT_NE(popups.find_window("P0"), nullptr);
  EXPECT_NE(popups.find_window("P63"), nullptr);
  EXPECT_EQ(popups.find_window("P64"), nullptr);
  EXPECT_LT(popups.pixel_bytes(), size_t(64) << 10);
  // Shown, one has a picture of its size; hidden again, it lets go of it.
  vesk_popup_window* popup = popups.find_window("P7");
  ASSERT_NE(popup, nullptr);
  popup->button->toggle_state();
  ASSERT_TRUE(popup->IsShown());
  const wxSize shown = popup->GetClientSize();
  EXPECT_GE(popup->pixel_bytes(), size_t(shown.GetWidth() - 30) * size_t(shown.GetHeight()) * 4);
  EXPECT_LT(popups.pixel_bytes(), size_t(3) * shown.GetWidth() * shown.GetHeight() * 4);
  popup->button->toggle_state();
  EXPECT_FALSE(popup->IsShown());
  EXPECT_LT(popups.pixel_bytes(), size_t(64) << 10);
  // A popup keeps its share of the scrollback, the newest lines.
  const vesk_textctrl_model& notes = popups.find_display("P1")->model.textctrl;
  EXPECT_LE(notes.get_last_line() + 1, popup_max_lines);
  EXPECT_EQ(notes.line_text(notes.get_last_line() - 1),
            "note " + std::to_string(popup_notes - 1));

  // The scrollback and the runs for the logs stay within their bound; the apologies that
  // came after the clears are all there.
  const vesk_ansi_display_model& main = window->main_display->model;
  EXPECT_LE(main.textctrl.get_last_line() + 1, vesk_textctrl_model::default_max_lines);
  EXPECT_GT(main.textctrl.get_dropped_lines(), 0u);
  EXPECT_LE(main.runs().line_count(), vesk_run_store::default_max_lines);
  EXPECT_EQ(test_support::occurrences(newest_text(window, 4 * apologies),
                                      "Sorry, no popup window by that name has been defined."),
            size_t(apologies));

  // The logfile and its previous one stay within the limit, with the newest refusal kept.
  const std::string current = test_support::read_file(log.path());
  const std::string previous = test_support::read_file(log.path() + ".old");
  EXPECT_LE((long long)current.size(), log_limit);
  EXPECT_LE((long long)previous.size(), log_limit);
  EXPECT_NE((previous + current)
                .find("no sound available for '../" + std::to_string(refused_sounds - 1)),
            std::string::npos);

  // Text afterwards shows as ever.
  window->session.server_output("and the evening goes on\n", 24);
  EXPECT_TRUE(gui_test::tick_until(window, [&] {
    return newest_text(window, 20).find("and the evening goes on\n") != std::string::npos;
  }));
  window->session.disconnect(nullptr);
  window->Destroy();
  unsetenv("QUENDRIS_TLS_CA_FILE");
}

// Types a line into the input line and presses Enter, as the player does.
void type_line(vesk_mw* window, const std::string& text) {
  vesk_line_edit& line = window->input_window->line_edit;
  line.ChangeValue(text);
  line.SetInsertionPointEnd();
  for (wxEventType type : {wxEVT_KEY_DOWN, wxEVT_KEY_UP}) {
    wxKeyEvent event(type);
    event.m_keyCode = WXK_RETURN;
    event.SetEventObject(&line);
    line.GetEventHandler()->ProcessEvent(event);
  }
}

// The line of the text that ends on the given display line, its wrapped parts joined.
std::string text_line_ending_at(const vesk_textctrl_model& text, int end) {
  int start = end;
  while (start > 0 && !text.line_hard_newline(start - 1)) --start;
  std::string line;
  for (int l = start; l <= end; ++l) line += text.line_text(l);
  return line;
}

// A pane after a line of zero-width bytes between "Before the flood." and "End of the
// flood.": within its bound (the text and the runs kept for the logs), and its last full
// line the newest part of the flood, whole up to where the bound cut it.
void expect_flood_kept(const vesk_ansi_display_model& pane, uint64_t max_bytes, int max_lines,
                       const char* what) {
  const vesk_textctrl_model& text = pane.textctrl;
  EXPECT_LE(text.kept_bytes(), max_bytes) << what;
  EXPECT_LE(text.get_last_line() + 1, max_lines) << what;
  EXPECT_LE(pane.runs().kept_bytes(), max_bytes) << what;
  // The last line is the empty one after the flood's end.
  ASSERT_GE(text.get_last_line(), 1) << what;
  const std::string flood = text_line_ending_at(text, text.get_last_line() - 1);
  const std::string end = "End of the flood.";
  ASSERT_GT(flood.size(), end.size()) << what;
  EXPECT_EQ(flood.substr(flood.size() - end.size()), end) << what;
  EXPECT_EQ(flood.find_first_not_of('\x1c'), flood.size() - end.size()) << what;
  // At least the part of the bound that a cut leaves (nine tenths, less what came since).
  EXPECT_GT(flood.size(), max_bytes / 2) << what;
  EXPECT_LE(pane.memory_bytes(), 2 * max_bytes + (size_t(4) << 20)) << what;
}

TEST(HostileServer, LinesOfZeroWidthBytesAreCutToTheBoundOfEveryPane) {
  test_support::temp_dir certs;
  ASSERT_TRUE(gui_test::trust_test_server(certs));
  test_support::game_server_process server(certs.file("server.pem"), certs.file("server.key"),
                                           {"--packet", "--behaviour", "zero-width"});
  ASSERT_GT(server.port, 0);
  vesk_mw* window = gui_test::open_main_window();
  window->session.connection->close_connection("Connection to server closed.\n");
  window->commands.process_command(("connect " + std::to_string(server.port)).c_str(), 1);
  vesk_popup_manager& popups = *window->popup_manager;
  ASSERT_TRUE(gui_test::tick_until(window, [&] { return popups.find_display("Notes"); }, 30000))
      << newest_text(window, 20);

  auto flood = [&](const std::string& target, int kib) {
    type_line(window, "zeroflood " + target + " " + std::to_string(kib));
    // Looked for in the lines that came since (the flood may drop the older ones), without
    // copying the long ones.
    const vesk_textctrl_model& text = window->main_display->model.textctrl;
    const uint64_t since = text.get_dropped_lines() + (uint64_t)text.get_last_line();
    return gui_test::tick_until(
        window,
        [&] {
          std::string recent;
          const uint64_t dropped = text.get_dropped_lines();
          for (int line = since > dropped ? (int)(since - dropped) : 0;
               line <= text.get_last_line(); ++line) {
            if (text.line_length(line) < 1000) recent += text.line_text(line);
            if (text.line_hard_newline(line)) recent += "\n";
          }
          return recent.find("zeroflood done\n") != std::string::npos;
        },
        120000);
  };

  // A line below the popup's bound is kept whole, with the line before it; the hidden
  // popup has no picture to draw it in.
  const vesk_ansi_display_model& notes = popups.find_display("Notes")->model;
  ASSERT_TRUE(flood("popup", 256)) << newest_text(window, 20);
  ASSERT_GE(notes.textctrl.get_last_line(), 2);
  EXPECT_EQ(notes.textctrl.line_text(notes.textctrl.get_last_line() - 2), "Before the flood.");
  EXPECT_EQ(notes.textctrl.line_text(notes.textctrl.get_last_line() - 1),
            std::string(256 * 1024, '\x1c') + "End of the flood.");
  // Three times the bound: only the newest part of the line stays.
  ASSERT_TRUE(flood("popup", 3 * 1024));
  expect_flood_kept(notes, popup_max_bytes, popup_max_lines, "popup");

  // A channel and "(all)" keep a fortieth of the main display's bound each.
  ASSERT_TRUE(flood("channel", 4 * 1024));
  const vesk_channel_list& channels = window->channel_window->list;
  for (const char* name : {"gossip", "(all)"}) {
    const vesk_channel* channel = channels.find_channel(name);
    ASSERT_NE(channel, nullptr) << name;
    auto* display = dynamic_cast<vesk_ansi_display*>(channel->display);
    ASSERT_NE(display, nullptr) << name;
    expect_flood_kept(display->model, vesk_channel_list::max_bytes, vesk_channel_list::max_lines,
                      name);
  }

  // The main display: more than its whole bound in one line.
  ASSERT_TRUE(flood("main", 70 * 1024));
  const vesk_ansi_display_model& main = window->main_display->model;
  {
    const vesk_textctrl_model& text = main.textctrl;
    // The flood's line comes before "zeroflood done" and the prompt's line.
    const std::string line = text_line_ending_at(text, text.get_last_line() - 2);
    ASSERT_GT(line.size(), 17u);
    EXPECT_EQ(line.substr(line.size() - 17), "End of the flood.");
    EXPECT_GT(line.size(), vesk_textctrl_model::default_max_bytes / 2);
    EXPECT_LE(text.kept_bytes(), vesk_textctrl_model::default_max_bytes);
    EXPECT_LE(main.runs().kept_bytes(), vesk_textctrl_model::default_max_bytes);
  }

  // Typing and text afterwards work as ever.
  type_line(window, "hello after the flood");
  EXPECT_TRUE(gui_test::tick_until(window, [&] {
    return newest_text(window, 3).find("You said: hello after the flood\n") != std::string::npos;
  })) << newest_text(window, 5);
  window->session.disconnect(nullptr);
  window->Destroy();
  unsetenv("QUENDRIS_TLS_CA_FILE");
}

}  // namespace
