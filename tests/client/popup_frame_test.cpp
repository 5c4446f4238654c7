// A popup comes back as the player left it, through the real client's restarts and
// reconnections under a window manager (openbox on the test's own display): the local
// server's popup "Notes" opened and put away with Ctrl+1, its frame read back from the X
// server, and its place and size read from the character's file the client saved. And on
// each desktop players run (openbox, xfwm4, icewm, i3, none): the map's own frame and the popup
// come back where the player put them and at the size the player gave the popup, start
// after start, stay where the player drags them as they appear, and a popup stored at the
// screen's size by an earlier release opens whole on the screen.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/driven_client.h"
#include "tests/support/game_server_process.h"
#include "tests/support/private_display.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_support.h"

namespace {

using test_support::event_bound_ms;
using test_support::managed_frame;
using test_support::manager_kind;
using test_support::temp_dir;
using test_support::type_line;
using test_support::wait_until;
using test_support::xdotool;

constexpr const char* notes = "Your Notes";
constexpr const char* map_frame = "Quendris Map";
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

// The window titled so shown, as wanted when wanted is given; what was last read into
// shown.
bool wait_shown(const char* title, managed_frame& shown,
                const std::function<bool(const managed_frame&)>& wanted = nullptr) {
  return wait_until([&] {
    return test_support::read_shown_window(title, shown) && (!wanted || wanted(shown));
  });
}

// An X server of the test's own with a window manager of the kind on it (openbox unless
// said), and a local server that defines the popup at each login and records what the
// client sends, for every run of the case.
class PopupFrame : public ::testing::Test {
protected:
  explicit PopupFrame(manager_kind kind = manager_kind::openbox) : kind(kind), desktop(kind) {}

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

  // How a run ends: "//quit" typed, or the main window's close box and "Exit Program" in
  // the dialog that asks first while a character plays.
  enum class run_end { quit, close_box };

  // One run of the client from home: drive works it once a character plays (from a thread
  // of its own), then the end ends it, which saves. Whether drive succeeded and the client
  // ended well.
  bool run_client(const temp_dir& home, const std::function<bool()>& drive,
                  run_end end = run_end::quit) {
    bool driven = false;
    const test_support::process_result result = test_support::run_driven(
        {QUENDRIS_EXECUTABLE},
        {"HOME=" + home.path(), "DISPLAY=" + desktop.name(), "QUENDRIS_SERVER_HOST=127.0.0.1",
         "QUENDRIS_SERVER_PORT=" + std::to_string(server->port),
         "QUENDRIS_TLS_CA_FILE=" + certs.file("ca.pem")},
        home.path(), [&] {
          const bool playing = wait_title(playing_window);
          if (!playing) ADD_FAILURE() << "the client's window never named a character playing";
          driven = playing && drive();
          if (end == run_end::close_box &&
              test_support::close_frame("Quendris - Player Wanderer") &&
              wait_title("'^Logoff Warning$'")) {
            xdotool("key alt+e");
            return;
          }
          activate("'^Quendris( - Player Wanderer)?$'");
          type_line("//quit");
        });
    EXPECT_EQ(result.exit_status, 0) << result.output;
    return driven && result.exit_status == 0;
  }

