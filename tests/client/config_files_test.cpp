#include "client/config_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "client/config.h"
#include "client/session.h"
#include "foundation/atomic_file.h"
#include "foundation/config_dir.h"
#include "foundation/fixed_string.h"
#include "foundation/log.h"
#include "foundation/logfile.h"
#include "tests/support/as_player.h"
#include "tests/support/stub_session_host.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

std::string golden(const std::string& name) {
  return read_file(std::string(QUENDRIS_TEST_DATA_DIR) + "/" + name);
}

const char* const header = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// A fresh HOME with the configuration directory set up in it, and the debug log captured.
class ConfigFiles : public ::testing::Test {
protected:
  test_support::temp_dir home;
  test_support::log_capture log;
  std::string dir;

  void SetUp() override {
    setenv("HOME", home.path().c_str(), 1);
    ASSERT_TRUE(vesk_client_set_up_config_directory("Quendris"));
    dir = home.path() + "/.Quendris";
  }
  std::string file(const std::string& relative) const { return dir + "/" + relative; }
  void write(const std::string& relative, const std::string& content) const {
    if (relative.find('/') != std::string::npos)
      fs::create_directories(fs::path(file(relative)).parent_path());
    write_file(file(relative), content);
  }
  bool exists(const std::string& relative) const { return fs::exists(file(relative)); }
  // A system file naming the previous character, with a fixed uuid.
  void write_system(const std::string& curr_config = "") const {
    write("quendris.cfg", std::string(header) +
                              "<system_config_list>\n  <uuid>0123456789abcdef0123456789abcdef"
                              "</uuid>\n" +
                              (curr_config.empty() ? ""
                                                   : "  <curr_config>" + curr_config +
                                                         "</curr_config>\n") +
                              "</system_config_list>\n");
  }
  // Every file below HOME, relative to the configuration directory.
  std::vector<std::string> all_files() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
      if (!entry.is_directory())
        files.push_back(fs::relative(entry.path(), dir).string());
    std::sort(files.begin(), files.end());
    return files;
  }
};

// A character file holding one record; extra elements go before the closing tag.
std::string character_file(const std::string& name, const std::string& extra) {
  return "<single_config>\n  <name>" + name + "</name>\n" + extra + "</single_config>\n";
}

// A record with every field away from its default; the name has bytes that need escaping.
void customise(single_config& r) {
  r.font = "Mono <Bold> & 11";
  r.font_size = 11;
  r.button_font = "Sans 9";
  r.button_font_size = 9;
  for (const config_option_info& option : config_options) {
    int& value = r.*option.field;
    switch (option.clamp) {
      case option_clamp::low_bit: value = 1 - option.default_value; break;
      case option_clamp::none: value = option.default_value + 60; break;
      default: value = option.default_value == option.low ? option.high : option.low; break;
    }
  }
  single_popup_window first;
  first.set_name("inventory");
  first.x = -5;
  first.y = 700;
  first.width = 320;
  first.height = 200;
  single_popup_window second;
  second.set_name("who list");
  r.popups.push_front(first);
  r.popups.push_front(second);  // newest first: "who list", then "inventory"
}

// ---- saving, byte for byte ----

TEST_F(ConfigFiles, DefaultFilesAreWrittenByteForByte) {
  write_system();
  write("sound_version.cfg", "1");
  write("bootname.txt", "x");
  load_system_config();
  EXPECT_FALSE(exists("sound_version.cfg"));
  EXPECT_FALSE(exists("bootname.txt"));
  ASSERT_NE(OConfig::current(), nullptr);
  EXPECT_TRUE(OConfig::current()->is_blank());

  // A blank record is not saved and not named in the system file.
  ASSERT_TRUE(save_system_config());
  EXPECT_EQ(all_files(), std::vector<std::string>{"quendris.cfg"});
  EXPECT_EQ(read_file(file("quendris.cfg")), golden("system_default.cfg"));

  OConfig::select_config("Alice");  // the blank record becomes Alice's
  ASSERT_TRUE(save_system_config());
  EXPECT_EQ(read_file(file("char_configs/Alice.cfg")), golden("character_default.cfg"));
  EXPECT_NE(read_file(file("quendris.cfg")).find("  <curr_config>Alice</curr_config>\n"),
            std::string::npos);
  EXPECT_EQ(log.text(), "");
}

TEST_F(ConfigFiles, CustomisedFilesAreWrittenByteForByte) {
  // Vote-menu slots, times and the audio switch only come from the file.
  write("quendris.cfg", std::string(header) +
                            "<system_config_list>\n"
                            "  <uuid>0123456789abcdef0123456789abcdef</uuid>\n"
                            "  <uuid_create_time>1700000000</uuid_create_time>\n"
                            "  <system_audio_enable>0</system_audio_enable>\n"
                            "  <last_voting_time>1700000100</last_voting_time>\n"
                            "  <last_voting_reminder_time>-7</last_voting_reminder_time>\n"
                            "  <voting_reminders>0</voting_reminders>\n"
                            "  <vote_menu15_url>https://b.example/?a=1&amp;b=2</vote_menu15_url>\n"
                            "  <vote_menu15_name>Site &lt;B&gt;</vote_menu15_name>\n"
                            "  <vote_menu3_name>Site A</vote_menu3_name>\n"
                            "  <bootloader_version>4.1</bootloader_version>\n"
                            "  <autoupdate_executable1_state>2</autoupdate_executable1_state>\n"
                            "</system_config_list>\n");
  load_system_config();
  EXPECT_EQ(get_voting_reminders(), 0);
  EXPECT_EQ(OConfig::get_system_audio(), 0);
  EXPECT_STREQ(get_vote_menu_name(3), "Site A");
  EXPECT_STREQ(get_vote_menu_url(3), "");  // a name without a URL
  EXPECT_STREQ(get_vote_menu_url(15), "https://b.example/?a=1&b=2");
  EXPECT_EQ(get_vote_menu_name(4), nullptr);
  EXPECT_EQ(get_vote_menu_name(16), nullptr);

  OConfig::select_config("Zo\xe9 <&>");
  customise(*OConfig::current());
  ASSERT_TRUE(save_system_config());
  EXPECT_EQ(read_file(file("quendris.cfg")), golden("system_custom.cfg"));
  EXPECT_EQ(all_files(), (std::vector<std::string>{"char_configs/Zo%E9%20%3C%26%3E.cfg",
                                                   "quendris.cfg"}));
  EXPECT_EQ(read_file(file("char_configs/Zo%E9%20%3C%26%3E.cfg")),
            golden("character_custom.cfg"));
}

// Another XML parser reads what we write and gets the same values.
TEST_F(ConfigFiles, PythonReadsTheSavedFiles) {
  write_system();
  load_system_config();
  OConfig::select_config("Zo\xe9");
  customise(*OConfig::current());
  ASSERT_TRUE(save_system_config());
  const char* script =
      "import sys, xml.etree.ElementTree as E\n"
      "s = E.parse(sys.argv[1]).getroot()\n"
      "c = E.parse(sys.argv[2]).getroot()\n"
      "p = c.find('popup_window_list')\n"
      "print(s.find('curr_config').text.encode('latin-1').hex(), c.find('font').text,\n"
      "      c.find('theme_bg_setting').text, len(c), p[0].find('name').text,\n"
      "      p[1].find('x').text)\n";
  if (!test_support::python_trouble().empty()) GTEST_SKIP() << test_support::python_trouble();
  test_support::process_result result = test_support::run_process(
      {test_support::python(), "-c", script, file("quendris.cfg"), file("char_configs/Zo%E9.cfg")});
  EXPECT_EQ(result.exit_status, 0) << result.output;
  // 41 children: name, four font elements, 35 options and the popup list.
  EXPECT_EQ(result.output, "5a6fe9 Mono <Bold> & 11 0 41 who list -5\n");
}

// ---- loading ----

