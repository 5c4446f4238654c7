// Runs the real client under the test's display and checks its boot and exit.
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/as_player.h"
#include "tests/support/driven_client.h"
#include "tests/support/game_server_process.h"
#include "tests/support/private_display.h"
#include "tests/support/test_support.h"

namespace {

using test_support::count_entries;
using test_support::run_process;
using test_support::temp_dir;

// The boot has got through the library's start and built the main window, whose packet
// link has tried the game server (nothing answers there in the tests, or not as the
// server): its first log line is in the logfile of the configuration directory.
bool boot_finished(const std::string& config_directory) {
  return test_support::read_file(config_directory + "/ovrelin_log.txt")
             .find("Outgoing connection to remote server 'quendris'") != std::string::npos;
}

bool is_fifo(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// How long a started client may run before the test ends it; a booted one is ended at
// once, so this only bounds a boot that never finishes.
constexpr int run_ms = test_support::event_bound_ms;

// Runs the client (its command and environment, in home) while a driver waits for its
// window with focus_window and types "//quit" into it; a client whose window never comes
// (one held in an open, say) is ended once the driver has given up on it. The quit was
// typed and ended the client with status 0.
void expect_quit_once_shown(const std::vector<std::string>& command,
                            const std::vector<std::string>& environment,
                            const std::string& home, const std::function<bool()>& focus_window) {
  std::atomic<bool> quit{false};
  std::atomic<bool> gave_up{false};
  std::thread driver([&] {
    if (!focus_window()) {
      gave_up = true;
      return;
    }
    test_support::type_line("//quit");
    quit = true;
  });
  const test_support::process_result result =
      run_process(command, environment, home, 2 * run_ms, [&] { return gave_up.load(); });
  driver.join();
  EXPECT_TRUE(quit) << result.output;
  EXPECT_EQ(result.exit_status, 0) << result.output;
}

TEST(AppBoot, RunsWithLauncherArgumentsUntilEnded) {
  temp_dir home;
  test_support::process_result result = run_process(
      {QUENDRIS_EXECUTABLE, "-l", "2.1", "-n", "--unknown"}, {"HOME=" + home.path()},
      home.path(), run_ms, [&] { return boot_finished(home.file(".Quendris")); });
  // Ended by the test once booted: the launcher arguments, an
  // unknown one included, did not stop the boot, which got through to the library's signal
  // handlers (they end the process with status 6 on SIGTERM).
  EXPECT_TRUE(boot_finished(home.file(".Quendris"))) << result.output;
  EXPECT_EQ(result.exit_status, 6) << result.output;
  EXPECT_NE(result.output.find("Signal 15 caught.  Exiting."), std::string::npos);
}

TEST(AppBoot, FreshHomeGetsAPrivateConfigDirectory) {
  temp_dir home;
  temp_dir work;
  test_support::process_result result =
      run_process({QUENDRIS_EXECUTABLE}, {"HOME=" + home.path()}, work.path(), run_ms,
                  [&] { return boot_finished(home.file(".Quendris")); });
  EXPECT_TRUE(boot_finished(home.file(".Quendris"))) << result.output;
  struct stat st;
  ASSERT_EQ(lstat(home.file(".Quendris").c_str(), &st), 0) << result.output;
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Nothing was made in the start-up directory: the other candidates were not needed.
  EXPECT_EQ(count_entries(work.path()), 0);
}

// The client works in its configuration directory, yet a relative trusted CA file counts
// from where it was started; a boot that fails on it says so where it was started from.
TEST(AppBoot, ARelativeCaFileCountsFromTheStartDirectoryAndAFailedBootSaysSo) {
  temp_dir home;
  temp_dir work;
  ASSERT_TRUE(test_support::make_test_certificates(work.path()));
  test_support::process_result result = run_process(
      {QUENDRIS_EXECUTABLE}, {"HOME=" + home.path(), "QUENDRIS_TLS_CA_FILE=ca.pem"},
      work.path(), run_ms, [&] { return boot_finished(home.file(".Quendris")); });
  EXPECT_TRUE(boot_finished(home.file(".Quendris"))) << result.output;

  temp_dir other_home;
  result = run_process({QUENDRIS_EXECUTABLE},
                       {"HOME=" + other_home.path(), "QUENDRIS_TLS_CA_FILE=missing.pem"},
                       work.path(), run_ms);
  EXPECT_EQ(result.exit_status, 1) << result.output;
  EXPECT_NE(result.output.find("Boot failed, unable to start main server loop.  The reason is "
                               "in '" + other_home.file(".Quendris") + "/ovrelin_log.txt'.\n"),
            std::string::npos)
      << result.output;
  EXPECT_NE(test_support::read_file(other_home.file(".Quendris/ovrelin_log.txt"))
                .find("unable to load trusted CA file 'missing.pem'"),
            std::string::npos);
}

// A FIFO at one of the client's own file names, which no one writes or reads and which
// would hold an open for ever: the settings files (the system file, the previous
// character's file and the older file of that name) and the logfile. The window shows and
// "//quit" ends the client with status 0. A settings file's FIFO is kept aside as a
// damaged file is, with a line in the log; the log's is left as it is, unwritten.
TEST(AppBoot, AFifoAtOneOfTheClientsOwnFilesHoldsNeitherTheStartNorTheQuit) {
  test_support::private_display display;
  ASSERT_FALSE(display.name.empty());
  setenv("DISPLAY", display.name.c_str(), 1);
  const std::string log_name = "ovrelin_log.txt";
  for (const std::string name :
       {"quendris.cfg", "char_configs/Wanderer.cfg", "Wanderer.cfg", "ovrelin_log.txt"}) {
    SCOPED_TRACE(name);
    temp_dir home;
    const std::string folder = home.file(".Quendris");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder + "/char_configs").c_str(), 0700), 0);
    // The previous character, whose file the start reads.
    if (name != "quendris.cfg") {
      test_support::write_file(folder + "/quendris.cfg",
                               "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                               "<system_config_list>\n  <curr_config>Wanderer</curr_config>\n"
                               "</system_config_list>\n");
    }
    const std::string fifo = folder + "/" + name;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    test_support::startup_port startup;
    ASSERT_GT(startup.port, 0);
    expect_quit_once_shown(
        {QUENDRIS_EXECUTABLE},
        {"HOME=" + home.path(), "DISPLAY=" + display.name, "QUENDRIS_SERVER_HOST=127.0.0.1",
         startup.environment()},
        home.path(), [&] { return test_support::focus_client_window(startup); });
    if (name == log_name) {
      EXPECT_TRUE(is_fifo(fifo));
      continue;
    }
    EXPECT_TRUE(is_fifo(fifo + ".bad"));
    EXPECT_NE(test_support::read_file(folder + "/" + log_name)
                  .find("config file '" + name + "' is not a regular file"),
              std::string::npos);
  }
}

