// The channel list without the toolkit: name order, the 39-character names, the tab looks,
// the two tab groups, the layout numbers and diverted text, through a recording view and
// stub panes.
#include "display/channel_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/logfile.h"
#include "tests/support/quiet_output_pane.h"
#include "tests/support/test_support.h"

namespace {

struct text_pane : quiet_output_pane {
  std::string text;
  void display_socket_data(const char* bytes, int length) override {
    text.append(bytes, size_t(length));
  }
};

struct pane_widgets : vesk_channel_widgets {
  text_pane pane;
};

struct recording_view : vesk_channel_view {
  std::vector<std::string> made;  // names, "(all)" marked with "*"
  int looks = 0;
  int applies = 0;
  std::unique_ptr<vesk_channel_widgets> make_widgets(vesk_channel& c, bool all) override {
    made.push_back(c.name + (all ? "*" : ""));
    auto widgets = std::make_unique<pane_widgets>();
    c.display = &widgets->pane;
    return widgets;
  }
  void tab_look_changed(vesk_channel&) override { ++looks; }
  void apply() override { ++applies; }
};

std::string text_of(const vesk_channel* c) {
  return static_cast<pane_widgets*>(c->widgets.get())->pane.text;
}

std::vector<std::string> names(const vesk_channel_list& list) {
  std::vector<std::string> out;
  for (const auto& c : list.channels()) out.push_back(c->name);
  return out;
}

class ChannelList : public ::testing::Test {
protected:
  void SetUp() override {
    list.layout(0, 0, 600, 100, 108, 12);
    list.show(true);
  }
  recording_view view;
  vesk_channel_list list{&view};
};

TEST_F(ChannelList, FirstDivertMakesAllAndTheChannelInNameOrderWithAllSelected) {
  list.set_divert_channel("gossip");
  EXPECT_EQ(view.made, (std::vector<std::string>{"(all)*", "gossip"}));
  EXPECT_EQ(names(list), (std::vector<std::string>{"(all)", "gossip"}));
  vesk_channel* all = list.find_channel("(all)");
  vesk_channel* gossip = list.find_channel("gossip");
  ASSERT_TRUE(all && gossip);
  EXPECT_EQ(list.current, all);
  EXPECT_EQ(all->tab_state, vesk_tab_selected);
  EXPECT_TRUE(all->display_shown);
  EXPECT_FALSE(gossip->display_shown);
  EXPECT_TRUE(gossip->tab_shown);
  EXPECT_FALSE(list.placeholder_shown);

  // Text shows in both; the gossip tab turns to the unread look.
  ASSERT_TRUE(list.display_socket_data("hi\n", 3));
  EXPECT_EQ(text_of(gossip), "hi\n");
  EXPECT_EQ(text_of(all), "hi\n");
  EXPECT_EQ(gossip->tab_state, vesk_tab_unread);
  EXPECT_EQ(all->tab_state, vesk_tab_selected);

  // A click on gossip: selected, shown, normal look; "(all)" lights on the next text.
  list.select_channel("gossip");
  gossip->set_highlight(false);
  EXPECT_EQ(gossip->tab_state, vesk_tab_selected);
  EXPECT_TRUE(gossip->display_shown);
  EXPECT_FALSE(all->display_shown);
  EXPECT_EQ(all->tab_state, vesk_tab_quiet);
  list.display_socket_data("again\n", 6);
  EXPECT_EQ(all->tab_state, vesk_tab_unread);
  EXPECT_EQ(gossip->tab_state, vesk_tab_selected);

  // Diverting to "(all)" itself gives it the text twice.
  list.set_divert_channel("(all)");
  list.display_socket_data("x", 1);
  EXPECT_EQ(text_of(all), "hi\nagain\nxx");
}

TEST_F(ChannelList, SortedInsertAndThirtyNineCharacterNames) {
  for (const char* name : {"trade", "auction", "(all)", "Zeta", "newbie", "gossip"})
    list.find_or_create_channel(name, false);
  // Byte order: "(" before capitals before small letters.
  EXPECT_EQ(names(list),
            (std::vector<std::string>{"(all)", "Zeta", "auction", "gossip", "newbie", "trade"}));
  // The first channel made stays current.
  EXPECT_EQ(list.current->name, "trade");

  const std::string fifty(50, 'q');
  vesk_channel* c = list.find_or_create_channel(fifty.c_str(), false);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->name, std::string(39, 'q'));
  EXPECT_EQ(list.find_or_create_channel(fifty.c_str(), false), c);
  EXPECT_EQ(list.find_channel(std::string(39, 'q').c_str()), c);
  EXPECT_EQ(list.find_channel(std::string(38, 'q').c_str()), nullptr);
  EXPECT_EQ(list.find_channel(nullptr), nullptr);
  EXPECT_EQ(list.channels().size(), 7u);
}

