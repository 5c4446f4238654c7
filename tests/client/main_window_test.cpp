// The real main window on the test display.
#include "client/main_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "client/config.h"
#include "client/config_files.h"
#include "client/log_sink.h"
#include "client/telnet_protocol_parser.h"
#include "display/glyph_font.h"
#include "foundation/config_dir.h"
#include "display/focus_return.h"
#include "display/main_display.h"
#include "display/textctrl.h"
#include "tests/support/gui_environment.h"
#include "tests/support/test_support.h"

namespace {

vesk_mw* open_window() {
  gui_test::use_test_main_font();
  OConfig::setup_default_config(nullptr);
  vesk_mw* window = new vesk_mw("Quendris", wxDefaultPosition, wxSize(984, 728));
  window->Show(true);
  return window;
}

TEST(MainWindow, OpensTitledAtItsSize) {
  vesk_mw* window = open_window();
  EXPECT_EQ(main_window, window);
  EXPECT_EQ(main_window_constructed, 1);
  EXPECT_EQ(window->GetTitle(), "Quendris");
  EXPECT_EQ(window->GetSize(), wxSize(984, 728));
  window->Destroy();
}

TEST(MainWindow, ExitCountdownEndsOnTheNinthTickThenForcesTheEnd) {
  vesk_mw* window = open_window();
  bool destroyed = false;
  window->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == window) destroyed = true;
    event.Skip();
  });
  window->system_shutdown_handler();
  EXPECT_EQ(window->exit_countdown, vesk_mw::exit_ticks);
  for (int tick = 1; tick <= 8; ++tick) window->tick();
  EXPECT_FALSE(window->IsBeingDeleted());
  window->tick();
  EXPECT_TRUE(window->IsBeingDeleted());
  // Should the process still run one tick later, it ends with status 0.
  EXPECT_EXIT(window->tick(), ::testing::ExitedWithCode(0), "");
  gui_test::pump_events_until([&] { return destroyed; }, 2000);
  EXPECT_TRUE(destroyed);
}

TEST(MainWindow, OptionChangesMarkTheStatusReportDue) {
  vesk_mw* window = open_window();
  window->session.client_status_due = 0;
  OConfig::set_status_bar(OConfig::get_status_bar() ? 0 : 1);
  EXPECT_EQ(window->session.client_status_due, 1);
  window->Destroy();
}

// Everything the main display holds, its lines joined by "\n" at hard newlines.
std::string main_text(vesk_mw* window) {
  const vesk_textctrl_model& text = window->main_display->model.textctrl;
  std::string all;
  for (int line = 0; line <= text.get_last_line(); ++line) {
    all += text.line_text(line);
    if (text.line_hard_newline(line)) all += "\n";
  }
  return all;
}

TEST(MainWindow, MainDisplayFillsTheCentralAreaAndIsTheOutputTarget) {
  vesk_mw* window = open_window();
  ASSERT_NE(window->main_display, nullptr);
  EXPECT_EQ(window->session.output_target, window->main_display);
  EXPECT_EQ(window->main_display->GetName(), "");
  const wxSize client = window->GetClientSize();
  const wxRect place = window->main_display->GetRect();
  EXPECT_GT(place.GetWidth(), client.GetWidth() / 2);
  EXPECT_GT(place.GetHeight(), client.GetHeight() / 2);
  EXPECT_LE(place.GetRight(), client.GetWidth());
  EXPECT_TRUE(window->main_display->is_following());
  window->Destroy();
}

TEST(MainWindow, QueuedOutputAndPartialLinesAreHandledByTheTick) {
  vesk_mw* window = open_window();
  window->queue_output("first");
  window->queue_output(" message");
  window->main_display->freeze_output();
  window->tick();
  EXPECT_TRUE(window->main_display->is_following());
  EXPECT_NE(main_text(window).find("first message"), std::string::npos);

  // A prompt without a newline waits three ticks for the line processing (the client
  // message above is a partial line too: end it first).
  window->server_output("\n", 1);
  window->tick();
  EXPECT_EQ(partial_line_ticks, 0);
  window->server_output("prompt> ", 8);
  window->tick();
  window->tick();
  EXPECT_TRUE(window->main_display->has_partial_line());
  window->tick();
  EXPECT_FALSE(window->main_display->has_partial_line());
  EXPECT_EQ(partial_line_ticks, 0);
  window->Destroy();
}

