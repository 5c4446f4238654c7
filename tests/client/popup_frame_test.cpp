// A popup comes back as the player left it, through the real client's restarts and
// reconnections under a window manager (openbox on the test's own display): the local
// server's popup "Notes" opened and put away with Ctrl+1, its frame read back from the X
// server, and its place and size read from the character's file the client saved.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/driven_client.h"
#include "tests/support/game_server_process.h"
#include "tests/support/private_display.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_support.h"

namespace {

using test_support::event_bound_ms;
using test_support::managed_frame;
using test_support::temp_dir;
using test_support::type_line;
using test_support::wait_until;
using test_support::xdotool;

constexpr const char* notes = "Your Notes";
// The main window's title while a character plays, and while none does.
constexpr const char* playing_window = "'^Quendris - Player Wanderer$'";
constexpr const char* offline_window = "'^Quendris$'";

// A packet of text from the client as the server's record shows it.
std::string sent(const std::string& text) { return "0011" + test_support::to_hex(text); }

// What the character's file holds for "Notes"; -1 for a value it lacks.
struct stored_geometry {
  int x = -1, y = -1, width = -1, height = -1;
};

int element(const std::string& text, const std::string& name) {
  const size_t at = text.find("<" + name + ">");
  return at == std::string::npos ? -1 : atoi(text.c_str() + at + name.size() + 2);
}

stored_geometry stored_notes(const temp_dir& home) {
  const std::string file =
      test_support::read_file(home.file(".Quendris/char_configs/Wanderer.cfg"));
  const size_t at = file.find("<name>Notes</name>");
  if (at == std::string::npos) return {};
  const std::string entry = file.substr(at, file.find("</single_popup_window>", at) - at);
  return {element(entry, "x"), element(entry, "y"), element(entry, "width"),
          element(entry, "height")};
}

// An X server of the test's own with openbox on it, and a local server that defines the
// popup at each login and records what the client sends, for every run of the case.
class PopupFrame : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.running());
    ASSERT_TRUE(test_support::make_test_certificates(certs.path()));
    server = std::make_unique<test_support::game_server_process>(
        certs.file("server.pem"), certs.file("server.key"),
        std::vector<std::string>{"--packet", "--behaviour", "popups", "--record", record()},
        false);
    ASSERT_GT(server->port, 0);
  }

  std::string record() const { return certs.file("game.rec"); }
  size_t recorded(const std::string& text) const {
    return test_support::occurrences(test_support::read_file(record()), sent(text));
  }
  // Waits until the server has had text from the client count times in all.
  bool recorded_times(const std::string& text, size_t count) const {
    return test_support::wait_for_file(record(), [&](const std::string& all) {
      return test_support::occurrences(all, sent(text)) >= count;
    });
  }

  // One run of the client from home: drive works it once a character plays (from a thread
  // of its own), then "//quit" ends it, which saves. Whether drive succeeded and the client
  // ended well.
  bool run_client(const temp_dir& home, const std::function<bool()>& drive) {
    bool driven = false;
    std::thread driver([&] {
      driven = wait_title(playing_window) && drive();
      xdotool("search --onlyvisible --name '^Quendris( - Player Wanderer)?$' "
              "windowactivate --sync");
      type_line("//quit");
    });
    const test_support::process_result result = test_support::run_process(
        {QUENDRIS_EXECUTABLE},
        {"HOME=" + home.path(), "DISPLAY=" + desktop.name(), "QUENDRIS_SERVER_HOST=127.0.0.1",
         "QUENDRIS_SERVER_PORT=" + std::to_string(server->port),
         "QUENDRIS_TLS_CA_FILE=" + certs.file("ca.pem")},
        home.path(), 2 * event_bound_ms);
    driver.join();
    EXPECT_EQ(result.exit_status, 0) << result.output;
    return driven && result.exit_status == 0;
  }

  // The main window titled so shown, and active.
  static bool wait_title(const char* title) {
    const std::string search = std::string("search --onlyvisible --name ") + title;
    return wait_until([&] { return xdotool(search) == 0; }) &&
           xdotool(search + " windowactivate --sync") == 0;
  }

  // Ctrl+1 until the client opens "Notes" (and tells the server so), then the frame once the
  // window manager has framed it as wanted, when given. A press before the client has the
  // popup does nothing: a line typed after each press shows whether it did, for the client
  // sends what its keys make in their order.
  bool open_notes(managed_frame& shown,
                  const std::function<bool(const managed_frame&)>& wanted = nullptr) {
    const size_t opened = recorded("qvlwindow open Notes");
    size_t looks = recorded("look\n");
    while (recorded("qvlwindow open Notes") == opened) {
      xdotool("key ctrl+1");
      type_line("look");
      if (!recorded_times("look\n", ++looks)) {
        ADD_FAILURE() << "the client sent no line";
        return false;
      }
    }
    const bool framed = test_support::wait_for_managed_frame(
        notes, event_bound_ms, [&](const managed_frame& frame) {
          shown = frame;
          return !wanted || wanted(frame);
        });
    EXPECT_TRUE(framed) << "the popup's frame is " << shown.width << "x" << shown.height
                        << " at " << shown.x << "," << shown.y;
    return framed;
  }

  // Ctrl+1 puts "Notes" away: the client tells the server, and the window manager lets the
  // window go.
  bool put_notes_away() {
    const size_t closed = recorded("qvlwindow close Notes");
    xdotool("key ctrl+1");
    int x = 0, y = 0, width = 0, height = 0;
    return recorded_times("qvlwindow close Notes", closed + 1) &&
           wait_until([&] { return !test_support::frame_rect(notes, x, y, width, height); });
  }

  test_support::private_desktop desktop;
  temp_dir certs;
  std::unique_ptr<test_support::game_server_process> server;
};