// The settings files of a home the client is to start in; the character is "Wanderer", whom
// the local server logs in.
const std::string xml_header = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
const std::string system_settings =
    xml_header +
    "<system_config_list>\n  <uuid>0123456789abcdef0123456789abcdef</uuid>\n"
    "  <curr_config>Wanderer</curr_config>\n  <system_audio_enable>0</system_audio_enable>\n"
    "  <voting_reminders>7</voting_reminders>\n</system_config_list>\n";
std::string wanderer_settings(int automap_size) {
  return "<single_config>\n  <name>Wanderer</name>\n  <font>Monospace 11</font>\n"
         "  <automap_size>" + std::to_string(automap_size) + "</automap_size>\n"
         "  <popup_window_list>\n    <single_popup_window>\n      <name>Notes</name>\n"
         "      <x>300</x>\n    </single_popup_window>\n  </popup_window_list>\n"
         "</single_config>\n";
}

// A display of the case's own, which DISPLAY names, and the local game server of the
// options, serving one connection after another, with the certificates of a test CA that
// the player can read: where the client run as the player logs Wanderer in.
struct wanderers_game {
  explicit wanderers_game(const std::vector<std::string>& server_options)
      : certified(certify(certs)),
        server(certs.file("server.pem"), certs.file("server.key"), server_options, false) {
    setenv("DISPLAY", display.name.c_str(), 1);
  }