struct tag_case {
  const char* tag;
  const char* data;
  const char* logged;  // a line expected in the log, or "" for a silent tag
};

TEST(MainWindow, DispatchSendsEachTagToItsHandlerOrLogsIt) {
  vesk_mw* window = open_window();
  test_support::log_capture log;
  vesk_debug_level = 2;
  OConfig::SetSystemAudio(0);
  OConfig::set_colorflash_enable(0);
  const tag_case cases[] = {
      {"Map", "x", "no handler for tag 'Map'"},  // names are case-sensitive
      {"maps", "", "no handler for tag 'maps'"},
      {"bf0", "", "no handler for tag 'bf0'"},
      {"b0", "", "no handler for tag 'b0'"},
      {"bx", "", "no handler for tag 'bx'"},
      {"bf3", "Label", "no handler for tag 'bf3'"},  // function-key bar not built yet
      {"sound", "bell", ""},                          // sound off: ignored
      {"event", "colorflash red 3", ""},              // flashes off: ignored
      {"event", "dance", "got unhandled event 'dance'"},
      {"dirs", "sideways", "bad dirs string 'sideways'"},
      {"event", "newcreate", ""},
  };
  for (const tag_case& c : cases) {
    const size_t before = log.text().size();
    window->process_tagged_data(c.tag, c.data, (int)strlen(c.data));
    const std::string added = log.text().substr(before);
    if (*c.logged)
      EXPECT_NE(added.find(c.logged), std::string::npos) << c.tag << " " << added;
    else
      EXPECT_EQ(added, "") << c.tag;
  }
  EXPECT_EQ(window->session.phase, connection_phase::creating);
  window->process_tagged_data("event", "logoff", 6);
  EXPECT_EQ(window->session.phase, connection_phase::logging_off);

  window->process_tagged_data("dirs", "on BC", 5);
  EXPECT_EQ(window->session.direction_buttons_enabled, 1);
  EXPECT_EQ(window->session.exits_code, (1 << 5) | 2);
  window->process_tagged_data("dirs", "off", 3);  // no second word: exits unchanged
  EXPECT_EQ(window->session.direction_buttons_enabled, 0);
  EXPECT_EQ(window->session.exits_code, (1 << 5) | 2);
  window->Destroy();
}

TEST(MainWindow, LoginStartsPlayingUnderTheCharactersName) {
  vesk_mw* window = open_window();
  window->session.client_status_due = 0;
  window->process_tagged_data("login", "", 0);  // empty: title and configuration kept
  EXPECT_EQ(window->session.phase, connection_phase::playing);
  EXPECT_EQ(window->GetTitle(), "Quendris");
  EXPECT_EQ(window->session.client_status_due, 1);

  window->session.phase = connection_phase::logged_out;
  window->process_tagged_data("login", "Aldric\nmore", 11);
  EXPECT_EQ(window->GetTitle(), "Quendris - Player Aldric");
  ASSERT_NE(OConfig::current(), nullptr);
  EXPECT_EQ(OConfig::current()->name, "Aldric");
  EXPECT_EQ(window->session.phase, connection_phase::playing);
  EXPECT_LE(std::abs(window->session.login_time - (int)time(nullptr)), 2);
  window->Destroy();
}

TEST(MainWindow, UuidTagReplacesTheUuidAndSavesIt) {
  test_support::temp_dir home;
  setenv("HOME", home.path().c_str(), 1);
  ASSERT_TRUE(vesk_client_set_up_config_directory("Quendris"));
  ASSERT_TRUE(vesk_client_cd_to_config_directory());
  vesk_mw* window = open_window();
  window->process_tagged_data("uuid", "ABCDEF0123", 10);
  EXPECT_STREQ(get_uuid(), "ABCDEF0123");
  EXPECT_NE(test_support::read_file(home.file(".Quendris/quendris.cfg")).find("ABCDEF0123"),
            std::string::npos);
  window->Destroy();
}

