// The game session without a window: tag routing, login, events, closes and the output
// target, through a stub host and stub panes.
#include "client/session.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/config.h"
#include "client/packet_link.h"
#include "client/server_tags.h"
#include "client/telnet_protocol_parser.h"
#include "display/automap.h"
#include "display/channel_model.h"
#include "display/group_model.h"
#include "display/output_pane.h"
#include "display/status_bar_model.h"
#include "display/vitals_model.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "net/packet_socket.h"
#include "net/remote_server_entry.h"
#include "net/server_main.h"
#include "net/tls.h"
#include "tests/support/stub_session_host.h"
#include "tests/support/test_support.h"

namespace {

TEST(TagRouter, ExactNamesThenNumberedPrefixes) {
  tag_router router;
  std::string got;
  router.add("map", [&](const char* data, int length) {
    got = "map:" + std::string(data, size_t(length));
  });
  router.add("bclear", [&](const char*, int) { got = "bclear"; });
  router.add_numbered("b", [&](const char* tag, long n, const char* data, int) {
    got = tag + std::string("=b") + std::to_string(n) + ":" + data;
  });
  router.add_numbered("bf", [&](const char* tag, long n, const char* data, int) {
    got = tag + std::string("=bf") + std::to_string(n) + ":" + data;
  });
  struct {
    const char* tag;
    const char* data;
    const char* routed;  // null: no receiver takes it
  } cases[] = {
      {"map", "xy", "map:xy"}, {"Map", "xy", nullptr},  {"maps", "", nullptr},
      {"ma", "", nullptr},     {"bf3", "F", "bf3=bf3:F"}, {"b3", "H", "b3=b3:H"},
      {"bf0", "", nullptr},    {"b0", "", nullptr},      {"bx", "", nullptr},
      {"b", "", nullptr},      {"bclear", "", "bclear"}, {"", "", nullptr},
      {"b12x", "", "b12x=b12:"},
  };
  for (const auto& c : cases) {
    got.clear();
    EXPECT_EQ(router.route(c.tag, c.data, int(strlen(c.data))), c.routed != nullptr) << c.tag;
    EXPECT_EQ(got, c.routed ? c.routed : "") << c.tag;
  }
  EXPECT_FALSE(router.route(nullptr, "", 0));

  // A second registration replaces the first; a null data reads as "".
  router.add("map", [&](const char* data, int) { got = std::string("new:") + data; });
  EXPECT_TRUE(router.route("map", nullptr, 0));
  EXPECT_EQ(got, "new:");

  // A further receiver runs after the ones before it; alone for a new name; a plain add
  // replaces them all.
  router.add_also("map", [&](const char* data, int length) {
    got += "+also:" + std::string(data, size_t(length));
  });
  router.add_also("ncombat", [&](const char*, int) { got += "ncombat"; });
  got.clear();
  EXPECT_TRUE(router.route("map", "xy", 2));
  EXPECT_EQ(got, "new:xy+also:xy");
  got.clear();
  EXPECT_TRUE(router.route("ncombat", "", 0));
  EXPECT_EQ(got, "ncombat");
  router.add("map", [&](const char*, int) { got = "only"; });
  EXPECT_TRUE(router.route("map", "", 0));
  EXPECT_EQ(got, "only");
}

TEST(ServerTags, ExitsCode) {
  struct code_case {
    const char* word;
    int code;  // -1: refused
  };
  const code_case cases[] = {
      {"AA", 0},
      {"AB", 1},
      {"CA", 64},
      {"`A", 31 << 5},
      {"B`x", (1 << 5) | 31},  // only the first two characters count
      {"A", -1},
      {"", -1},
      {"@A", -1},  // would shift a negative value
      {"A@", -1},
      {"aA", -1},  // one past the range
      {"\xff" "A", -1},
  };
  for (const code_case& c : cases) {
    int code = 12345;
    EXPECT_EQ(parse_exits_code(c.word, &code), c.code >= 0) << c.word;
    EXPECT_EQ(code, c.code >= 0 ? c.code : 12345) << c.word;
  }
  int code = 7;
  EXPECT_FALSE(parse_exits_code(nullptr, &code));
}

using session_fixture = session_case<stub_session_host>;

TEST_F(session_fixture, LoginStartsPlayingUnderTheCharactersName) {
  tag("login", "");  // empty: title and configuration kept
  EXPECT_EQ(session.phase, connection_phase::playing);
  EXPECT_EQ(host.title, "Quendris");
  EXPECT_EQ(session.client_status_due, 1);

  session.phase = connection_phase::logged_out;
  session.client_status_due = 0;
  tag("login", "Aldric\nmore");
  EXPECT_EQ(host.title, "Quendris - Player Aldric");
  ASSERT_NE(OConfig::current(), nullptr);
  EXPECT_EQ(OConfig::current()->name, "Aldric");
  EXPECT_EQ(session.phase, connection_phase::playing);
  EXPECT_TRUE(session.playing());
  EXPECT_EQ(host.history, history_set::playing);
  EXPECT_EQ(host.input_shown, 2);
  EXPECT_EQ(host.layouts, 2);
  EXPECT_EQ(session.client_status_due, 1);
  EXPECT_LE(std::abs(session.login_time - (int)time(nullptr)), 2);
}

TEST_F(session_fixture, EventsSetThePhaseAndDirsTheExits) {
  tag("event", "newcreate");
  EXPECT_EQ(session.phase, connection_phase::creating);
  tag("event", "logoff");
  EXPECT_EQ(session.phase, connection_phase::logging_off);
  tag("event", "logoff now");  // compared whole
  EXPECT_EQ(session.phase, connection_phase::logging_off);

  // Colour flashes reach the output target's pane only while the option is on.
  main_pane.calls.clear();
  tag("event", "colorflash ff0000 00ff00 3");
  EXPECT_EQ(main_pane.calls, "flash ff0000 00ff00 3 ");
  OConfig::set_colorflash_enable(0);
  tag("event", "colorflash ff0000 00ff00 3");
  EXPECT_EQ(main_pane.calls, "flash ff0000 00ff00 3 ");

  tag("dirs", "on BC");
  EXPECT_EQ(session.direction_buttons_enabled, 1);
  EXPECT_EQ(session.exits_code, (1 << 5) | 2);
  tag("dirs", "off");  // no second word: exits unchanged
  EXPECT_EQ(session.direction_buttons_enabled, 0);
  EXPECT_EQ(session.exits_code, (1 << 5) | 2);
}

// The pad and the compass hear of the "dirs" tag only what changed; a bad exits code
// keeps the last mask and is logged.
TEST_F(session_fixture, DirsPushesOnlyChangesToThePadAndCompass) {
  test_support::log_capture log;
  vesk_debug_level = 2;
  struct dirs_case {
    const char* data;
    const char* news;  // what the host heard
    const char* logged;
  };
  const dirs_case cases[] = {
      {"on AA", "on;exits 0;", ""},  // the first code always reaches the panels
      {"on AB", "exits 1;", ""},     // lights N (and Out)
      {"on AB", "", ""},
      {"ON AB", "", ""},  // the switch word in any case
      {"on A", "", "bad dirs exits code in 'on A'"},
      {"on @A", "", "bad dirs exits code in 'on @A'"},
      {"off", "off;", ""},
      {"sideways CA", "exits 64;", "bad dirs string 'sideways CA'"},  // still disabled
      {"on", "on;", ""},
  };
  for (const dirs_case& c : cases) {
    host.dirs.clear();
    const size_t before = log.text().size();
    tag("dirs", c.data);
    EXPECT_EQ(host.dirs, c.news) << c.data;
    const std::string added = log.text().substr(before);
    if (*c.logged)
      EXPECT_NE(added.find(c.logged), std::string::npos) << c.data << ": " << added;
    else
      EXPECT_EQ(added, "") << c.data;
  }
  EXPECT_EQ(session.exits_code, 64);
  EXPECT_EQ(session.direction_buttons_enabled, 1);
}

TEST_F(session_fixture, APongCountsOnceForAnOutstandingPingWithinZeroTo99999Ms) {
  test_support::log_capture log;
  vesk_debug_level = 2;
  const int64_t now = vesk_gettimeofday_useconds();
  tag("event", "qvpong");  // no ping sent
  session.ping_sent_us = now - 250000;
  tag("event", "qvpong");
  tag("event", "qvpong");  // answered already
  session.ping_sent_us = now + 5000000;  // the clock went back
  tag("event", "qvpong");
  session.ping_sent_us = now - 200000000;  // 200 s
  tag("event", "qvpong");
  ASSERT_EQ(host.ping_samples.size(), 3u);
  EXPECT_GE(host.ping_samples[0], 250);
  EXPECT_LT(host.ping_samples[0], 1250);
  EXPECT_EQ(host.ping_samples[1], 0);
  EXPECT_EQ(host.ping_samples[2], 99999);
  EXPECT_EQ(session.ping_sent_us, 0);
  const std::string text = log.text();
  size_t stray = 0;
  for (size_t at = text.find("got a qvpong without a ping"); at != std::string::npos;
       at = text.find("got a qvpong without a ping", at + 1))
    ++stray;
  EXPECT_EQ(stray, 2u) << text;
  EXPECT_EQ(text.find("unhandled event"), std::string::npos) << text;

  // A ping of a closed link is never answered.
  session.ping_sent_us = now;
  session.disconnect("gone");
  EXPECT_EQ(session.ping_sent_us, 0);
  tag("event", "qvpong");
  EXPECT_EQ(host.ping_samples.size(), 3u);
}

TEST_F(session_fixture, ClosedConnectionResetsPhaseOutputTargetAndTitle) {
  tag("login", "Aldric");
  stub_pane popup;
  session.output_target = &popup;  // output diverted when the link went
  session.disconnect("Connection to server closed.\n");
  EXPECT_EQ(session.phase, connection_phase::logged_out);
  EXPECT_EQ(host.title, "Quendris");
  EXPECT_EQ(host.history, history_set::offline);
  EXPECT_EQ(host.status_resets, 1);
  EXPECT_EQ(session.output_target, &main_pane);
  EXPECT_EQ(popup.calls, "repaint resume scroll_to 7 ");
  // The function keys go dark, the hint buttons get the client's own back.
  EXPECT_EQ(host.buttons, "fkeys lit;fkeys dark;hints defaults;");
  EXPECT_NE(host.messages.find("Connection to server closed.\n\n\nTo log in again, type '"),
            std::string::npos)
      << host.messages;
  session.server_output("after\n", 6);
  EXPECT_EQ(main_pane.socket_text, "after\n");
  EXPECT_EQ(popup.socket_text, "");
}

TEST_F(session_fixture, UnknownTagsAreLoggedAndRegisteredReceiversGetTheirs) {
  test_support::log_capture log;
  vesk_debug_level = 2;
  OConfig::SetSystemAudio(0);
  tag("Map", "x");
  tag("sound", "bell");  // sound off: ignored
  std::string map_data;
  session.tags.add("map", [&](const char* data, int) { map_data = data; });
  tag("map", "x1");
  const std::string text = log.text();
  EXPECT_NE(text.find("Warning in vesk_mw::process_tagged_data(), no handler for tag 'Map'.\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("'sound'"), std::string::npos) << text;
  EXPECT_EQ(text.find("'map'"), std::string::npos) << text;
  EXPECT_EQ(map_data, "x1");
  // With sound on the soundpack takes it (a name it refuses answers at once).
  OConfig::SetSystemAudio(1);
  tag("sound", "../bell");
  EXPECT_NE(log.text().find("vesk_soundpack::parse_audio_tag - no sound available for '../bell'"),
            std::string::npos)
      << log.text();
}

// The session is the parser's sink: text reaches the output target and tags their
// receivers, in stream order, inside one batch bracket per chunk; the echo changes and the
// bell go to the host.
TEST_F(session_fixture, ParsedStreamReachesThePaneAndTheReceiversThroughTheSession) {
  stub_pane popup;
  session.find_popup_display = [&](const char*) -> vesk_output_pane* { return &popup; };
  std::string areas;
  session.tags.add("areaname", [&](const char* data, int) {
    areas += data;
    areas += main_pane.socket_text + "|";
  });
  telnet_protocol_parser parser(&session);
  const std::string stream =
      "Hall\n;sareaname;Keep;eareaname;bell\x07\xff\xfe\x01pw\xff\xfd\x01"
      ";sdivert;Notes;edivert;note;tundivert;end\n";
  // Cut inside the tag: the parser keeps its state, each chunk is one batch.
  parser.process_tagged_rx_text(stream.data(), 12);
  parser.process_tagged_rx_text(stream.data() + 12, int(stream.size()) - 12);
  EXPECT_EQ(areas, "KeepHall\n|");
  EXPECT_EQ(main_pane.socket_text, "Hall\nbellpwend\n");
  EXPECT_EQ(popup.socket_text, "note");
  EXPECT_EQ(host.stream, "begin;end;begin;bell;hide_input;show_input;end;");
}

// The panels register their tags through their models: a parsed stream reaches the
// vitals, group, status bar and automap models by the session's router, and each change is
// handed on for the panel to show (the end of a fight to every receiver of "ncombat").
TEST_F(session_fixture, PanelTagsReachTheirModelsThroughTheSession) {
  vesk_vitals_model vitals;
  vesk_group_model group;
  vesk_status_bar_model bar;
  vesk_automap map(7);
  vesk_vitals_options options;
  options.hpbar_enable = options.enemy_hpbar_enable = options.exp_display = true;
  std::string changes;
  vitals.add_tags(
      session.tags, [&] { return options; },
      [&](const vesk_vitals_update& update) { changes += update.repaint ? "vitals;" : "-;"; });
  group.add_tags(session.tags,
                 [&](bool listed) { changes += listed ? "group;" : "no group;"; });
  bar.add_tags(session.tags, [&](const vesk_sky_state* sky) {
    changes += sky ? "sky " + std::to_string(sky->minute) + ";" : "icons;";
  });
  map.add_tags(session.tags, [&](bool bumped) { changes += bumped ? "bump;" : "map;"; });
  session.tags.add_also("ncombat", [&](const char*, int) { changes += "title;"; });

  telnet_protocol_parser parser(&session);
  const std::string fight =
      ";shp;150 200 30 120 90 90;ehp;;senemyhp;40 a grey wolf;eenemyhp;;sxpp;500 200;expp;";
  parser.process_tagged_rx_text(fight.data(), int(fight.size()));
  EXPECT_EQ(vitals.enemy_name, "a grey wolf");
  EXPECT_EQ(vitals.enemy_percent, 40);
  const std::string stream =
      ";tncombat;"
      ";sgroup;10 10 10 10 10 10 Aldric\n5 10 5 10 5 10 -Bran\n;egroup;;sgroup;;egroup;"
      ";sskystate;110 3 720 12:00 pm;eskystate;;sskystate;110 3 9999 late;eskystate;"
      ";sicons;10;eicons;"
      ";swalkfail;4;ewalkfail;;swalkfail;1;ewalkfail;;smap;X;emap;";
  parser.process_tagged_rx_text(stream.data(), int(stream.size()));

  EXPECT_EQ(vitals.hp, 150);
  EXPECT_EQ(vitals.move_max, 90);
  EXPECT_EQ(vitals.exp_values[0], 500);
  EXPECT_EQ(vitals.enemy_percent, -1);  // the fight ended
  EXPECT_TRUE(group.members.empty());  // the second "group" emptied the list
  EXPECT_EQ(bar.clock_text, "12:00 pm");
  EXPECT_EQ(bar.icon_on[0], 1);
  EXPECT_EQ(map.slide_x, 4);              // the first bump; the second came during it
  EXPECT_EQ(map.pending.size(), 1u);      // the map waits for the bump to end
  EXPECT_EQ(changes,
            "vitals;vitals;vitals;vitals;title;group;no group;sky 720;icons;bump;map;");
}

TEST_F(session_fixture, DivertToAnUnknownPopupApologisesInTheMainDisplay) {
  tag("divert", "inventory");
  EXPECT_EQ(session.output_target, &main_pane);
  EXPECT_EQ(main_pane.client_text, "\nSorry, no popup window by that name has been defined.\n\n");
  session.server_output("kept here\n", 10);
  tag("unappend", "");
  EXPECT_EQ(main_pane.socket_text, "kept here\n");
  EXPECT_EQ(session.output_target, &main_pane);
}

TEST_F(session_fixture, DivertAndAppendFillAPopupUntilTheTextComesBack) {
  stub_pane popup;
  session.find_popup_display = [&](const char* name) -> vesk_output_pane* {
    return strcmp(name, "Notes") == 0 ? &popup : nullptr;
  };
  tag("divert", "Notes");
  EXPECT_EQ(session.output_target, &popup);
  EXPECT_EQ(popup.calls, "suspend clear ");
  session.server_output("in the popup\n", 13);
  tag("undivert", "");
  EXPECT_EQ(popup.calls, "suspend clear repaint resume scroll_to 7 ");
  EXPECT_EQ(popup.socket_text, "in the popup\n");
  EXPECT_EQ(session.output_target, &main_pane);

  popup.calls.clear();
  tag("append", "Notes");
  EXPECT_EQ(popup.calls, "");  // neither cleared nor stopped
  session.server_output("more\n", 5);
  tag("unappend", "");
  EXPECT_EQ(popup.calls, "repaint end ");
  EXPECT_EQ(popup.socket_text, "in the popup\nmore\n");
  EXPECT_EQ(main_pane.socket_text, "");

  tag("append", "notes");  // names compare exactly
  EXPECT_EQ(session.output_target, &main_pane);
  EXPECT_NE(main_pane.client_text.find("Sorry, no popup window"), std::string::npos);
}

// The popups go with the connection: the output must be back in the main display by then,
// or the next text would be written into a freed pane (the sanitizer build catches that).
TEST_F(session_fixture, DisconnectWhileDivertedThenReconnectShowsTextInTheMainDisplay) {
  auto popup = std::make_unique<stub_pane>();
  stub_pane* live = popup.get();
  session.find_popup_display = [&](const char*) -> vesk_output_pane* { return live; };
  host.on_destroy_popups = [&] {
    // What the target is while the popups are destroyed.
    host.calls += session.output_target == &main_pane ? "main " : "popup ";
    popup.reset();
    live = nullptr;
  };
  tag("login", "Aldric");
  tag("divert", "Notes");
  session.server_output("secret\n", 7);
  session.disconnect("Connection to server closed.\n");
  EXPECT_EQ(host.calls, "destroy_popups main ");
  session.server_output("after the close\n", 16);
  tag("login", "Aldric");
  session.server_output("after the login\n", 16);
  EXPECT_EQ(main_pane.socket_text, "after the close\nafter the login\n");
  // Without popups a divert apologises and keeps the main display.
  tag("divert", "Notes");
  EXPECT_EQ(session.output_target, &main_pane);
}

struct panes : vesk_channel_widgets {
  stub_pane pane;
};

struct channel_panes : vesk_channel_view {
  std::unique_ptr<vesk_channel_widgets> make_widgets(vesk_channel& c, bool) override {
    auto w = std::make_unique<panes>();
    c.display = &w->pane;
    return w;
  }
  void tab_look_changed(vesk_channel&) override {}
  void apply() override {}
};

std::string channel_text(vesk_channel_list& list, const char* name) {
  vesk_channel* c = list.find_channel(name);
  return c ? static_cast<panes*>(c->widgets.get())->pane.socket_text : "(none)";
}

TEST_F(session_fixture, ChannelDiversionFeedsTheChannelsAndTheMainDisplayByTheOptions) {
  channel_panes view;
  vesk_channel_list channels{&view};
  session.channels = &channels;
  // The defaults: the channel window off, duplicates on: the main display gets it too.
  tag("chdiv", "gossip");
  EXPECT_EQ(session.channel_diversion, 1);
  session.server_output("a", 1);
  OConfig::set_channel_window_enable(1);
  session.server_output("b", 1);
  OConfig::set_channel_window_dupe(0);
  session.server_output("c", 1);
  EXPECT_EQ(channel_text(channels, "gossip"), "abc");
  EXPECT_EQ(channel_text(channels, "(all)"), "abc");
  EXPECT_EQ(main_pane.socket_text, "ab");

  // Cleared channels while still diverted: the text falls back to the main display.
  channels.clear_channels();
  session.server_output("d", 1);
  EXPECT_EQ(main_pane.socket_text, "abd");

  tag("chdiv", "trade");
  tag("chudiv", "");
  EXPECT_EQ(session.channel_diversion, 0);
  session.server_output("e", 1);
  EXPECT_EQ(channel_text(channels, "trade"), "");
  EXPECT_EQ(main_pane.socket_text, "abde");

  // A close ends a diversion the link left open; the channels stay.
  tag("chdiv", "trade");
  session.disconnect("Connection to server closed.\n");
  EXPECT_EQ(session.channel_diversion, 0);
  session.server_output("f", 1);
  EXPECT_EQ(main_pane.socket_text, "abdef");
  EXPECT_EQ(channel_text(channels, "trade"), "");
}

TEST_F(session_fixture, ConnectionStatusMessages) {
  struct {
    link_status status;
    const char* shown;
  } cases[] = {
      {link_status::failed,
       "Unable to connect to remote server.\nPlease check your network connection.\n"},
      {link_status::authorizing, ""},
      {link_status::rejected,
       "Sorry, remote server appears to be broken.\nPlease try again later.\n"},
  };
  for (const auto& c : cases) {
    host.messages.clear();
    session.socket_update_start_connection_status(nullptr, c.status);
    EXPECT_EQ(host.messages, c.shown) << static_cast<int>(c.status);
  }
  session.socket_update_start_connection_status(nullptr, link_status::confirmed);
  EXPECT_EQ(host.history, history_set::connected);
}

// A loopback port that accepts connections into its backlog and never answers: a link to
// it stays in its TLS handshake.
struct silent_listener {
  silent_listener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 4) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port = ntohs(address.sin_port);
  }
  ~silent_listener() { close(fd); }
  int fd = -1;
  int port = 0;
};

int64_t session_clock_us = 0;

// A connection starts with the main display's escape parser afresh (a sequence the last
// server left half-sent would swallow the new first line), and its end ends a password's
// hidden input, so the offline words are typed in sight.
TEST(SessionConnection, StartsTheTextAfreshAndEndsHiddenInputAtItsClose) {
  setenv("QUENDRIS_SERVER_HOST", "127.0.0.1", 1);
  ASSERT_TRUE(init_ssl());
  vesk_server_main_update_time();
  test_support::log_capture log;
  stub_session_host host;
  stub_pane main_pane;
  int closed_port;
  {
    silent_listener gone;
    closed_port = gone.port;
  }
  client_session session(host, host);
  session.set_main_output(&main_pane);
  session.connection = std::make_unique<connection_holder>(&session, nullptr);
  session.start_packet_connection(closed_port);
  EXPECT_EQ(main_pane.calls.rfind("reset_stream ", 0), 0u) << main_pane.calls;
  EXPECT_EQ(host.hidden_input_ended, 0);
  ASSERT_TRUE(test_support::repeat_until([&] {
    vesk_server_main_loop_pass();
    return !session.connection->link();
  }));
  EXPECT_EQ(host.hidden_input_ended, 1);
}

// A game server's name that cannot be looked up: the player reads why, and how to log in
// again, and no link is left. The name's first label is longer than a DNS query can carry,
// so the resolver fails it itself, before any query could leave the machine.
TEST(SessionConnection, AServerNameThatCannotBeLookedUpSaysSo) {
  const std::string unknown = std::string(64, 'q') + ".invalid";
  setenv("QUENDRIS_SERVER_HOST", unknown.c_str(), 1);
  ASSERT_TRUE(init_ssl());
  vesk_server_main_update_time();
  test_support::log_capture log;
  stub_session_host host;
  client_session session(host, host);
  session.connection = std::make_unique<connection_holder>(&session, nullptr);
  session.start_packet_connection(0);
  setenv("QUENDRIS_SERVER_HOST", "127.0.0.1", 1);
  const size_t connecting = host.messages.find("Connecting to server...\n");
  const size_t unable = host.messages.find("\n\nUnable to look up address for game server.\n");
  ASSERT_NE(connecting, std::string::npos) << host.messages;
  ASSERT_NE(unable, std::string::npos) << host.messages;
  EXPECT_LT(connecting, unable);
  EXPECT_NE(host.messages.find("To log in again, type '", unable), std::string::npos)
      << host.messages;
  EXPECT_EQ(session.connection->link(), nullptr);
  EXPECT_FALSE(session.is_connected());
}

// "ssl PORT" or "connect" typed while the start-up link is still connecting: the link in
// progress is named as the reason, and it goes on undisturbed.
TEST(SessionConnection, ASecondConnectWhileOneIsConnectingSaysSo) {
  setenv("QUENDRIS_SERVER_HOST", "127.0.0.1", 1);
  ASSERT_TRUE(init_ssl());
  vesk_server_main_update_time();
  test_support::log_capture log;
  silent_listener server;
  ASSERT_GT(server.port, 0);
  stub_session_host host;
  client_session session(host, host);
  session.connection = std::make_unique<connection_holder>(&session, nullptr);
  session.start_packet_connection(server.port);
  server_link* link = session.connection->link();
  ASSERT_NE(dynamic_cast<packet_socket_linkage*>(link), nullptr);
  host.messages.clear();
  host.buttons.clear();
  session.start_tls_connection(server.port);
  session.start_packet_connection(server.port);
  EXPECT_EQ(host.messages,
            "\nA connection to the game server is already in progress.\n"
            "\nA connection to the game server is already in progress.\n");
  EXPECT_EQ(session.connection->link(), link);  // still the packet link, no text link made
  EXPECT_EQ(host.buttons, "");  // the hint buttons were not touched
}

// The session owns its connection: a session that goes frees the holder (after the server
// has closed, nothing else refers to it) and takes a live link down with it, leaving its
// socket closing with no owner and no entry on the library's list of servers.
TEST(SessionConnection, GoesWithTheSessionAndTakesItsLinkDown) {
  setenv("QUENDRIS_SERVER_HOST", "127.0.0.1", 1);
  ASSERT_TRUE(init_ssl());
  vesk_server_main_update_time();
  test_support::log_capture log;
  stub_session_host host;

  // The server end closes first: the closed link is already forgotten.
  int closed_port;
  {
    silent_listener gone;
    closed_port = gone.port;
  }
  auto session = std::make_unique<client_session>(host, host);
  session->connection = std::make_unique<connection_holder>(session.get(), nullptr);
  session->start_packet_connection(closed_port);
  ASSERT_TRUE(test_support::repeat_until([&] {
    vesk_server_main_loop_pass();
    return !session->connection->link();
  }));
  EXPECT_NE(host.messages.find("To log in again, type '"), std::string::npos);
  EXPECT_EQ(host.buttons, "hints cleared;fkeys dark;hints defaults;");
  session.reset();  // the holder is freed here, or the leak check at exit reports it

  silent_listener server;
  ASSERT_GT(server.port, 0);
  session = std::make_unique<client_session>(host, host);
  session->connection = std::make_unique<connection_holder>(session.get(), nullptr);
  session->start_packet_connection(server.port);
  ASSERT_NE(session->connection->link(), nullptr);
  ASSERT_NE(vesk_remote_connection_list, nullptr);
  session.reset();
  EXPECT_EQ(vesk_remote_server_entry::find_by_name_or_index("quendris"), nullptr);
  for (auto* socket = vesk_remote_connection_list; socket; socket = socket->next_connection) {
    EXPECT_EQ(socket->owner, nullptr);
    EXPECT_NE(socket->close_time, 0);
  }
  // The library closes and destroys the socket in its own passes, by its drain limit.
  session_clock_us = vesk_server_main_loop_time_us;
  vesk_server_main_set_clock([] { return session_clock_us; });
  for (int second = 0; second < 20; ++second) {
    session_clock_us += 1000000;
    vesk_server_main_loop_pass();
  }
  vesk_server_main_set_clock(nullptr);
  EXPECT_EQ(vesk_remote_connection_list, nullptr);
}

}  // namespace
