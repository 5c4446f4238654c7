/*
 * Checks OConfig, the store of per-character single_config records: the record's defaults, its
 * clamping and name matching, and the static getters and setters that read and write the current
 * record. Each setter also tells a config_listener which menu checks, layout, theme and audio
 * calls it needs, and font changes go through a config_font_bridge. recording_listener implements
 * both and turns each call into a short text, so a test compares the exact sequence that take()
 * returns and clears. config_fixture installs the listener before each test and removes both hooks
 * after it. Selecting, adding, loading and copying records, and popup geometry, are checked
 * through the same static interface.
 */
#include "client/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "display/ansi_colors.h"
#include "foundation/log.h"
#include "foundation/logfile.h"
#include "tests/support/test_support.h"

namespace {

using calls = std::vector<std::string>;

// Records every call of the configuration into the main window and the glyph fonts.
class recording_listener : public config_listener, public config_font_bridge {
 public:
  // Calls in arrival order. A menu check is written "mark <id> <0|1>"; other calls are written as
  // a name, followed by their argument where they take one, with a bool shown as 0 or 1.
  calls log;
  // What playing() answers. The status display and the status bar are shown or hidden only while
  // it is true.
  bool is_playing = false;
  // What start_audio() answers. A false answer makes SetSystemAudio switch audio off again at
  // once.
  bool audio_opens = true;

  void add(const std::string& text) { log.push_back(text); }
  void add(const std::string& text, int value) { add(text + " " + std::to_string(value)); }
  // Hands back the calls so far and leaves the log empty, so each check sees only what the last
  // step caused.
  calls take() {
    calls result;
    result.swap(log);
    return result;
  }

  void set_menu_check(int menu_id, bool checked) override {
    add("mark " + std::to_string(menu_id), checked);
  }
  void mark_client_status_due() override { add("report"); }
  bool playing() override { return is_playing; }
  void relayout() override { add("relayout"); }
  void rebuild_layout() override { add("rebuild_layout"); }
  void theme_changed(bool rebuild_background) override { add("theme", rebuild_background); }
  void apply_main_font() override { add("main_font"); }
  void apply_ui_font() override { add("ui_font"); }
  void apply_scrollbar_option() override { add("scrollbar"); }
  bool start_audio() override {
    add("audio start");
    return audio_opens;
  }
  void stop_audio() override { add("audio stop"); }
  void show_status_bar(bool shown) override { add("status_bar", shown); }
  void show_sky_bar(bool shown) override { add("sky_bar", shown); }
  // The names are indexed by the enum's value, so they must follow the order of status_bar_kind:
  // exp, hp, enemy.
  void set_status_display_bar(status_bar_kind bar, int on) override {
    const char* names[] = {"exp", "hp", "enemy"};
    add(std::string("bar ") + names[static_cast<int>(bar)], on);
  }
  void show_status_display(bool shown) override { add("status_display", shown); }
  void hide_group_display() override { add("hide_group"); }
  void show_channel_window(bool shown) override { add("channel", shown); }
  void set_automap_cell_size(int size) override { add("cell", size); }
  void enable_map_size_items(bool enabled) override { add("map_items", enabled); }
  void show_automap() override { add("show_automap"); }

