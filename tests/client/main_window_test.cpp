// The real main window on the test display.
#include "client/main_window.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/app.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "client/config.h"
#include "client/config_files.h"
#include "client/exit_dialogs.h"
#include "client/font_bridge.h"
#include "client/launcher_args.h"
#include "client/telnet_protocol_parser.h"
#include "client/text_convert.h"
#include "client/window_helpers.h"
#include "display/button_bars.h"
#include "display/glyph_font.h"
#include "display/focus_return.h"
#include "display/main_display.h"
#include "display/textctrl.h"
#include "foundation/config_dir.h"
#include "foundation/log.h"
#include "foundation/logfile.h"
#include "net/tls.h"
#include "tests/support/game_server_process.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/test_support.h"

namespace {

using gui_test::main_text;
using gui_test::tick_until;

constexpr int R = vesk_bitmap::red_byte, G = vesk_bitmap::green_byte,
              B = vesk_bitmap::blue_byte, A = vesk_bitmap::alpha_byte;

using gui_test::open_main_window;

// The toolkit's arguments reach the launcher rules in their 7-bit form.
TEST(LauncherArguments, ToolkitArgumentsAreTransliterated) {
  const wxChar* argv[] = {wxS("quendris"), wxS("-L"), wxS("2.1\u00e9\u00df")};
  std::vector<std::string> arguments = command_line_to_ascii(3, argv);
  EXPECT_EQ(arguments, (std::vector<std::string>{"quendris", "-L", "2.1ess"}));
  process_launcher_arguments(arguments);
  EXPECT_STREQ(launcher_version, "2.1ess");
}

TEST(MainWindow, OpensTitledAtItsSize) {
  vesk_mw* window = open_main_window();
  EXPECT_EQ(main_window, window);
  EXPECT_EQ(main_window_constructed, 1);
  EXPECT_EQ(window->GetTitle(), "Quendris");
  EXPECT_EQ(window->GetSize(), wxSize(984, 728));
  window->Destroy();
}

// The player's own folder cannot be made (HOME lies below a regular file, as it may on a
// read-only file system): the client keeps its files in the start-up directory instead.
// The main display says once, with the folder, where the files are kept; the log's line
// on why is the boot's, written before the window is built, and not again by the window.
// A client in its own folder says nothing of the kind.
TEST(MainWindow, FilesKeptOutsideThePlayersOwnFolderAreShownOnce) {
  test_support::temp_dir home;
  test_support::temp_dir work;
  test_support::write_file(home.file("file"), "x");
  const std::string own = home.file("file/.Quendris");
  setenv("HOME", home.file("file").c_str(), 1);
  ASSERT_EQ(chdir(work.path().c_str()), 0);
  ASSERT_TRUE(vesk_client_set_up_config_directory("Quendris"));
  ASSERT_TRUE(vesk_client_cd_to_config_directory());
  const std::string kept = work.file(".Quendris");
  {
    test_support::log_capture log;
    vesk_mw* window = open_main_window();
    const std::string shown = "This run keeps its settings in '" + kept + "': '" + own +
                              "' could not be used, and the settings there are not read.";
    EXPECT_EQ(test_support::occurrences(main_text(window), shown), 1u) << main_text(window);
    EXPECT_EQ(log.text().find("could not be used"), std::string::npos) << log.text();
    window->Destroy();
  }
  ASSERT_EQ(chdir("/"), 0);
  vesk_client_reset_config_directory();
  setenv("HOME", home.path().c_str(), 1);
  ASSERT_TRUE(vesk_client_set_up_config_directory("Quendris"));
  vesk_mw* window = open_main_window();
  EXPECT_EQ(main_text(window).find("This run keeps its settings"), std::string::npos);
  window->Destroy();
}

TEST(MainWindow, ExitCountdownEndsOnTheNinthTickThenForcesTheEnd) {
  // The death test below runs in a fresh process: a forked one would share this one's
  // display connection and threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vesk_mw* window = open_main_window();
  bool destroyed = false;
  window->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == window) destroyed = true;
    event.Skip();
  });
  window->system_shutdown_handler();
  EXPECT_EQ(window->exit_countdown, vesk_mw::exit_ticks);
  for (int tick = 1; tick <= 8; ++tick) window->tick();
  EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(window));
  window->tick();
  EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(window));
  // Should the process still run one tick later, it ends with status 0.
  EXPECT_EXIT(window->tick(), ::testing::ExitedWithCode(0), "");
  // The deletion the toolkit does when idle; no timer may run first, since a tick after
  // the window went ends the process.
  wxTheApp->ProcessIdle();
  EXPECT_TRUE(destroyed);
}

