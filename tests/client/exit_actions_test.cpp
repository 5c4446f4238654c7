// The lines the exit and disconnect dialogs' buttons send, in order, with their echo.
#include "client/exit_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct recording_host : exit_action_host {
  std::vector<std::string> lines;  // "echo|text"
  int shutdowns = 0;
  bool link_open = true;
  bool connected() const override { return link_open; }
  void process_command(const char* text, int echo) override {
    lines.push_back(std::to_string(echo) + "|" + text);
  }
  void system_shutdown_handler() override { ++shutdowns; }
};

TEST(ExitActions, EachActionSendsItsSequence) {
  using lines = std::vector<std::string>;
  struct action_case {
    void (*action)(exit_action_host&);
    lines sent;
    int shutdowns;
  } cases[] = {
      {logoff_with_forced_quit, {"0|", "0|recall", "0|quit -f", "0|recall", "0|quit -f"}, 0},
      // Only the last "quit" is echoed into the main pane.
      {logoff_with_plain_quit, {"0|", "0|recall", "0|quit", "0|recall", "1|quit"}, 0},
      {disconnect_from_server, {"0|//disconnect"}, 0},
      {exit_program, {}, 1},
  };
  for (const action_case& c : cases) {
    recording_host host;
    c.action(host);
    EXPECT_EQ(host.lines, c.sent);
    EXPECT_EQ(host.shutdowns, c.shutdowns);
  }
}

// The disconnect dialog's "Logoff" after the link dropped: no line at all, so no offline
// "quit" ends the program.
TEST(ExitActions, PlainLogoffSendsNothingWithoutAConnection) {
  recording_host host;
  host.link_open = false;
  logoff_with_plain_quit(host);
  EXPECT_TRUE(host.lines.empty());
  EXPECT_EQ(host.shutdowns, 0);
}

// Which dialog a menu choice or a close request raises: a character being created or
// played is asked about, but only while the connection is open.
TEST(ExitActions, RequestsAskFirstOnlyForACharacterInTheGame) {
  using phase = connection_phase;
  using request = exit_request;
  using step = exit_step;
  struct step_case {
    request asked;
    bool connected;
    phase in;
    step expected;
  } cases[] = {
      {request::disconnect, false, phase::playing, step::say_not_connected},
      {request::disconnect, true, phase::logged_out, step::disconnect},
      {request::disconnect, true, phase::logging_off, step::disconnect},
      {request::disconnect, true, phase::creating, step::ask_newbie_disconnect},
      {request::disconnect, true, phase::playing, step::ask_disconnect},
      {request::save_and_quit, false, phase::creating, step::exit_program},
      {request::save_and_quit, false, phase::playing, step::exit_program},
      {request::save_and_quit, true, phase::logging_off, step::exit_program},
      {request::save_and_quit, true, phase::creating, step::ask_newbie_quit},
      {request::save_and_quit, true, phase::playing, step::ask_save_quit},
      {request::program_exit, false, phase::playing, step::exit_program},
      {request::program_exit, true, phase::logged_out, step::exit_program},
      {request::program_exit, true, phase::creating, step::ask_newbie_quit},
      {request::program_exit, true, phase::playing, step::check_then_ask_program_exit},
  };
  for (const step_case& c : cases) {
    EXPECT_EQ(exit_step_for(c.asked, c.connected, c.in), c.expected)
        << int(c.asked) << " connected " << c.connected << " phase " << int(c.in);
  }
}

}  // namespace
