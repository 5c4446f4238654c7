// Stand-ins for the session's surroundings in tests: an output pane and the window's
// session_host and message_host sides, as plain fields that note what they were told (the
// client's messages in messages, other requests in the fields named for them), and a case
// fixture of a session over them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/config.h"
#include "client/session.h"
#include "display/output_pane.h"

struct stub_pane : vesk_output_pane {
  std::string socket_text, client_text, calls;
  int scroll_position = 7;
  void display_socket_data(const char* bytes, int length) override {
    socket_text.append(bytes, size_t(length));
  }
  void write_text(const char* text) override { client_text += text; }
  void reset_color() override { calls += "reset "; }
  void reset_stream() override { calls += "reset_stream "; }
  void refresh_display() override { calls += "refresh "; }
  void repaint_display() override { calls += "repaint "; }
  int get_scroll_position() const override { return scroll_position; }
  void set_scroll_position(int top_line) override {
    calls += "scroll_to " + std::to_string(top_line) + " ";
  }
  void scroll_to_end() override { calls += "end "; }
  void suspend_updates() override { calls += "suspend "; }
  void clear() override { calls += "clear "; }
  void resume_updates() override { calls += "resume "; }
  void start_colorflash(const char* text) override {
    calls += std::string("flash ") + (text ? text : "(null)") + " ";
  }
};

struct stub_session_host : session_host, message_host {
  std::string title = "Quendris";
  std::string messages;
  std::optional<history_set> history;
  int input_shown = 0;
  int layouts = 0;
  int automap_shown = 0;
  std::vector<int> ping_samples;
  int status_resets = 0;
  std::string buttons;  // the button rows' changes, in order
  void set_title(const char* t) override { title = t; }
  void begin_local_message() override { messages += "\n"; }
  void print_local(const char* text) override { messages += text; }
  void repaint_main_output() override {}
  void select_history_set(history_set set) override { history = set; }
  void show_input() override {
    ++input_shown;
    stream += "show_input;";
  }
  // What the parser's stream brought besides text and tags, in order.
  std::string stream;
  void hide_input() override { stream += "hide_input;"; }
  void ring_bell() override { stream += "bell;"; }
  void begin_output_batch() override { stream += "begin;"; }
  void end_output_batch() override { stream += "end;"; }
  int hidden_input_ended = 0;
  void end_hidden_input() override { ++hidden_input_ended; }
  void set_function_keys_active(bool active) override {
    buttons += active ? "fkeys lit;" : "fkeys dark;";
  }
  void reset_hint_buttons(bool with_defaults) override {
    buttons += with_defaults ? "hints defaults;" : "hints cleared;";
  }
  void rebuild_layout() override { ++layouts; }
  void show_automap() override { ++automap_shown; }
  void show_status_bar(bool) override {}
  void show_sky_bar(bool) override {}
  void show_status_display(bool) override {}
  void set_status_display_bar(status_bar_kind, int) override {}
  std::string dirs;  // the "dirs" news, one word each
  void set_direction_buttons(bool enabled) override { dirs += enabled ? "on;" : "off;"; }
  void set_exits(int mask) override { dirs += "exits " + std::to_string(mask) + ";"; }
  int automap_resets = 0;
  void reset_automap() override { ++automap_resets; }
  void destroy_popups() override {
    calls += "destroy_popups ";
    if (on_destroy_popups) on_destroy_popups();
  }
  std::string calls;
  std::function<void()> on_destroy_popups;
  void add_ping_sample(int milliseconds) override { ping_samples.push_back(milliseconds); }
  void reset_status_panels() override { ++status_resets; }
};

// A session over a host of the case's kind (the stub, or one that notes more), with default
// options and the stub pane as its main output.
template <class Host>
class session_case : public ::testing::Test {
protected:
  void SetUp() override {
    OConfig::setup_default_config("");
    session.set_main_output(&main_pane);
  }
  void tag(const char* name, const char* data) {
    session.process_tagged_data(name, data, int(strlen(data)));
  }
  Host host;
  stub_pane main_pane;
  client_session session{host, host};
};