  // The client run as the player in home, started in start (home when empty), and ended
  // with "//quit" once the server has logged Wanderer in (the window's title names him).
  void expect_quit_once_playing(const temp_dir& home, const std::string& start = "") const {
    expect_quit_once_shown(
        test_support::player_command({QUENDRIS_EXECUTABLE}),
        {"HOME=" + home.path(), "DISPLAY=" + display.name, "XDG_RUNTIME_DIR=",
         "QUENDRIS_SERVER_HOST=127.0.0.1", "QUENDRIS_SERVER_PORT=" + std::to_string(server.port),
         "QUENDRIS_TLS_CA_FILE=" + certs.file("ca.pem")},
        start.empty() ? home.path() : start, [] {
          const std::string playing =
              "search --onlyvisible --name '^Quendris - Player Wanderer$'";
          return test_support::wait_until(
                     [&] { return test_support::xdotool(playing) == 0; }) &&
                 test_support::xdotool(playing + " windowfocus --sync") == 0;
        });
  }

  test_support::private_display display;
  temp_dir certs;
  const bool certified;  // the certificates made and the player's to read
  test_support::game_server_process server;

private:
  static bool certify(const temp_dir& certs) {
    if (!test_support::make_test_certificates(certs.path())) return false;
    test_support::give_to_player(certs.path());
    return true;
  }
};

struct file_state {
  bool there = false;
  uid_t owner = 0;
  mode_t mode = 0;
};

file_state state_of(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {true, st.st_uid, mode_t(st.st_mode & 07777)};
}

// The bytes of a file the test may not be let read (mode 000 as a user other than root).
std::string bytes_of(const std::string& path) {
  const file_state state = state_of(path);
  if (geteuid() != 0 && state.there) chmod(path.c_str(), state.mode | 0400);
  const std::string bytes = test_support::read_file(path);
  if (geteuid() != 0 && state.there) chmod(path.c_str(), state.mode);
  return bytes;
}