TEST(MainWindow, OptionChangesMarkTheStatusReportDue) {
  vesk_mw* window = open_main_window();
  window->session.client_status_due = 0;
  OConfig::set_status_bar(OConfig::get_status_bar() ? 0 : 1);
  EXPECT_EQ(window->session.client_status_due, 1);
  window->Destroy();
}

TEST(MainWindow, ScrollbarAndCompactOptionsReachTheMainDisplay) {
  OConfig::setup_default_config(nullptr);
  OConfig::set_compact_mode(0);
  OConfig::set_mw_scrollbar_enable(1);
  vesk_mw* window = gui_test::show_main_window();
  vesk_main_display* display = window->main_display;
  EXPECT_TRUE(display->scrollbar->IsShown());
  const int line_height = display->model.textctrl.get_line_height();
  OConfig::set_mw_scrollbar_enable(0);
  EXPECT_FALSE(display->scrollbar->IsShown());
  OConfig::set_compact_mode(1);
  EXPECT_EQ(display->model.textctrl.get_line_height(), line_height - 1);
  OConfig::set_compact_mode(0);
  OConfig::set_mw_scrollbar_enable(1);
  EXPECT_TRUE(display->scrollbar->IsShown());
  EXPECT_EQ(display->model.textctrl.get_line_height(), line_height);
  window->Destroy();
}

TEST(MainWindow, MainDisplayFillsTheCentralAreaAndIsTheOutputTarget) {
  vesk_mw* window = open_main_window();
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
  vesk_mw* window = open_main_window();
  window->queue_output("first");
  window->queue_output(" message");
  window->main_display->freeze_output();
  window->tick();
  EXPECT_TRUE(window->main_display->is_following());
  EXPECT_NE(main_text(window).find("first message"), std::string::npos);

  // A prompt without a newline waits three ticks for the line processing (the client
  // message above is a partial line too: end it first).
  window->session.server_output("\n", 1);
  window->tick();
  EXPECT_EQ(partial_line_ticks, 0);
  window->session.server_output("prompt> ", 8);
  window->tick();
  window->tick();
  EXPECT_TRUE(window->main_display->has_partial_line());
  window->tick();
  EXPECT_FALSE(window->main_display->has_partial_line());
  EXPECT_EQ(partial_line_ticks, 0);
  window->Destroy();
}

// The repaints the main display asked for: its frame and its text pane. (The toolkit also
// paints on its own when it exposes a window, which a busy machine does at any time.)
int main_display_requests(vesk_mw* window) {
  return window->main_display->repaint_request_count() +
         window->main_display->textctrl->repaint_request_count();
}

TEST(MainWindow, QuietTicksAskForNoPaintAndALineOfTextForOne) {
  vesk_mw* window = open_main_window();
  // The opening connection is refused (the program's refusing port, test_main.cpp); its
  // messages are shown first.
  ASSERT_TRUE(gui_test::pump_events_until([&] {
    return main_text(window).find("To log in again, type 'connect'") != std::string::npos;
  }));
  // The ticks are driven here, a counted number of them, each followed by the paints it
  // asked for: a repaint asked while one is pending joins it and is not counted.
  const auto painted_out = [](const vesk_embedded_window* panel) {
    return !panel->repaint_asked() && !panel->repaint_waiting();
  };
  const auto ticks = [&](int count) {
    for (int i = 0; i < count; ++i) {
      window->tick();
      ASSERT_TRUE(gui_test::pump_events_until([&] {
        return painted_out(window->main_display) && painted_out(window->main_display->textctrl);
      }));
    }
  };
  ticks(10);  // what the messages left (a partial line waits three ticks) is done
  const int settled = main_display_requests(window);
  ticks(15);
  EXPECT_EQ(main_display_requests(window), settled);

  vesk_textctrl* pane = window->main_display->textctrl;
  const int before = pane->repaint_request_count();
  const int painted = pane->paint_count();
  window->session.server_output("a line of game text\n", 20);
  window->session.end_server_output();
  ticks(15);
  EXPECT_EQ(pane->repaint_request_count(), before + 1);
  EXPECT_TRUE(gui_test::pump_events_until([&] { return pane->paint_count() > painted; }));
  EXPECT_NE(main_text(window).find("a line of game text\n"), std::string::npos);
  window->Destroy();
}

struct tag_case {
  const char* tag;
  const char* data;
  const char* logged;  // a line expected in the log, or "" for a silent tag
};

