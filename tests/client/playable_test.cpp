// End to end: the real client under the test's display, driven with XTEST key presses
// (xdotool), against tools/game_server.py on 127.0.0.1 with a throw-away CA.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/config.h"
#include "client/main_layout.h"
#include "display/button_bars_model.h"
#include "tests/support/driven_client.h"
#include "tests/support/game_server_process.h"
#include "tests/support/private_display.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_support.h"

namespace {

using test_support::event_bound_ms;
using test_support::focus_client_window;
using test_support::private_display;
using test_support::read_file;
using test_support::run_driven;
using test_support::startup_port;
using test_support::temp_dir;
using test_support::type_line;
using test_support::wait_for_file;
using test_support::wait_until;
using test_support::xdotool;

// tools/game_server.py on an ephemeral port of 127.0.0.1, taking connections until stopped,
// recording what arrives into a file and noting each completed TLS handshake in another.
class game_server : public test_support::game_server_process {
public:
  game_server(const temp_dir& certs, const std::string& record,
              const std::vector<std::string>& more = {})
      : game_server_process(certs.file("server.pem"), certs.file("server.key"),
                            with_files(record, more), false),
        handshakes(record + ".handshakes") {}

  // Waits until the client's TLS handshake with this server is done: the server finishes
  // its end after the client (TLS 1.3), so the client counts as connected by then.
  bool wait_for_client() const {
    return wait_for_file(handshakes, [](const std::string& text) { return !text.empty(); });
  }

private:
  static std::vector<std::string> with_files(const std::string& record,
                                             std::vector<std::string> more) {
    more.insert(more.begin(), {"--record", record, "--handshakes", record + ".handshakes"});
    return more;
  }
  std::string handshakes;
};

// Whether a TCP connection with the port at either end is established, or closed by the
// peer and not yet by this end (from /proc).
bool connection_open(int port) {
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::istringstream lines(read_file(table));
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      if (state != "01" && state != "08") continue;  // established, close wait
      for (const std::string& end : {local, remote}) {
        const size_t colon = end.rfind(':');
        if (colon != std::string::npos &&
            strtol(end.c_str() + colon + 1, nullptr, 16) == port)
          return true;
      }
    }
  }
  return false;
}

// Standard output of a shell command.
std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The client window's place on the screen, from xdotool; zero size when not found.
layout_rect client_window_geometry() {
  std::istringstream lines(command_output(
      "xdotool search --onlyvisible --name '^Quendris$' getwindowgeometry --shell 2>/dev/null"));
  layout_rect r;
  std::string line;
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = atoi(line.c_str() + eq + 1);
    if (key == "X") r.x = value;
    if (key == "Y") r.y = value;
    if (key == "WIDTH") r.width = value;
    if (key == "HEIGHT") r.height = value;
  }
  return r;
}

// Where a fresh client (default options, connected) puts its main text pane in a window
// of the given size: the same layout input the main window builds.
layout_rect default_main_pane(int width, int height) {
  single_config o;
  o.set_defaults();
  main_layout_input in = main_layout_input_for(&o, width, height);
  in.pad_width = hint_column_width;  // the hint buttons' column
  in.playing = true;
  // The automap's frame: 18 cells and its border, plus the panel's own edges.
  const int frame_size = o.automap_size * 18 + 3;
  in.automap_width = frame_size + 2;
  in.automap_height = frame_size + 23;
  return compute_main_layout(in).main_display.rect;
}

TEST(Playable, TypedLinesReachTheServerOverTheTlsTextLink) {
  private_display display;
  ASSERT_FALSE(display.name.empty());
  setenv("DISPLAY", display.name.c_str(), 1);
  temp_dir certs;
  ASSERT_TRUE(test_support::make_test_certificates(certs.path()));
  temp_dir home;
  const std::string first_record = certs.file("first.rec");
  const std::string second_record = certs.file("second.rec");
  game_server first(certs, first_record);
  ASSERT_GT(first.port, 0);
  startup_port startup;
  ASSERT_GT(startup.port, 0);

  std::atomic<bool> driven{false};
  std::string second_seen;
  const auto drive = [&] {
    if (!focus_client_window(startup)) return;
    type_line("ssl " + std::to_string(first.port));
    if (!first.wait_for_client()) return;
    type_line("//clear");
    type_line("//di");
    type_line("look around");
    wait_for_file(first_record,
                  [](const std::string& text) { return text == "//di\nlook around\n"; });

    // The server goes away; the client shows the close and connects again once it has let
    // go of the old connection.
    first.stop();
    if (!wait_until([&] { return !connection_open(first.port); })) return;
    game_server second(certs, second_record);
    type_line("ssl " + std::to_string(second.port));
    if (!second.wait_for_client()) return;
    type_line("hello again");
    wait_for_file(second_record, [](const std::string& text) { return text == "hello again\n"; });
    second_seen = read_file(second_record);
    type_line("//quit");
    driven = true;
  };
  test_support::process_result result =
      run_driven({QUENDRIS_EXECUTABLE},
                 {"HOME=" + home.path(), "DISPLAY=" + display.name, "QUENDRIS_SERVER_HOST=127.0.0.1",
                  startup.environment(), "QUENDRIS_TLS_CA_FILE=" + certs.file("ca.pem")},
                 home.path(), drive);
  EXPECT_TRUE(driven);
  EXPECT_EQ(read_file(first_record), "//di\nlook around\n");
  EXPECT_EQ(second_seen, "hello again\n");
  // "//quit" ends the process normally.
  EXPECT_EQ(result.exit_status, 0) << result.output;
}

