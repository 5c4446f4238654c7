// Feeds a run of the server's tags, with server text between them, to a game session wired
// without a window as the main window wires it: the session's own tags ("login", "dirs",
// "event", "uuid", the diversions to popups and to the chat channels), the "config" tag,
// "window_create" with the popups' panes, and the panels' tags through their models (vitals,
// group, status bar, map), every tag through the session's router. After each record the
// output goes to the main pane or to a popup that exists, the popups and channels stay
// within their bounds and the panels' values within what they draw; no server text is
// lost. (fuzz_panel_tags draws the panels after each of their tags.)
// Input: byte 0 sets the options the session consults; the rest is tag records (see
// for_each_tag_record). A record with an empty name is server text, and with empty text
// the connection's end (the popups go).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "client/config.h"
#include "client/config_tag.h"
#include "client/message_host.h"
#include "client/session.h"
#include "client/telnet_protocol_parser.h"
#include "display/automap.h"
#include "display/channel_model.h"
#include "display/group_model.h"
#include "display/output_pane.h"
#include "display/popup_model.h"
#include "display/status_bar_model.h"
#include "display/textctrl_interaction.h"
#include "display/textctrl_model.h"
#include "display/vitals_model.h"
#include "foundation/log.h"
#include "tests/fuzz/fuzz_pieces.h"
#include "tests/support/quiet_output_pane.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

// A pane that counts the server bytes it is given (the text model has its own target),
// with a colour flash going to the one interaction the panes share.
class counting_pane : public quiet_output_pane {
public:
  explicit counting_pane(vesk_textctrl_interaction& flashes) : flashes(flashes) {}

  void display_socket_data(const char* bytes, int length) override {
    check(bytes && length > 0);
    received += size_t(length);
  }
  void write_text(const char* text) override { check(text); }
  void start_colorflash(const char* text) override { flashes.parse_colorflash(text); }

  size_t received = 0;

private:
  vesk_textctrl_interaction& flashes;
};

// What the colour flashes need around them without a window.
class flash_requests : public vesk_textctrl_requests, public vesk_animated {
public:
  void freeze_if_following() override {}
  void follow_if_frozen() override {}
  void scroll_up(int) override {}
  void scroll_down(int) override {}
  void middle_click() override {}
  void open_url(const char*) override {}
  void copy_to_clipboard(const std::string&) override {}
  void capture_mouse() override {}
  void release_mouse() override {}
  void reset_dirty_rows() override {}
  int animation_callback(int) override { return 0; }
  void repaint() override {}
};

struct pane_widgets : vesk_popup_widgets, vesk_channel_widgets {
  explicit pane_widgets(vesk_textctrl_interaction& flashes) : pane(flashes) {}
  counting_pane pane;
};

counting_pane& pane_of(const vesk_popup_entry& entry) {
  return static_cast<pane_widgets*>(entry.widgets.get())->pane;
}

// Each channel gets a pane, as the channel window gives each its display.
class channel_panes : public vesk_channel_view {
public:
  explicit channel_panes(vesk_textctrl_interaction& flashes) : flashes(flashes) {}
  std::unique_ptr<vesk_channel_widgets> make_widgets(vesk_channel& channel, bool) override {
    auto widgets = std::make_unique<pane_widgets>(flashes);
    channel.display = &widgets->pane;
    return widgets;
  }
  void tab_look_changed(vesk_channel&) override {}
  void apply() override {}

private:
  vesk_textctrl_interaction& flashes;
};