// A frame of the size of the one given, with a client area of its size; at its place too
// with place.
std::function<bool(const managed_frame&)> like(const managed_frame& given, bool place = false) {
  return [given, place](const managed_frame& frame) {
    return frame.width == given.width && frame.height == given.height &&
           frame.client_width == given.client_width &&
           frame.client_height == given.client_height &&
           (!place || (frame.x == given.x && frame.y == given.y));
  };
}

::testing::AssertionResult stored_as(const stored_geometry& stored, const managed_frame& frame) {
  if (stored.x == frame.x && stored.y == frame.y && stored.width == frame.width &&
      stored.height == frame.height)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "stored " << stored.width << "x" << stored.height << " at " << stored.x << ","
         << stored.y << ", shown " << frame.width << "x" << frame.height << " at " << frame.x
         << "," << frame.y;
}

// Put away before the quit, the popup is shown at the next start as it was, however many
// starts pass; so it is when the popup was never opened in a run.
TEST_F(PopupFrame, APopupPutAwayComesBackAtItsSizeAfterEachRestart) {
  temp_dir home;
  managed_frame first;
  ASSERT_TRUE(run_client(home, [&] { return open_notes(first) && put_notes_away(); }));
  ASSERT_TRUE(stored_as(stored_notes(home), first));
  for (const char* run : {"second run", "third run"}) {
    SCOPED_TRACE(run);
    managed_frame again;
    ASSERT_TRUE(run_client(home, [&] {
      return open_notes(again, like(first)) && put_notes_away();
    }));
    EXPECT_TRUE(stored_as(stored_notes(home), first));
  }

  // Defined but never opened: "quit" ends the link, and with it the popup, only once the
  // client has read what came before, the popup's definition among it.
  temp_dir unopened;
  ASSERT_TRUE(run_client(unopened, [] {
    type_line("quit");
    return wait_title(offline_window);
  }));
  EXPECT_NE(stored_notes(unopened).x, -1);
  managed_frame shown;
  ASSERT_TRUE(run_client(unopened, [&] { return open_notes(shown, like(first)); }));
}

// The same within one run: put away, the link ended with "quit" and opened again with
// "connect", twice over.
TEST_F(PopupFrame, APopupPutAwayComesBackAtItsSizeAfterEachReconnection) {
  temp_dir home;
  managed_frame first;
  ASSERT_TRUE(run_client(home, [&] {
    if (!open_notes(first) || !put_notes_away()) return false;
    for (int connection = 2; connection <= 3; ++connection) {
      SCOPED_TRACE(connection);
      managed_frame again;
      type_line("quit");
      if (!wait_title(offline_window)) return false;
      type_line("connect");
      if (!wait_title(playing_window) || !open_notes(again, like(first)) || !put_notes_away())
        return false;
    }
    return true;
  }));
  EXPECT_TRUE(stored_as(stored_notes(home), first));
}

// Maximised by the player when the client quits, shown or put away, the popup comes back
// at the next start not maximised, at the place and size it had before, whole on the
// screen.
TEST_F(PopupFrame, APopupMaximisedAtTheQuitComesBackAtItsOwnPlaceAndSize) {
  int screen_width = 0, screen_height = 0;
  ASSERT_TRUE(test_support::screen_size(screen_width, screen_height));
  for (const bool put_away : {false, true}) {
    SCOPED_TRACE(put_away ? "put away maximised" : "shown maximised");
    temp_dir home;
    managed_frame own;
    ASSERT_TRUE(run_client(home, [&] {
      managed_frame opened;
      if (!open_notes(opened)) return false;
      // Moved by the player first, so its own place is none the client chose.
      test_support::move_frame(notes, 300, 200);
      if (!test_support::wait_for_managed_frame(notes, event_bound_ms,
                                                [&](const managed_frame& frame) {
                                                  own = frame;
                                                  return frame.x == 300 && frame.y == 200;
                                                }))
        return false;
      test_support::maximise_frame(notes);
      if (!test_support::wait_for_managed_frame(notes, event_bound_ms,
                                                [&](const managed_frame& frame) {
                                                  return frame.width == screen_width;
                                                }))
        return false;
      return !put_away || put_notes_away();
    }));
    EXPECT_TRUE(stored_as(stored_notes(home), own));

    managed_frame again;
    ASSERT_TRUE(run_client(home, [&] { return open_notes(again, like(own, true)); }));
    EXPECT_GE(again.x, 0);
    EXPECT_GE(again.y, 0);
    EXPECT_LE(again.x + again.width, screen_width);
    EXPECT_LE(again.y + again.height, screen_height);
  }
}

}  // namespace