TEST(MainWindow, DivertToAnUnknownPopupApologisesAndKeepsOutputInTheMainDisplay) {
  vesk_mw* window = open_window();
  window->process_tagged_data("divert", "inventory", 9);
  EXPECT_EQ(window->session.output_target, window->main_display);
  EXPECT_NE(main_text(window).find("Sorry, no popup window by that name has been defined.\n\n"),
            std::string::npos);
  window->server_output("kept here\n", 10);
  window->process_tagged_data("undivert", "", 0);
  window->process_tagged_data("append", "bag", 3);
  window->process_tagged_data("unappend", "", 0);
  EXPECT_EQ(window->session.output_target, window->main_display);
  EXPECT_NE(main_text(window).find("kept here\n"), std::string::npos);
  window->Destroy();
}

TEST(MainWindow, ParsedServerTextLandsInTheMainDisplayAndTagsReachTheDispatcher) {
  vesk_mw* window = open_window();
  telnet_protocol_parser parser(window);
  const std::string stream =
      "Welcome;;\n;slogin;Aldric;elogin;\x1b[1m\x1b[31mRed text\n";
  // Split inside the tag: the parser keeps its state between chunks.
  parser.process_tagged_rx_text(stream.data(), 14);
  parser.process_tagged_rx_text(stream.data() + 14, (int)stream.size() - 14);
  EXPECT_EQ(window->GetTitle(), "Quendris - Player Aldric");
  const std::string text = main_text(window);
  EXPECT_NE(text.find("Welcome;\nRed text\n"), std::string::npos) << text;

  // The batch ends in one repaint; the bright red reaches the pane's bitmap.
  vesk_bitmap& picture = *window->main_display->textctrl->backing_bitmap;
  auto bright_red = [&] {
    for (int y = 0; y < picture.GetHeight(); ++y)
      for (int x = 0; x < picture.GetWidth(); ++x) {
        const unsigned char* p = picture.pixel_at(x, y);
        if (p[0] >= 0xfd && std::abs(p[1] - 0x55) <= 2 && std::abs(p[2] - 0x55) <= 2)
          return true;
      }
    return false;
  };
  EXPECT_TRUE(gui_test::pump_events_until(bright_red));
  window->Destroy();
}

}  // namespace

namespace {

// Runs ticks until the main display shows the text, or two seconds pass.
bool tick_until_shown(vesk_mw* window, const std::string& wanted) {
  return gui_test::pump_events_until(
      [&] {
        window->tick();
        return main_text(window).find(wanted) != std::string::npos;
      },
      2000);
}

TEST(MainWindow, RefusedConnectionsAreReportedWithTheWayBack) {
  for (const char* command : {"connect 1", "ssl 1"}) {
    vesk_mw* window = open_window();
    window->process_command(command, 1);
    EXPECT_TRUE(tick_until_shown(window, "Unable to connect to remote server.\n"))
        << command << ": " << main_text(window);
    EXPECT_TRUE(tick_until_shown(window, "To log in again, type 'connect'")) << command;
    EXPECT_EQ(window->session.phase, connection_phase::logged_out);
    window->Destroy();
  }
}

}  // namespace

namespace {

TEST(MainWindow, ConnectionStatusMessages) {
  struct {
    int status;
    const char* shown;  // null: nothing for the player
  } cases[] = {
      {1, "Unable to connect to remote server.\nPlease check your network connection.\n"},
      {2, nullptr},
      {3, "Sorry, remote server appears to be broken.\nPlease try again later.\n"},
      {4, nullptr},
  };
  for (const auto& c : cases) {
    vesk_mw* window = open_window();
    const std::string before = main_text(window);
    window->session.socket_update_start_connection_status(nullptr, c.status);
    const std::string added = main_text(window).substr(before.size());
    if (c.shown) EXPECT_NE(added.find(c.shown), std::string::npos) << c.status << ": " << added;
    else EXPECT_EQ(added, "") << c.status;
    window->Destroy();
  }
}

}  // namespace

namespace {

TEST(MainWindow, IsThePanelsHost) {
  vesk_mw* window = open_window();
  focus_restore_pending = 0;
  EXPECT_EQ(transfer_focus_main(window->main_display->textctrl, *window), 1);
  EXPECT_EQ(focus_restore_pending, 1);  // again with the next tick
  window->tick();
  EXPECT_EQ(focus_restore_pending, 0);

  window->session.phase = connection_phase::playing;
  EXPECT_EQ(window->phase(), connection_phase::playing);
  window->send_command("//echo hello there", true);
  EXPECT_NE(main_text(window).find("hello there"), std::string::npos);
  window->Destroy();
}

}  // namespace