TEST_F(ConfigFiles, EveryOptionAndPopupGeometryRoundTrips) {
  write_system();
  load_system_config();
  OConfig::select_config("Rt");
  single_config* listed = OConfig::current();
  customise(*listed);
  OConfig::set_automap_frame_position(-40, 900);
  const single_config saved = *listed;
  ASSERT_TRUE(listed->save_file());

  listed->set_defaults();
  listed->popups.clear();
  listed->automap_frame_placed = 0;
  ASSERT_EQ(OConfig::get_or_load("Rt"), listed);  // the loaded record replaces the listed one
  int frame_x = 0, frame_y = 0;
  bool client_place = false;
  ASSERT_TRUE(OConfig::get_automap_frame_position(&frame_x, &frame_y, &client_place));
  EXPECT_EQ(frame_x, -40);
  EXPECT_EQ(frame_y, 900);
  EXPECT_TRUE(client_place);
  EXPECT_EQ(listed->font, saved.font);
  EXPECT_EQ(listed->font_size, saved.font_size);
  EXPECT_EQ(listed->button_font, saved.button_font);
  EXPECT_EQ(listed->button_font_size, saved.button_font_size);
  for (const config_option_info& option : config_options)
    EXPECT_EQ(listed->*option.field, saved.*option.field) << option.name;

  // The popup list comes back in its order, most recently stored first, and a second save
  // writes it in that order again.
  std::vector<std::string> names;
  for (const single_popup_window& entry : listed->popups) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"who list", "inventory"}));
  const single_popup_window& who = listed->popups.front();
  EXPECT_EQ(who.x, 48);
  EXPECT_EQ(who.width, 0);
  EXPECT_EQ(who.client_place, 1);
  const single_popup_window& inventory = *std::next(listed->popups.begin());
  EXPECT_EQ(inventory.x, -5);
  EXPECT_EQ(inventory.y, 700);
  EXPECT_EQ(inventory.width, 320);
  EXPECT_EQ(inventory.height, 200);
  ASSERT_TRUE(listed->save_file());
  std::string text = read_file(file("char_configs/Rt.cfg"));
  EXPECT_LT(text.find("<name>who list</name>"), text.find("<name>inventory</name>"));
  EXPECT_EQ(log.text(), "");
}

// Hand-written character files: older keys, load ranges, repeated keys and records.
TEST_F(ConfigFiles, LoadAppliesOldKeysAndClamps) {
  struct {
    const char* elements;
    int single_config::*field;
    int expected;
  } cases[] = {
      {"<use_new_layout>5</use_new_layout>", &single_config::current_layout, 1},
      {"<use_new_layout>0</use_new_layout>", &single_config::current_layout, 0},
      {"<use_new_layout>0</use_new_layout><current_layout>1</current_layout>",
       &single_config::current_layout, 1},
      {"<bright_color_display>1</bright_color_display>", &single_config::font_colors_setting, 1},
      {"<zmud_color_display>7</zmud_color_display>", &single_config::font_colors_setting, 2},
      {"<gmud_color_display>1</gmud_color_display>", &single_config::font_colors_setting, 3},
      {"<font_colors_setting>2</font_colors_setting><bright_color_display>0"
       "</bright_color_display>",
       &single_config::font_colors_setting, 2},
      {"<font_colors_setting>4</font_colors_setting>", &single_config::font_colors_setting, 0},
      {"<font_size>1</font_size>", &single_config::font_size, 10},
      {"<font_size>151</font_size>", &single_config::font_size, 10},
      {"<font_size>150</font_size>", &single_config::font_size, 150},
      {"<font_size>2</font_size>", &single_config::font_size, 2},
      {"<button_font_size>500</button_font_size>", &single_config::button_font_size, 500},
      {"<automap_size>401</automap_size>", &single_config::automap_size, 9},
      {"<automap_size>0</automap_size>", &single_config::automap_size, 9},
      {"<input_height>23</input_height>", &single_config::input_height, 48},
      {"<input_height>801</input_height>", &single_config::input_height, 48},
      {"<channel_window_height>81</channel_window_height>",
       &single_config::channel_window_height, 25},
      {"<channel_window_height>9</channel_window_height>",
       &single_config::channel_window_height, 25},
      {"<group_status_display>-1</group_status_display>", &single_config::group_status_display,
       0},
      {"<current_layout>-1</current_layout>", &single_config::current_layout, 0},
      {"<current_layout>7</current_layout>", &single_config::current_layout, 2},
      {"<theme_bg_setting>6</theme_bg_setting>", &single_config::theme_bg_setting, 3},
      {"<sky_bar>2</sky_bar>", &single_config::sky_bar, 0},
      {"<keypad_walking>3</keypad_walking>", &single_config::keypad_walking, 1},
      {"<current_theme>33</current_theme>", &single_config::current_theme, 33},
      {"<automap_size>12</automap_size><future_key><a>1</a></future_key>"
       "<automap_size>300</automap_size>",
       &single_config::automap_size, 300},
      // The map frame's place of an earlier release is its frame's corner.
      {"<automap_frame_x>5</automap_frame_x><automap_frame_y>6</automap_frame_y>",
       &single_config::automap_frame_client_place, 0},
      {"<automap_frame_x>5</automap_frame_x><automap_frame_y>6</automap_frame_y>"
       "<automap_frame_client_place>1</automap_frame_client_place>",
       &single_config::automap_frame_client_place, 1},
  };
  write_system();
  load_system_config();
  int n = 0;
  for (const auto& c : cases) {
    std::string name = "Case" + std::to_string(n++);
    write("char_configs/" + name + ".cfg", character_file(name, c.elements));
    single_config* record = OConfig::get_or_load(name.c_str());
    ASSERT_NE(record, nullptr) << c.elements;
    EXPECT_EQ(record->*c.field, c.expected) << c.elements;
  }

  // A popup's place of an earlier release is its frame's corner, and written so again.
  write("char_configs/Old.cfg",
        character_file("Old", "<popup_window_list><single_popup_window><name>who</name>"
                              "<x>-1</x><y>-1</y></single_popup_window>"
                              "</popup_window_list>"));
  single_config* old = OConfig::get_or_load("Old");
  ASSERT_NE(old, nullptr);
  ASSERT_FALSE(old->popups.empty());
  EXPECT_EQ(old->popups.front().client_place, 0);
  ASSERT_TRUE(old->save_file());
  EXPECT_NE(read_file(file("char_configs/Old.cfg")).find("<client_place>0</client_place>"),
            std::string::npos);

  // Two records of the right name: the second's values win.
  write("char_configs/Twice.cfg",
        character_file("Twice", "<sky_bar>0</sky_bar><automap_size>20</automap_size>") +
            character_file("Twice", "<automap_size>30</automap_size>"));
  single_config* twice = OConfig::get_or_load("Twice");
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->automap_size, 30);
  EXPECT_EQ(twice->sky_bar, 1);  // the second record starts from the defaults
  EXPECT_EQ(log.text(), "");
  EXPECT_FALSE(exists("char_configs/Twice.cfg.bad"));
}

TEST_F(ConfigFiles, PreviousCharacterAndRecordsInTheSystemFileAreLoaded) {
  write("quendris.cfg",
        std::string(header) + "<system_config_list>\n  <curr_config>Bob</curr_config>\n" +
            character_file("Inner", "<sky_bar>0</sky_bar>") + "</system_config_list>\n");
  write("char_configs/Bob.cfg", character_file("Bob", "<input_height>99</input_height>"));
  load_system_config();
  ASSERT_NE(OConfig::current(), nullptr);
  EXPECT_EQ(OConfig::current()->name, "Bob");
  EXPECT_EQ(OConfig::get_input_height(), 99);
  ASSERT_NE(OConfig::find_config("Inner"), nullptr);
  EXPECT_EQ(OConfig::find_config("Inner")->sky_bar, 0);
  // No uuid in the file: a default one.
  std::string uuid = get_uuid();
  ASSERT_EQ(uuid.size(), 32u);
  EXPECT_EQ(uuid.substr(0, 4), "DFLT");
  EXPECT_EQ(uuid.find_first_not_of("0123456789abcdef", 4), std::string::npos);
  // A character not listed yet is read at login through the installed loader.
  write("char_configs/Cid.cfg", character_file("Cid", "<automap_size>40</automap_size>"));
  OConfig::select_config("Cid");
  EXPECT_EQ(OConfig::get_automap_size(), 40);
}

TEST_F(ConfigFiles, OldLayoutFileIsMovedOnce) {
  write_system("Dave");
  write("Dave.cfg", character_file("Dave", "<automap_size>44</automap_size>"));
  load_system_config();
  EXPECT_EQ(OConfig::get_automap_size(), 44);
  EXPECT_FALSE(exists("Dave.cfg"));
  EXPECT_NE(read_file(file("char_configs/Dave.cfg")).find("<automap_size>44<"),
            std::string::npos);
  EXPECT_NE(log.text().find("got old style per-char config file"), std::string::npos);
}

