// A panel host for tests: plain fields say what it answers, and every request is noted
// in calls (one word per request, a command with its echo flag, a link with its URL) and
// printed client text in printed.
#pragma once

#include <string>

#include "display/panel_host.h"

struct stub_panel_host : panel_host {
  connection_phase current_phase = connection_phase::logged_out;
  bool following = true;
  bool has_selection = false;
  std::string calls;
  std::string printed;

  void note(const std::string& call) { calls += call + ";"; }

  void send_command(const char* text, bool echo) override {
    note(std::string(echo ? "echo " : "send ") + text);
  }
  void send_server_command(const char* text, bool echo) override {
    note(std::string(echo ? "server echo " : "server send ") + text);
  }
  void send_break() override { note("break"); }
  void send_suspend() override { note("suspend"); }
  void open_url(const char* url) override { note(std::string("url ") + url); }
  connection_phase phase() override { return current_phase; }
  void play_click() override { note("click"); }
  void copy_to_selection(const char* text) override { note(std::string("copy ") + text); }
  void paste_into_input() override { note("paste"); }
  void return_focus_to_input() override { note("focus"); }
  void grow_input_window() override { note("grow"); }
  void shrink_input_window() override { note("shrink"); }
  void toggle_automap() override { note("automap"); }
  void increase_map_size() override { note("map_bigger"); }
  void decrease_map_size() override { note("map_smaller"); }
  void grow_channel_window() override { note("channel_taller"); }
  void increase_font_size() override { note("font_bigger"); }
  void decrease_font_size() override { note("font_smaller"); }
  void shrink_channel_window() override { note("channel_shorter"); }
  void toggle_popup_window(int n) override { note("popup " + std::to_string(n)); }
  void begin_local_message() override { printed += "\n"; }
  void print_local(const char* text) override { printed += text; }
  void repaint_main_output() override { note("repaint"); }
  void follow_state_changed() override { note("follow_state"); }
  bool is_main_output_following() override { return following; }
  void follow_main_output() override {
    following = true;
    note("follow");
  }
  void lock_main_output() override {
    following = false;
    note("lock");
  }
  void scroll_main_output_up(int lines) override { note("up " + std::to_string(lines)); }
  void scroll_main_output_down(int lines) override { note("down " + std::to_string(lines)); }
  void page_main_output_up() override { note("page_up"); }
  void page_main_output_down() override { note("page_down"); }
  bool main_output_has_selection() override { return has_selection; }
  void clear_main_output_selection() override {
    has_selection = false;
    note("clear_selection");
  }
};