// The popups' side of the window: a "window_create" makes a popup in the list with its
// own pane, sized in cells as the window sizes it.
class popup_panes {
public:
  explicit popup_panes(vesk_textctrl_interaction& flashes) : flashes(flashes) {}
  void create_window(const char* data, int length) {
    vesk_popup_definition d;
    const vesk_popup_parse result = parse_window_create(data, length, &d);
    if (result != vesk_popup_parse::ok) {
      vesk_log_at_level(2, "%s", popup_parse_message(result));
      return;
    }
    if (list.find(d.name.c_str())) return;
    vesk_popup_entry* entry = list.add(d.name, d.menuonly);
    if (!entry) return;
    const vesk_popup_size size = popup_cells_size(d.columns, d.rows, 8, 16, 1280, 1024);
    check(size.width >= 1 && size.width <= 1280 && size.height >= 1 && size.height <= 1024);
    entry->widgets = std::make_unique<pane_widgets>(flashes);
    // The "&Popups" menu is made again from the list, the names made safe as labels.
    for (const vesk_popup_menu_item& item : list.menu_items())
      for (const char c : item.label) check(c < 0 || (c >= 32 && c != 127));
  }
  counting_pane* find_display(const char* name) const {
    vesk_popup_entry* entry = list.find(name);
    return entry ? &pane_of(*entry) : nullptr;
  }

  vesk_popup_list list;

private:
  vesk_textctrl_interaction& flashes;
};

class headless_host : public session_host, public message_host, public config_tag_host {
public:
  explicit headless_host(popup_panes& popups) : popups(popups) {}

  void set_title(const char*) override {}
  void begin_local_message() override {}
  void print_local(const char*) override {}
  void repaint_main_output() override {}
  void select_history_set(history_set) override {}
  void show_input() override {}
  void end_hidden_input() override {}
  void hide_input() override {}
  void ring_bell() override {}
  void begin_output_batch() override {}
  void end_output_batch() override {}
  void set_function_keys_active(bool) override {}
  void reset_hint_buttons(bool) override {}
  void rebuild_layout() override {}
  void show_automap() override {}
  void show_status_bar(bool) override {}
  void show_sky_bar(bool) override {}
  void show_status_display(bool) override {}
  void set_status_display_bar(status_bar_kind, int) override {}
  void set_direction_buttons(bool) override {}
  void set_exits(int mask) override { check(mask >= 0 && mask < 1 << 10); }
  void reset_automap() override {}
  void destroy_popups() override { popups.list.clear(); }
  void add_ping_sample(int milliseconds) override {
    check(milliseconds >= 0 && milliseconds <= 99999);
  }
  void reset_status_panels() override { reset_panels = true; }

  void set_automap_display(int on) override { OConfig::set_automap_display(on); }
  void flash_automap() override {}
  void flash_hint_buttons() override {}
  void flash_status_display() override {}
  void flash_popup_buttons() override {}
  void flash_main_display() override {}
  void flash_input_window() override {}

  bool reset_panels = false;

private:
  popup_panes& popups;
};

// Every pane that can take server text, and what they took.
size_t received(const counting_pane& main, const popup_panes& popups,
                const vesk_channel_list& channels) {
  size_t total = main.received;
  for (vesk_popup_entry* entry : popups.list.all()) total += pane_of(*entry).received;
  for (const auto& channel : channels.channels())
    total += static_cast<const counting_pane*>(channel->display)->received;
  return total;
}

void check_output_target(const client_session& session, const counting_pane& main,
                         const popup_panes& popups) {
  if (session.output_target == &main) return;
  bool found = false;
  for (vesk_popup_entry* entry : popups.list.all())
    found = found || session.output_target == &pane_of(*entry);
  check(found);
}

void check_popups(const popup_panes& popups) {
  const std::vector<vesk_popup_entry*> all = popups.list.all();
  check(int(all.size()) <= vesk_popup_list::max_popups);
  int with_menu = 0;
  for (vesk_popup_entry* entry : all) {
    check(entry->name.size() <= vesk_popup_definition::max_name_length);
    if (entry->menu_id == 0) continue;
    ++with_menu;
    check(entry->menu_id >= vesk_popup_list::first_menu_id &&
          entry->menu_id < vesk_popup_list::first_menu_id + vesk_popup_list::max_menu_items);
    check(popups.list.by_menu_id(entry->menu_id) == entry);
  }
  check(with_menu <= vesk_popup_list::max_menu_items);
}