TEST(MainWindow, DispatchSendsEachTagToItsHandlerOrLogsIt) {
  vesk_mw* window = open_main_window();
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
      {"bf3", "Label", ""},
      {"bf9", "Label", ""},  // the keys the bar lacks: silently ignored
      {"bf13", "Label", "vesk_fkey_manager::setup_button(), requested button number 13 is bogus"},
      {"b3", "Look\nlook", ""},
      {"b2t", "Tip\ntip", ""},
      {"b13", "X\ny", "vesk_hint_buttons::setup_button(), requested button number 13 is bogus"},
      {"bclear", "", ""},
      {"sound", "bell", ""},                          // sound off: ignored
      {"event", "colorflash red 3", ""},              // flashes off: ignored
      {"event", "dance", "got unhandled event 'dance'"},
      {"dirs", "sideways", "bad dirs string 'sideways'"},
      {"event", "newcreate", ""},
  };
  for (const tag_case& c : cases) {
    const size_t before = log.text().size();
    window->session.process_tagged_data(c.tag, c.data, (int)strlen(c.data));
    const std::string added = log.text().substr(before);
    if (*c.logged)
      EXPECT_NE(added.find(c.logged), std::string::npos) << c.tag << " " << added;
    else
      EXPECT_EQ(added, "") << c.tag;
  }
  EXPECT_EQ(window->session.phase, connection_phase::creating);
  window->session.process_tagged_data("event", "logoff", 6);
  EXPECT_EQ(window->session.phase, connection_phase::logging_off);

  window->session.process_tagged_data("dirs", "on BC", 5);
  EXPECT_EQ(window->session.direction_buttons_enabled, 1);
  EXPECT_EQ(window->session.exits_code, (1 << 5) | 2);
  window->session.process_tagged_data("dirs", "off", 3);  // no second word: exits unchanged
  EXPECT_EQ(window->session.direction_buttons_enabled, 0);
  EXPECT_EQ(window->session.exits_code, (1 << 5) | 2);
  window->Destroy();
}

TEST(MainWindow, LoginStartsPlayingUnderTheCharactersName) {
  vesk_mw* window = open_main_window();
  window->session.client_status_due = 0;
  window->session.process_tagged_data("login", "", 0);  // empty: title and configuration kept
  EXPECT_EQ(window->session.phase, connection_phase::playing);
  EXPECT_EQ(window->GetTitle(), "Quendris");
  EXPECT_EQ(window->session.client_status_due, 1);

  window->session.phase = connection_phase::logged_out;
  window->session.process_tagged_data("login", "Aldric\nmore", 11);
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
  vesk_mw* window = open_main_window();
  window->session.process_tagged_data("uuid", "ABCDEF0123", 10);
  EXPECT_STREQ(get_uuid(), "ABCDEF0123");
  EXPECT_NE(test_support::read_file(home.file(".Quendris/quendris.cfg")).find("ABCDEF0123"),
            std::string::npos);
  window->Destroy();
}

TEST(MainWindow, DivertToAnUnknownPopupApologisesAndKeepsOutputInTheMainDisplay) {
  vesk_mw* window = open_main_window();
  window->session.process_tagged_data("divert", "inventory", 9);
  EXPECT_EQ(window->session.output_target, window->main_display);
  EXPECT_NE(main_text(window).find("Sorry, no popup window by that name has been defined.\n\n"),
            std::string::npos);
  window->session.server_output("kept here\n", 10);
  window->session.process_tagged_data("undivert", "", 0);
  window->session.process_tagged_data("append", "bag", 3);
  window->session.process_tagged_data("unappend", "", 0);
  EXPECT_EQ(window->session.output_target, window->main_display);
  EXPECT_NE(main_text(window).find("kept here\n"), std::string::npos);
  window->Destroy();
}

TEST(MainWindow, ParsedServerTextLandsInTheMainDisplayAndTagsReachTheDispatcher) {
  vesk_mw* window = open_main_window();
  telnet_protocol_parser parser(&window->session);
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
        if (p[R] >= 0xfd && std::abs(p[G] - 0x55) <= 2 && std::abs(p[B] - 0x55) <= 2)
          return true;
      }
    return false;
  };
  EXPECT_TRUE(gui_test::pump_events_until(bright_red));
  window->Destroy();
}

}  // namespace

namespace {

// Runs ticks until the main display shows the text.
bool tick_until_shown(vesk_mw* window, const std::string& wanted) {
  return gui_test::pump_events_until(
      [&] {
        window->tick();
        return main_text(window).find(wanted) != std::string::npos;
      },
      test_support::event_bound_ms);
}

TEST(MainWindow, RefusedConnectionsAreReportedWithTheWayBack) {
  for (const char* command : {"connect 1", "ssl 1"}) {
    vesk_mw* window = open_main_window();
    window->commands.process_command(command, 1);
    EXPECT_TRUE(tick_until_shown(window, "Unable to connect to remote server.\n"))
        << command << ": " << main_text(window);
    EXPECT_TRUE(tick_until_shown(window, "To log in again, type 'connect'")) << command;
    EXPECT_EQ(window->session.phase, connection_phase::logged_out);
    window->Destroy();
  }
}

}  // namespace