  // The main window titled so shown, and active.
  bool wait_title(const char* title) const {
    const std::string search = std::string("search --onlyvisible --name ") + title;
    return wait_until([&] { return xdotool(search) == 0; }) && activate(title);
  }
  // The window titled so given the keyboard: by the window manager, or with none by the X
  // server itself.
  bool activate(const char* title) const {
    return xdotool(std::string("search --onlyvisible --name ") + title +
                   (kind == manager_kind::none ? " windowfocus --sync" : " windowactivate --sync")) ==
           0;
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
        const std::string all = test_support::read_file(record());
        ADD_FAILURE() << "the client sent no line; the server's record ends with "
                      << all.substr(all.size() > 400 ? all.size() - 400 : 0);
        return false;
      }
    }
    const bool framed = wait_shown(notes, shown, wanted);
    EXPECT_TRUE(framed) << "the popup's frame is " << shown.width << "x" << shown.height
                        << " at " << shown.x << "," << shown.y << ", its client area "
                        << shown.client_width << "x" << shown.client_height;
    return framed;
  }

  // The client has handled all that the X server told it before now, a window's mapping
  // among it, and the X server has what the client asked in answer (where the window is to
  // stand): a move by the player from now on comes after it, as a player moves a window
  // seen where the client put it. Two lines typed in turn reach the server: the client
  // reads the second's keys from the X server only after sending what it asked while
  // handling what came before the first.
  bool caught_up() const {
    for (int line = 0; line < 2; ++line) {
      const size_t looks = recorded("look\n");
      type_line("look");
      if (!recorded_times("look\n", looks + 1)) return false;
    }
    return true;
  }

  // Ctrl+1 puts "Notes" away: the client tells the server, and the window manager lets the
  // window go.
  bool put_notes_away() {
    const size_t closed = recorded("qvlwindow close Notes");
    xdotool("key ctrl+1");
    managed_frame shown;
    return recorded_times("qvlwindow close Notes", closed + 1) &&
           wait_until([&] { return !test_support::read_shown_window(notes, shown); });
  }

  const manager_kind kind;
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

// The frame shown is the one the window manager says it puts around the client area: not
// one still being made (fluxbox first shows a shorter frame, and sizes the client area
// anew after a move of the frame, in steps of its own).
bool framed_whole(const managed_frame& shown) {
  managed_frame reported;
  return test_support::read_managed_frame(notes, reported) && reported.x == shown.x &&
         reported.y == shown.y && reported.width == shown.width &&
         reported.height == shown.height && reported.client_x == shown.client_x &&
         reported.client_y == shown.client_y && reported.client_width == shown.client_width &&
         reported.client_height == shown.client_height;
}

