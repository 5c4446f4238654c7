// The exit and disconnect dialogs on the real main window: their texts and buttons, which
// one the connection phase raises, where they appear, and what the server receives when
// a button is pressed (tools/game_server.py on 127.0.0.1 over the TLS text link).
#include "client/exit_dialogs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/config.h"
#include "client/main_window.h"
#include "display/main_display.h"
#include "display/textctrl.h"
#include "net/tls.h"
#include "tests/support/game_server_process.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/test_support.h"

namespace {

using gui_test::main_text;

using test_support::read_file;
using test_support::temp_dir;

// Off the screen's corner, so that the dialogs' centring on it shows.
vesk_mw* open_window() { return gui_test::open_main_window(wxPoint(40, 30)); }

// The dialog's text and its buttons' labels by role.
struct dialog_face {
  // Holds the label of the last static text met among the dialog's children, so a dialog is
  // expected to carry one text.
  std::string text;
  // Each button as its window id, which is its role (wxID_OK, wxID_CANCEL, wxID_NO), paired with
  // its label, mnemonic ampersand included.
  std::vector<std::pair<int, std::string>> buttons;
};

// Looks only at the dialog's direct children, sorting out texts and buttons by dynamic type; any
// other child is ignored.
dialog_face face_of(wxDialog* dialog) {
  dialog_face face;
  for (wxWindow* child : dialog->GetChildren()) {
    if (auto* text = dynamic_cast<wxStaticText*>(child)) face.text = text->GetLabel().ToStdString();
    if (auto* button = dynamic_cast<wxButton*>(child))
      face.buttons.push_back({button->GetId(), button->GetLabel().ToStdString()});
  }
  // Sorting by id, then label, makes the comparison independent of the order the buttons were
  // created in; the expected lists in the cases are written in that ascending id order.
  std::sort(face.buttons.begin(), face.buttons.end());
  return face;
}

// Raises the same command event a click would, from the button found by its role id and through
// that button's own handler, so the dialog's response runs without the mouse or a modal loop.
void press(wxDialog* dialog, int role) {
  wxCommandEvent click(wxEVT_BUTTON, role);
  click.SetEventObject(dialog->FindWindow(role));
  dialog->FindWindow(role)->GetEventHandler()->ProcessEvent(click);
}

// Exact centring with integer halves: a frame at x 40 and 800 wide with a 300-wide dialog needs
// the dialog at 40 + 500 / 2 = 290; an odd difference is truncated the same way.
bool centred_on(wxDialog* dialog, vesk_mw* window) {
  const wxRect frame = window->GetRect();
  const wxSize size = dialog->GetSize();
  const wxPoint at = dialog->GetPosition();
  return at.x == frame.x + (frame.width - size.GetWidth()) / 2 &&
         at.y == frame.y + (frame.height - size.GetHeight()) / 2;
}

TEST(ExitDialogs, TitlesTextsAndButtonsAndHiddenAtStart) {
  vesk_mw* window = open_window();
  struct dialog_case {
    wxDialog* dialog;
    const char* title;
    const char* text_start;
    std::vector<std::pair<int, std::string>> buttons;
  } cases[] = {
      {window->exit_dialogs->save_quit_dialog, "Save and Leave Quendris?", "Log off and save your character?",
       {{wxID_OK, "&Save and Quit"}, {wxID_CANCEL, "&Cancel"}}},
      {window->exit_dialogs->newbie_quit_dialog, "Quit Quendris?",
       "Your new character is not yet fully created.\nIf you quit now",
       {{wxID_OK, "&Quit"}, {wxID_CANCEL, "&Cancel"}}},
      {window->exit_dialogs->newbie_disconnect_dialog, "Disconnect Warning",
       "If you disconnect now, your new character may be lost!\n\nAre you sure?",
       {{wxID_OK, "&Disconnect"}, {wxID_CANCEL, "&Cancel"}}},
      {window->exit_dialogs->pgm_exit_dialog, "Logoff Warning",
       "You are currently connected to the game.\n\nLog off and save your character?",
       {{wxID_OK, "&Logoff"}, {wxID_CANCEL, "&Cancel"}, {wxID_NO, "&Exit Program"}}},
      {window->exit_dialogs->disconnect_dialog, "Disconnect Warning",
       "You are currently connected to the game.\n\nIf possible, you should 'recall' and",
       {{wxID_OK, "&Logoff"}, {wxID_CANCEL, "&Cancel"}, {wxID_NO, "&Disconnect"}}},
  };
  for (const dialog_case& c : cases) {
    ASSERT_NE(c.dialog, nullptr) << c.title;
    EXPECT_EQ(c.dialog->GetTitle(), c.title);
    // The wxDialog default name, so none of the dialogs was given a name of its own.
    EXPECT_EQ(c.dialog->GetName(), "dialog");
    EXPECT_FALSE(c.dialog->IsShown()) << c.title;
    const dialog_face face = face_of(c.dialog);
    // rfind with start position 0 can only match at the very beginning, so this checks that the
    // text begins with the expected start.
    EXPECT_EQ(face.text.rfind(c.text_start, 0), 0u) << face.text;
    EXPECT_EQ(face.buttons, c.buttons) << c.title;
    // The dialog has not been laid out wider than its minimum width.
    EXPECT_GE(c.dialog->GetMinSize().GetWidth(), c.dialog->GetSize().GetWidth());
  }
  window->Destroy();
}

TEST(ExitDialogs, OfflineMenusSayNotConnectedOrExitAtOnce) {
  vesk_mw* window = open_window();
  // Offline, the disconnect request only writes the notice: no dialog and no exit countdown.
  window->exit_dialogs->menu_disconnect();
  EXPECT_NE(main_text(window).find("You are not connected to the server.\n"), std::string::npos);
  EXPECT_FALSE(window->exit_dialogs->disconnect_dialog->IsShown());
  EXPECT_EQ(window->exit_countdown, 0);
  // Not connected, even in a playing phase left over: no dialog, the exit starts.
  window->session.phase = connection_phase::playing;
  window->exit_dialogs->menu_file_save_and_quit();
  EXPECT_FALSE(window->exit_dialogs->save_quit_dialog->IsShown());
  EXPECT_EQ(window->exit_countdown, vesk_mw::exit_ticks);
  // Cleared so that the next call's setting of the countdown is seen on its own, not left over
  // from this one.
  window->exit_countdown = 0;
  window->exit_dialogs->verify_program_exit();
  EXPECT_EQ(window->exit_countdown, vesk_mw::exit_ticks);
  window->exit_countdown = 0;
  window->Destroy();
}

// A window connected over the TLS text link to a local server that records what it gets
// and keeps the connection open after "quit".
class ConnectedWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::make_test_certificates(certs.path()));
    setenv("QUENDRIS_TLS_CA_FILE", certs.file("ca.pem").c_str(), 1);
    // Runs after the CA file variable is set, so the variable is already in the environment when
    // the link is initialised.
    ASSERT_TRUE(init_ssl());
    server.reset(new test_support::game_server_process(
        certs.file("server.pem"), certs.file("server.key"),
        {"--record", record(), "--keep-open"}));
    // A port above zero shows the server process came up and reported where it listens.
    ASSERT_GT(server->port, 0);
    window = open_window();
    // The start-up connection (to the program's refusing port, test_main.cpp) ends first.
    ASSERT_TRUE(gui_test::pump_events_until(
        [&] {
          // Each tick drives the window's connection work; without it the refused start-up link
          // would never be seen to end.
          window->tick();
          return main_text(window).find("To log in again") != std::string::npos;
        },
        test_support::event_bound_ms))
        << main_text(window);
    // Echo 0, so the command is not echoed into the main pane.
    window->commands.process_command(("ssl " + std::to_string(server->port)).c_str(), 0);
    ASSERT_TRUE(gui_test::pump_events_until(
        [&] {
          window->tick();
          // Both the open link and the server's name prompt are needed before the login lines are
          // sent, or they could arrive before the server asks.
          return window->session.is_connected() &&
                 main_text(window).find("By what name") != std::string::npos;
        },
        test_support::event_bound_ms))
        << main_text(window);
    // The name and password lines, so that the server answers everything after them.
    window->commands.process_command("Wanderer", 0);
    window->commands.process_command("secret", 0);
    ASSERT_TRUE(received_ends_with("Wanderer\nsecret\n")) << read_file(record());
  }
  void TearDown() override {
    // Null when SetUp stopped before the window was opened.
    if (window) window->Destroy();
  }

  std::string record() const { return certs.file("record"); }

  // In the game, with the client status report already sent.
  void enter(connection_phase phase) {
    window->session.phase = phase;
    // Zero keeps the status report out of the server's record, so the record tails compared below
    // stay exact.
    window->session.client_status_due = 0;
  }

  // Ticks the window until the server's record ends with the bytes.
  bool received_ends_with(const std::string& tail) {
    // Polls the record file after each tick until it ends with the tail or the event bound runs
    // out.
    return gui_test::pump_events_until(
        [&] {
          window->tick();
          const std::string got = read_file(record());
          // The size test comes first because compare throws when its position is past the end. A
          // 16-byte record "Wanderer\nsecret\n" against a 16-byte tail compares from position 0.
          return got.size() >= tail.size() && got.compare(got.size() - tail.size(), tail.size(), tail) == 0;
        },
        test_support::event_bound_ms);
  }

  // Holds the certificates and the server's record file.
  temp_dir certs;
  std::unique_ptr<test_support::game_server_process> server;
  vesk_mw* window = nullptr;
};