// An older client run on the same folder, or a restored backup, leaves both layouts: the
// file under char_configs is the newer and is read; the old one is neither read nor moved
// nor deleted, and the log says so.
TEST_F(ConfigFiles, WithBothLayoutsTheFileUnderCharConfigsWinsAndTheOldOneStays) {
  write_system("Dave");
  const std::string old = character_file("Dave", "<automap_size>44</automap_size>");
  const std::string current = character_file("Dave", "<automap_size>55</automap_size>");
  write("Dave.cfg", old);
  write("char_configs/Dave.cfg", current);
  load_system_config();
  ASSERT_EQ(OConfig::current()->name, "Dave");
  EXPECT_EQ(OConfig::get_automap_size(), 55);
  EXPECT_EQ(read_file(file("Dave.cfg")), old);
  EXPECT_EQ(read_file(file("char_configs/Dave.cfg")), current);
  EXPECT_NE(log.text().find("both '" + file("char_configs/Dave.cfg") +
                            "' and the old style per-char config file '" + file("Dave.cfg") +
                            "' are there; reading the first, the old one stays as it is.\n"),
            std::string::npos)
      << log.text();
  EXPECT_EQ(log.text().find("got old style per-char config file"), std::string::npos);
  ASSERT_TRUE(save_system_config());
  EXPECT_EQ(read_file(file("Dave.cfg")), old);
  EXPECT_NE(read_file(file("char_configs/Dave.cfg")).find("<automap_size>55<"),
            std::string::npos);
}

// An old file that held damage gives its record to the new place and is kept aside.
TEST_F(ConfigFiles, ADamagedOldLayoutFileIsKeptAsideOnceMoved) {
  write_system("Dave");
  const std::string old =
      character_file("Dave", "<automap_size>44</automap_size><input_height>x</input_height>");
  write("Dave.cfg", old);
  load_system_config();
  EXPECT_EQ(OConfig::get_automap_size(), 44);
  EXPECT_FALSE(exists("Dave.cfg"));
  EXPECT_EQ(read_file(file("Dave.cfg.bad")), old);
  EXPECT_NE(read_file(file("char_configs/Dave.cfg")).find("<automap_size>44<"),
            std::string::npos);
}

TEST_F(ConfigFiles, OldLayoutFileOfAnotherCharacterIsLeftAlone) {
  write_system("Dave");
  std::string old = character_file("Eve", "<automap_size>44</automap_size>");
  write("Dave.cfg", old);
  load_system_config();
  ASSERT_EQ(OConfig::current()->name, "");
  EXPECT_EQ(OConfig::get_automap_size(), 9);
  EXPECT_EQ(read_file(file("Dave.cfg")), old);  // neither moved nor deleted
  EXPECT_FALSE(exists("char_configs/Dave.cfg"));
  EXPECT_NE(log.text().find("got bad name 'Eve' for loaded config 'Dave'"), std::string::npos);
}

// ---- damaged files: logged, nothing lost ----

TEST_F(ConfigFiles, SystemFileWithBadHeaderIsKeptAside) {
  std::string bad = "<?xml version=1.0?>\n<system_config_list>\n  <uuid>mine</uuid>\n"
                    "  <curr_config>Bob</curr_config>\n</system_config_list>\n";
  write("quendris.cfg", bad);
  load_system_config();
  EXPECT_EQ(std::string(get_uuid()).substr(0, 4), "DFLT");
  ASSERT_NE(OConfig::current(), nullptr);
  EXPECT_TRUE(OConfig::current()->is_blank());
  EXPECT_NE(log.text().find("Warning in load_system_config_file() - bad XML header, bailing.\n"),
            std::string::npos);
  EXPECT_NE(log.text().find("kept as '" + file("quendris.cfg.bad") + "'"), std::string::npos);
  // The next save writes a fresh file; the player's old one is still there.
  ASSERT_TRUE(save_system_config());
  EXPECT_EQ(read_file(file("quendris.cfg.bad")), bad);
  EXPECT_EQ(read_file(file("quendris.cfg")).rfind(header, 0), 0u);

  // Damaged again: the second copy goes beside the first, which stays as it was.
  std::string second = bad + "<!-- again -->\n";
  write("quendris.cfg", second);
  load_system_config();
  EXPECT_EQ(read_file(file("quendris.cfg.bad")), bad);
  EXPECT_EQ(read_file(file("quendris.cfg.bad2")), second);
}