// The place stored is the client area's corner, the size the frame's.
::testing::AssertionResult stored_as(const stored_geometry& stored, const managed_frame& frame) {
  if (stored.x == frame.client_x && stored.y == frame.client_y && stored.width == frame.width &&
      stored.height == frame.height)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "stored " << stored.width << "x" << stored.height << " at " << stored.x << ","
         << stored.y << ", shown " << frame.width << "x" << frame.height << " with its client "
         << "area at " << frame.client_x << "," << frame.client_y;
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
  ASSERT_TRUE(run_client(unopened, [this] {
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

// On each desktop that maximises a window (openbox; xfwm4 and icewm, which move the window
// to the screen's corner before they say it is maximised).
class MaximisedOnEachDesktop : public PopupFrame,
                               public ::testing::WithParamInterface<manager_kind> {
protected:
  MaximisedOnEachDesktop() : PopupFrame(GetParam()) {}
};

// Maximised by the player when the client quits, shown or put away, the popup comes back
// at the next start not maximised, at the place and size it had before, whole on the
// screen.
TEST_P(MaximisedOnEachDesktop, APopupMaximisedAtTheQuitComesBackAtItsOwnPlaceAndSize) {
  int screen_width = 0, screen_height = 0;
  ASSERT_TRUE(test_support::screen_size(screen_width, screen_height));
  for (const bool put_away : {false, true}) {
    SCOPED_TRACE(put_away ? "put away maximised" : "shown maximised");
    temp_dir home;
    managed_frame own;
    ASSERT_TRUE(run_client(home, [&] {
      managed_frame opened;
      if (!open_notes(opened) || !caught_up()) return false;
      // Moved by the player first, so its own place is none the client chose.
      test_support::move_frame(notes, 300, 200);
      if (!wait_shown(notes, own,
                      [](const managed_frame& frame) { return frame.x == 300 && frame.y == 200; }) ||
          !caught_up())
        return false;
      // Maximised once the client has had the move, as a player maximises a window seen
      // where it was moved: the client reads the window manager's state when it handles a
      // move, and a move handled only after the maximise would count as the maximise's.
      test_support::maximise_frame(notes);
      // Its client area as wide as the screen (icewm puts the frame's borders off it).
      managed_frame maximised;
      if (!wait_shown(notes, maximised, [&](const managed_frame& frame) {
            return frame.client_width == screen_width;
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

// Each case named by its desktop.
std::string desktop_name(const ::testing::TestParamInfo<manager_kind>& info) {
  return test_support::manager_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(Desktops, MaximisedOnEachDesktop,
                         ::testing::Values(manager_kind::openbox, manager_kind::xfwm4,
                                           manager_kind::icewm),
                         desktop_name);

// The player's passing states of a window, on each desktop that has them: a popup maximised,
// rolled up or minimised comes back at the place and size the player gave it, within the
// run and at the next start, however the run ended; the size kept is never the state's.
class PassingStatesOnEachDesktop : public PopupFrame,
                                   public ::testing::WithParamInterface<manager_kind> {
protected:
  PassingStatesOnEachDesktop() : PopupFrame(GetParam()) {}
};

TEST_P(PassingStatesOnEachDesktop, APopupComesBackFromEachPassingStateAtItsOwnPlaceAndSize) {
  int screen_width = 0, screen_height = 0;
  ASSERT_TRUE(test_support::screen_size(screen_width, screen_height));
  const auto maximised = [&](const managed_frame& frame) {
    return test_support::shown_maximised(notes) && frame.width >= screen_width * 9 / 10;
  };
  // Some window managers take the rolled-up window itself off the screen.
  const auto rolled_up = [] {
    return test_support::shown_with_state(notes, "_NET_WM_STATE_SHADED");
  };
  // The client has had the state: lines typed, as the player types them, in the main
  // window (a popup rolled up or minimised keeps no keyboard).
  const auto caught_up_in_main = [this] { return activate(playing_window) && caught_up(); };
  // What the player does once the popup stands at its own place and size (own); false when
  // the window manager did not carry it out.
  struct passing_state {
    const char* name;
    run_end end;
    std::function<bool(const managed_frame& own)> play;
    // The desktop the state is not played on, none when manager_kind::none.
    manager_kind not_on = manager_kind::none;
  };
  const passing_state states[] = {
      // Shown again maximised, as it was put away, and unmaximised: its own place and size
      // come back in the run, and the maximised size is kept for none.
      {"maximised, put away, shown again and unmaximised", run_end::quit,
       [&](const managed_frame& own) {
         managed_frame shown;
         test_support::maximise_frame(notes);
         if (!wait_shown(notes, shown, maximised) || !caught_up() || !put_notes_away() ||
             !open_notes(shown, maximised) || !caught_up())
           return false;
         test_support::unmaximise_frame(notes);
         const bool back = wait_shown(notes, shown, like(own, true));
         EXPECT_TRUE(back) << "unmaximised, the popup is " << shown.width << "x"
                           << shown.height << " at " << shown.x << "," << shown.y;
         return back && caught_up();
       }},
      {"rolled up", run_end::close_box,
       [&](const managed_frame&) {
         test_support::roll_up_frame(notes);
         const bool up = wait_until(rolled_up);
         EXPECT_TRUE(up) << "not rolled up";
         return up && caught_up_in_main();
       }},
      {"rolled up and maximised", run_end::quit,
       [&](const managed_frame&) {
         test_support::roll_up_frame(notes);
         if (!wait_until(rolled_up) || !caught_up_in_main()) return false;
         test_support::maximise_frame(notes);
         return wait_until([] { return test_support::shown_maximised(notes); }) &&
                caught_up_in_main();
       }},
      {"minimised", run_end::close_box,
       [&](const managed_frame&) {
         test_support::minimise_frame(notes);
         managed_frame shown;
         const bool minimised =
             wait_until([&] { return !test_support::read_shown_window(notes, shown); });
         EXPECT_TRUE(minimised) << "not minimised";
         const bool typed = minimised && caught_up_in_main();
         EXPECT_TRUE(typed) << "no line typed in the main window";
         return typed;
       },
       // openbox minimises the main window with its popup and shows both again together:
       // the popup never stays minimised while the player plays on.
       manager_kind::openbox},
  };
  for (const passing_state& state : states) {
    if (kind == state.not_on) continue;
    SCOPED_TRACE(std::string(state.name) +
                 (state.end == run_end::quit ? ", then //quit" : ", then the close box"));
    temp_dir home;
    managed_frame own;
    ASSERT_TRUE(run_client(
        home,
        [&] {
          managed_frame opened;
          if (!open_notes(opened) || !caught_up()) return false;
          // Moved and sized by the player first, so its own place and size are none the
          // client chose, and the client has had them before the state comes.
          test_support::move_frame(notes, 300, 200);
          if (!wait_shown(notes, opened, [](const managed_frame& frame) {
                return frame.x == 300 && frame.y == 200 && framed_whole(frame);
              })) {
            ADD_FAILURE() << "not moved: at " << opened.x << "," << opened.y;
            return false;
          }
          const int width = opened.width + 60, height = opened.height + 40;
          test_support::player_resize(notes, width, height);
          // The client area too, which some window managers size after the frame.
          const int client_width = opened.client_width + 60,
                    client_height = opened.client_height + 40;
          if (!wait_shown(notes, own, [&](const managed_frame& frame) {
                return frame.x == 300 && frame.y == 200 && frame.width == width &&
                       frame.height == height && frame.client_width == client_width &&
                       frame.client_height == client_height;
              })) {
            ADD_FAILURE() << "not sized: " << own.width << "x" << own.height << " (client area "
                          << own.client_width << "x" << own.client_height << ") at " << own.x
                          << "," << own.y << ", not " << width << "x" << height
                          << " (client area " << client_width << "x" << client_height << ")";
            return false;
          }
          return caught_up() && state.play(own);
        },
        state.end));
    EXPECT_TRUE(stored_as(stored_notes(home), own));
    managed_frame again;
    ASSERT_TRUE(run_client(home, [&] { return open_notes(again, like(own, true)); }))
        << "left by the player " << own.width << "x" << own.height << " (client area "
        << own.client_width << "x" << own.client_height << ") at " << own.x << "," << own.y
        << "; client area now " << again.client_width << "x" << again.client_height;
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, PassingStatesOnEachDesktop,
                         ::testing::Values(manager_kind::openbox, manager_kind::xfwm4,
                                           manager_kind::icewm, manager_kind::fluxbox),
                         desktop_name);

// The same on each desktop players run: a character, Wanderer, whose map stands in its own
// frame, and another one, Rover, whose map frame stands elsewhere.
class OnEachDesktop : public PopupFrame, public ::testing::WithParamInterface<manager_kind> {
protected:
  OnEachDesktop() : PopupFrame(GetParam()) {}

  // The character files, Wanderer's with the popup records given; Rover the last one
  // played.
  static void write_characters(const temp_dir& home, const std::string& wanderer_popups = "") {
    const std::string folder = home.file(".Quendris");
    std::filesystem::create_directories(folder + "/char_configs");
    last_played(home, "Rover");
    test_support::write_file(folder + "/char_configs/Rover.cfg",
                             "<single_config>\n  <name>Rover</name>\n"
                             "  <automap_docked>0</automap_docked>\n"
                             "  <automap_display>1</automap_display>\n"
                             "  <automap_frame_x>900</automap_frame_x>\n"
                             "  <automap_frame_y>600</automap_frame_y>\n"
                             "  <automap_frame_client_place>1</automap_frame_client_place>\n"
                             "</single_config>\n");
    test_support::write_file(folder + "/char_configs/Wanderer.cfg",
                             "<single_config>\n  <name>Wanderer</name>\n"
                             "  <automap_docked>0</automap_docked>\n"
                             "  <automap_display>1</automap_display>\n"
                             "  <popup_window_list>\n" + wanderer_popups +
                             "  </popup_window_list>\n</single_config>\n");
  }
  // The system file naming the character played last.
  static void last_played(const temp_dir& home, const std::string& name) {
    test_support::write_file(home.file(".Quendris/quendris.cfg"),
                             "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                             "<system_config_list>\n  <curr_config>" + name +
                             "</curr_config>\n</system_config_list>\n");
  }
};

// The window moved as the player moves it on this desktop, to x, y: the window manager puts
// either the frame's corner or the client area's there. shown: where it then stands.
bool moved_to(const char* title, int x, int y, managed_frame& shown) {
  test_support::player_move(title, x, y);
  return wait_shown(title, shown, [&](const managed_frame& frame) {
    return (frame.x == x && frame.y == y) || (frame.client_x == x && frame.client_y == y);
  });
}

// A client area within 2 pixels of the one given.
std::function<bool(const managed_frame&)> near(const managed_frame& given) {
  return [given](const managed_frame& frame) {
    return abs(frame.client_x - given.client_x) <= 2 && abs(frame.client_y - given.client_y) <= 2;
  };
}

::testing::AssertionResult stands_at(const char* title, const managed_frame& shown,
                                     const managed_frame& place) {
  if (near(place)(shown)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << title << " has its client area at " << shown.client_x << "," << shown.client_y
         << ", left by the player at " << place.client_x << "," << place.client_y;
}

// Moved once, the map frame and the popup come back where the player left them at every
// start after, shown or put away at the quit, and after another character played.
TEST_P(OnEachDesktop, TheMapFrameAndAPopupComeBackWhereThePlayerMovedThemAtEachStart) {
  temp_dir home;
  write_characters(home);
  managed_frame map_place, notes_place;
  ASSERT_TRUE(run_client(home, [&] {
    managed_frame shown;
    return wait_shown(map_frame, shown) && open_notes(shown) && caught_up() &&
           moved_to(map_frame, 700, 150, map_place) && moved_to(notes, 250, 420, notes_place);
  }));
  for (const int start : {2, 3, 4}) {
    SCOPED_TRACE("start " + std::to_string(start));
    // Rover played in between: the map frame comes up at Rover's place, then goes to
    // Wanderer's at the login.
    if (start == 3) last_played(home, "Rover");
    managed_frame map_again, notes_again;
    ASSERT_TRUE(run_client(home, [&] {
      wait_shown(map_frame, map_again, near(map_place));
      if (!open_notes(notes_again)) return false;
      wait_shown(notes, notes_again, near(notes_place));
      return start != 3 || put_notes_away();
    }));
    EXPECT_TRUE(stands_at(map_frame, map_again, map_place));
    EXPECT_TRUE(stands_at(notes, notes_again, notes_place));
  }
}

// Sized by the player on the desktop, the popup opens at that size after a restart.
TEST_P(OnEachDesktop, APopupComesBackAtTheSizeThePlayerGaveIt) {
  temp_dir home;
  managed_frame sized;
  ASSERT_TRUE(run_client(home, [&] {
    managed_frame shown;
    if (!open_notes(shown) || !caught_up() || !wait_shown(notes, shown)) return false;
    const int width = shown.width + 120, height = shown.height + 80;
    test_support::player_resize(notes, width, height);
    // The client area too, which openbox sizes after the frame.
    const int client_width = shown.client_width + 120,
              client_height = shown.client_height + 80;
    return wait_shown(notes, sized, [&](const managed_frame& frame) {
      return frame.width == width && frame.height == height &&
             frame.client_width == client_width && frame.client_height == client_height;
    });
  }));
  const stored_geometry stored = stored_notes(home);
  EXPECT_EQ(stored.width, sized.width);
  EXPECT_EQ(stored.height, sized.height);
  managed_frame again;
  ASSERT_TRUE(run_client(home, [&] { return open_notes(again, like(sized)); }))
      << "sized by the player " << sized.width << "x" << sized.height << " (client area "
      << sized.client_width << "x" << sized.client_height << ")";
}

// The map frame at the screen's edge, on each desktop but icewm (which this case does not
// follow yet: its pushed frame does not come back as the case has it).
class AtTheEdgeOnEachDesktop : public OnEachDesktop {};

// An earlier release stored a popup maximised at the quit at -1, -1 with the screen's size
// (its frame's corner): the popup opens whole on the screen, and the client does not
// maximise it.
TEST_P(OnEachDesktop, APopupStoredAtTheScreensSizeOpensWholeOnTheScreen) {
  int screen_width = 0, screen_height = 0;
  ASSERT_TRUE(test_support::screen_size(screen_width, screen_height));
  temp_dir home;
  write_characters(home, "    <single_popup_window>\n      <name>Notes</name>\n"
                         "      <x>-1</x>\n      <y>-1</y>\n"
                         "      <width>" + std::to_string(screen_width) + "</width>\n"
                         "      <height>" + std::to_string(screen_height) + "</height>\n"
                         "    </single_popup_window>\n");
  managed_frame shown;
  ASSERT_TRUE(run_client(home, [&] {
    if (!open_notes(shown, [&](const managed_frame& frame) {
          return frame.x >= 0 && frame.y >= 0 && frame.x + frame.width <= screen_width &&
                 frame.y + frame.height <= screen_height;
        }))
      return false;
    // Read while the client shows it. The client does not maximise it; xfwm4 maximises a
    // window whose frame is as large as the work area, by a rule of its own.
    if (kind != manager_kind::xfwm4) {
      EXPECT_FALSE(test_support::shown_maximised(notes));
    }
    return true;
  }));
}

// A setting of Wanderer's file given a value: the element replaced where the file has it,
// else added.
void set_setting(const temp_dir& home, const std::string& name, const std::string& value) {
  const std::string path = home.file(".Quendris/char_configs/Wanderer.cfg");
  std::string file = test_support::read_file(path);
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  const size_t at = file.find(open);
  if (at == std::string::npos) {
    file.insert(file.find("</single_config>"), "  " + open + value + close + "\n");
  } else {
    const size_t from = at + open.size();
    file.replace(from, file.find(close, from) - from, value);
  }
  test_support::write_file(path, file);
}

// A frame standing where the one given stands, its client area too.
std::function<bool(const managed_frame&)> at(const managed_frame& given) {
  return [given](const managed_frame& frame) {
    return frame.x == given.x && frame.y == given.y && frame.client_x == given.client_x &&
           frame.client_y == given.client_y;
  };
}

std::string places(const managed_frame& dragged, const managed_frame& shown) {
  return "dragged to " + std::to_string(dragged.x) + "," + std::to_string(dragged.y) +
         " (client area at " + std::to_string(dragged.client_x) + "," +
         std::to_string(dragged.client_y) + "), shown at " + std::to_string(shown.x) + "," +
         std::to_string(shown.y) + " (client area at " + std::to_string(shown.client_x) + "," +
         std::to_string(shown.client_y) + ")";
}

// The player drags the popup as it first appears, before the client has handled its
// mapping (the client stands stopped from the mapping until the window manager has carried
// the drag out): the drag comes after the client asked for the popup's place, so the popup
// stays where the player put it, and the quit keeps that place.
TEST_P(OnEachDesktop, APopupDraggedAsItAppearsStaysWhereThePlayerPutIt) {
  temp_dir home;
  managed_frame dragged, shown;
  ASSERT_TRUE(run_client(home, [&] {
    test_support::mapping_catcher catcher(notes);
    bool caught = false;
    std::thread drag([&] {
      caught = catcher.act_at_mapping([&] { return moved_to(notes, 420, 300, dragged); },
                                      event_bound_ms);
    });
    managed_frame opened;
    const bool open = open_notes(opened);
    drag.join();
    if (!caught) ADD_FAILURE() << "no drag as the popup appeared";
    return open && caught && caught_up() && wait_shown(notes, shown, at(dragged));
  })) << places(dragged, shown);
  EXPECT_TRUE(stored_as(stored_notes(home), dragged));
}

// The same for the map's own frame as the client starts, at the place kept for the
// character. The login lays the frame out again while its first showing is held back;
// a size asked for then would reach the window manager after the drag (openbox answers it
// with the client area where the drag put the frame's corner).
TEST_P(OnEachDesktop, TheMapFrameDraggedAsItAppearsStaysWhereThePlayerPutIt) {
  temp_dir home;
  write_characters(home);
  last_played(home, "Wanderer");
  set_setting(home, "automap_frame_x", "300");
  set_setting(home, "automap_frame_y", "200");
  set_setting(home, "automap_frame_client_place", "1");
  test_support::mapping_catcher catcher(map_frame);
  managed_frame dragged, shown;
  std::future<bool> caught = std::async(std::launch::async, [&] {
    return catcher.act_at_mapping([&] { return moved_to(map_frame, 700, 150, dragged); },
                                  event_bound_ms);
  });
  ASSERT_TRUE(run_client(home, [&] {
    if (!caught.get()) {
      ADD_FAILURE() << "no drag as the map frame appeared";
      return false;
    }
    return caught_up() && wait_shown(map_frame, shown, at(dragged));
  })) << places(dragged, shown);
  const std::string file =
      test_support::read_file(home.file(".Quendris/char_configs/Wanderer.cfg"));
  EXPECT_EQ(element(file, "automap_frame_x"), dragged.client_x);
  EXPECT_EQ(element(file, "automap_frame_y"), dragged.client_y);
}

// The player pushes the map frame below the screen, so that only a strip of its title bar
// shows: at the next start it comes up wholly on the screen, as near that place as it can,
// with the channel window shown or not; left with enough of its map showing at the screen's
// edge, it comes back as left.
TEST_P(AtTheEdgeOnEachDesktop, TheMapFramePushedBelowTheScreenComesBackWhollyOnIt) {
  int screen_width = 0, screen_height = 0;
  ASSERT_TRUE(test_support::screen_size(screen_width, screen_height));
  temp_dir home;
  write_characters(home);
  last_played(home, "Wanderer");
  // A place kept: the frame is not placed again over the main window once that is mapped,
  // which could come after the player's move.
  set_setting(home, "automap_frame_x", "300");
  set_setting(home, "automap_frame_y", "200");
  set_setting(home, "automap_frame_client_place", "1");
  // Part of the map past the right edge and the bottom, most of it on the screen.
  managed_frame at_edge;
  ASSERT_TRUE(run_client(home, [&] {
    managed_frame shown;
    return wait_shown(map_frame, shown,
                      [](const managed_frame& frame) {
                        return frame.client_x == 300 && frame.client_y == 200;
                      }) &&
           moved_to(map_frame, screen_width - 100, screen_height - 120, at_edge);
  }));
  managed_frame again, pushed;
  ASSERT_TRUE(run_client(home, [&] {
    wait_shown(map_frame, again, near(at_edge));
    // Pushed down until fewer than 16 rows of the map show (the window manager may keep
    // the title bar on the screen).
    test_support::player_move(map_frame, screen_width - 36, screen_height - 8);
    return wait_shown(map_frame, pushed, [&](const managed_frame& frame) {
      return frame.client_y > screen_height - 16 && frame.client_x > screen_width - 100;
    });
  }));
  EXPECT_TRUE(stands_at(map_frame, again, at_edge));
  for (const char* channel : {"0", "1"}) {
    SCOPED_TRACE(std::string("channel window ") + channel);
    set_setting(home, "channel_window_enable", channel);
    managed_frame back;
    ASSERT_TRUE(run_client(home, [&] {
      // Wholly on the screen, in its bottom right corner: as near as can be.
      return wait_shown(map_frame, back, [&](const managed_frame& frame) {
        return frame.x == screen_width - frame.width && frame.y == screen_height - frame.height;
      });
    })) << "the map frame is " << back.width << "x" << back.height << " at " << back.x << ","
        << back.y;
  }
}

// Whether a frame, since the window manager mapped it, stood where it stands now (the
// places its frame took, from the X server's news); on failure, those places.
::testing::AssertionResult mapped_where_it_stands(
    const std::vector<test_support::frame_recorder::place>& places) {
  if (places.empty()) return ::testing::AssertionFailure() << "no mapping was heard of";
  std::string taken;
  bool steady = true;
  for (const test_support::frame_recorder::place& at : places) {
    steady = steady && at.x == places.back().x && at.y == places.back().y;
    taken += " " + std::to_string(at.x) + "," + std::to_string(at.y);
  }
  if (steady) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the frame was mapped and moved at" << taken;
}

// A popup left partly off the left or the right edge of the screen, its middle still on
// it, comes back there at every start, whether the map's own frame and the channel window
// are shown or not, and the quit keeps that place. Shown before the map frame, the popup is
// the first window of its kind of frame in the run: the toolkit maps it 2 by 1 pixels large
// before it lays it out, and openbox keeps so small a window's move within a few pixels of
// the edge. openbox and icewm pull a window that a program places partly off the screen
// wholly onto it, unless the place is the player's own.
class PopupAtTheEdgeOnEachDesktop : public OnEachDesktop {};

TEST_P(PopupAtTheEdgeOnEachDesktop, APopupPartlyOffAnEdgeComesBackThereWhateverElseIsShown) {
  int screen_width = 0, screen_height = 0;
  ASSERT_TRUE(test_support::screen_size(screen_width, screen_height));
  struct edge_case {
    const char* edge;
    int x, y, width, height;  // the client area's corner, the frame's size
  };
  const edge_case cases[] = {
      {"left", -180, 310, 362, 187},
      {"right", screen_width - 180, 500, 240, 187},
  };
  for (const edge_case& edge : cases) {
    for (const char* docked : {"1", "0"}) {
      for (const char* channel : {"0", "1"}) {
        SCOPED_TRACE(std::string(edge.edge) + " edge, " +
                     (*docked == '1' ? "map docked" : "map frame shown") + ", channel window " +
                     channel);
        temp_dir home;
        write_characters(home, "    <single_popup_window>\n      <name>Notes</name>\n"
                               "      <x>" + std::to_string(edge.x) + "</x>\n"
                               "      <y>" + std::to_string(edge.y) + "</y>\n"
                               "      <width>" + std::to_string(edge.width) + "</width>\n"
                               "      <height>" + std::to_string(edge.height) + "</height>\n"
                               "      <client_place>1</client_place>\n"
                               "    </single_popup_window>\n");
        last_played(home, "Wanderer");
        set_setting(home, "automap_docked", docked);
        set_setting(home, "channel_window_enable", channel);
        const auto at_place = [&](const managed_frame& frame) {
          return frame.client_x == edge.x && frame.client_y == edge.y;
        };
        managed_frame shown;
        ASSERT_TRUE(run_client(home, [&] {
          if (!open_notes(shown, at_place)) return false;
          if (kind != manager_kind::openbox) return true;
          // Shown again, openbox maps it there, never first wholly on the screen. (At its
          // first showing the toolkit may map it tiny at 0,0 first; xfwm4 maps it wholly
          // on the screen and i3 its frame's corner at the place, and the client moves it
          // once it is mapped.)
          if (!put_notes_away()) return false;
          test_support::frame_recorder recorder;
          if (!open_notes(shown, at_place)) return false;
          EXPECT_TRUE(mapped_where_it_stands(recorder.places_since_mapping(notes)));
          return true;
        }));
        const stored_geometry stored = stored_notes(home);
        EXPECT_EQ(stored.x, edge.x);
        EXPECT_EQ(stored.y, edge.y);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Desktops, OnEachDesktop,
                         ::testing::Values(manager_kind::openbox, manager_kind::xfwm4,
                                           manager_kind::icewm, manager_kind::i3,
                                           manager_kind::none),
                         desktop_name);
INSTANTIATE_TEST_SUITE_P(Desktops, AtTheEdgeOnEachDesktop,
                         ::testing::Values(manager_kind::openbox, manager_kind::xfwm4,
                                           manager_kind::i3, manager_kind::none),
                         desktop_name);
INSTANTIATE_TEST_SUITE_P(Desktops, PopupAtTheEdgeOnEachDesktop,
                         ::testing::Values(manager_kind::openbox, manager_kind::xfwm4,
                                           manager_kind::icewm, manager_kind::i3,
                                           manager_kind::none),
                         desktop_name);

}  // namespace