TEST_F(ConnectedWindow, DisconnectWhilePlayingAsksOnceCentredAndLogoffEchoesOnlyTheLastQuit) {
  enter(connection_phase::playing);
  window->exit_dialogs->menu_disconnect();
  ASSERT_TRUE(window->exit_dialogs->disconnect_dialog->IsShown());
  EXPECT_TRUE(centred_on(window->exit_dialogs->disconnect_dialog, window));
  // Asked again after the window moved: still one dialog, at the new centre.
  window->Move(window->GetPosition() + wxPoint(60, 40));
  // A predicate that is never true just pumps events for 200 ms, so the move is applied before the
  // window's position is read.
  gui_test::pump_events_until([] { return false; }, 200);
  window->exit_dialogs->menu_disconnect();
  EXPECT_TRUE(window->exit_dialogs->disconnect_dialog->IsShown());
  EXPECT_TRUE(centred_on(window->exit_dialogs->disconnect_dialog, window));
  EXPECT_FALSE(window->exit_dialogs->newbie_disconnect_dialog->IsShown());

  // The echo is written at once, before the server's answers arrive.
  const std::string before = main_text(window);
  press(window->exit_dialogs->disconnect_dialog, wxID_OK);
  const std::string echoed = main_text(window).substr(before.size());
  // Only the last "quit" is echoed, so no "recall" may appear in what the button added to the
  // pane.
  EXPECT_EQ(echoed.find("recall"), std::string::npos) << echoed;
  EXPECT_NE(echoed.find("quit"), std::string::npos) << echoed;
  EXPECT_FALSE(window->exit_dialogs->disconnect_dialog->IsShown());
  // The empty line after "secret" is the sequence's first, empty command.
  EXPECT_TRUE(received_ends_with("secret\n\nrecall\nquit\nrecall\nquit\n"))
      << read_file(record());
  // Still open because the server was started with "--keep-open" and ignores the "quit".
  EXPECT_TRUE(window->session.is_connected());
}