// A save killed before its rename leaves its temporary file; the next start removes it once
// it has lain ten minutes (a younger one may be a running client's save), and nothing else.
TEST_F(ConfigFiles, WhatKilledSavesLeftGoesAtTheNextStartOnceItIsOld) {
  write_system("Bob");
  write("char_configs/Bob.cfg", character_file("Bob", ""));
  // Saves of both files, killed mid-way.
  const pid_t child = fork();
  if (child == 0) {
    vesk_atomic_file system_save, character_save;
    const bool written = system_save.open(file("quendris.cfg").c_str()) &&
                         character_save.open(file("char_configs/Bob.cfg").c_str()) &&
                         fputs("<half", system_save.file()) >= 0 &&
                         fputs("<half", character_save.file()) >= 0 &&
                         fflush(system_save.file()) == 0 && fflush(character_save.file()) == 0;
    if (written) kill(getpid(), SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the saves were not begun";
  std::vector<std::string> left;
  for (const std::string folder : {"", "char_configs/"})
    for (const auto& entry : fs::directory_iterator(file(folder)))
      if (entry.path().filename().string().find(".cfg.tmp-") != std::string::npos)
        left.push_back(folder + entry.path().filename().string());
  ASSERT_EQ(left.size(), 2u);

  const auto age = [&](const std::string& relative, int minutes) {
    fs::last_write_time(file(relative),
                        fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
  };
  // Beside them, names the sweep must leave: other files, other shapes, a link, a young save.
  // The player's own "notes.cfg" beside the settings, and names no character file has.
  const std::vector<std::string> kept = {"notes.txt.tmp-a1b2c3",
                                         "notes.cfg.tmp-abc123",
                                         "char_configs/Amy.cfg.tmp-abc12",
                                         "char_configs/my notes.cfg.tmp-abc123",
                                         "char_configs/%zz.cfg.tmp-abc123",
                                         "char_configs/.cfg.tmp-abc123",
                                         "quendris.cfg.bad",
                                         "char_configs/Amy.cfg.tmp-young1"};
  for (const std::string& relative : kept) write(relative, "mine");
  fs::create_symlink(file("notes.txt.tmp-a1b2c3"), file("char_configs/Cat.cfg.tmp-link01"));
  for (const std::string& relative : left) age(relative, 11);
  for (size_t i = 0; i + 1 < kept.size(); ++i) age(kept[i], 11);  // all but the young save

  // A character whose name its file name encodes.
  write("char_configs/Zo%C3%AB.cfg.tmp-q1w2e3", "<half");
  age("char_configs/Zo%C3%AB.cfg.tmp-q1w2e3", 11);

  // Younger than ten minutes, the killed saves stay.
  age(left[0], 9);
  load_system_config();
  EXPECT_TRUE(exists(left[0]));
  EXPECT_FALSE(exists(left[1]));
  EXPECT_FALSE(exists("char_configs/Zo%C3%AB.cfg.tmp-q1w2e3"));
  age(left[0], 11);
  load_system_config();
  EXPECT_FALSE(exists(left[0]));
  for (const std::string& relative : kept) EXPECT_EQ(read_file(file(relative)), "mine") << relative;
  EXPECT_TRUE(fs::is_symlink(file("char_configs/Cat.cfg.tmp-link01")));
  EXPECT_NE(log.text().find("Removed 1 temporary files left by settings saves that never ended."),
            std::string::npos);
  EXPECT_EQ(read_file(file("char_configs/Bob.cfg")), character_file("Bob", ""));
}

TEST_F(ConfigFiles, SymlinkedSystemFileStaysALinkAndItsTargetIsSaved) {
  fs::create_directories(home.file("dotfiles"));
  write_file(home.file("dotfiles/quendris.cfg"), std::string(header) +
                                                    "<system_config_list>\n  <uuid>0123456789"
                                                    "abcdef0123456789abcdef</uuid>\n"
                                                    "</system_config_list>\n");
  fs::create_symlink("../dotfiles/quendris.cfg", file("quendris.cfg"));
  load_system_config();
  EXPECT_STREQ(get_uuid(), "0123456789abcdef0123456789abcdef");
  set_uuid("fedcba9876543210fedcba9876543210");  // saves at once
  EXPECT_TRUE(fs::is_symlink(file("quendris.cfg")));
  EXPECT_EQ(fs::read_symlink(file("quendris.cfg")), "../dotfiles/quendris.cfg");
  EXPECT_NE(read_file(home.file("dotfiles/quendris.cfg"))
                .find("<uuid>fedcba9876543210fedcba9876543210</uuid>"),
            std::string::npos);
}

TEST_F(ConfigFiles, DamagedValuesKeepWhatWasReadAndTheFile) {
  const std::string start = std::string(header) +
                            "<system_config_list>\n"
                            "  <uuid>0123456789abcdef0123456789abcdef</uuid>\n"
                            "  <curr_config>Bob</curr_config>\n";
  const std::string rest = "  <last_voting_time>5</last_voting_time>\n</system_config_list>\n";
  struct {
    const char* name;
    std::string content;
    int last_voting_time;  // read after the damage, unless the file ends there
  } cases[] = {
      {"not a number", start + "  <voting_reminders>lots</voting_reminders>\n" + rest, 5},
      {"raw control byte", start + "  <voting_reminders>0\x01</voting_reminders>\n" + rest, 5},
      {"cut short", start + "  <voting_reminders>0", 0},
      {"no closing tag", start + "  <voting_reminders>1</voting_reminders>\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("quendris.cfg", c.content);
    // Each load runs in a child: the configuration state lives for the whole process.
    EXPECT_EXIT(
        {
          load_system_config();
          bool ok = std::string(get_uuid()) == "0123456789abcdef0123456789abcdef" &&
                    get_voting_reminders() == 1 && OConfig::current()->name.empty() &&
                    get_last_voting_time() == c.last_voting_time &&
                    read_file(file("quendris.cfg.bad")) == c.content &&
                    !exists("quendris.cfg") &&
                    log.text().find("damaged config file") != std::string::npos;
          exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    fs::remove(file("quendris.cfg.bad"));
  }
}

TEST_F(ConfigFiles, CharacterFileWithoutItsRecordIsKeptAside) {
  write_system("Carol");
  std::string other = character_file("carol", "<automap_size>44</automap_size>");
  write("char_configs/Carol.cfg", other);
  load_system_config();
  EXPECT_TRUE(OConfig::current()->is_blank());
  EXPECT_NE(log.text().find("got bad name 'carol' for loaded config 'Carol'"), std::string::npos);
  OConfig::select_config("Carol");
  ASSERT_TRUE(save_system_config());
  EXPECT_EQ(read_file(file("char_configs/Carol.cfg.bad")), other);
  EXPECT_NE(read_file(file("char_configs/Carol.cfg")).find("<name>Carol</name>"),
            std::string::npos);
}

// Anything but a regular file at a settings file's name is never read, and never waited
// on (a FIFO that no one writes would hold the open for ever): it is kept aside as a
// damaged file is, with a log line, and the next save writes a fresh file in its place.
TEST_F(ConfigFiles, ANonFileAtASettingsNameIsKeptAsideUnread) {
  struct {
    const char* name;     // what stands there, relative to the configuration directory
    const char* kind;     // "fifo", "link" (to a FIFO elsewhere) or "folder"
  } rows[] = {
      {"quendris.cfg", "fifo"},
      {"quendris.cfg", "link"},
      {"char_configs/Dave.cfg", "fifo"},
      {"char_configs/Dave.cfg", "folder"},
      {"Dave.cfg", "fifo"},  // no file under char_configs yet
  };
  const std::string outside = home.file("fifo");
  ASSERT_EQ(mkfifo(outside.c_str(), 0600), 0);
  for (const auto& row : rows) {
    const std::string name = row.name;
    const std::string kind = row.kind;
    SCOPED_TRACE(name + " " + kind);
    fs::remove_all(dir);
    fs::create_directories(file("char_configs"));
    write_system("Dave");
    fs::remove(file(name));
    if (kind == "fifo") {
      ASSERT_EQ(mkfifo(file(name).c_str(), 0600), 0);
    }
    if (kind == "link") fs::create_symlink(outside, file(name));
    if (kind == "folder") fs::create_directories(file(name) + "/inside");
    const size_t logged = log.text().size();

    OConfig::reset();
    reset_system_values();
    EXPECT_TRUE(test_support::returns_without_waiting_on(kind == "link" ? outside : file(name),
                                                         [] { load_system_config(); }));
    ASSERT_NE(OConfig::current(), nullptr);
    EXPECT_TRUE(OConfig::current()->is_blank());
    // What stood there is kept as it was, under the first free ".bad" name.
    const std::string aside = file(name + ".bad");
    EXPECT_EQ(fs::symlink_status(aside).type(), kind == "fifo"   ? fs::file_type::fifo
                                                : kind == "link" ? fs::file_type::symlink
                                                                 : fs::file_type::directory);
    if (kind == "folder") {
      EXPECT_TRUE(fs::exists(aside + "/inside"));
    }
    const std::string lines = log.text().substr(logged);
    EXPECT_NE(lines.find("config file '" + file(name) + "' is not a regular file"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("kept as '" + aside + "'"), std::string::npos) << lines;

    // The next save writes fresh files; the FIFO a link pointed at is left alone.
    OConfig::select_config("Dave");
    ASSERT_TRUE(save_system_config());
    EXPECT_EQ(read_file(file("quendris.cfg")).rfind(header, 0), 0u);
    EXPECT_EQ(fs::symlink_status(file("char_configs/Dave.cfg")).type(),
              fs::file_type::regular);
    EXPECT_NE(read_file(file("char_configs/Dave.cfg")).find("<name>Dave</name>"),
              std::string::npos);
    EXPECT_EQ(fs::symlink_status(outside).type(), fs::file_type::fifo);
  }
}

// A file grown past the kept number of popup records (by an older client, or by hand)
// loads only the first ones, the most recently stored.
TEST_F(ConfigFiles, CharacterFileKeepsTheFirstPopupRecords) {
  write_system("Gil");
  std::string list = "<popup_window_list>";
  for (int i = 0; i < 70; ++i)
    list += "<single_popup_window><name>p" + std::to_string(i) + "</name><x>" +
            std::to_string(i) + "</x></single_popup_window>";
  list += "</popup_window_list>";
  write("char_configs/Gil.cfg", character_file("Gil", list));
  load_system_config();
  ASSERT_EQ(OConfig::current()->name, "Gil");
  std::vector<std::string> names;
  for (const single_popup_window& entry : OConfig::current()->popups) names.push_back(entry.name);
  ASSERT_EQ(names.size(), size_t(single_popup_window::max_remembered));
  EXPECT_EQ(names.front(), "p0");
  EXPECT_EQ(names.back(), "p63");
  EXPECT_EQ(OConfig::get_popup_window_geometry("p63").x, 63);
  EXPECT_EQ(OConfig::get_popup_window_geometry("p64").x, 48);
}

TEST_F(ConfigFiles, CharacterFileWithADamagedValueKeepsTheRest) {
  write_system("Fay");
  std::string damaged =
      character_file("Fay", "<font>Mono\x02</font><automap_size>x</automap_size>"
                            "<input_height>99</input_height>");
  write("char_configs/Fay.cfg", damaged);
  load_system_config();
  ASSERT_EQ(OConfig::current()->name, "Fay");
  EXPECT_EQ(OConfig::get_input_height(), 99);
  EXPECT_EQ(OConfig::get_automap_size(), 9);
  EXPECT_EQ(OConfig::current()->font, "");
  EXPECT_EQ(read_file(file("char_configs/Fay.cfg.bad")), damaged);
}

// Fills every keep-aside name of a settings file, ".bad" to ".bad99", each with its own
// bytes; what they hold, by name.
std::vector<std::pair<std::string, std::string>> take_every_keep_aside_name(
    const std::string& path) {
  std::vector<std::pair<std::string, std::string>> kept;
  for (int number = 1; number <= 99; ++number) {
    const std::string name = path + ".bad" + (number > 1 ? std::to_string(number) : "");
    kept.emplace_back(name, "older copy " + std::to_string(number) + "\n");
    write_file(name, kept.back().second);
  }
  return kept;
}

// A damaged file that cannot be kept aside, its 99 names all taken, stays as it is: no save
// of the run writes over it, and the log says why. Other characters still save.
TEST_F(ConfigFiles, ADamagedFileWithEveryKeepAsideNameTakenIsNeverWrittenOver) {
  const std::string cut_system =
      std::string(header) + "<system_config_list>\n  <uuid>0123456789abcdef0123456789abcdef"
                            "</uuid>\n  <curr_config>Dave</curr_config>\n  <system_audio_en";
  const std::string cut_character =
      "<single_config>\n  <name>Dave</name>\n  <automap_size>44</automap_size>\n  <font>Mo";
  const std::string odd_byte =
      character_file("Dave", "  <font>Mono\x01</font>\n  <automap_size>44</automap_size>\n");
  for (const std::string& character : {cut_character, odd_byte}) {
    SCOPED_TRACE(character);
    fs::remove_all(dir);
    fs::create_directories(file("char_configs"));
    write("quendris.cfg", cut_system);
    write("char_configs/Dave.cfg", character);
    auto kept = take_every_keep_aside_name(file("quendris.cfg"));
    for (auto& copy : take_every_keep_aside_name(file("char_configs/Dave.cfg")))
      kept.push_back(copy);
    const size_t logged = log.text().size();

    OConfig::reset();
    reset_system_values();
    load_system_config();
    ASSERT_EQ(OConfig::current()->name, "Dave");
    EXPECT_EQ(OConfig::get_automap_size(), 44);  // what could be read is used
    OConfig::select_config("Eve");
    EXPECT_FALSE(save_system_config());
    EXPECT_FALSE(save_system_config());

    EXPECT_EQ(read_file(file("quendris.cfg")), cut_system);
    EXPECT_EQ(read_file(file("char_configs/Dave.cfg")), character);
    for (const auto& copy : kept) EXPECT_EQ(read_file(copy.first), copy.second) << copy.first;
    EXPECT_FALSE(exists("quendris.cfg.bad100"));
    EXPECT_NE(read_file(file("char_configs/Eve.cfg")).find("<name>Eve</name>"),
              std::string::npos);
    const std::string lines = log.text().substr(logged);
    for (const char* name : {"quendris.cfg", "char_configs/Dave.cfg"}) {
      EXPECT_NE(lines.find(std::string("unable to keep config file '") + file(name) +
                           "' aside (every name up to '.bad99' is taken): it stays as it is, "
                           "and the settings of this run are not saved there.\n"),
                std::string::npos)
          << lines;
      // Each save says so again, in the default log; the log counts a line that keeps
      // coming back instead of writing it a third time, so the first run shows them.
      if (character == cut_character) {
        EXPECT_EQ(test_support::occurrences(lines, "config file '" + file(name) +
                                                       "' not saved: it could not be read, nor "
                                                       "kept aside, at its load.\n"),
                  2u)
            << lines;
      }
    }
  }
}

// An editor may save the system file with a UTF-8 byte-order mark before its header; the
// character files are read past one as well. Nothing is damaged: all is read and kept.
TEST_F(ConfigFiles, AByteOrderMarkBeforeTheHeaderIsNoDamage) {
  const std::string mark = "\xEF\xBB\xBF";
  write("quendris.cfg", mark + header +
                            "<system_config_list>\n  <uuid>0123456789abcdef0123456789abcdef"
                            "</uuid>\n  <curr_config>Bob</curr_config>\n"
                            "  <system_audio_enable>0</system_audio_enable>\n"
                            "  <voting_reminders>7</voting_reminders>\n</system_config_list>\n");
  write("char_configs/Bob.cfg", mark + character_file("Bob", "<automap_size>40</automap_size>"));
  load_system_config();
  EXPECT_STREQ(get_uuid(), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(OConfig::get_system_audio(), 0);
  EXPECT_EQ(get_voting_reminders(), 7);
  ASSERT_EQ(OConfig::current()->name, "Bob");
  EXPECT_EQ(OConfig::get_automap_size(), 40);
  ASSERT_TRUE(save_system_config());
  EXPECT_EQ(all_files(), (std::vector<std::string>{"char_configs/Bob.cfg", "quendris.cfg"}));
  const std::string saved = read_file(file("quendris.cfg"));
  EXPECT_EQ(saved.rfind(header, 0), 0u);
  EXPECT_NE(saved.find("<uuid>0123456789abcdef0123456789abcdef</uuid>"), std::string::npos);
  EXPECT_NE(saved.find("<curr_config>Bob</curr_config>"), std::string::npos);
  EXPECT_NE(saved.find("<system_audio_enable>0</system_audio_enable>"), std::string::npos);
  EXPECT_NE(read_file(file("char_configs/Bob.cfg")).find("<automap_size>40<"), std::string::npos);
}

// A settings file that stands there but that the player cannot open (made mode 000, or left
// another user's by a start under sudo) is the player's all the same: it is kept aside as a
// damaged file is, and the save writes a fresh file the player can read (a copied mode of
// 000 would hide every later save). With no keep-aside name left it stays as it is, unsaved.
TEST_F(ConfigFiles, ASettingsFileThatCannotBeOpenedIsKeptAsideAndNeverWrittenOver) {
  if (const std::string why = test_support::player_cannot_reach_temp_dirs(); !why.empty())
    GTEST_SKIP() << why;
  const std::string system = std::string(header) +
                             "<system_config_list>\n  <uuid>mine</uuid>\n"
                             "  <curr_config>Dave</curr_config>\n</system_config_list>\n";
  const std::string character = character_file("Dave", "<automap_size>44</automap_size>");
  for (const bool names_left : {true, false}) {
    SCOPED_TRACE(names_left);
    fs::remove_all(dir);
    fs::create_directories(file("char_configs"));
    const std::vector<std::string> names = {"quendris.cfg", "char_configs/Dave.cfg"};
    write(names[0], system);
    write(names[1], character);
    for (const std::string& name : names) {
      ASSERT_EQ(chmod(file(name).c_str(), 0), 0);
      if (!names_left) take_every_keep_aside_name(file(name));
    }
    vesk_client_try_open_debug_logfile();
    const size_t logged = log.text().size();
    bool saved = false;
    test_support::run_as_player(home.path(), [&] {
      OConfig::reset();
      reset_system_values();
      load_system_config();
      OConfig::select_config("Dave");  // the login: the system file named no one
      saved = save_system_config();
    });
    EXPECT_EQ(saved, names_left);
    const std::string lines = log.text().substr(logged);
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      EXPECT_NE(lines.find("config file '" + file(name) + "' cannot be opened: " +
                           strerror(EACCES)),
                std::string::npos)
          << lines;
      // The player's bytes stand in the folder, under the name or kept aside.
      const std::string kept = file(name + (names_left ? ".bad" : ""));
      struct stat info;
      ASSERT_EQ(stat(kept.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0u);
      ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
      EXPECT_EQ(read_file(kept), name == names[0] ? system : character);
      if (names_left) {
        ASSERT_EQ(stat(file(name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_NE(lines.find("kept as '" + kept + "'"), std::string::npos) << lines;
      } else {
        EXPECT_NE(lines.find("the settings of this run are not saved there"), std::string::npos);
      }
    }
  }
}

// A file that failed to open for a reason that says nothing of the file (here no
// descriptor was left) may be whole: it is neither moved nor written over in that run.
TEST_F(ConfigFiles, AFileThatFailedToOpenForWantOfADescriptorStaysAsItIs) {
  write_system("Bob");
  const std::string system = read_file(file("quendris.cfg"));
  vesk_client_try_open_debug_logfile();
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  const int lowest_free = dup(0);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  struct rlimit none_left = before;
  none_left.rlim_cur = rlim_t(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none_left), 0);
  load_system_config();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_FALSE(save_system_config());
  EXPECT_EQ(read_file(file("quendris.cfg")), system);
  EXPECT_FALSE(exists("quendris.cfg.bad"));
  EXPECT_NE(log.text().find("unable to keep config file '" + file("quendris.cfg") + "' aside (" +
                            strerror(EMFILE) + "): it stays as it is"),
            std::string::npos)
      << log.text();
}

// ---- file names from character names ----

std::string repeat(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

TEST(CharacterFileName, HostileNamesStayInsideTheirDirectory) {
  struct {
    std::string name;
    bool mapped;
    std::string file_name;
  } cases[] = {
      {"Alice", true, "Alice"},
      {"Bob_the-2nd", true, "Bob_the-2nd"},
      {"../x", true, "%2E%2E%2Fx"},
      {"a/b", true, "a%2Fb"},
      {".", true, "%2E"},
      {"..", true, "%2E%2E"},
      {"100%", true, "100%25"},
      {"\xe9\xff", true, "%E9%FF"},
      {"", false, ""},
      {std::string(200, 'a'), true, std::string(200, 'a')},
      {std::string(201, 'a'), false, ""},
      {std::string(300, 'a'), false, ""},
      {std::string(66, '/'), true, repeat("%2F", 66)},
      {std::string(67, '/'), false, ""},
  };
  for (const auto& c : cases) {
    vesk_fixed_string out("x");
    EXPECT_EQ(character_file_name(c.name.c_str(), out), c.mapped) << c.name;
    EXPECT_EQ(out.text(), "x" + c.file_name) << c.name;
  }
  vesk_fixed_string out;
  EXPECT_FALSE(character_file_name(nullptr, out));
}

TEST_F(ConfigFiles, HostileLoginNamesWriteOnlyUnderCharConfigs) {
  write_system();
  load_system_config();
  write("x.cfg", "old layout file of another character");
  const std::string names[] = {"../x",        "a/b", ".", "..", "../quendris", "\x80\xfe",
                               std::string(300, 'a'), std::string(6000, 'q')};
  for (const std::string& name : names) OConfig::select_config(name.c_str());
  save_system_config();
  EXPECT_EQ(all_files(),
            (std::vector<std::string>{"char_configs/%2E%2E%2Fquendris.cfg",
                                      "char_configs/%2E%2E%2Fx.cfg", "char_configs/%2E%2E.cfg",
                                      "char_configs/%2E.cfg", "char_configs/%80%FE.cfg",
                                      "char_configs/a%2Fb.cfg", "quendris.cfg", "x.cfg"}));
  EXPECT_EQ(read_file(file("x.cfg")), "old layout file of another character");
  // The records keep the exact names; the two long ones have no file.
  EXPECT_NE(OConfig::find_config(std::string(6000, 'q').c_str()), nullptr);
  EXPECT_NE(log.text().find("no file name for it"), std::string::npos);
}

// A server sending ever new names in "login" tags: the new records stop once the character
// files there and due reach the cap, and nothing listed or stored before is touched.
TEST_F(ConfigFiles, LoginFloodStopsAtTheCap) {
  write("quendris.cfg",
        std::string(header) + "<system_config_list>\n  <curr_config>Bob</curr_config>\n" +
            character_file("Inner", "<sky_bar>0</sky_bar>") + "</system_config_list>\n");
  write("char_configs/Bob.cfg", character_file("Bob", "<input_height>99</input_height>"));
  write("char_configs/Cid.cfg", character_file("Cid", "<automap_size>40</automap_size>"));
  load_system_config();
  single_config* bob = OConfig::current();
  single_config* inner = OConfig::find_config("Inner");
  ASSERT_NE(inner, nullptr);
  const single_config bob_before = *bob;
  const single_config inner_before = *inner;

  // Bob's and Cid's files are there, Inner's is due: room for the cap less three.
  const int made = OConfig::max_records - 3;
  const int flood = 3 * OConfig::max_records;
  for (int n = 0; n < flood; ++n) OConfig::select_config(("n" + std::to_string(n)).c_str());
  ASSERT_EQ(OConfig::records().size(), static_cast<size_t>(made + 2));
  // The last record made stays in use, and what is set now goes into it.
  const std::string last = "n" + std::to_string(made - 1);
  ASSERT_EQ(OConfig::current()->name, last);
  OConfig::set_automap_size(33);
  EXPECT_EQ(OConfig::find_config(last.c_str())->automap_size, 33);

  // A listed name is still selected; a character with a file adds none and is read.
  OConfig::select_config("Inner");
  EXPECT_EQ(OConfig::current(), inner);
  OConfig::select_config("Cid");
  ASSERT_NE(OConfig::find_config("Cid"), nullptr);
  EXPECT_EQ(OConfig::current()->automap_size, 40);
  EXPECT_EQ(OConfig::records().size(), static_cast<size_t>(OConfig::max_records));
  EXPECT_EQ(OConfig::find_config("Bob"), bob);
  using kept = std::pair<const single_config*, const single_config*>;
  for (const auto& [now, before] : {kept{bob, &bob_before}, kept{inner, &inner_before}}) {
    EXPECT_EQ(now->name, before->name);
    for (const config_option_info& option : config_options)
      EXPECT_EQ(now->*option.field, before->*option.field) << now->name << " " << option.name;
  }

  ASSERT_TRUE(save_system_config());
  int character_files = 0;
  for (const std::string& name : all_files())
    if (name.rfind("char_configs/", 0) == 0) ++character_files;
  EXPECT_EQ(character_files, OConfig::max_records);
  EXPECT_NE(read_file(file("char_configs/Cid.cfg")).find("<automap_size>40<"), std::string::npos);
  EXPECT_FALSE(exists("char_configs/n" + std::to_string(made) + ".cfg"));
  EXPECT_NE(read_file(file("char_configs/Bob.cfg")).find("<input_height>99<"), std::string::npos);
  EXPECT_NE(read_file(file("quendris.cfg")).find("<curr_config>Cid<"), std::string::npos);
  // One line for the whole flood.
  const std::string warning = "character configs already";
  const std::string text = log.text();
  size_t first = text.find(warning);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find(warning, first + 1), std::string::npos);
  EXPECT_NE(text.find("no config for 'n" + std::to_string(made) + "'"), std::string::npos);
}

// The same flood at every start, through the session's "login" tag: the folder reaches the
// cap in the first run and never passes it, the player's own files stay as they were, and
// the settings in use still change and are saved.
TEST_F(ConfigFiles, LoginFloodsOverSeveralRunsNeverPassTheCap) {
  constexpr int own_count = 10;
  std::vector<std::string> own;
  for (int i = 0; i < own_count; ++i) {
    own.push_back(character_file("Own" + std::to_string(i),
                                 "<automap_size>" + std::to_string(20 + i) + "</automap_size>\n"));
    write("char_configs/Own" + std::to_string(i) + ".cfg", own.back());
  }
  write_system("Own0");
  auto character_files = [&] {
    int count = 0;
    for (const std::string& name : all_files())
      if (name.rfind("char_configs/", 0) == 0) ++count;
    return count;
  };
  for (int run = 0; run < 3; ++run) {
    // A fresh start of the program.
    OConfig::reset();
    reset_system_values();
    load_system_config();
    stub_session_host host;
    stub_pane pane;
    client_session session{host, host};
    session.set_main_output(&pane);
    for (int n = 0; n < 300; ++n) {
      const std::string name = "run" + std::to_string(run) + "-" + std::to_string(n);
      session.process_tagged_data("login", name.c_str(), int(name.size()));
    }
    single_config* in_use = OConfig::current();
    ASSERT_NE(in_use, nullptr);
    EXPECT_FALSE(in_use->is_blank());
    OConfig::set_input_height(100 + run);
    EXPECT_EQ(OConfig::get_input_height(), 100 + run);
    ASSERT_TRUE(save_system_config());
    EXPECT_EQ(character_files(), OConfig::max_records) << "run " << run;
    vesk_fixed_string in_use_file("char_configs/");
    ASSERT_TRUE(character_file_name(in_use->name.c_str(), in_use_file));
    EXPECT_NE(read_file(file(std::string(in_use_file.text()) + ".cfg"))
                  .find("<input_height>" + std::to_string(100 + run) + "<"),
              std::string::npos)
        << in_use->name;
  }
  // Own0 was in use at the first start and is saved again with its values; the others were
  // never touched.
  EXPECT_NE(read_file(file("char_configs/Own0.cfg")).find("<automap_size>20<"), std::string::npos);
  for (int i = 1; i < own_count; ++i)
    EXPECT_EQ(read_file(file("char_configs/Own" + std::to_string(i) + ".cfg")), own[size_t(i)]);
  EXPECT_FALSE(exists("char_configs/run1-0.cfg"));
}

// ---- failed saves ----

TEST_F(ConfigFiles, SaveIntoAFullFileSystemKeepsTheOldFiles) {
  // Vote-menu texts are read through a 1000-byte buffer: four long ones outgrow the limit.
  std::string votes;
  for (int slot = 0; slot < 4; ++slot)
    votes += "  <vote_menu" + std::to_string(slot) + "_name>" + std::string(900, 'v') +
             "</vote_menu" + std::to_string(slot) + "_name>\n";
  write("quendris.cfg", std::string(header) +
                            "<system_config_list>\n  <curr_config>Gil</curr_config>\n" + votes +
                            "</system_config_list>\n");
  write("char_configs/Gil.cfg", character_file("Gil", ""));
  load_system_config();
  std::string old_system = read_file(file("quendris.cfg"));
  std::string old_character = read_file(file("char_configs/Gil.cfg"));
  customise(*OConfig::current());
  OConfig::current()->font = std::string(3000, 'f');  // both files outgrow the limit
  // The soft limit only: the test main raises it again for the next case.
  struct rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = 2500;
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  set_uuid(std::string(32, 'u').c_str());  // saves at once
  EXPECT_EQ(get_uuid(), std::string(32, 'u'));
  EXPECT_EQ(read_file(file("quendris.cfg")), old_system);
  EXPECT_EQ(read_file(file("char_configs/Gil.cfg")), old_character);
  // One line for each, with the cause.
  for (const auto& saved : {std::make_pair("OConfig::save_system_config_file", "quendris.cfg"),
                            std::make_pair("single_config::save_file", "char_configs/Gil.cfg")}) {
    const std::string line = std::string("Error in ") + saved.first + "(), config file '" +
                             file(saved.second) + "' not saved: unable to write";
    EXPECT_EQ(test_support::occurrences(log.text(), line), 1u) << log.text();
    const size_t at = log.text().find(line);
    EXPECT_NE(log.text().find(strerror(EFBIG), at), std::string::npos) << log.text();
  }
  EXPECT_EQ(log.text().find("Error in vesk_atomic_file"), std::string::npos) << log.text();
  EXPECT_EQ(all_files(), (std::vector<std::string>{"char_configs/Gil.cfg", "quendris.cfg"}));
}

// A file at char_configs leaves the character files unsaved, with the cause; a
// configuration directory gone from under the client is not made again, and the log says
// why neither file was saved.
TEST_F(ConfigFiles, SaveWithCharConfigsAsAFileOrNoDirectoryFails) {
  write_system("Hal");
  load_system_config();
  OConfig::select_config("Hal");
  write("char_configs", "not a directory");
  EXPECT_FALSE(save_system_config());
  const std::string character = file("char_configs/Hal.cfg");
  EXPECT_NE(log.text().find("Error in single_config::save_file(), config file '" + character +
                            "' not saved: unable to create a temporary file for '" + character +
                            "': " + strerror(ENOTDIR) + ".\n"),
            std::string::npos)
      << log.text();
  EXPECT_EQ(read_file(file("char_configs")), "not a directory");

  fs::remove_all(dir);
  EXPECT_FALSE(save_system_config());
  EXPECT_NE(log.text().find("Error in OConfig::save_system_config_file(), config file '" +
                            file("quendris.cfg") + "' not saved: unable to create a temporary "
                            "file for '" + file("quendris.cfg") + "': " + strerror(ENOENT) +
                            ".\n"),
            std::string::npos)
      << log.text();
  EXPECT_NE(log.text().find("Error in single_config::save_file(), config file '" + character +
                            "' not saved: unable to create its folder '" + file("char_configs") +
                            "': " + strerror(ENOENT) + ".\n"),
            std::string::npos)
      << log.text();
  EXPECT_FALSE(fs::exists(dir));
}

// Each settings file is saved on its own: one that cannot be saved stays as it was, with
// one line in the debug log that names it and the cause, and every other file is saved. A
// system file that is a link into a folder that is not there (the player's dotfiles, not
// checked out on this machine) or that the player may not write stays that link, untouched,
// and no folder is made for it. Run as the player, whom permissions bind.
TEST_F(ConfigFiles, AFileThatCannotBeSavedKeepsNoneOfTheOthersFromBeingSaved) {
  if (const std::string why = test_support::player_cannot_reach_temp_dirs(); !why.empty())
    GTEST_SKIP() << why;
  enum class fault {
    link_into_missing_folder,
    link_into_unwritable_folder,
    folder_at_system_name,  // put there after the load: the rename is refused
    unwritable_char_configs,
    folder_at_a_character_name,
  };
  const struct {
    fault what;
    std::vector<std::string> failing;  // the files not saved
    // The cause: {dir} stands for the configuration directory, {file} for the file's path.
    std::string cause;
  } rows[] = {
      {fault::link_into_missing_folder, {"quendris.cfg"},
       "unable to create a temporary file for '{dir}/../dotfiles/quendris.cfg': " +
           std::string(strerror(ENOENT))},
      {fault::link_into_unwritable_folder, {"quendris.cfg"},
       "unable to create a temporary file for '{dir}/../dotfiles/quendris.cfg': " +
           std::string(strerror(EACCES))},
      {fault::folder_at_system_name, {"quendris.cfg"},
       "unable to replace '{file}': " + std::string(strerror(EISDIR))},
      {fault::unwritable_char_configs, {"char_configs/Dave.cfg", "char_configs/Eve.cfg"},
       "unable to create a temporary file for '{file}': " + std::string(strerror(EACCES))},
      {fault::folder_at_a_character_name, {"char_configs/Eve.cfg"},
       "unable to replace '{file}': " + std::string(strerror(EISDIR))},
  };
  const std::string system = std::string(header) +
                             "<system_config_list>\n  <uuid>0123456789abcdef0123456789abcdef"
                             "</uuid>\n  <curr_config>Dave</curr_config>\n"
                             "</system_config_list>\n";
  const std::string dave = character_file("Dave", "  <automap_size>44</automap_size>\n");
  const std::string dotfiles = home.file("dotfiles");
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.what));
    fs::remove_all(dir);
    fs::remove_all(dotfiles);
    fs::create_directories(file("char_configs"));
    write("char_configs/Dave.cfg", dave);
    if (row.what == fault::link_into_missing_folder ||
        row.what == fault::link_into_unwritable_folder) {
      fs::create_symlink("../dotfiles/quendris.cfg", file("quendris.cfg"));
    }
    if (row.what == fault::link_into_unwritable_folder) {
      fs::create_directories(dotfiles);
      write_file(dotfiles + "/quendris.cfg", system);
    } else if (row.what != fault::link_into_missing_folder) {
      write("quendris.cfg", system);
    }
    vesk_client_try_open_debug_logfile();
    const size_t logged = log.text().size();
    bool saved = true;
    test_support::run_as_player(home.path(), [&] {
      if (row.what == fault::link_into_unwritable_folder) chmod(dotfiles.c_str(), 0500);
      if (row.what == fault::unwritable_char_configs) chmod(file("char_configs").c_str(), 0500);
      OConfig::reset();
      reset_system_values();
      load_system_config();
      OConfig::select_config("Dave");
      OConfig::current()->automap_size = 55;  // Dave's change
      OConfig::select_config("Eve");          // the login of another character
      // A folder that comes to stand at a file's name after the load refuses the rename.
      for (const auto& [what, name] : {std::make_pair(fault::folder_at_system_name, "quendris.cfg"),
                                       std::make_pair(fault::folder_at_a_character_name,
                                                      "char_configs/Eve.cfg")}) {
        std::error_code error;
        if (row.what != what) continue;
        fs::remove(file(name), error);
        fs::create_directories(file(name) + "/in the way", error);
      }
      saved = save_system_config();
      chmod(dotfiles.c_str(), 0700);
      chmod(file("char_configs").c_str(), 0700);
    });
    EXPECT_FALSE(saved);

    // One line for each file not saved, with its cause; none for the others.
    const std::string lines = log.text().substr(logged);
    for (const std::string& failing : row.failing) {
      std::string cause = row.cause;
      if (cause.find("{dir}") != std::string::npos) cause.replace(cause.find("{dir}"), 5, dir);
      if (cause.find("{file}") != std::string::npos)
        cause.replace(cause.find("{file}"), 6, file(failing));
      const std::string where = failing == "quendris.cfg" ? "OConfig::save_system_config_file"
                                                          : "single_config::save_file";
      EXPECT_EQ(test_support::occurrences(lines, "Error in " + where + "(), config file '" +
                                                     file(failing) + "' not saved: " + cause +
                                                     ".\n"),
                1u)
          << lines;
    }
    EXPECT_EQ(test_support::occurrences(lines, "not saved"), row.failing.size()) << lines;
    EXPECT_EQ(lines.find("Error in vesk_atomic_file"), std::string::npos) << lines;

    // The file not saved is as it was; the others hold this run's settings.
    switch (row.what) {
      case fault::link_into_missing_folder:
        EXPECT_EQ(fs::read_symlink(file("quendris.cfg")), "../dotfiles/quendris.cfg");
        EXPECT_FALSE(fs::exists(fs::symlink_status(dotfiles)));
        break;
      case fault::link_into_unwritable_folder:
        EXPECT_EQ(fs::read_symlink(file("quendris.cfg")), "../dotfiles/quendris.cfg");
        EXPECT_EQ(read_file(dotfiles + "/quendris.cfg"), system);
        EXPECT_EQ(test_support::count_entries(dotfiles), 1);
        break;
      case fault::folder_at_system_name:
        EXPECT_TRUE(fs::is_directory(file("quendris.cfg")));
        break;
      default:
        EXPECT_NE(read_file(file("quendris.cfg")).find("<curr_config>Eve</curr_config>"),
                  std::string::npos);
    }
    if (row.what == fault::unwritable_char_configs) {
      EXPECT_EQ(read_file(file("char_configs/Dave.cfg")), dave);
      EXPECT_FALSE(exists("char_configs/Eve.cfg"));
    } else {
      EXPECT_NE(read_file(file("char_configs/Dave.cfg")).find("<automap_size>55<"),
                std::string::npos);
    }
    if (row.what == fault::folder_at_a_character_name) {
      EXPECT_TRUE(fs::is_directory(file("char_configs/Eve.cfg")));
    } else if (row.what != fault::unwritable_char_configs) {
      EXPECT_NE(read_file(file("char_configs/Eve.cfg")).find("<name>Eve</name>"),
                std::string::npos);
    }
    // No save left a temporary file.
    for (const std::string& name : all_files())
      EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
  }
}

// ---- the uuid ----

// Another client run on the same folder saves both characters after this run read them.
// A save of this run writes only the character it changed since it read or last saved it:
// Bob, unchanged here, keeps the other run's save, and the log says so once; Alice,
// changed here, gets this run's change put into the other run's save, which keeps its own,
// and the log says so. A later save with no further change writes neither. When the other
// run left Alice's file damaged, it is kept aside and this run's settings are written.
TEST_F(ConfigFiles, ACharacterIsWrittenOnlyWhenThisRunChangedIt) {
  write_system("Bob");
  write("char_configs/Bob.cfg", character_file("Bob", "  <font_size>9</font_size>\n"));
  write("char_configs/Alice.cfg", character_file("Alice", "  <font_size>13</font_size>\n"));
  load_system_config();
  OConfig::select_config("Alice");
  ASSERT_EQ(OConfig::current(), OConfig::find_config("Alice"));
  ASSERT_NE(OConfig::find_config("Bob"), nullptr);

  const std::string bob_elsewhere =
      character_file("Bob", "  <font_size>9</font_size>\n  <local_echo>0</local_echo>\n");
  const std::string alice_elsewhere =
      character_file("Alice", "  <font_size>13</font_size>\n  <local_echo>0</local_echo>\n");
  write("char_configs/Bob.cfg", bob_elsewhere);
  write("char_configs/Alice.cfg", alice_elsewhere);
  OConfig::set_direction_button_enable(1);
  ASSERT_TRUE(save_system_config());
  EXPECT_EQ(read_file(file("char_configs/Bob.cfg")), bob_elsewhere);
  const std::string alice = read_file(file("char_configs/Alice.cfg"));
  for (const char* kept : {"<direction_button_enable>1</direction_button_enable>",
                           "<local_echo>0</local_echo>", "<font_size>13</font_size>"})
    EXPECT_NE(alice.find(kept), std::string::npos) << kept << "\n" << alice;
  EXPECT_NE(log.text().find("Warning in OConfig::save_system_config_file(), config file '" +
                            file("char_configs/Alice.cfg") +
                            "' was saved by another run since this one read it; the settings "
                            "this run changed go into that save, which keeps the rest.\n"),
            std::string::npos)
      << log.text();
  const std::string bob_stays = "OConfig::save_system_config_file() - config of 'Bob' unchanged "
                                "in this run; '" + file("char_configs/Bob.cfg") +
                                "' was saved by another run since this one read it, and that "
                                "save stays.\n";
  EXPECT_NE(log.text().find(bob_stays), std::string::npos) << log.text();

  write("char_configs/Alice.cfg", alice_elsewhere);
  ASSERT_TRUE(save_system_config());
  EXPECT_EQ(read_file(file("char_configs/Alice.cfg")), alice_elsewhere);
  EXPECT_EQ(read_file(file("char_configs/Bob.cfg")), bob_elsewhere);
  EXPECT_EQ(log.text().find(bob_stays), log.text().rfind(bob_stays)) << log.text();

  const std::string damaged = "<single_config>\n  <name>Alice</name>\n  <font_size>1";
  write("char_configs/Alice.cfg", damaged);
  OConfig::set_hint_button_enable(0);
  ASSERT_TRUE(save_system_config());
  EXPECT_EQ(read_file(file("char_configs/Alice.cfg.bad")), damaged);
  const std::string written = read_file(file("char_configs/Alice.cfg"));
  for (const char* kept : {"<direction_button_enable>1</direction_button_enable>",
                           "<hint_button_enable>0</hint_button_enable>",
                           "<font_size>13</font_size>"})
    EXPECT_NE(written.find(kept), std::string::npos) << kept << "\n" << written;
}

TEST_F(ConfigFiles, UuidTagChangesTheUuidAndSaves) {
  write_system();
  load_system_config();
  set_uuid("0123456789012345678901234567890123456789");  // 40 characters
  EXPECT_STREQ(get_uuid(), "01234567890123456789012345678901");
  EXPECT_GT(get_uuid_create_time(), 1600000000);
  EXPECT_EQ(get_last_voting_time(), get_uuid_create_time());
  EXPECT_EQ(get_last_voting_reminder_time(), get_uuid_create_time());
  EXPECT_NE(read_file(file("quendris.cfg")).find("<uuid>01234567890123456789012345678901</uuid>"),
            std::string::npos);

  set_uuid("");
  EXPECT_EQ(std::string(get_uuid()).substr(0, 4), "DFLT");
  EXPECT_NE(log.text().find("Error in set_uuid(), null string?\n"), std::string::npos);
}

// HOME lies below a regular file, so the configuration directory is ".Quendris" below the
// start-up directory, a relative path. After the change into it the files still load and
// save, in that directory.
TEST(ConfigFilesInRelativeDirectory, SaveAndLoadFromInsideIt) {
  test_support::temp_dir work;
  write_file(work.file("plain"), "not a directory");
  setenv("HOME", work.file("plain/home").c_str(), 1);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(work.path().c_str()), 0);
  ASSERT_TRUE(vesk_client_set_up_config_directory("Quendris"));
  EXPECT_STREQ(vesk_client_get_config_directory(), ".Quendris");
  ASSERT_TRUE(vesk_client_cd_to_config_directory());
  load_system_config();
  set_uuid("0123456789abcdef0123456789abcdef");  // saves at once
  EXPECT_TRUE(fs::exists(work.file(".Quendris/quendris.cfg")));
  create_default_uuid();
  load_system_config();
  EXPECT_STREQ(get_uuid(), "0123456789abcdef0123456789abcdef");
  ASSERT_EQ(chdir(previous), 0);
}

TEST(ConfigFilesWithoutDirectory, LoadAndSaveAreLogged) {
  test_support::log_capture log;  // no configuration directory was set up in this process
  load_system_config();
  EXPECT_EQ(OConfig::current(), nullptr);
  EXPECT_FALSE(save_system_config());
  EXPECT_EQ(log.text(),
            "Unable to load system config - no config file directory.\n"
            "Unable to save system config - no config file directory.\n");
}

}  // namespace
