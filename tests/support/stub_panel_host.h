// A panel host for tests: plain fields say what it answers, and every request is noted
// in calls (one word per request, a command with its echo flag, a link with its URL).
#pragma once

#include <string>

#include "display/panel_host.h"

struct stub_panel_host : panel_host {
  connection_phase current_phase = connection_phase::logged_out;
  bool following = true;
  std::string calls;

  void note(const std::string& call) { calls += call + ";"; }

  void send_command(const char* text, bool echo) override {
    note(std::string(echo ? "echo " : "send ") + text);
  }
  void send_server_command(const char* text, bool echo) override {
    note(std::string(echo ? "server echo " : "server send ") + text);
  }
  void open_url(const char* url) override { note(std::string("url ") + url); }
  connection_phase phase() override { return current_phase; }
  void play_click() override { note("click"); }
  void copy_to_selection(const char* text) override { note(std::string("copy ") + text); }
  void paste_into_input() override { note("paste"); }
  void return_focus_to_input() override { note("focus"); }
  void follow_state_changed() override { note("follow_state"); }
  bool is_main_output_following() override { return following; }
  void follow_main_output() override {
    following = true;
    note("follow");
  }
};
