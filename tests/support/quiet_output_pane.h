// An output pane that takes everything and does nothing with it, for tests and fuzz targets
// that watch only a few of its calls: they derive from it and override those.
#pragma once

#include "display/output_pane.h"

struct quiet_output_pane : vesk_output_pane {
  void display_socket_data(const char*, int) override {}
  void write_text(const char*) override {}
  void reset_color() override {}
  void reset_stream() override {}
  void refresh_display() override {}
  void repaint_display() override {}
  int get_scroll_position() const override { return 0; }
  void set_scroll_position(int) override {}
  void scroll_to_end() override {}
  void suspend_updates() override {}
  void clear() override {}
  void resume_updates() override {}
  void start_colorflash(const char*) override {}
};
