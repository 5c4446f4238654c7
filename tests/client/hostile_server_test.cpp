// What a hostile game server can cost, end to end: the real main window over the packet
// link to tools/game_server.py on 127.0.0.1, whose scene is a barrage of screen-sized
// popups, refused sound names, "x ESC c" clears and diverts to no popup. Each bound holds
// (the popups' pixels, the debug logfile, the scrollback), nothing below them is lost, and
// text afterwards shows as ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "client/config.h"
#include "client/main_window.h"
#include "client/popup_windows.h"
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
    return newest_text(window, 3).find("and the evening goes on\n") != std::string::npos;
  }));
  window->session.disconnect(nullptr);
  window->Destroy();
  unsetenv("QUENDRIS_TLS_CA_FILE");
}

}  // namespace
