// The channel window's toolkit side on the test's display: a press on a tab selects its
// channel, a tab's small button moves its channel to the other group, the group button
// switches the group shown, each tab shows the picture of its look, and the link option
// reaches every display.
#include "display/channel_window.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <string>

#include "display/ansi_display.h"
#include "display/color_themes.h"
#include "display/frame.h"
#include "display/glyph_font.h"
#include "display/textctrl.h"
#include "tests/support/gui_environment.h"
#include "tests/support/stub_panel_host.h"

namespace {

class ChannelWindow : public ::testing::Test {
protected:
  void SetUp() override {
    gui_test::use_test_main_font();
    gui_test::use_test_button_look();
    frame = new vesk_frame(nullptr, wxID_ANY, "Channels", wxDefaultPosition, wxSize(800, 400),
                           wxDEFAULT_FRAME_STYLE);
    window = new vesk_channel_window(frame, host);
    window->set_geometry(0, 0, 700, 200);
    window->set_visible(true);
    for (const char* name : {"gossip", "trade"}) window->list.set_divert_channel(name);
  }
  void TearDown() override {
    delete window;
    frame->Destroy();
  }

  vesk_channel_tab* tab_of(const std::string& name) const {
    for (wxWindow* child : frame->GetChildren())
      if (auto* tab = dynamic_cast<vesk_channel_tab*>(child))
        if (tab->label == name) return tab;
    return nullptr;
  }
  vesk_channel* channel(const char* name) const { return window->list.find_channel(name); }

  // A mouse event of the type on the window, handled as the toolkit would.
  static void press(wxWindow* target, wxEventType type = wxEVT_LEFT_DOWN) {
    wxMouseEvent event(type);
    event.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(event);
    wxTheApp->ProcessPendingEvents();
  }

  stub_panel_host host;
  vesk_frame* frame = nullptr;
  vesk_channel_window* window = nullptr;
};

TEST_F(ChannelWindow, TabsSelectAndTheButtonsMoveAndSwitchGroups) {
  vesk_channel_tab* gossip = tab_of("gossip");
  vesk_channel_tab* trade = tab_of("trade");
  ASSERT_TRUE(gossip && trade);
  EXPECT_EQ(window->list.current->name, "(all)");

  // A press, or the second press of a double click, selects; the typing goes on in the
  // input line.
  press(gossip);
  EXPECT_EQ(window->list.current->name, "gossip");
  EXPECT_TRUE(channel("gossip")->display_shown);
  press(trade, wxEVT_LEFT_DCLICK);
  EXPECT_EQ(window->list.current->name, "trade");
  EXPECT_FALSE(channel("gossip")->display_shown);
  EXPECT_NE(host.calls.find("focus;"), std::string::npos);
  // Other buttons of the mouse do nothing.
  press(gossip, wxEVT_RIGHT_DOWN);
  EXPECT_EQ(window->list.current->name, "trade");

  // The small button moves its channel to the other group, out of sight.
  press(gossip->small_button);
  EXPECT_EQ(channel("gossip")->group, 1);
  EXPECT_FALSE(gossip->IsShown());
  EXPECT_TRUE(trade->IsShown());
  // The group button shows the other group.
  ASSERT_TRUE(window->group_button->IsShown());
  press(window->group_button);
  EXPECT_EQ(window->list.visible_group, 1);
  EXPECT_TRUE(gossip->IsShown());
  EXPECT_FALSE(trade->IsShown());
  EXPECT_EQ(window->list.current->name, "gossip");
  press(window->group_button);
  EXPECT_EQ(window->list.visible_group, 0);
  EXPECT_TRUE(trade->IsShown());
}

// Each look (selected, unread text, quiet) shows the tab picture drawn for it.
TEST_F(ChannelWindow, EachTabShowsThePictureOfItsLook) {
  vesk_channel_tab* gossip = tab_of("gossip");
  ASSERT_NE(gossip, nullptr);
  const wxSize size = gossip->GetSize();
  ASSERT_GT(size.GetWidth(), 0);
  struct {
    const char* name;
    int state;
  } looks[] = {{"quiet", vesk_tab_quiet}, {"unread", vesk_tab_unread},
               {"selected", vesk_tab_selected}};
  for (const auto& look : looks) {
    if (look.state == vesk_tab_unread) {
      window->list.set_divert_channel("gossip");
      window->list.display_socket_data("news\n", 5);
    }
    if (look.state == vesk_tab_selected) press(gossip);
    ASSERT_EQ(channel("gossip")->tab_state, look.state) << look.name;
    vesk_bitmap shown(size.GetWidth(), size.GetHeight());
    gossip->draw(shown);
    vesk_bitmap wanted(size.GetWidth(), size.GetHeight());
    render_channel_tab_picture(wanted, look.state, *active_button_theme, *status_font, "gossip");
    int differing = 0;
    for (int y = 0; y < size.GetHeight(); ++y)
      for (int x = 0; x < size.GetWidth(); ++x)
        for (int byte = 0; byte < 3; ++byte)
          differing += shown.pixel_at(x, y)[byte] != wanted.pixel_at(x, y)[byte];
    EXPECT_EQ(differing, 0) << look.name;
  }
}

// The link option reaches the channels' displays, the blank one and those made later.
TEST_F(ChannelWindow, TheLinkOptionReachesEveryDisplay) {
  auto linking = [&](const char* name) {
    vesk_channel* c = channel(name);
    auto* display = c ? dynamic_cast<vesk_ansi_display*>(c->display) : nullptr;
    return display && display->textctrl->interaction.get_url_hotlinking();
  };
  EXPECT_TRUE(linking("gossip"));
  window->set_url_linking(false);
  window->list.set_divert_channel("newbie");
  for (const char* name : {"(all)", "gossip", "trade", "newbie"})
    EXPECT_FALSE(linking(name)) << name;
  EXPECT_FALSE(window->blank_display->textctrl->interaction.get_url_hotlinking());
  window->set_url_linking(true);
  for (const char* name : {"(all)", "gossip", "trade", "newbie"})
    EXPECT_TRUE(linking(name)) << name;
  EXPECT_TRUE(window->blank_display->textctrl->interaction.get_url_hotlinking());
}

}  // namespace