// Names come from the server: kept and shown as its text is, 7-bit (bytes of 128 and above
// as ".", control bytes dropped), and found again by the name the server sends.
TEST_F(ChannelList, NamesKeepTheRuleOfServerText) {
  struct {
    std::string sent, kept;
  } cases[] = {
      {"caf\xe9", "caf."},
      {"\xff\x80x", "..x"},
      {"a\tb\x1b[31m\x7f", "ab[31m"},
      {std::string(38, 'q') + "\xe9z", std::string(38, 'q') + "."},
  };
  for (const auto& c : cases) {
    list.set_divert_channel(c.sent.c_str());
    ASSERT_NE(list.divert_channel, nullptr) << c.kept;
    EXPECT_EQ(list.divert_channel->name, c.kept);
    EXPECT_EQ(view.made.back(), c.kept);
    EXPECT_EQ(list.find_channel(c.sent.c_str()), list.divert_channel) << c.kept;
  }
}

TEST_F(ChannelList, TheNumberOfChannelsIsBoundedAndRefusedTextFallsBack) {
  test_support::log_capture log;
  for (int i = 0; i < vesk_channel_list::max_channels; ++i)
    ASSERT_NE(list.create_channel(("c" + std::to_string(100 + i)).c_str(), false), nullptr);
  EXPECT_EQ(list.create_channel("one too many", false), nullptr);
  EXPECT_NE(log.text().find("too many channels, 'one too many' refused"), std::string::npos);
  // "(all)" is one too many too: no divert channel, the caller shows the text.
  list.set_divert_channel("another");
  EXPECT_EQ(list.divert_channel, nullptr);
  EXPECT_FALSE(list.display_socket_data("t", 1));

  // Floods of refused channels and of text without a channel cost the logfile a line or
  // two each and a count.
  for (int i = 0; i < 5000; ++i) list.create_channel("one too many", false);
  for (int i = 0; i < 5000; ++i) list.display_socket_data("t", 1);
  list.clear_divert_channel();
  const std::string path = log.path();
  vesk_client_debug_logfile_close();
  const std::string text = test_support::read_file(path);
  EXPECT_LT(text.size(), 2000u) << text;
  EXPECT_NE(text.find("(repeated 4999 more times: Error in vesk_channel_window::create_channel(), "
                      "too many channels, 'one too many' refused.)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("(repeated 4998 more times: Error in vesk_channel_window::"
                      "display_socket_data(), null divert channel?)\n"),
            std::string::npos)
      << text;
}

TEST_F(ChannelList, DiversionEndsAndClearedChannelsDropTextUntilTheNextDivert) {
  test_support::log_capture log;
  EXPECT_FALSE(list.display_socket_data("early", 5));
  EXPECT_NE(log.text().find("Error in vesk_channel_window::display_socket_data(), null divert "
                            "channel?"),
            std::string::npos);
  list.clear_divert_channel();
  EXPECT_NE(log.text().find("Error in vesk_channel_window::clear_divert_channel(), null divert "
                            "channel?"),
            std::string::npos);

  // A missing name still makes "(all)", and diverts nowhere.
  list.set_divert_channel("");
  EXPECT_NE(list.all_channel, nullptr);
  EXPECT_EQ(list.divert_channel, nullptr);
  EXPECT_FALSE(list.display_socket_data("t", 1));

  list.set_divert_channel("gossip");
  EXPECT_TRUE(list.display_socket_data("t", 1));
  list.clear_divert_channel();
  EXPECT_FALSE(list.display_socket_data("t", 1));

  list.set_divert_channel("gossip");
  list.clear_channels();
  EXPECT_TRUE(list.channels().empty());
  EXPECT_EQ(list.current, nullptr);
  EXPECT_EQ(list.all_channel, nullptr);
  EXPECT_TRUE(list.placeholder_shown);
  EXPECT_TRUE(list.group_button_shown);
  EXPECT_FALSE(list.display_socket_data("t", 1));
  list.set_divert_channel("gossip");
  EXPECT_TRUE(list.display_socket_data("t", 1));
}

TEST_F(ChannelList, GroupsKeepTheirOwnSelection) {
  list.set_divert_channel("gossip");  // (all), gossip
  list.find_or_create_channel("trade", false);
  vesk_channel* all = list.find_channel("(all)");
  vesk_channel* gossip = list.find_channel("gossip");
  vesk_channel* trade = list.find_channel("trade");

  // The selected channel moves to group 1: it hides, the first remaining one is selected.
  list.toggle_channel_group(all);
  list.show(true);
  EXPECT_FALSE(all->tab_shown);
  EXPECT_FALSE(all->display_shown);
  EXPECT_EQ(list.current, gossip);
  EXPECT_EQ(gossip->tab_state, vesk_tab_selected);
  EXPECT_TRUE(gossip->display_shown);

  // Switching shows it again, selected; group 0's selection is kept for the way back.
  list.switch_group();
  list.show(true);
  EXPECT_EQ(list.visible_group, 1);
  EXPECT_EQ(list.group_button_state, 1);
  EXPECT_EQ(list.current, all);
  EXPECT_TRUE(all->display_shown);
  EXPECT_EQ(all->tab_state, vesk_tab_selected);
  EXPECT_FALSE(gossip->tab_shown);
  EXPECT_FALSE(trade->tab_shown);
  // New channels join the visible group.
  EXPECT_EQ(list.create_channel("guild", false)->group, 1);

  list.switch_group();
  list.show(true);
  EXPECT_EQ(list.group_button_state, 0);
  EXPECT_EQ(list.current, gossip);

  // A group without channels: the placeholder shows, and the group button stays.
  list.toggle_channel_group(gossip);
  list.toggle_channel_group(trade);
  list.show(true);
  EXPECT_EQ(list.visible_count(), 0);
  EXPECT_TRUE(list.placeholder_shown);
  EXPECT_TRUE(list.group_button_shown);
  EXPECT_EQ(list.current_channel(), nullptr);

  // Hidden, nothing shows.
  list.show(false);
  for (const auto& c : list.channels()) EXPECT_FALSE(c->tab_shown || c->display_shown);
  EXPECT_FALSE(list.placeholder_shown);
  EXPECT_FALSE(list.group_button_shown);
}

TEST(ChannelTab, LooksFollowSelectionAndHighlight) {
  vesk_channel c;
  struct {
    bool selected, highlight;
    int state;
  } cases[] = {{true, false, vesk_tab_selected}, {true, true, vesk_tab_selected},
               {false, true, vesk_tab_unread},   {false, false, vesk_tab_quiet}};
  for (const auto& k : cases) {
    c.set_selected(k.selected);
    c.set_highlight(k.highlight);
    EXPECT_EQ(c.tab_state, k.state) << k.selected << k.highlight;
    // The other order gives the same look.
    c.set_highlight(k.highlight);
    c.set_selected(k.selected);
    EXPECT_EQ(c.tab_state, k.state) << k.selected << k.highlight;
  }
}

TEST(ChannelLayout, TabsShareTheStripWithAFloor) {
  recording_view view;
  vesk_channel_list list{&view};
  for (const char* name : {"a", "b", "c", "d", "e"}) list.create_channel(name, false);
  // 600 wide, 12-pixel status font, the measure 108 wide: L = 583, each tab
  // min(108 + 12, 583 / 5 - 2 = 114) = 114.
  list.layout(0, 0, 600, 100, 108, 12);
  EXPECT_EQ(list.tab_width, 114);
  EXPECT_EQ(list.group_button_rect, (vesk_channel_rect{585, 2, 12, 12}));
  EXPECT_EQ(list.display_rect, (vesk_channel_rect{0, 17, 600, 83}));
  EXPECT_EQ(list.find_channel("a")->tab_rect, (vesk_channel_rect{1, 1, 114, 16}));
  EXPECT_EQ(list.find_channel("c")->tab_rect, (vesk_channel_rect{233, 1, 114, 16}));
  // A measure narrower than the share wins.
  list.layout(0, 0, 600, 100, 90, 12);
  EXPECT_EQ(list.tab_width, 102);
  // Too many tabs for the strip: each keeps the floor (the text height and 4).
  list.layout(0, 0, 60, 100, 108, 12);
  EXPECT_EQ(list.tab_width, 16);
  list.layout(0, 0, 1, 1, 108, 12);
  EXPECT_EQ(list.tab_width, 16);
  EXPECT_EQ(list.display_rect.height, 1);
  // Without channels the placeholder takes the first tab's place.
  vesk_channel_list empty{&view};
  empty.layout(10, 0, 600, 100, 108, 12);
  EXPECT_EQ(empty.placeholder_rect, (vesk_channel_rect{11, 1, 120, 16}));
}

}  // namespace