  // The bridge's fixed answers. A record with an empty font takes these, which is why "Mono 10",
  // "Sans 7" and 7 appear in the font tests.
  std::string main_font_description() override { return "Mono 10"; }
  std::string button_font_description() override { return "Sans 7"; }
  int button_font_point_size() override { return 7; }
  // The bridge's two-argument calls are written "font main" and "font button". The listener's
  // argumentless apply_main_font and apply_ui_font are written "main_font" and "ui_font", so a
  // test can tell which side was called.
  void apply_main_font(const char* description, int point_size) override {
    add(std::string("font main '") + description + "'", point_size);
  }
  void apply_button_font(const char* description, int point_size) override {
    add(std::string("font button '") + description + "'", point_size);
  }
};

// A listener installed; the record (when made) is a blank default.
class config_fixture : public ::testing::Test {
 protected:
  recording_listener listener;
  void SetUp() override { OConfig::set_listener(&listener); }
  // Both hooks are cleared, since some tests also install the listener as the font bridge, and the
  // listener is a fixture member that ends with the test.
  void TearDown() override {
    OConfig::set_listener(nullptr);
    OConfig::set_font_bridge(nullptr);
  }
  // An empty name gives a blank record. The calls its setup makes are dropped so the test starts
  // from an empty log.
  void make_record() {
    OConfig::setup_default_config("");
    listener.take();
  }
};

using getter = int (*)();
using setter = void (*)(int);

// One option's name with its static getter and setter, for checks that run over every option.
struct option_access {
  const char* name;
  getter get;
  setter set;
};

// Stringizes the option's name and pastes it after get_ and set_, so each entry names both
// functions in one place.
#define ACCESS(name) \
  { #name, OConfig::get_##name, OConfig::set_##name }
// hp_display and enemy_hp_display, which the record has, are not listed here.
const option_access all_options[] = {
    ACCESS(keypad_walking),
    ACCESS(url_hotlinking),
    ACCESS(compact_mode),
    ACCESS(cmd_pushthrough),
    ACCESS(local_echo),
    ACCESS(cmd_separator),
    ACCESS(button_tooltips),
    ACCESS(direction_button_enable),
    ACCESS(hint_button_enable),
    ACCESS(fkey_button_display),
    ACCESS(status_bar),
    ACCESS(sky_bar),
    ACCESS(exp_display),
    ACCESS(hpbar_enable),
    ACCESS(enemy_hpbar_enable),
    ACCESS(popup_display),
    ACCESS(mw_scrollbar_enable),
    ACCESS(locking_scrollback_enable),
    ACCESS(group_status_display),
    ACCESS(group_status_inverted_bars),
    ACCESS(current_layout),
    ACCESS(current_theme),
    ACCESS(current_background_theme),
    ACCESS(font_colors_setting),
    ACCESS(theme_bg_setting),
    ACCESS(automap_docked),
    ACCESS(automap_display),
    ACCESS(automap_size),
    ACCESS(input_height),
    ACCESS(channel_window_enable),
    ACCESS(channel_window_height),
    ACCESS(channel_window_dupe),
    ACCESS(colorflash_enable),
};
#undef ACCESS

// ---- the record ----

TEST(ConfigRecord, DefaultsInRecordOrder) {
  // Each row gives an option's name, its member pointer and its default value; the rows must be in
  // the order of config_options.
  struct {
    const char* name;
    int single_config::*field;
    int value;
  } expected[] = {
      {"keypad_walking", &single_config::keypad_walking, 1},
      {"url_hotlinking", &single_config::url_hotlinking, 1},
      {"compact_mode", &single_config::compact_mode, 0},
      {"cmd_pushthrough", &single_config::cmd_pushthrough, 0},
      {"local_echo", &single_config::local_echo, 1},
      {"cmd_separator", &single_config::cmd_separator, 1},
      {"button_tooltips", &single_config::button_tooltips, 0},
      {"direction_button_enable", &single_config::direction_button_enable, 0},
      {"hint_button_enable", &single_config::hint_button_enable, 1},
      {"fkey_button_display", &single_config::fkey_button_display, 1},
      {"status_bar", &single_config::status_bar, 1},
      {"sky_bar", &single_config::sky_bar, 1},
      {"exp_display", &single_config::exp_display, 1},
      {"hp_display", &single_config::hp_display, 0},
      {"hpbar_enable", &single_config::hpbar_enable, 1},
      {"enemy_hp_display", &single_config::enemy_hp_display, 1},
      {"enemy_hpbar_enable", &single_config::enemy_hpbar_enable, 1},
      {"popup_display", &single_config::popup_display, 1},
      {"mw_scrollbar_enable", &single_config::mw_scrollbar_enable, 1},
      {"locking_scrollback_enable", &single_config::locking_scrollback_enable, 0},
      {"group_status_display", &single_config::group_status_display, 1},
      {"group_status_inverted_bars", &single_config::group_status_inverted_bars, 1},
      {"current_layout", &single_config::current_layout, 2},
      {"current_theme", &single_config::current_theme, 1},
      {"current_background_theme", &single_config::current_background_theme, 2},
      {"font_colors_setting", &single_config::font_colors_setting, 0},
      {"theme_bg_setting", &single_config::theme_bg_setting, 3},
      {"automap_docked", &single_config::automap_docked, 1},
      {"automap_display", &single_config::automap_display, 1},
      {"automap_size", &single_config::automap_size, 9},
      {"input_height", &single_config::input_height, 48},
      {"channel_window_enable", &single_config::channel_window_enable, 0},
      {"channel_window_height", &single_config::channel_window_height, 25},
      {"channel_window_dupe", &single_config::channel_window_dupe, 1},
      {"colorflash_enable", &single_config::colorflash_enable, 1},
  };
  // Compilation stops if config_options gains or loses an entry while this table does not follow.
  static_assert(sizeof(expected) / sizeof(expected[0]) == config_option_count);
  single_config record;
  for (int i = 0; i < config_option_count; ++i) {
    EXPECT_STREQ(config_options[i].name, expected[i].name);
    // The entry must point at the same member, not just carry the same name.
    EXPECT_TRUE(config_options[i].field == expected[i].field) << expected[i].name;
    EXPECT_EQ(record.*expected[i].field, expected[i].value) << expected[i].name;
  }
  // Without the glyph fonts: the main font size and ui_font's starting size.
  EXPECT_TRUE(record.is_blank());
  EXPECT_EQ(record.font, "");
  EXPECT_EQ(record.font_size, 8);
  EXPECT_EQ(record.button_font_size, 6);
  EXPECT_TRUE(record.popups.empty());

  // set_defaults touches only the options.
  record.set_name("Alda");
  record.take_main_font("Mono 12", 12);
  record.popups.push_front(single_popup_window());
  record.automap_size = 30;
  record.current_theme = 70;
  record.set_defaults();
  EXPECT_EQ(record.automap_size, 9);
  EXPECT_EQ(record.current_theme, 1);
  EXPECT_EQ(record.name, "Alda");
  EXPECT_EQ(record.font, "Mono 12");
  EXPECT_EQ(record.font_size, 12);
  EXPECT_FALSE(record.popups.empty());
}

// Each case loads one value into a fresh record and clamps it. An out-of-range value goes to a
// fixed value, not to the nearest bound: font_size 1 or 151 becomes 10 (not its default 8),
// automap_size 0 or 401 becomes 9, and input_height 23 or 801 becomes 48. Booleans keep their low
// bit, so keypad_walking 2 becomes 0 and 3 becomes 1. current_theme, current_background_theme and
// button_font_size are kept as loaded, even 999 or -5.
TEST(ConfigRecord, ClampOnLoad) {
  struct {
    int single_config::*field;
    int loaded;
    int kept;
  } cases[] = {
      {&single_config::font_size, 1, 10},
      {&single_config::font_size, 2, 2},
      {&single_config::font_size, 150, 150},
      {&single_config::font_size, 151, 10},
      {&single_config::button_font_size, 999, 999},
      {&single_config::automap_size, 0, 9},
      {&single_config::automap_size, 1, 1},
      {&single_config::automap_size, 400, 400},
      {&single_config::automap_size, 401, 9},
      {&single_config::input_height, 23, 48},
      {&single_config::input_height, 24, 24},
      {&single_config::input_height, 800, 800},
      {&single_config::input_height, 801, 48},
      {&single_config::channel_window_height, 9, 25},
      {&single_config::channel_window_height, 10, 10},
      {&single_config::channel_window_height, 80, 80},
      {&single_config::channel_window_height, 81, 25},
      {&single_config::group_status_display, -1, 0},
      {&single_config::group_status_display, 2, 2},
      {&single_config::group_status_display, 3, 0},
      {&single_config::current_layout, -1, 0},
      {&single_config::current_layout, 0, 0},
      {&single_config::current_layout, 1, 1},
      {&single_config::current_layout, 7, 2},
      {&single_config::theme_bg_setting, -1, 3},
      {&single_config::theme_bg_setting, 0, 0},
      {&single_config::theme_bg_setting, 5, 5},
      {&single_config::theme_bg_setting, 6, 3},
      {&single_config::font_colors_setting, -1, 0},
      {&single_config::font_colors_setting, 3, 3},
      {&single_config::font_colors_setting, 4, 0},
      {&single_config::current_theme, 33, 33},
      {&single_config::current_background_theme, -5, -5},
      {&single_config::keypad_walking, 2, 0},
      {&single_config::keypad_walking, 3, 1},
      {&single_config::hp_display, 3, 1},
      {&single_config::colorflash_enable, -1, 1},
      {&single_config::channel_window_enable, 0, 0},
  };
  for (const auto& c : cases) {
    single_config record;
    record.*c.field = c.loaded;
    record.clamp();
    EXPECT_EQ(record.*c.field, c.kept) << "loaded " << c.loaded;
  }
  // Every boolean option keeps only bit 0.
  single_config record;
  // 6 has bit 0 clear, so every low_bit option must end at 0. Options with other clamps, left at
  // their defaults, must come through unchanged.
  for (const config_option_info& option : config_options)
    if (option.clamp == option_clamp::low_bit) record.*option.field = 6;
  record.clamp();
  for (const config_option_info& option : config_options) {
    int expected = option.clamp == option_clamp::low_bit ? 0 : option.default_value;
    EXPECT_EQ(record.*option.field, expected) << option.name;
  }
}

// A record without a name matches a null or empty name. Once it is named, it matches only the
// exact text, so case and length both count.
TEST(ConfigRecord, NamesCompareExactly) {
  single_config record;
  EXPECT_TRUE(record.has_name(nullptr));
  EXPECT_TRUE(record.has_name(""));
  record.set_name("Alda");
  EXPECT_TRUE(record.has_name("Alda"));
  EXPECT_FALSE(record.has_name("alda"));
  EXPECT_FALSE(record.has_name("Ald"));
  EXPECT_FALSE(record.has_name(nullptr));
  record.set_name(nullptr);
  EXPECT_TRUE(record.is_blank());
}

// ---- without a current record ----

TEST_F(config_fixture, NoCurrentRecordGetsZeroAndSetsNothing) {
  // The fixture installs the listener but makes no record. Every setter must therefore be ignored
  // and every getter answer 0, with no call reaching the listener.
  test_support::log_capture log;
  for (const option_access& option : all_options) {
    option.set(5);
    EXPECT_EQ(option.get(), 0) << option.name;
  }
  OConfig::take_main_font("Mono 12", 12);
  OConfig::set_popup_window_geometry(single_popup_window());
  OConfig::sync_theme_checks();
  OConfig::sync_menu_checks();
  OConfig::reset_to_defaults();
  EXPECT_EQ(listener.take(), calls{});
  // Without a record, the font faces answer the literal "junk" and the sizes 0, while a popup
  // lookup still yields the default position of 48.
  EXPECT_STREQ(OConfig::get_font_face(), "junk");
  EXPECT_STREQ(OConfig::get_button_font_face(), "junk");
  EXPECT_EQ(OConfig::get_font_size(), 0);
  EXPECT_EQ(OConfig::get_button_font_size(), 0);
  EXPECT_EQ(OConfig::get_popup_window_geometry("map").x, 48);

  // apply_font is the one call here that logs its missing record.
  OConfig::apply_font();
  EXPECT_EQ(log.text(), "Error in OConfig::apply_font(), null current_char_cfg.\n");

  // The system audio switch lives outside the records.
  EXPECT_EQ(OConfig::get_system_audio(), 1);
  OConfig::SetSystemAudio(0);
  EXPECT_EQ(OConfig::get_system_audio(), 0);
  // Menu item 34 is the audio check. Turning audio off marks it, reports and stops audio, in that
  // order, and still makes no record.
  EXPECT_EQ(listener.take(), (calls{"mark 34 0", "report", "audio stop"}));
  EXPECT_TRUE(OConfig::records().empty());
}

// ---- set operations ----

enum class set_kind { plain, changing, store };

// Each case moves one option away from its current value, then sets that same value again,
// checking the listener's calls both times.
TEST_F(config_fixture, SettersMarkLayOutAndReport) {
  // The listed calls follow a change away from the default (V is the new value); a
  // second call with the same value repeats them, except for the changing kind.
  struct {
    setter set;
    getter get;
    // store options set no menu mark; some of them report, and some call nothing at all.
    set_kind kind;
    // Radio options write 1, since the item for the new value is the one marked. For example,
    // group_status_display going from 1 to 0 marks item 19, and current_layout going from 2 to 0
    // marks item 7.
    calls expected;
  } cases[] = {
      {OConfig::set_keypad_walking, OConfig::get_keypad_walking, set_kind::plain, {"mark 29 V"}},
      {OConfig::set_url_hotlinking, OConfig::get_url_hotlinking, set_kind::plain, {"mark 32 V"}},
      {OConfig::set_compact_mode,
       OConfig::get_compact_mode,
       set_kind::plain,
       {"mark 33 V", "main_font"}},
      {OConfig::set_cmd_pushthrough, OConfig::get_cmd_pushthrough, set_kind::plain, {"mark 26 V"}},
      {OConfig::set_local_echo, OConfig::get_local_echo, set_kind::plain, {"mark 28 V"}},
      {OConfig::set_cmd_separator,
       OConfig::get_cmd_separator,
       set_kind::plain,
       {"mark 27 V", "report"}},
      {OConfig::set_button_tooltips, OConfig::get_button_tooltips, set_kind::store, {}},
      {OConfig::set_direction_button_enable,
       OConfig::get_direction_button_enable,
       set_kind::changing,
       {"mark 12 V", "relayout", "report"}},
      {OConfig::set_hint_button_enable,
       OConfig::get_hint_button_enable,
       set_kind::changing,
       {"mark 11 V", "relayout", "report"}},
      {OConfig::set_fkey_button_display,
       OConfig::get_fkey_button_display,
       set_kind::changing,
       {"mark 13 V", "relayout", "report"}},
      {OConfig::set_status_bar,
       OConfig::get_status_bar,
       set_kind::changing,
       {"mark 14 V", "status_bar V", "relayout", "report"}},
      {OConfig::set_sky_bar,
       OConfig::get_sky_bar,
       set_kind::changing,
       {"mark 15 V", "sky_bar V", "relayout", "report"}},
      {OConfig::set_exp_display,
       OConfig::get_exp_display,
       set_kind::changing,
       {"mark 17 V", "bar exp V", "status_display 1", "relayout", "report"}},
      {OConfig::set_exp_display,
       OConfig::get_exp_display,
       set_kind::changing,
       {"mark 17 V", "bar exp V", "status_display 1", "relayout", "report"}},
      {OConfig::set_hpbar_enable,
       OConfig::get_hpbar_enable,
       set_kind::changing,
       {"mark 16 V", "bar hp V", "status_display 1", "relayout", "report"}},
      {OConfig::set_enemy_hpbar_enable,
       OConfig::get_enemy_hpbar_enable,
       set_kind::changing,
       {"mark 18 V", "bar enemy V", "status_display 1", "relayout", "report"}},
      {OConfig::set_popup_display,
       OConfig::get_popup_display,
       set_kind::changing,
       {"mark 10 V", "relayout", "report"}},
      {OConfig::set_mw_scrollbar_enable,
       OConfig::get_mw_scrollbar_enable,
       set_kind::changing,
       {"mark 30 V", "scrollbar"}},
      {OConfig::set_locking_scrollback_enable,
       OConfig::get_locking_scrollback_enable,
       set_kind::plain,
       {"mark 31 V"}},
      {OConfig::set_group_status_display,
       OConfig::get_group_status_display,
       set_kind::changing,
       {"mark 19 1", "hide_group", "relayout", "report"}},
      {OConfig::set_group_status_inverted_bars,
       OConfig::get_group_status_inverted_bars,
       set_kind::plain,
       {"mark 22 V"}},
      {OConfig::set_current_layout,
       OConfig::get_current_layout,
       set_kind::changing,
       {"mark 7 1", "rebuild_layout", "report"}},
      {OConfig::set_current_theme,
       OConfig::get_current_theme,
       set_kind::changing,
       {"mark 47 1", "theme 0", "report"}},
      {OConfig::set_current_background_theme,
       OConfig::get_current_background_theme,
       set_kind::changing,
       {"mark 38 1", "theme 1", "report"}},
      {OConfig::set_font_colors_setting,
       OConfig::get_font_colors_setting,
       set_kind::store,
       {"report"}},
      {OConfig::set_theme_bg_setting,
       OConfig::get_theme_bg_setting,
       set_kind::changing,
       {"mark 54 1", "theme 1", "report"}},
      {OConfig::set_automap_docked, OConfig::get_automap_docked, set_kind::store, {"report"}},
      {OConfig::set_automap_display, OConfig::get_automap_display, set_kind::store, {"report"}},
      {OConfig::set_automap_size, OConfig::get_automap_size, set_kind::store, {}},
      {OConfig::set_input_height, OConfig::get_input_height, set_kind::store, {}},
      {OConfig::set_channel_window_enable,
       OConfig::get_channel_window_enable,
       set_kind::changing,
       {"channel V", "relayout", "report"}},
      {OConfig::set_channel_window_height, OConfig::get_channel_window_height, set_kind::store, {}},
      {OConfig::set_channel_window_dupe,
       OConfig::get_channel_window_dupe,
       set_kind::store,
       {"report"}},
      {OConfig::set_colorflash_enable,
       OConfig::get_colorflash_enable,
       set_kind::plain,
       {"mark 25 V", "report"}},
  };
  make_record();
  // While playing, each bar change also shows or hides the status display, so the expected calls
  // include "status_display 1".
  listener.is_playing = true;
  // The first exp_display case switches the bar off, the second back on.
  for (const auto& c : cases) {
    // Every option with a nonzero value goes to 0 and every zero one goes to 1: compact_mode 0
    // becomes 1, and automap_size 9 becomes 0.
    int value = c.get() ? 0 : 1;
    calls expected;
    for (std::string text : c.expected) {
      // A trailing V becomes the digit of the chosen value, so "bar exp V" for value 0 is compared
      // as "bar exp 0".
      if (text.back() == 'V') text.back() = static_cast<char>('0' + value);
      expected.push_back(text);
    }
    c.set(value);
    EXPECT_EQ(c.get(), value);
    EXPECT_EQ(listener.take(), expected) << "first set of " << c.expected.size();
    c.set(value);
    EXPECT_EQ(listener.take(), c.kind == set_kind::changing ? calls{} : expected) << "repeated set";
  }
}

// The status display is shown while any of the three bars is on. With hp off, the enemy bar is
// still on, giving "status_display 1". With the enemy bar off as well and exp already off, it
// gives "status_display 0". Turning exp on again gives 1.
TEST_F(config_fixture, StatusDisplayFollowsItsBarsWhilePlaying) {
  make_record();
  OConfig::set_exp_display(0);
  OConfig::set_status_bar(0);
  // Not playing: flags and layout, nothing shown or hidden.
  EXPECT_EQ(listener.take(), (calls{"mark 17 0", "bar exp 0", "relayout", "report", "mark 14 0",
                                    "relayout", "report"}));
  listener.is_playing = true;
  OConfig::set_hpbar_enable(0);
  EXPECT_EQ(listener.take(),
            (calls{"mark 16 0", "bar hp 0", "status_display 1", "relayout", "report"}));
  OConfig::set_enemy_hpbar_enable(0);
  EXPECT_EQ(listener.take(),
            (calls{"mark 18 0", "bar enemy 0", "status_display 0", "relayout", "report"}));
  OConfig::set_exp_display(1);
  EXPECT_EQ(listener.take(),
            (calls{"mark 17 1", "bar exp 1", "status_display 1", "relayout", "report"}));
}

// Radio options mark the item of the new value: group_status_display 2 and 1 mark items 20 and 21,
// and current_layout 1 and 0 mark items 8 and 7.
TEST_F(config_fixture, RadioMarksByValue) {
  make_record();
  auto marks_of = [&](setter set, int value) {
    set(value);
    calls marks;
    for (const std::string& call : listener.take())
      if (call.rfind("mark ", 0) == 0) marks.push_back(call);
    return marks;
  };
  EXPECT_EQ(marks_of(OConfig::set_group_status_display, 2), calls{"mark 20 1"});
  EXPECT_EQ(marks_of(OConfig::set_group_status_display, 1), calls{"mark 21 1"});
  EXPECT_EQ(marks_of(OConfig::set_current_layout, 1), calls{"mark 8 1"});
  EXPECT_EQ(marks_of(OConfig::set_current_layout, 0), calls{"mark 7 1"});
  // Style item by setting: setting 4 marks 59 and setting 5 marks 58. Setting 3, the default, is
  // not set in the loop.
  const int style_ids[] = {54, 55, 56, 57, 59, 58};
  for (int setting : {0, 1, 2, 4, 5})
    EXPECT_EQ(marks_of(OConfig::set_theme_bg_setting, setting),
              calls{"mark " + std::to_string(style_ids[setting]) + " 1"});
  // Setting 6 has no item, so no mark is made.
  EXPECT_EQ(marks_of(OConfig::set_theme_bg_setting, 6), calls{});
  // Theme codes in menu order: codes[i] marks item 36 + i as a background theme and 45 + i as a
  // theme. So the default theme 1, at index 6, is item 51.
  const int codes[] = {2, 40, 0, 50, 60, 70, 1, 80, 90};
  OConfig::set_current_background_theme(33);  // away from the default Red
  listener.take();
  // Each step sets a different code from the last, so the changing setters always reach the
  // listener.
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(marks_of(OConfig::set_current_background_theme, codes[i]),
              calls{"mark " + std::to_string(36 + i) + " 1"});
    EXPECT_EQ(marks_of(OConfig::set_current_theme, codes[i]),
              calls{"mark " + std::to_string(45 + i) + " 1"});
  }

  // A code without a menu item still re-themes and reports.
  OConfig::set_current_theme(33);
  EXPECT_EQ(listener.take(), (calls{"theme 0", "report"}));
  EXPECT_EQ(OConfig::get_current_theme(), 33);
  // An unlisted group status value marks nothing and, unlike 0 in the setter table, calls no
  // hide_group.
  OConfig::set_group_status_display(5);
  EXPECT_EQ(listener.take(), (calls{"relayout", "report"}));
}

TEST_F(config_fixture, SystemAudioFallsBackWhenNoOutputOpens) {
  test_support::log_capture log;
  // Audio starts on, so turning it on again calls nothing.
  OConfig::SetSystemAudio(1);  // already on
  EXPECT_EQ(listener.take(), calls{});
  OConfig::SetSystemAudio(0);
  EXPECT_EQ(listener.take(), (calls{"mark 34 0", "report", "audio stop"}));
  // When start_audio fails, the switch is marked on, reported and started, then turned off with
  // its own mark, report and stop. It stays at 0 and one log line is written.
  listener.audio_opens = false;
  OConfig::SetSystemAudio(1);
  EXPECT_EQ(listener.take(),
            (calls{"mark 34 1", "report", "audio start", "mark 34 0", "report", "audio stop"}));
  EXPECT_EQ(OConfig::get_system_audio(), 0);
  EXPECT_EQ(log.text(), "OConfig::SetSystemAudio() - unable to start audio.  Disabling.\n");
  listener.audio_opens = true;
  // Any nonzero value counts as on and is stored as 1.
  OConfig::SetSystemAudio(7);
  EXPECT_EQ(OConfig::get_system_audio(), 1);
  EXPECT_EQ(listener.take(), (calls{"mark 34 1", "report", "audio start"}));
}

// With no listener installed, the setters, SetSystemAudio included, only store their values.
TEST(ConfigSetters, WithoutListenerOnlyStore) {
  OConfig::setup_default_config("");
  OConfig::set_hint_button_enable(0);
  OConfig::set_current_theme(80);
  OConfig::set_compact_mode(1);
  OConfig::SetSystemAudio(0);
  EXPECT_EQ(OConfig::get_hint_button_enable(), 0);
  EXPECT_EQ(OConfig::get_current_theme(), 80);
  EXPECT_EQ(OConfig::get_compact_mode(), 1);
  EXPECT_EQ(OConfig::get_system_audio(), 0);
}

TEST_F(config_fixture, ResetToDefaultsLeavesThemesOnScreen) {
  make_record();
  OConfig::set_current_theme(2);
  OConfig::set_local_echo(0);
  OConfig::set_hint_button_enable(0);
  OConfig::set_automap_size(20);
  OConfig::current()->set_name("Alda");
  listener.take();

  // reset_to_defaults returns every option to its default but keeps the record's name.
  OConfig::reset_to_defaults();
  EXPECT_EQ(OConfig::get_current_theme(), 1);
  EXPECT_EQ(OConfig::get_local_echo(), 1);
  EXPECT_EQ(OConfig::get_hint_button_enable(), 1);
  EXPECT_EQ(OConfig::get_automap_size(), 9);
  EXPECT_EQ(OConfig::current()->name, "Alda");
  calls made = listener.take();
  // The reset first re-marks the plain options and reports, then runs sync_menu_checks, whose
  // calls start with item 9 and end with a report. No theme call and no mark 51, the default
  // theme's item, appear: unlike select_config, the reset leaves the themes on screen as they
  // were.
  calls before_sync = {"mark 26 0", "mark 28 1", "mark 27 1", "report",    "mark 29 1",
                       "mark 31 0", "mark 32 1", "report",    "mark 25 1", "report"};
  ASSERT_GT(made.size(), before_sync.size());
  EXPECT_EQ(calls(made.begin(), made.begin() + before_sync.size()), before_sync);
  EXPECT_EQ(made[before_sync.size()], "mark 9 1");  // sync_menu_checks follows
  EXPECT_EQ(made.back(), "report");
  for (const std::string& call : made) {
    EXPECT_NE(call.rfind("theme", 0), 0u) << call;
    EXPECT_NE(call, "mark 51 1");
  }
}

// ---- records, selection and fonts ----

TEST_F(config_fixture, SelectConfigSyncsMarksThenFonts) {
  // select_config first marks the theme items (51 for theme 1, 36 for background theme 2, 57 for
  // style 3), re-themes and reports. Then come the sync_menu_checks calls, ending in
  // rebuild_layout and report, and then the fonts. The record's font is empty, so the bridge's
  // descriptions are used: the main font at the record's size 8, and the button font at the
  // bridge's 7 rather than the record's 6.
  OConfig::set_font_bridge(&listener);
  make_record();
  OConfig::select_config("Alda");
  EXPECT_EQ(listener.take(), (calls{"mark 51 1",
                                    "mark 36 1",
                                    "mark 57 1",
                                    "theme 0",
                                    "report",
                                    "mark 9 1",
                                    "mark 21 1",
                                    "mark 14 1",
                                    "mark 15 1",
                                    "mark 16 1",
                                    "mark 18 1",
                                    "mark 17 1",
                                    "mark 25 1",
                                    "mark 23 0",
                                    "mark 24 1",
                                    "channel 0",
                                    "mark 22 1",
                                    "mark 26 0",
                                    "mark 27 1",
                                    "mark 28 1",
                                    "mark 29 1",
                                    "mark 31 0",
                                    "mark 32 1",
                                    "mark 61 1",
                                    "mark 10 1",
                                    "mark 13 1",
                                    "mark 12 0",
                                    "mark 11 1",
                                    "mark 30 1",
                                    "mark 33 0",
                                    "mark 69 1",
                                    "mark 70 1",
                                    "cell 9",
                                    "map_items 1",
                                    "show_automap",
                                    "scrollbar",
                                    "rebuild_layout",
                                    "report",
                                    "font main 'Mono 10' 8",
                                    "font button 'Sans 7' 7",
                                    "main_font",
                                    "ui_font"}));
  // While playing the status display and status bar follow the record too.
  listener.is_playing = true;
  // With all three bars off, sync_menu_checks hides the status display and then shows the status
  // bar.
  OConfig::set_exp_display(0);
  OConfig::set_hpbar_enable(0);
  OConfig::set_enemy_hpbar_enable(0);
  listener.take();
  OConfig::sync_menu_checks();
  calls made = listener.take();
  auto at = std::find(made.begin(), made.end(), "status_display 0");
  ASSERT_NE(at, made.end());
  EXPECT_EQ(*(at + 1), "status_bar 1");
}

// Going back to a record brings back its marks of the options the window reads as it goes
// and its colour table of future text, not the ones of the record used in between.
TEST_F(config_fixture, ChangeOfRecordBringsItsMarksAndColourTable) {
  // Brim changes eight options that select_config re-marks, plus its font colour setting.
  // Switching between the records then checks that each brings back its own values.
  make_record();
  OConfig::select_config("Alda");
  OConfig::select_config("Brim");  // starts as a copy of Alda
  OConfig::set_group_status_inverted_bars(0);
  OConfig::set_cmd_pushthrough(1);
  OConfig::set_cmd_separator(0);
  OConfig::set_local_echo(0);
  OConfig::set_keypad_walking(0);
  OConfig::set_locking_scrollback_enable(1);
  OConfig::set_url_hotlinking(0);
  OConfig::set_font_colors_setting(2);
  OConfig::select_config("Alda");
  const calls alda = listener.take();
  // Alda's values are its defaults; 61 is the mark of its font colour setting 0.
  for (const char* mark : {"mark 22 1", "mark 26 0", "mark 27 1", "mark 28 1", "mark 29 1",
                           "mark 31 0", "mark 32 1", "mark 61 1"})
    EXPECT_NE(std::find(alda.begin(), alda.end(), mark), alda.end()) << mark;
  // The colour table follows font_colors_setting as an index: 0 for Alda here, and 2 for Brim
  // below.
  EXPECT_EQ(vesk_ansi_color_table(), ansi_color_tables[0]);
  OConfig::select_config("Brim");
  const calls brim = listener.take();
  // Brim's values are the eight set above; its font colour setting 2 marks item 62.
  for (const char* mark : {"mark 22 0", "mark 26 1", "mark 27 0", "mark 28 0", "mark 29 0",
                           "mark 31 1", "mark 32 0", "mark 62 1"})
    EXPECT_NE(std::find(brim.begin(), brim.end(), mark), brim.end()) << mark;
  EXPECT_EQ(vesk_ansi_color_table(), ansi_color_tables[2]);
}

// The first select_config names the blank record in place, keeping its changes, rather than making
// a new record.
TEST_F(config_fixture, FirstLoginNamesTheBlankRecordSecondCopiesIt) {
  make_record();
  single_config* blank = OConfig::current();
  OConfig::set_hint_button_enable(0);
  OConfig::select_config("Alda");
  EXPECT_EQ(OConfig::current(), blank);
  EXPECT_EQ(blank->name, "Alda");
  EXPECT_EQ(OConfig::get_hint_button_enable(), 0);
  EXPECT_EQ(OConfig::records().size(), 1u);

  single_popup_window geometry;
  geometry.set_name("map");
  geometry.x = 300;
  OConfig::set_popup_window_geometry(geometry);
  OConfig::take_main_font("Mono 13", 13);

  // A second name makes a new record copied from the current one, with its options, font and popup
  // geometry. A change to the new record leaves the first at 9.
  OConfig::select_config("Brim");
  single_config* brim = OConfig::current();
  ASSERT_NE(brim, blank);
  EXPECT_EQ(brim->name, "Brim");
  EXPECT_EQ(brim->hint_button_enable, 0);
  EXPECT_EQ(brim->font, "Mono 13");
  EXPECT_EQ(OConfig::get_popup_window_geometry("map").x, 300);
  EXPECT_EQ(OConfig::records().size(), 2u);
  OConfig::set_automap_size(30);
  EXPECT_EQ(blank->automap_size, 9);

  // Case matters; an existing name is made current again.
  OConfig::select_config("alda");
  // "alda" differs from "Alda", so it becomes a third record.
  EXPECT_EQ(OConfig::records().size(), 3u);
  EXPECT_EQ(OConfig::current()->name, "alda");
  OConfig::select_config("Alda");
  EXPECT_EQ(OConfig::current(), blank);
  EXPECT_EQ(OConfig::records().size(), 3u);
}

// add stores a copy and returns the listed record. Adding the same name again overwrites that
// record in place, popups included, and logs a replace line.
TEST(ConfigRecords, AddReplacesSameNameAndTraces) {
  test_support::log_capture log;
  vesk_client_get_debug_logfile();  // open first: the open trace shows at level 3
  vesk_debug_level = 3;
  single_config record;
  record.set_name("Alda");
  record.popups.push_front(single_popup_window());
  single_config* listed = OConfig::add(record);
  EXPECT_NE(listed, &record);
  record.automap_size = 40;
  record.popups.clear();
  EXPECT_EQ(OConfig::add(record), listed);
  EXPECT_EQ(listed->automap_size, 40);
  EXPECT_TRUE(listed->popups.empty());
  // A blank record replaces a blank one.
  single_config blank;
  single_config* listed_blank = OConfig::add(blank);
  // Two blank records share the empty name, so the second replaces the first, leaving two records
  // in all.
  EXPECT_EQ(OConfig::add(blank), listed_blank);
  EXPECT_EQ(OConfig::records().size(), 2u);
  EXPECT_EQ(OConfig::find_config("Alda"), listed);
  EXPECT_EQ(OConfig::find_config("Brim"), nullptr);
  EXPECT_EQ(OConfig::find_or_load_config("Brim"), nullptr);  // no file reader installed

  // With no old record, create_new_config logs an error and makes a default record. From a named
  // record it makes a copy, so Cara gets automap_size 40. From a blank record it names that record
  // and returns it, so no new record is made for Dorn.
  single_config* made = OConfig::create_new_config("Brim", nullptr);
  EXPECT_EQ(made->name, "Brim");
  EXPECT_EQ(made->automap_size, 9);
  EXPECT_EQ(OConfig::create_new_config("Cara", listed)->automap_size, 40);
  EXPECT_EQ(OConfig::create_new_config("Dorn", listed_blank), listed_blank);
  vesk_debug_level = 1;
  EXPECT_EQ(log.text(),
            "OConfig::add(), replacing config for Alda.\n"
            "OConfig::add(), replacing config for .\n"
            "Error in OConfig::create_new_config(), NULL old config?  Creating new.\n"
            "OConfig::create_new_config() - making a copy of current config 'Alda' to create "
            "config 'Cara'.\n"
            "OConfig::create_new_config() - attaching name 'Dorn' to current blank config.\n");
}

// A loader that finds only Alda, with automap_size 17. It lists the record through add, so the
// returned pointer is the listed record; any other name gives null.
single_config* load_only_alda(const char* name) {
  if (std::string(name) != "Alda") return nullptr;
  single_config record;
  record.set_name(name);
  record.automap_size = 17;
  return OConfig::add(record);
}

// With a loader installed, setup_default_config tries the given name. Brim is not found, so a
// blank default is used; Alda is loaded with its 17; and no name gives a blank record again.
TEST(ConfigRecords, StartUpChoiceUsesPreviousCharacter) {
  test_support::log_capture log;
  vesk_client_get_debug_logfile();  // open first: the open trace shows at level 3
  vesk_debug_level = 3;
  OConfig::set_loader(load_only_alda);
  OConfig::setup_default_config("Brim");
  EXPECT_TRUE(OConfig::current()->is_blank());
  OConfig::setup_default_config("Alda");
  EXPECT_EQ(OConfig::current()->name, "Alda");
  EXPECT_EQ(OConfig::get_automap_size(), 17);
  OConfig::setup_default_config(nullptr);
  EXPECT_TRUE(OConfig::current()->is_blank());
  EXPECT_EQ(OConfig::records().size(), 2u);  // the second blank replaced the first
  vesk_debug_level = 1;
  OConfig::set_loader(nullptr);
  EXPECT_EQ(log.text(),
            "OConfig::setup_default_config() - trying to use previous config 'Brim'.\n"
            "OConfig::setup_default_config() - unable to load or find previous config, using "
            "default.\n"
            "OConfig::setup_default_config() - trying to use previous config 'Alda'.\n"
            "OConfig::setup_default_config() - no previous config specified, using default.\n"
            "OConfig::add(), replacing config for .\n");
}

// A main font size set before any record exists is what get_font_size reports after the record is
// made, not the record's 8. The faces come from the bridge, since the record's font is empty.
TEST_F(config_fixture, FontsFollowTheRecord) {
  OConfig::set_font_bridge(&listener);
  OConfig::set_main_font_size(11);
  make_record();
  EXPECT_STREQ(OConfig::get_font_face(), "Mono 10");
  EXPECT_EQ(OConfig::get_font_size(), 11);
  EXPECT_STREQ(OConfig::get_button_font_face(), "Sans 7");
  EXPECT_EQ(OConfig::get_button_font_size(), 7);

  OConfig::take_main_font("Serif 14", 14);
  OConfig::take_button_font("not a font", 5);
  // apply_font hands whatever was taken to the bridge, even a description that names no font, and
  // makes no listener call.
  OConfig::apply_font();
  EXPECT_EQ(OConfig::get_main_font_size(), 14);
  EXPECT_EQ(listener.take(), (calls{"font main 'Serif 14' 14", "font button 'not a font' 5"}));
}

TEST_F(config_fixture, PopupGeometryByExactName) {
  make_record();
  // A name without a record gives a fresh geometry carrying that name, at 48,48 with the other
  // sizes 0. It is stored only once set.
  single_popup_window fresh = OConfig::get_popup_window_geometry("inventory");
  EXPECT_STREQ(fresh.name, "inventory");
  EXPECT_EQ(fresh.x, 48);
  EXPECT_EQ(fresh.y, 48);
  EXPECT_EQ(fresh.columns + fresh.rows + fresh.width + fresh.height, 0);

  single_popup_window a = fresh;
  a.x = 10;
  a.y = 20;
  a.columns = 80;
  a.rows = 24;
  a.width = 640;
  a.height = 480;
  OConfig::set_popup_window_geometry(a);
  single_popup_window b = OConfig::get_popup_window_geometry("who");
  b.x = 5;
  OConfig::set_popup_window_geometry(b);
  a.width = 700;
  OConfig::set_popup_window_geometry(a);  // replaces, and is the most recent again

  const auto& popups = OConfig::current()->popups;
  ASSERT_EQ(std::distance(popups.begin(), popups.end()), 2);
  EXPECT_STREQ(popups.front().name, "inventory");
  single_popup_window got = OConfig::get_popup_window_geometry("inventory");
  EXPECT_EQ(got.x, 10);
  EXPECT_EQ(got.y, 20);
  EXPECT_EQ(got.columns, 80);
  EXPECT_EQ(got.rows, 24);
  EXPECT_EQ(got.width, 700);
  EXPECT_EQ(got.height, 480);
  // Lookups compare the name exactly, so "Inventory" gets the fresh default.
  EXPECT_EQ(OConfig::get_popup_window_geometry("Inventory").x, 48);

  // A name longer than 99 characters is remembered under its first 99.
  std::string long_name(300, 'p');
  single_popup_window c = OConfig::get_popup_window_geometry(long_name.c_str());
  EXPECT_EQ(std::string(c.name), std::string(99, 'p'));
  c.x = 77;
  OConfig::set_popup_window_geometry(c);
  // The long name is cut the same way on lookup, so it still finds the record stored under its
  // first 99 characters.
  EXPECT_EQ(OConfig::get_popup_window_geometry(long_name.c_str()).x, 77);
}

// The server names popups: each new name stores a record, and only the most recently
// stored ones are kept, so the character's file stays bounded.
TEST_F(config_fixture, PopupRecordsKeepTheMostRecentlyStored) {
  // Stores max_remembered names, reuses p0 so it becomes the newest, then stores ten more. The ten
  // oldest, p1 to p10, are dropped and the count stays at max_remembered. Names run up to
  // p(kept+9), so finding p73 needs max_remembered to be at least 64.
  make_record();
  const int kept = single_popup_window::max_remembered;
  // Fetching first keeps the stored geometry for a known name and gives a fresh one for a new
  // name.
  auto store = [](const std::string& name, int x) {
    single_popup_window geometry = OConfig::get_popup_window_geometry(name.c_str());
    geometry.x = x;
    OConfig::set_popup_window_geometry(geometry);
  };
  for (int i = 0; i < kept; ++i) store("p" + std::to_string(i), i);
  store("p0", 500);  // used again: the newest now
  for (int i = kept; i < kept + 10; ++i) store("p" + std::to_string(i), i);
  const auto& popups = OConfig::current()->popups;
  EXPECT_EQ(std::distance(popups.begin(), popups.end()), kept);
  EXPECT_EQ(OConfig::get_popup_window_geometry("p0").x, 500);
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(OConfig::get_popup_window_geometry(("p" + std::to_string(i)).c_str()).x, 48) << i;
  EXPECT_EQ(OConfig::get_popup_window_geometry("p11").x, 11);
  EXPECT_EQ(OConfig::get_popup_window_geometry("p73").x, 73);
}

}  // namespace