namespace {

// A left press on a button, then the posted button event handled.
void click(wxWindow* button) {
  wxMouseEvent event(wxEVT_LEFT_DOWN);
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
  wxTheApp->ProcessPendingEvents();
}

// A command the server made (a server-set button's, a popup's) reaches the server as it is:
// "//" words in it never change the debug logfile, quit or disconnect the client. A
// function key sends its word without echo.
TEST(MainWindow, ServerMadeCommandsOnlyEverReachTheServer) {
  test_support::temp_dir certs;
  ASSERT_TRUE(test_support::make_test_certificates(certs.path()));
  setenv("QUENDRIS_TLS_CA_FILE", certs.file("ca.pem").c_str(), 1);
  const std::string record = certs.file("record.txt");
  test_support::game_server_process server(certs.file("server.pem"), certs.file("server.key"),
                                           {"--record", record});
  ASSERT_GT(server.port, 0);
  test_support::log_capture log;
  const std::string logfile = vesk_client_get_debug_logfile_name();
  ASSERT_TRUE(init_ssl());
  vesk_mw* window = open_main_window();
  OConfig::set_local_echo(1);
  // The start-up connection goes to the program's refusing port (test_main.cpp) first.
  ASSERT_TRUE(tick_until_shown(window, "To log in again"));
  window->commands.process_command(("ssl " + std::to_string(server.port)).c_str(), 1);
  ASSERT_TRUE(gui_test::pump_events_until(
      [&] {
        window->tick();
        return window->session.is_connected();
      },
      test_support::event_bound_ms));
  window->session.process_tagged_data("login", "", 0);
  window->session.client_status_due = 0;  // no status report in the record
  const char* hint = "Log\n//debugfilename /tmp/x";
  window->session.process_tagged_data("b1", hint, int(strlen(hint)));
  ASSERT_TRUE(window->hint_buttons->buttons[0]->IsShown());
  click(window->hint_buttons->buttons[0]);
  window->send_server_command("//quit", false);
  window->send_server_command("//disconnect", false);
  click(window->fkey_bar->buttons[2]);
  const std::string lines = "//debugfilename /tmp/x\n//quit\n//disconnect\nf03\n";
  // A countdown to the exit stops the ticks before they end the test program.
  EXPECT_TRUE(gui_test::pump_events_until(
      [&] {
        if (window->exit_countdown) return false;
        window->tick();
        return test_support::read_file(record) == lines;
      },
      test_support::event_bound_ms))
      << test_support::read_file(record);
  EXPECT_EQ(vesk_client_get_debug_logfile_name(), logfile);
  EXPECT_EQ(window->exit_countdown, 0);
  EXPECT_TRUE(window->session.is_connected());
  EXPECT_NE(main_text(window).find(">//debugfilename /tmp/x<"), std::string::npos);
  EXPECT_EQ(main_text(window).find(">f03<"), std::string::npos);
  window->session.disconnect(nullptr);
  window->Destroy();
  unsetenv("QUENDRIS_TLS_CA_FILE");
}

bool shows_only(vesk_hint_buttons& hints, const std::vector<std::string>& labels) {
  std::vector<std::string> shown;
  for (vesk_command_button* button : hints.buttons)
    if (button->IsShown()) shown.push_back(button->label);
  return shown == labels;
}

// The column offers "Connect" and "Quit" while no connection is open, is emptied when one
// starts, and gets them back when it ends; the function keys are lit only while playing.
TEST(MainWindow, ButtonRowsFollowTheConnection) {
  ASSERT_TRUE(init_ssl());
  vesk_mw* window = open_main_window();
  vesk_hint_buttons& hints = *window->hint_buttons;
  // The start-up connection goes to the program's refusing port (test_main.cpp).
  ASSERT_TRUE(tick_until_shown(window, "To log in again"));
  EXPECT_TRUE(shows_only(hints, {"Connect", "Quit"}));
  const wxRect connect = hints.buttons[0]->GetRect();
  const wxSize client = window->GetClientSize();
  EXPECT_EQ(connect, wxRect(client.GetWidth() - 99, 2 + 16, 97, 26));
  EXPECT_TRUE(window->fkey_bar->buttons[0]->IsShown());
  // The bar starts at the central area's left edge, under the input line.
  const int left = window->input_window->GetRect().GetX();
  EXPECT_EQ(window->fkey_bar->buttons[0]->GetRect(),
            wxRect(left + 3, client.GetHeight() - 43, 41, 41));

  // A port that takes the connection into its backlog and never answers: the link stays
  // in its handshake.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  window->commands.process_command(("connect " + std::to_string(ntohs(address.sin_port))).c_str(), 1);
  EXPECT_TRUE(shows_only(hints, {}));
  window->session.process_tagged_data("login", "", 0);
  EXPECT_EQ(window->fkey_bar->buttons[0]->active, 1);
  window->session.disconnect("Connection to server closed.\n");
  EXPECT_TRUE(shows_only(hints, {"Connect", "Quit"}));
  EXPECT_EQ(window->fkey_bar->buttons[0]->active, 0);
  close(listener);

  // Switched off, the column and the bar are hidden and the main display takes their room.
  OConfig::set_hint_button_enable(0);
  OConfig::set_fkey_button_display(0);
  EXPECT_TRUE(shows_only(hints, {}));
  EXPECT_FALSE(window->fkey_bar->buttons[0]->IsShown());
  EXPECT_EQ(window->main_display->GetRect().GetRight(), client.GetWidth() - 1);
  OConfig::set_hint_button_enable(1);
  OConfig::set_fkey_button_display(1);
  EXPECT_TRUE(shows_only(hints, {"Connect", "Quit"}));
  window->Destroy();
}

TEST(MainWindow, ConnectionStatusMessages) {
  struct {
    link_status status;
    const char* shown;  // null: nothing for the player
  } cases[] = {
      {link_status::failed,
       "Unable to connect to remote server.\nPlease check your network connection.\n"},
      {link_status::authorizing, nullptr},
      {link_status::rejected,
       "Sorry, remote server appears to be broken.\nPlease try again later.\n"},
      {link_status::confirmed, nullptr},
  };
  for (const auto& c : cases) {
    vesk_mw* window = open_main_window();
    const std::string before = main_text(window);
    window->session.socket_update_start_connection_status(nullptr, c.status);
    const std::string added = main_text(window).substr(before.size());
    const int code = static_cast<int>(c.status);
    if (c.shown) EXPECT_NE(added.find(c.shown), std::string::npos) << code << ": " << added;
    else EXPECT_EQ(added, "") << code;
    window->Destroy();
  }
}

}  // namespace