void check_channels(const vesk_channel_list& channels) {
  check(int(channels.channels().size()) <= vesk_channel_list::max_channels);
  bool divert_listed = channels.divert_channel == nullptr;
  for (const auto& channel : channels.channels()) {
    check(int(channel->name.size()) <= vesk_channel::max_name_length);
    divert_listed = divert_listed || channel.get() == channels.divert_channel;
  }
  check(divert_listed);
}

void check_panels(const vesk_vitals_model& vitals, const vesk_group_model& group) {
  for (int i = 1; i < vesk_vitals_model::exp_slots; ++i)
    check(vitals.exp_values[i] <= vitals.exp_values[i - 1]);
  for (const vesk_group_member& m : group.members)
    check(m.name.size() <= vesk_group_model::max_name_length);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  send_fuzz_log_nowhere();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input input;
  if (!split_fuzz_input(data, size, input)) return 0;

  OConfig::reset();
  OConfig::setup_default_config("");
  // The soundpack's tag has its own tests; here it stays silent.
  OConfig::SetSystemAudio(0);
  OConfig::set_channel_window_enable(input.selector & 1);
  OConfig::set_channel_window_dupe(input.selector >> 1 & 1);
  OConfig::set_colorflash_enable(input.selector >> 2 & 1);

  // One text model for the flashes of every pane (its line table is large to make).
  static vesk_textctrl_model flash_model;
  flash_requests requests;
  vesk_textctrl_interaction flashes(flash_model, requests, requests);
  popup_panes popups(flashes);
  headless_host host(popups);
  counting_pane main(flashes);
  channel_panes channel_view(flashes);
  vesk_channel_list channels(&channel_view);
  channels.show(true);
  channels.layout(0, 0, 600, 200, 120, 16);

  client_session session(host, host);
  session.set_main_output(&main);
  session.channels = &channels;
  session.find_popup_display = [&popups](const char* name) -> vesk_output_pane* {
    return popups.find_display(name);
  };
  session.tags.add("window_create",
                   [&popups](const char* text, int length) { popups.create_window(text, length); });
  add_config_tag(session.tags, host);

  vesk_vitals_model vitals;
  vesk_group_model group;
  vesk_status_bar_model bar;
  vesk_sky_model sky;
  // The map is large to make and to clear: one for every input, cleared after a change.
  static vesk_automap map(5);
  static bool map_changed = true;
  if (map_changed) {
    map.phase = [] { return connection_phase::playing; };
    map.roll = [](int) { return 2; };
    map.reset();
    map_changed = false;
  }
  vitals.add_tags(session.tags, OConfig::vitals_options, [](const vesk_vitals_update&) {});
  group.add_tags(session.tags, [](bool) {});
  bar.add_tags(session.tags, [&sky](const vesk_sky_state* state) {
    if (!state) return;
    check(state->minute >= 0 && state->minute < vesk_sky_model::minutes_per_day);
    sky.update(*state);
  });
  map.add_tags(session.tags, [](bool) { map_changed = true; });

  for_each_tag_record(input.stream, input.size, [&](const std::string& name, const char* text,
                                                    int length) {
    // The parser hands on no name longer than this.
    if (name.size() > size_t(telnet_protocol_parser::max_name_length)) return;
    const size_t before = received(main, popups, channels);
    session.begin_server_output();
    if (!name.empty()) {
      session.process_tagged_data(name.c_str(), text, length);
    } else if (length > 0) {
      session.server_output(text, length);
      // Text no channel takes shows in the main display.
      check(received(main, popups, channels) >= before + size_t(length));
    } else {
      session.connection_closed("The connection was closed.");
      check(session.output_target == &main && session.channel_diversion == 0);
    }
    session.end_server_output();
    if (host.reset_panels) {
      vitals.reset();
      group.clear();
      if (map_changed) map.reset();
      host.reset_panels = false;
    }
    check_output_target(session, main, popups);
    check_popups(popups);
    check_channels(channels);
    check_panels(vitals, group);
    // Time passes: the map slides, the flashes step.
    for (int i = 0; i < 50 && map.tick(); ++i) {
    }
    for (int i = 0; i < 3; ++i) flashes.animation_callback(20);
  });

  return 0;
}
