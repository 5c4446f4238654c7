// The end of a connection without a window: every step of the reset reaches the window
// around the session, in its order, and the direction pad switched off there comes back
// with the next connection's "dirs".
#include <gtest/gtest.h>

#include <string>

#include "client/config.h"
#include "client/session.h"
#include "tests/support/stub_session_host.h"

namespace {

// Notes every request of the reset in the order it came.
struct step_host : stub_session_host {
  std::string steps;
  void step(const std::string& name) { steps += name + ";"; }
  void select_history_set(history_set set) override {
    stub_session_host::select_history_set(set);
    step(set == history_set::offline ? "history offline" : "history other");
  }
  void end_hidden_input() override {
    stub_session_host::end_hidden_input();
    step("hidden input ended");
  }
  void set_title(const char* t) override {
    stub_session_host::set_title(t);
    step(std::string("title ") + t);
  }
  void show_automap() override {
    stub_session_host::show_automap();
    step("automap shown");
  }
  void set_function_keys_active(bool active) override {
    stub_session_host::set_function_keys_active(active);
    step(active ? "fkeys lit" : "fkeys dark");
  }
  void reset_status_panels() override {
    stub_session_host::reset_status_panels();
    step("status panels reset");
  }
  void print_local(const char* text) override {
    stub_session_host::print_local(text);
    if (steps.size() < 8 || steps.compare(steps.size() - 8, 8, "message;") != 0) step("message");
  }
  void repaint_main_output() override { step("repaint"); }
  void set_direction_buttons(bool enabled) override {
    stub_session_host::set_direction_buttons(enabled);
    step(enabled ? "pad on" : "pad off");
  }
  void set_exits(int mask) override {
    stub_session_host::set_exits(mask);
    step("exits " + std::to_string(mask));
  }
  void reset_hint_buttons(bool with_defaults) override {
    stub_session_host::reset_hint_buttons(with_defaults);
    step(with_defaults ? "hints defaults" : "hints cleared");
  }
  void reset_automap() override {
    stub_session_host::reset_automap();
    step("automap reset");
  }
  void destroy_popups() override {
    stub_session_host::destroy_popups();
    step("popups destroyed");
  }
  void rebuild_layout() override {
    stub_session_host::rebuild_layout();
    step("layout");
  }
};

using connection_reset = session_case<step_host>;

const char* const reconnect_hint =
    "To log in again, type '\x1b[1m\x1b[33mconnect\x1b[0m\x1b[37m' or use the "
    "\x1b[1m\x1b[33mFile / Connect\x1b[0m\x1b[37m menu option.\n\n";

// The close while playing with a lit pad, and the close of a connection that never got
// that far (a refused connect, "//disconnect" while offline): the same steps each time.
TEST_F(connection_reset, EveryStepReachesTheWindowInItsOrder) {
  const char* const all_steps =
      "history offline;hidden input ended;title Quendris;automap shown;fkeys dark;"
      "status panels reset;message;repaint;pad off;hints defaults;automap reset;"
      "popups destroyed;layout;";
  tag("login", "Aldric");
  tag("dirs", "on AB");
  ASSERT_EQ(session.direction_buttons_enabled, 1);
  host.steps.clear();
  host.messages.clear();
  session.disconnect("Connection to server closed.\n");
  EXPECT_EQ(host.steps, all_steps);
  EXPECT_EQ(host.messages,
            std::string("\x1b[0m\x1b[37m\n\nConnection to server closed.\n\n\n") + reconnect_hint);
  EXPECT_EQ(session.phase, connection_phase::logged_out);
  EXPECT_EQ(session.direction_buttons_enabled, 0);

  host.steps.clear();
  host.messages.clear();
  session.disconnect("Disconnecting.");
  EXPECT_EQ(host.steps, all_steps);
  EXPECT_EQ(host.messages,
            std::string("\x1b[0m\x1b[37m\n\nDisconnecting.\n\n") + reconnect_hint);
}

// The pad switched off by the close is switched on again by the next connection's "dirs";
// its lit exits stay as the last "dirs" left them, so an unchanged exits code is no news.
TEST_F(connection_reset, ThePadComesBackWithTheNextConnectionsDirs) {
  tag("login", "Aldric");
  tag("dirs", "on AB");
  session.disconnect("Connection to server closed.\n");
  tag("login", "Aldric");
  host.steps.clear();
  tag("dirs", "on AB");
  EXPECT_EQ(host.steps, "pad on;");
  tag("dirs", "on CA");
  EXPECT_EQ(host.steps, "pad on;exits 64;");
  EXPECT_EQ(session.direction_buttons_enabled, 1);
}

}  // namespace