// Every line the server sends starts with a web link and goes on with plain words, and
// enough of them come to fill the pane, so any row of the pane holds both.
constexpr const char* pane_link = "http://127.0.0.1:9/pane-link-check";
constexpr const char* pane_words =
    "plain words to drag across with the mouse until the primary selection holds them";

TEST(Playable, MouseSelectsTextAndOpensLinksInTheMainPane) {
  private_display display;
  ASSERT_FALSE(display.name.empty());
  setenv("DISPLAY", display.name.c_str(), 1);
  temp_dir certs;
  ASSERT_TRUE(test_support::make_test_certificates(certs.path()));
  temp_dir home;
  // The stand-in browser records the link it is started with.
  temp_dir bin;
  const std::string browser_record = bin.file("browser.rec");
  test_support::write_file(bin.file("firefox"),
                           "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + browser_record + "'\n");
  chmod(bin.file("firefox").c_str(), 0755);
  std::string script;
  for (int i = 0; i < 80; ++i) script += std::string(pane_link) + " " + pane_words + "\r\n";
  test_support::write_file(certs.file("script.txt"), script);
  const std::string record = certs.file("server.rec");
  game_server server(certs, record, {"--script", certs.file("script.txt")});
  ASSERT_GT(server.port, 0);
  startup_port startup;
  ASSERT_GT(startup.port, 0);

  layout_rect window, pane;
  bool text_shown = false;
  std::string link_selection, drag_selection, typed;
  const auto drive = [&] {
    if (!focus_client_window(startup)) return;
    window = client_window_geometry();
    pane = default_main_pane(window.width, window.height);
    // A row in the middle of the pane; the link covers the line's first characters and
    // the plain words lie well to its right. The client's own lines fill only the pane's
    // top, so the row stays blank until the server's lines reach it.
    const int row = window.y + pane.y + pane.height / 2;
    const int left = window.x + pane.x;
    const std::vector<uint32_t> blank = test_support::read_screen(left, row - 4, 640, 9);
    type_line("ssl " + std::to_string(server.port));
    if (!server.wait_for_client()) return;
    text_shown = !blank.empty() && wait_until([&] {
      return test_support::read_screen(left, row - 4, 640, 9) != blank;
    });
    if (!text_shown) return;
    xdotool("mousemove --sync " + std::to_string(left + 20) + " " + std::to_string(row) +
            " click 1");
    wait_for_file(browser_record, [](const std::string& text) { return !text.empty(); });
    link_selection = command_output("xclip -o -selection primary 2>/dev/null");
    xdotool("mousemove --sync " + std::to_string(left + 420) + " " + std::to_string(row) +
            " mousedown 1");
    xdotool("mousemove --sync " + std::to_string(left + 520) + " " + std::to_string(row));
    xdotool("mousemove --sync " + std::to_string(left + 620) + " " + std::to_string(row) +
            " mouseup 1");
    wait_until([&] {
      drag_selection = command_output("xclip -o -selection primary 2>/dev/null");
      return !drag_selection.empty() && drag_selection != link_selection;
    });
    // Typing still reaches the input line after the clicks in the pane.
    type_line("after the clicks");
    wait_for_file(record, [](const std::string& text) { return text == "after the clicks\n"; });
    typed = read_file(record);
    type_line("//quit");
  };
  const char* path = getenv("PATH");
  test_support::process_result result = run_driven(
      {QUENDRIS_EXECUTABLE},
      {"HOME=" + home.path(), "DISPLAY=" + display.name, "QUENDRIS_SERVER_HOST=127.0.0.1",
       startup.environment(), "QUENDRIS_TLS_CA_FILE=" + certs.file("ca.pem"),
       "PATH=" + bin.path() + ":" + (path ? path : "/usr/bin:/bin")},
      home.path(), drive);
  ASSERT_GT(window.width, 0);
  ASSERT_GT(pane.width, 620) << "window " << window.width << "x" << window.height;
  ASSERT_TRUE(text_shown) << result.output;
  EXPECT_EQ(read_file(browser_record), std::string(pane_link) + "\n");
  EXPECT_EQ(link_selection, pane_link);
  // The drag selected a run of the plain words, and only of them.
  EXPECT_GE(drag_selection.size(), 10u) << drag_selection;
  EXPECT_NE(std::string(pane_words).find(drag_selection), std::string::npos) << drag_selection;
  EXPECT_EQ(typed, "after the clicks\n");
  EXPECT_EQ(result.exit_status, 0) << result.output;
}

}  // namespace