namespace {

TEST(MainWindow, IsThePanelsHost) {
  vesk_mw* window = open_main_window();
  focus_restore_pending = 0;
  EXPECT_EQ(transfer_focus_main(window->main_display->textctrl, window), 1);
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

namespace {

// Presses a key through the input line's own key handlers (key down, then key up).
void press(vesk_line_edit& line, int key, bool ctrl = false, bool shift = false) {
  for (wxEventType type : {wxEVT_KEY_DOWN, wxEVT_KEY_UP}) {
    wxKeyEvent event(type);
    event.m_keyCode = key;
    event.SetControlDown(ctrl);
    event.SetRawControlDown(ctrl);
    event.SetShiftDown(shift);
    event.SetEventObject(&line);
    line.GetEventHandler()->ProcessEvent(event);
  }
}

// A main display scrolled to the end of 300 numbered lines.
vesk_mw* window_with_scrollback() {
  vesk_mw* window = open_main_window();
  for (int i = 0; i < 300; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    window->session.server_output(line.data(), (int)line.size());
  }
  window->main_display->follow_output();
  return window;
}

TEST(MainWindow, ScrollKeysOfTheInputLineKeepPagingFromWhereTheViewIs) {
  struct {
    const char* name;
    int key;
    bool ctrl, shift;
    int direction;   // -1 back, +1 forward
    bool half_page;  // else 2 lines
  } cases[] = {
      {"PageUp", WXK_PAGEUP, false, false, -1, true},
      {"Shift+PageUp", WXK_PAGEUP, false, true, -1, true},
      {"Ctrl+PageUp", WXK_PAGEUP, true, false, -1, true},
      {"Ctrl+Up", WXK_UP, true, false, -1, true},
      {"Ctrl+Shift+Up", WXK_UP, true, true, -1, false},
      {"Ctrl+Shift+PageUp", WXK_PAGEUP, true, true, -1, false},
      {"PageDown", WXK_PAGEDOWN, false, false, 1, true},
      {"Ctrl+PageDown", WXK_PAGEDOWN, true, false, 1, true},
      {"Ctrl+Down", WXK_DOWN, true, false, 1, true},
      {"Ctrl+Shift+Down", WXK_DOWN, true, true, 1, false},
      {"Ctrl+Shift+PageDown", WXK_PAGEDOWN, true, true, 1, false},
  };
  vesk_mw* window = window_with_scrollback();
  vesk_line_edit& line = window->input_window->line_edit;
  const vesk_ansi_display_model& view = window->main_display->model;
  const int half = view.textctrl.get_visible_line_count() / 2;
  ASSERT_GE(half, 3);
  for (const auto& c : cases) {
    // Start at the end for paging back, three pages back for paging forward.
    window->main_display->follow_output();
    if (c.direction > 0) {
      window->main_display->freeze_output();
      window->main_display->model.scroll_lines(-6 * half);
    }
    const int start = view.view_line;
    const int step = c.direction * (c.half_page ? half : 2);
    press(line, c.key, c.ctrl, c.shift);
    EXPECT_EQ(view.view_line, start + step) << c.name << " once";
    press(line, c.key, c.ctrl, c.shift);
    EXPECT_EQ(view.view_line, start + 2 * step) << c.name << " twice";
    EXPECT_FALSE(window->is_main_output_following()) << c.name;
  }
  window->Destroy();
}

TEST(MainWindow, EachWheelNotchOverTheInputLineScrollsThreeLines) {
  vesk_mw* window = window_with_scrollback();
  vesk_line_edit& line = window->input_window->line_edit;
  const vesk_ansi_display_model& view = window->main_display->model;
  const int end = view.textctrl.get_last_line();
  auto turn = [&](int rotation) {
    wxMouseEvent event(wxEVT_MOUSEWHEEL);
    event.m_wheelRotation = rotation;
    event.m_wheelDelta = 120;
    event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    event.SetEventObject(&line);
    line.GetEventHandler()->ProcessEvent(event);
  };
  const struct {
    int rotation;
    int from_end;  // where the view stands afterwards
  } steps[] = {{120, 3}, {120, 6}, {60, 6}, {60, 9}, {-120, 6}, {120, 9}, {-120, 6}};
  for (const auto& s : steps) {
    turn(s.rotation);
    EXPECT_EQ(end - view.view_line, s.from_end) << "after turning " << s.rotation;
  }
  window->Destroy();
}

}  // namespace

namespace {

// Runs ticks and toolkit events until done() holds or the time runs out.
TEST(MainWindow, TransferFocusMainWalksUpToTheMainWindow) {
  vesk_mw* window = open_main_window();
  wxFrame* floating = new wxFrame(window, wxID_ANY, "popup", wxDefaultPosition, wxDefaultSize,
                                  wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT);
  wxWindow* in_floating = new wxWindow(floating, wxID_ANY);
  wxFrame* apart = new wxFrame(nullptr, wxID_ANY, "apart");
  wxWindow* in_apart = new wxWindow(apart, wxID_ANY);
  const struct {
    const char* name;
    wxWindow* from;
    int result;
    int pending;  // focus_restore_pending afterwards
  } cases[] = {
      {"none", nullptr, 0, 0},
      {"pane", window->main_display->textctrl, 1, 1},
      {"vertical scrollbar", window->main_display->scrollbar, 1, 1},
      {"main window", window, 1, 1},
      {"inside a floating frame", in_floating, 0, 0},
      {"inside another frame", in_apart, 1, 0},
      {"a frame without parent", apart, 0, 0},
  };
  for (const auto& c : cases) {
    focus_restore_pending = 0;
    EXPECT_EQ(transfer_focus_main(c.from), c.result) << c.name;
    EXPECT_EQ(focus_restore_pending, c.pending) << c.name;
  }
  floating->Destroy();
  apart->Destroy();
  window->Destroy();
}


}  // namespace

namespace {

TEST(MainWindow, ALoginWhoseRecordHasOtherFontsReachesTheInputLineAndStoresTheAppliedFonts) {
  vesk_mw* window = open_main_window();
  if (!ui_font)
    ui_font = new vesk_glyph_font(6, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                                  wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                                  wxFONTENCODING_DEFAULT);
  install_font_bridge();
  // The record names its fonts at one size and asks for another.
  single_config record;
  record.set_name("Fontwyn");
  record.font = font_description(wxFont(wxFontInfo(12).Family(wxFONTFAMILY_ROMAN)));
  record.font_size = 17;
  record.button_font = font_description(wxFont(wxFontInfo(7).Family(wxFONTFAMILY_SWISS)));
  record.button_font_size = 9;
  OConfig::add(record);

  window->session.process_tagged_data("login", "Fontwyn", 7);
  ASSERT_EQ(main_font->GetPointSize(), 17);
  EXPECT_EQ(window->input_window->line_edit.GetFont().GetPointSize(), 17);
  EXPECT_EQ(window->input_window->line_edit.GetFont().GetFamily(), main_font->GetFamily());
  const single_config* current = OConfig::current();
  ASSERT_EQ(current->name, "Fontwyn");
  EXPECT_EQ(current->font, font_description(*main_font));
  EXPECT_NE(current->font.find("17"), std::string::npos) << current->font;
  EXPECT_EQ(current->font_size, 17);
  EXPECT_EQ(current->button_font, font_description(*ui_font));
  EXPECT_NE(current->button_font.find("9"), std::string::npos) << current->button_font;
  EXPECT_EQ(current->button_font_size, 9);
  window->Destroy();
}

}  // namespace

namespace {

TEST(MainWindow, ClientTextBetweenTheCutsOfAServerSequenceLeavesBothWhole) {
  vesk_mw* window = open_main_window();
  OConfig::set_cmd_separator(0);
  const std::string before = main_text(window);
  window->session.server_output("abc \x1b[3", 7);
  window->commands.process_command("look", 1);   // the echo
  window->session.server_output("1mred\n", 6);  // the sequence completes
  window->session.server_output("x\x1b[", 3);   // the link drops inside a sequence
  window->session.disconnect("Connection to server closed.");
  window->print_local("caf\xc3\xa9\n");
  const std::string added = main_text(window).substr(before.size());
  EXPECT_NE(added.find("abc \n>look<red\n"), std::string::npos) << added;
  EXPECT_NE(added.find("x\n\nConnection to server closed.\n"), std::string::npos) << added;
  EXPECT_EQ(added.find("[0m"), std::string::npos) << added;
  EXPECT_NE(added.find("cafe\n"), std::string::npos) << added;
  window->Destroy();
}

TEST(MainWindow, DebugFillFillsTheMainDisplay) {
  vesk_mw* window = open_main_window();
  window->commands.process_command("//debugfill", 0);
  const vesk_textctrl_model& text = window->main_display->model.textctrl;
  EXPECT_GE(text.get_last_line(), 100000);
  EXPECT_NE(text.line_text(text.get_last_line() - 1).find(" characters written ("),
            std::string::npos);
  window->Destroy();
}

}  // namespace

namespace {

// A click on the main window at (x, y), as the toolkit delivers it.
void left_press(vesk_mw* window, int x, int y) {
  wxMouseEvent press(wxEVT_LEFT_DOWN);
  press.SetEventObject(window);
  press.m_x = x;
  press.m_y = y;
  press.m_leftDown = true;
  window->GetEventHandler()->ProcessEvent(press);
}

// Collects the started browsers, waiting at most ten seconds for them to end.
TEST(MainWindowBackground, GrowsInStepsOf256AndIsRemadeForANewStyle) {
  vesk_mw* window = open_main_window();
  gui_test::pump_events_until([&] { return window->GetClientSize().GetWidth() > 0; }, 2000);
  window->SetClientSize(984, 728);
  window->relayout();
  ASSERT_TRUE(window->background);
  EXPECT_EQ(window->background->GetWidth(), 1024);
  EXPECT_EQ(window->background->GetHeight(), 768);
  window->SetClientSize(1030, 728);
  window->relayout();
  EXPECT_EQ(window->background->GetWidth(), 1280);
  const vesk_bitmap* kept = window->background.get();
  window->SetClientSize(600, 400);
  window->relayout();
  EXPECT_EQ(window->background.get(), kept);
  OConfig::set_theme_bg_setting(OConfig::get_theme_bg_setting() == 2 ? 4 : 2);
  window->relayout();
  EXPECT_NE(window->background.get(), kept);
  EXPECT_EQ(window->background->GetWidth(), 1280);
  EXPECT_EQ(window->background->GetHeight(), 768);
  window->Destroy();
}

class LogoClick : public ::testing::Test {
protected:
  std::string record() const { return browser.record(); }

  // A window in layout 2, painted once so the logo's area is known.
  vesk_mw* open_painted_window() {
    browser.put_on_path("/usr/bin:/bin");
    vesk_mw* window = open_main_window();
    OConfig::set_current_layout(2);
    window->relayout();
    window->Refresh();
    window->Update();
    gui_test::pump_events_until([&] { return window->logo_area.rect_width > 0; }, 2000);
    return window;
  }

  test_support::stand_in_browser browser;
};

TEST_F(LogoClick, AClickInsideTheLogoOpensTheMainWebPageAndOnItsEdgeDoesNothing) {
  browser.install();
  vesk_mw* window = open_painted_window();
  const vesk_logo_placement area = window->logo_area;
  ASSERT_GT(area.rect_width, 0);
  EXPECT_EQ(area.rect_x, 0);
  EXPECT_EQ(area.rect_y, 0);

  left_press(window, area.rect_x + area.rect_width, area.rect_y + area.rect_height / 2);
  left_press(window, area.rect_width / 2, 0);
  EXPECT_EQ(test_support::wait_for_browsers(), 0);
  EXPECT_NE(access(record().c_str(), F_OK), 0);
  EXPECT_EQ(main_text(window).find("Opening the main Quendris web page"), std::string::npos);

  left_press(window, area.rect_width / 2, area.rect_height / 2);
  EXPECT_EQ(test_support::wait_for_browsers(), 0);
  EXPECT_EQ(test_support::read_file(record()), "https://127.0.0.1/?qv");
  EXPECT_NE(main_text(window).find("\nOpening the main Quendris web page in your browser...\n"),
            std::string::npos);
  window->Destroy();
}

TEST_F(LogoClick, WithoutABrowserTheNextTickExplainsWhereToGo) {
  vesk_mw* window = open_painted_window();
  const vesk_logo_placement area = window->logo_area;
  left_press(window, area.rect_width / 2, area.rect_height / 2);
  open_url("https://127.0.0.1/maps");
  window->tick();  // shows the logo's explanation, then tries the page
  window->tick();
  const std::string text = main_text(window);
  EXPECT_EQ(text.find("Opening the main Quendris web page"), std::string::npos);
  const std::string explanation =
      "Sorry, but I can't seem invoke the FireFox browser.  This is the only browser I "
      "currently trust.\nYou can try to get to the link manually by going to:\n\n";
  EXPECT_NE(text.find(explanation + "https://127.0.0.1/?qv\n"), std::string::npos) << text;
  EXPECT_NE(text.find(explanation + "https://127.0.0.1/maps\n"), std::string::npos) << text;
  window->Destroy();
}

}  // namespace

namespace {

// Raising a dialog centres it on the main window, and raising it again while it is open
// keeps it shown, centred again after the main window moved.
TEST(WindowHelpers, ShowDialogCentresOnTheMainWindowAndRaisesAnOpenOne) {
  vesk_mw* window = open_main_window();
  window->SetSize(100, 80, 984, 728);
  vesk_exit_dialog* dialog = window->exit_dialogs->disconnect_dialog;
  const wxSize size = dialog->GetSize();
  window->exit_dialogs->show_dialog(dialog);
  wxRect frame = window->GetRect();
  EXPECT_TRUE(dialog->IsShown());
  EXPECT_EQ(dialog->GetPosition(), wxPoint(frame.x + (frame.width - size.GetWidth()) / 2,
                                           frame.y + (frame.height - size.GetHeight()) / 2));
  window->Move(40, 30);
  frame = window->GetRect();
  window->exit_dialogs->show_dialog(dialog);
  EXPECT_TRUE(dialog->IsShown());
  EXPECT_EQ(dialog->GetSize(), size);
  EXPECT_EQ(dialog->GetPosition(), wxPoint(frame.x + (frame.width - size.GetWidth()) / 2,
                                           frame.y + (frame.height - size.GetHeight()) / 2));
  window->Destroy();
}

TEST(WindowHelpers, CenterWindowUsesTheDisplayGeometry) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "centred", wxPoint(0, 0), wxSize(200, 100));
  const wxSize size = frame->GetSize();
  wx_center_window(frame);
  wxRect display = wxDisplay(0u).GetGeometry();
  EXPECT_EQ(frame->GetPosition(), wxPoint((display.width - size.GetWidth()) / 2,
                                          (display.height - size.GetHeight()) / 2));
  frame->Destroy();
}

TEST(WindowHelpers, ResizeDebugIndentsByDepthAndRecoversFromANegativeOne) {
  test_support::log_capture log;
  vesk_debug_level = 1;
  testing::internal::CaptureStdout();
  resize_debug_function("frame", 0, 984, 728);
  resize_debug_function("pane", 0, 10, 20);
  resize_debug_function("pane", 1, 10, 20);
  resize_debug_function("frame", 1, 984, 728);
  resize_debug_function("stray", 1, 1, 2);
  resize_debug_function("next", 0, 3, 4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "frame - start  984,  728\n"
            "   pane - start   10,   20\n"
            "      pane - end     10,   20\n"
            "   frame - end    984,  728\n"
            "stray - end      1,    2\n"
            "next - start    3,    4\n");
  EXPECT_EQ(log.text(), "Error in resize_debug_function(), negative depth -3?\n");
}

}  // namespace