// Settings the client cannot read, or cannot read whole, through the real client as the
// player runs it (not root, under the player's umask 077): a start, the server's login of
// the character, and "//quit", which saves. Files another user owns with mode 000 (what a
// start under sudo that kept HOME leaves, made unreadable) are kept aside, and every file
// the player is left with can be read by the player; damaged files with every keep-aside
// name taken stay byte for byte, as do the 99 older copies; with both layouts the file
// under char_configs is the one kept; a system file behind a byte-order mark is read and
// kept. The log the client writes is the player's alone.
TEST(AppBoot, SettingsTheClientCannotReadWholeAreNeverWrittenOver) {
  if (const std::string why = test_support::player_cannot_reach_temp_dirs(); !why.empty())
    GTEST_SKIP() << why;
  const wanderers_game game({"--packet"});
  ASSERT_FALSE(game.display.name.empty());
  ASSERT_TRUE(game.certified);
  ASSERT_GT(game.server.port, 0);
  const std::string cut_system = system_settings.substr(0, system_settings.size() - 40);
  const std::string cut_character = wanderer_settings(44).substr(0, 90);
  const std::string mark = "\xEF\xBB\xBF";

  enum class setup { unopenable, no_name_left, both_layouts, byte_order_mark };
  for (const setup row : {setup::unopenable, setup::no_name_left, setup::both_layouts,
                          setup::byte_order_mark}) {
    SCOPED_TRACE(row == setup::unopenable     ? "another user's files of mode 000"
                 : row == setup::no_name_left ? "damaged, every keep-aside name taken"
                 : row == setup::both_layouts ? "both layouts"
                                              : "byte-order mark");
    temp_dir home;
    const std::string folder = home.file(".Quendris");
    const std::string system_file = folder + "/quendris.cfg";
    const std::string character_file = folder + "/char_configs/Wanderer.cfg";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder + "/char_configs").c_str(), 0700), 0);
    // What each file held before the run, and the older copies, which must stay as they are.
    std::vector<std::pair<std::string, std::string>> unchanged;
    const auto put = [&](const std::string& path, const std::string& bytes) {
      test_support::write_file(path, bytes);
      unchanged.emplace_back(path, bytes);
    };
    switch (row) {
      case setup::unopenable:
        test_support::write_file(system_file, system_settings);
        test_support::write_file(character_file, wanderer_settings(44));
        break;
      case setup::no_name_left:
        for (const std::string& path : {system_file, character_file}) {
          put(path, path == system_file ? cut_system : cut_character);
          for (int number = 1; number <= 99; ++number)
            put(path + ".bad" + (number > 1 ? std::to_string(number) : ""),
                "older copy " + std::to_string(number) + "\n");
        }
        break;
      case setup::both_layouts:
        test_support::write_file(system_file, system_settings);
        put(folder + "/Wanderer.cfg", wanderer_settings(44));
        test_support::write_file(character_file, wanderer_settings(55));
        break;
      case setup::byte_order_mark:
        test_support::write_file(system_file, mark + system_settings);
        test_support::write_file(character_file, wanderer_settings(44));
        break;
    }
    test_support::give_to_player(home.path());
    if (row == setup::unopenable) {
      for (const std::string& path : {system_file, character_file}) {
        if (geteuid() == 0) {
          ASSERT_EQ(lchown(path.c_str(), 0, 0), 0);
        }
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
      }
    }

    umask(077);
    game.expect_quit_once_playing(home);

    for (const auto& file : unchanged) EXPECT_EQ(bytes_of(file.first), file.second) << file.first;
    // The log opens on the run's first line. Every row but the byte-order mark has lines of
    // its own; that one has none (in some runs the link's close on the way out, in others,
    // ended first, not even that), so its log may or may not be there: the player's alone
    // when it is.
    const std::string log = test_support::read_file(folder + "/ovrelin_log.txt");
    const file_state log_state = state_of(folder + "/ovrelin_log.txt");
    if (row != setup::byte_order_mark) {
      EXPECT_TRUE(log_state.there);
    }
    EXPECT_EQ(log_state.mode & 077, 0u);
    switch (row) {
      case setup::unopenable:
        // The other user's files stand kept aside, as they were; the player's new ones
        // are the player's to read and write.
        EXPECT_EQ(bytes_of(system_file + ".bad"), system_settings);
        EXPECT_EQ(bytes_of(character_file + ".bad"), wanderer_settings(44));
        for (const std::string& path : {system_file, character_file}) {
          EXPECT_EQ(state_of(path + ".bad").mode, 0u) << path;
          EXPECT_EQ(state_of(path).owner, test_support::player_id()) << path;
          EXPECT_EQ(state_of(path).mode, 0600u) << path;
          EXPECT_NE(log.find("config file '" + path.substr(folder.size() + 1) +
                             "' cannot be opened"),
                    std::string::npos)
              << log;
        }
        if (geteuid() == 0) {
          for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const file_state state = state_of(entry.path());
            if (state.there && state.owner == test_support::player_id()) {
              EXPECT_EQ(state.mode & 0600, 0600u) << entry.path();
            }
          }
        }
        EXPECT_NE(bytes_of(character_file).find("<name>Wanderer</name>"), std::string::npos);
        break;
      case setup::no_name_left:
        EXPECT_NE(log.find("every name up to '.bad99' is taken"), std::string::npos) << log;
        EXPECT_FALSE(state_of(system_file + ".bad100").there);
        break;
      case setup::both_layouts:
        EXPECT_NE(test_support::read_file(character_file).find("<automap_size>55<"),
                  std::string::npos);
        EXPECT_NE(log.find("the old one stays as it is"), std::string::npos) << log;
        break;
      case setup::byte_order_mark: {
        const std::string saved = test_support::read_file(system_file);
        EXPECT_NE(saved.find("<system_audio_enable>0<"), std::string::npos) << saved;
        EXPECT_NE(saved.find("<voting_reminders>7<"), std::string::npos) << saved;
        EXPECT_EQ(log.find("kept as"), std::string::npos) << log;
        EXPECT_FALSE(state_of(system_file + ".bad").there);
        break;
      }
    }
  }
}

