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

}  // namespace
