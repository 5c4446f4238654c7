// The real main window for tests: opening it as the client does, and what the tests read
// and wait for (the main display's text, the window's ticks). For test programs that link
// the client.
#pragma once

#include <stdlib.h>

#include <functional>
#include <string>

#include "client/config.h"
#include "client/main_window.h"
#include "display/main_display.h"
#include "display/textctrl.h"
#include "net/server_main.h"
#include "net/tls.h"
#include "tests/support/game_server_process.h"
#include "tests/support/gui_environment.h"
#include "tests/support/test_support.h"

namespace gui_test {

// The main window at its usual 984x728, shown, built on the configuration as it stands and
// the test main font.
inline vesk_mw* show_main_window(const wxPoint& position = wxDefaultPosition) {
  use_test_main_font();
  vesk_mw* window = new vesk_mw("Quendris", position, wxSize(984, 728));
  window->Show(true);
  return window;
}

// The main window on a fresh default configuration.
inline vesk_mw* open_main_window(const wxPoint& position = wxDefaultPosition) {
  OConfig::setup_default_config(nullptr);
  return show_main_window(position);
}

// Before a window connects to the local game server: test certificates made in `certs`,
// the client told to trust their CA, TLS set up and the server clock read. False when a
// step fails.
inline bool trust_test_server(const test_support::temp_dir& certs) {
  if (!test_support::make_test_certificates(certs.path())) return false;
  setenv("QUENDRIS_TLS_CA_FILE", certs.file("ca.pem").c_str(), 1);
  if (!init_ssl()) return false;
  vesk_server_main_update_time();
  return true;
}

// Everything the main display holds, its lines joined by "\n" at hard newlines.
inline std::string main_text(vesk_mw* window) {
  const vesk_textctrl_model& text = window->main_display->model.textctrl;
  std::string all;
  for (int line = 0; line <= text.get_last_line(); ++line) {
    all += text.line_text(line);
    if (text.line_hard_newline(line)) all += "\n";
  }
  return all;
}

// Runs the window's ticks, handling toolkit events between them, until done() holds or
// the time runs out; returns whether done() held. No tick runs after it held, so a later
// tick cannot take back what was seen.
inline bool tick_until(vesk_mw* window, const std::function<bool()>& done,
                       int milliseconds = 2000) {
  bool held = false;
  pump_events_until(
      [&] {
        if (!held) {
          window->tick();
          held = done();
        }
        return held;
      },
      milliseconds);
  return held;
}

}  // namespace gui_test