// The system file is the player's link into a folder that is not there (the player's
// dotfiles, not checked out on this machine). The server's "config" tag changes a setting
// of the character it logs in, and "//quit" saves: the character's file holds the change,
// the link stays as it was, no folder is made for it, and the log says why the system file
// was not saved.
TEST(AppBoot, ASystemFileLinkedIntoAMissingFolderKeepsNoCharacterFromBeingSaved) {
  if (const std::string why = test_support::player_cannot_reach_temp_dirs(); !why.empty())
    GTEST_SKIP() << why;
  const wanderers_game game({"--packet", "--behaviour", "config"});
  ASSERT_FALSE(game.display.name.empty());
  ASSERT_TRUE(game.certified);
  ASSERT_GT(game.server.port, 0);
  temp_dir home;
  const std::string folder = home.file(".Quendris");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(symlink("../dotfiles/quendris.cfg", (folder + "/quendris.cfg").c_str()), 0);
  test_support::give_to_player(home.path());
  // The login's packet carried the tag: a client that shows the login has applied it.
  game.expect_quit_once_playing(home);

  EXPECT_NE(test_support::read_file(folder + "/char_configs/Wanderer.cfg")
                .find("<direction_button_enable>1</direction_button_enable>"),
            std::string::npos);
  EXPECT_EQ(std::filesystem::read_symlink(folder + "/quendris.cfg"), "../dotfiles/quendris.cfg");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(home.file("dotfiles"))));
  const std::string log = test_support::read_file(folder + "/ovrelin_log.txt");
  EXPECT_NE(log.find("Error in OConfig::save_system_config_file(), config file 'quendris.cfg' "
                     "not saved: unable to create a temporary file for "
                     "'../dotfiles/quendris.cfg': " + std::string(strerror(ENOENT)) + ".\n"),
            std::string::npos)
      << log;
}

// The player's folder stands with their settings but takes no new file, as on a read-only
// file system (here mode 0500, which binds the player): the client, started elsewhere,
// keeps its files in .Quendris there. Its log begins with why the player's folder was
// refused, naming that folder (not the file the client tried to make in it) and the
// system's reason, before the settings load that it causes to find nothing; a game and "//quit", which saves, leave the player's folder byte for byte as it
// was, and the settings are saved in the folder in use.
TEST(AppBoot, AnOwnFolderThatTakesNoFileIsLeftAsItIsAndTheLogSaysWhyFirst) {
  if (const std::string why = test_support::player_cannot_reach_temp_dirs(); !why.empty())
    GTEST_SKIP() << why;
  const wanderers_game game({"--packet"});
  ASSERT_FALSE(game.display.name.empty());
  ASSERT_TRUE(game.certified);
  ASSERT_GT(game.server.port, 0);
  temp_dir home;
  temp_dir work;
  const std::string folder = home.file(".Quendris");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((folder + "/char_configs").c_str(), 0700), 0);
  const std::vector<std::pair<std::string, std::string>> files = {
      {folder + "/quendris.cfg", system_settings},
      {folder + "/char_configs/Wanderer.cfg", wanderer_settings(44)}};
  for (const auto& [path, bytes] : files) test_support::write_file(path, bytes);
  test_support::give_to_player(home.path());
  test_support::give_to_player(work.path());
  ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
  game.expect_quit_once_playing(home, work.path());
  ASSERT_EQ(chmod(folder.c_str(), 0700), 0);  // as the player, the case's folder goes again

  for (const auto& [path, bytes] : files) EXPECT_EQ(test_support::read_file(path), bytes) << path;
  EXPECT_EQ(count_entries(folder), 2);
  EXPECT_EQ(count_entries(folder + "/char_configs"), 1);
  const std::string kept = work.file(".Quendris");
  const std::string log = test_support::read_file(kept + "/ovrelin_log.txt");
  const std::string why = "Warning in OnInit(), the folder '" + folder + "' could not be used ('" +
                          folder + "': " + strerror(EACCES) + "); the settings, this log and "
                          "the soundpack are kept in '" + kept + "' in this run.\n";
  EXPECT_EQ(log.substr(0, why.size()), why) << log;
  EXPECT_EQ(test_support::occurrences(log, "could not be used"), 1u) << log;
  EXPECT_NE(test_support::read_file(kept + "/char_configs/Wanderer.cfg").find("<name>Wanderer"),
            std::string::npos);
}