TEST_F(ConnectedWindow, SaveAndQuitWhilePlayingLogsOffWithForcedQuits) {
  enter(connection_phase::playing);
  window->exit_dialogs->menu_file_save_and_quit();
  ASSERT_TRUE(window->exit_dialogs->save_quit_dialog->IsShown());
  press(window->exit_dialogs->save_quit_dialog, wxID_OK);
  EXPECT_FALSE(window->exit_dialogs->save_quit_dialog->IsShown());
  EXPECT_TRUE(received_ends_with("secret\n\nrecall\nquit -f\nrecall\nquit -f\n"))
      << read_file(record());
  // Logging off with forced quits does not start the program's own exit.
  EXPECT_EQ(window->exit_countdown, 0);
}

TEST_F(ConnectedWindow, CloseWhilePlayingChecksThenExitProgramSendsNothingMore) {
  enter(connection_phase::playing);
  // Close returns false when the close is vetoed.
  EXPECT_FALSE(window->Close());  // vetoed: the program asks first
  ASSERT_TRUE(window->exit_dialogs->pgm_exit_dialog->IsShown());
  // The close request first sends "quit -check" to the server, then shows the program-exit dialog.
  EXPECT_TRUE(received_ends_with("secret\nquit -check\n")) << read_file(record());
  // wxID_NO is the "Exit Program" button: it starts the exit countdown without logging off.
  press(window->exit_dialogs->pgm_exit_dialog, wxID_NO);
  EXPECT_FALSE(window->exit_dialogs->pgm_exit_dialog->IsShown());
  EXPECT_EQ(window->exit_countdown, vesk_mw::exit_ticks);
  window->exit_countdown = 0;
  // The record is unchanged, so "Exit Program" sent no further line to the server.
  EXPECT_TRUE(received_ends_with("secret\nquit -check\n")) << read_file(record());
}

TEST_F(ConnectedWindow, WhileCreatingTheNewbieDialogsAskAndDisconnectClosesTheLink) {
  enter(connection_phase::creating);
  window->exit_dialogs->verify_program_exit();
  EXPECT_TRUE(window->exit_dialogs->newbie_quit_dialog->IsShown());
  EXPECT_FALSE(window->exit_dialogs->pgm_exit_dialog->IsShown());
  // Cancel closes the newbie quit dialog, so the disconnect request that follows is asked on its
  // own.
  press(window->exit_dialogs->newbie_quit_dialog, wxID_CANCEL);
  window->exit_dialogs->menu_disconnect();
  ASSERT_TRUE(window->exit_dialogs->newbie_disconnect_dialog->IsShown());
  // OK sends "//disconnect", which ends the link from the client's side without any "quit".
  press(window->exit_dialogs->newbie_disconnect_dialog, wxID_OK);
  EXPECT_FALSE(window->exit_dialogs->newbie_disconnect_dialog->IsShown());
  EXPECT_TRUE(gui_test::pump_events_until(
      [&] {
        window->tick();
        return !window->session.is_connected();
      },
      5000));
  // Disconnecting does not start the program's exit countdown.
  EXPECT_EQ(window->exit_countdown, 0);
}

}  // namespace
