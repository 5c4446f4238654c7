// The main window as the parser's sink: the main display's batch bracket, the bell, and
// the server's text and tags passed on to the session.
#include "client/main_window.h"

#include "display/channel_window.h"
#include "display/main_display.h"

void vesk_mw::begin_server_output() {
  main_display->model.output_pending = 0;
  channel_window->clear_update_flags();
}

void vesk_mw::server_output(const char* bytes, int count) {
  session.server_output(bytes, count);
}

void vesk_mw::end_server_output() {
  if (main_display->model.output_pending) main_display->refresh_display();
  channel_window->refresh_updated_displays();
}

void vesk_mw::process_tagged_data(const char* tag, const char* data, int length) {
  session.process_tagged_data(tag, data, length);
}

void vesk_mw::ring_bell() { wxBell(); }