// Two clients run at once on one home, each playing its own character against a local
// server of its own: client A plays Alice and client B plays Bob. The system file names
// Bob, so both load Bob at start; A starts first, and B once A is playing. A server with
// the "config" behaviour changes its character's setting at the login. Each client is
// ended with "//quit", which saves, in the row's order. A character file ends with the
// change of the client that made it, and a character no client changed stays byte for
// byte as it was (the files are in a shorter form than a client writes): no client writes
// back a character it did not change over another's save. In some rows the files name no
// font, only its size: the client playing the character takes the font it draws with into
// the record at the login, which is no change of the character's.
TEST(AppBoot, TwoClientsOnOneHomeWriteBackOnlyTheCharactersTheyChanged) {
  if (const std::string why = test_support::player_cannot_reach_temp_dirs(); !why.empty())
    GTEST_SKIP() << why;
  test_support::private_display display;
  ASSERT_FALSE(display.name.empty());
  // xdotool finds and focuses the clients' windows there.
  test_support::saved_environment saved({"DISPLAY"});
  setenv("DISPLAY", display.name.c_str(), 1);
  temp_dir certs;
  ASSERT_TRUE(test_support::make_test_certificates(certs.path()));
  test_support::give_to_player(certs.path());
  // The game servers by character and by whether they change the setting.
  std::map<std::pair<std::string, bool>, std::unique_ptr<test_support::game_server_process>>
      servers;
  for (const std::string name : {"Alice", "Bob"}) {
    test_support::write_file(certs.file(name + ".script"),
                             ";slogin;" + name + ";elogin;Welcome, " + name + ".\r\n> ");
    for (const bool change : {false, true}) {
      auto& server = servers[std::make_pair(name, change)];
      server = std::make_unique<test_support::game_server_process>(
          certs.file("server.pem"), certs.file("server.key"),
          std::vector<std::string>{"--packet", "--script", certs.file(name + ".script"),
                                   "--behaviour", change ? "config" : "normal"},
          false);
      ASSERT_GT(server->port, 0);
    }
  }
  const auto character_settings = [](const std::string& name, int font_size, bool font_named) {
    return "<single_config>\n  <name>" + name + "</name>\n" +
           (font_named ? "  <font>Monospace " + std::to_string(font_size) + "</font>\n" : "") +
           "  <font_size>" + std::to_string(font_size) + "</font_size>\n</single_config>\n";
  };
  const std::string changed = "<direction_button_enable>1</direction_button_enable>";

  const struct {
    const char* label;
    bool alice_changed;
    bool bob_changed;
    bool bob_quits_first;
    bool font_named;
  } rows[] = {
      {"both changed, Bob's client quits first", true, true, true, true},
      {"both changed, Alice's client quits first", true, true, false, true},
      {"only Alice changed, Bob's client quits first", true, false, true, true},
      {"only Bob changed, Alice's client quits first", false, true, false, true},
      {"neither changed, Bob's client quits first", false, false, true, true},
      {"no font named, only Alice changed, Bob's client quits first", true, false, true, false},
      {"no font named, only Bob changed, Alice's client quits first", false, true, false, false},
      {"no font named, neither changed, Alice's client quits first", false, false, false, false},
  };
  for (const auto& row : rows) {
    const std::string alice = character_settings("Alice", 13, row.font_named);
    const std::string bob = character_settings("Bob", 9, row.font_named);
    temp_dir home;
    const std::string folder = home.file(".Quendris");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder + "/char_configs").c_str(), 0700), 0);
    test_support::write_file(folder + "/quendris.cfg",
                             xml_header + "<system_config_list>\n  <curr_config>Bob</curr_config>\n"
                             "  <system_audio_enable>0</system_audio_enable>\n"
                             "</system_config_list>\n");
    test_support::write_file(folder + "/char_configs/Alice.cfg", alice);
    test_support::write_file(folder + "/char_configs/Bob.cfg", bob);
    test_support::give_to_player(home.path());

    struct client {
      std::string name;
      bool changed;
      std::thread runner;
      std::atomic<bool> given_up{false};
      test_support::process_result result;
      std::string window() const {
        return "search --onlyvisible --name '^Quendris - Player " + name + "$'";
      }
    } clients[2];
    clients[0].name = "Alice";
    clients[0].changed = row.alice_changed;
    clients[1].name = "Bob";
    clients[1].changed = row.bob_changed;
    for (client& c : clients) {
      const int port = servers[std::make_pair(c.name, c.changed)]->port;
      c.runner = std::thread([&, port] {
        c.result = run_process(
            test_support::player_command({QUENDRIS_EXECUTABLE}),
            {"HOME=" + home.path(), "DISPLAY=" + display.name, "XDG_RUNTIME_DIR=",
             "QUENDRIS_SERVER_HOST=127.0.0.1", "QUENDRIS_SERVER_PORT=" + std::to_string(port),
             "QUENDRIS_TLS_CA_FILE=" + certs.file("ca.pem")},
            home.path(), 2 * run_ms, [&] { return c.given_up.load(); });
      });
      // The next client starts once this one plays, its settings loaded.
      if (!test_support::wait_until([&] { return test_support::xdotool(c.window()) == 0; }))
        c.given_up = true;
    }
    client* order[2] = {&clients[row.bob_quits_first ? 1 : 0],
                        &clients[row.bob_quits_first ? 0 : 1]};
    for (client* c : order) {
      if (!c->given_up && test_support::xdotool(c->window() + " windowfocus --sync") == 0)
        test_support::type_line("//quit");
      else
        c->given_up = true;
      c->runner.join();
      EXPECT_EQ(c->result.exit_status, 0) << row.label << " " << c->name << c->result.output;
    }

    const std::string log = test_support::read_file(folder + "/ovrelin_log.txt");
    const struct {
      const char* name;
      bool changed;
      const std::string& before;
      const char* font_size;
    } files[] = {{"Alice", row.alice_changed, alice, "<font_size>13</font_size>"},
                 {"Bob", row.bob_changed, bob, "<font_size>9</font_size>"}};
    for (const auto& f : files) {
      const std::string after =
          test_support::read_file(folder + "/char_configs/" + f.name + ".cfg");
      if (f.changed) {
        EXPECT_NE(after.find(changed), std::string::npos) << row.label << " " << f.name << "\n"
                                                          << after << log;
        EXPECT_NE(after.find(f.font_size), std::string::npos) << row.label << " " << f.name;
      } else {
        EXPECT_EQ(after, f.before) << row.label << " " << f.name << "\n" << log;
      }
    }
  }
}

// A first start under the common umask 022 logs while its settings load (there are none
// yet), before anything else of the boot: the log made then is for no one but its owner
// and group, and so is everything else the client makes.
TEST(AppBoot, AFirstStartMakesItsLogForNoOthers) {
  temp_dir home;
  umask(022);
  test_support::process_result result =
      run_process({QUENDRIS_EXECUTABLE}, {"HOME=" + home.path()}, home.path(), run_ms,
                  [&] { return boot_finished(home.file(".Quendris")); });
  const std::string folder = home.file(".Quendris");
  ASSERT_TRUE(boot_finished(folder)) << result.output;
  EXPECT_NE(test_support::read_file(folder + "/ovrelin_log.txt")
                .find("Unable to load system config - cannot open config file"),
            std::string::npos);
  EXPECT_EQ(state_of(folder + "/ovrelin_log.txt").mode, 0640u);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat st;
    ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 027, 0u) << entry.path();
  }
}

TEST(AppBoot, WithoutHomeTheBootFails) {
  // The start-up directory would serve as a configuration directory, but without HOME the
  // client must not look further.
  temp_dir work;
  test_support::process_result result =
      run_process({QUENDRIS_EXECUTABLE}, {"HOME="}, work.path());
  EXPECT_EQ(result.exit_status, 1) << result.output;
  const std::string line = "Boot failed, unable to get at system config directory.\n";
  ASSERT_GE(result.output.size(), line.size()) << result.output;
  EXPECT_EQ(result.output.substr(result.output.size() - line.size()), line) << result.output;
  EXPECT_EQ(count_entries(work.path()), 0);
}

}  // namespace
