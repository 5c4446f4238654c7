/*
 * Handles the server's "config" tag by table lookup. config_cmd_process matches the first word
 * against each entry of panels, and parse_action checks the second word against the actions that
 * entry accepts. The entry's act function then applies the action through OConfig's setters or the
 * config_tag_host's flashes. Each entry also carries the handler name used in its error line.
 * add_config_tag binds one host to the router's "config" tag.
 */
#include "client/config_tag.h"

#include "client/config.h"
#include "display/tag_router.h"
#include "foundation/log.h"
#include "foundation/text.h"

namespace {

// bad stands for a word the panel does not accept; act is never called with it.
enum class config_action { enable, disable, flash, bad };

// The second word among the actions the panel accepts; "bad" logs the panel's error line
// with the text from the second word on.
config_action parse_action(const char* word, bool takes_switch, bool takes_flash,
                           const char* handler) {
  if (takes_switch && word_equal(word, "enable")) return config_action::enable;
  if (takes_switch && word_equal(word, "disable")) return config_action::disable;
  if (takes_flash && word_equal(word, "flash")) return config_action::flash;
  vesk_log_at_level(2, "Error in vesk_mw::%s(), bad command '%s'.\n", handler, word);
  return config_action::bad;
}

struct config_panel {
  const char* word;
  const char* handler;
  bool takes_switch;
  bool takes_flash;
  void (*act)(config_tag_host& host, config_action action);
};

void automap(config_tag_host& host, config_action action) {
  const bool shown = OConfig::get_automap_display() != 0;
  if (action == config_action::disable) {
    // The automap is switched only when its state differs, so disabling a hidden map or enabling a
    // shown one does nothing.
    if (shown) host.set_automap_display(0);
    return;
  }
  // Both enable and flash show the map first, so flashing a hidden automap shows it and then
  // flashes it.
  if (!shown) host.set_automap_display(1);
  if (action == config_action::flash) host.flash_automap();
}

void hint_buttons(config_tag_host& host, config_action action) {
  // Only disable turns the option off, so "hint_buttons flash" also switches the buttons on.
  OConfig::set_hint_button_enable(action != config_action::disable);
  if (action == config_action::flash) host.flash_hint_buttons();
}

void fkey_buttons(config_tag_host&, config_action action) {
  // This panel takes no flash, so the action is only ever enable or disable here.
  OConfig::set_fkey_button_display(action == config_action::enable);
}

// The hit-point bars of the status display, not the status bar at the window's foot.
void status_bar(config_tag_host& host, config_action action) {
  OConfig::set_hpbar_enable(action != config_action::disable);
  if (action == config_action::flash) host.flash_status_display();
}

void popup_buttons(config_tag_host& host, config_action action) {
  OConfig::set_popup_display(action != config_action::disable);
  if (action == config_action::flash) host.flash_popup_buttons();
}

// These two panels accept only flash, so the action argument carries nothing and is ignored.
void main_window(config_tag_host& host, config_action) { host.flash_main_display(); }
void input_window(config_tag_host& host, config_action) { host.flash_input_window(); }

void direction_buttons(config_tag_host&, config_action action) {
  OConfig::set_direction_button_enable(action == config_action::enable);
}

void exp_bar(config_tag_host&, config_action action) {
  OConfig::set_exp_display(action == config_action::enable);
}

// Example: "automap flash" reaches automap with flash, while "fkey_buttons flash" fails because
// takes_flash is false, logs under parse_cmd_fkey_buttons and changes nothing.
const config_panel panels[] = {
    {"automap", "parse_cmd_automap", true, true, automap},
    {"hint_buttons", "parse_cmd_hint_buttons", true, true, hint_buttons},
    {"fkey_buttons", "parse_cmd_fkey_buttons", true, false, fkey_buttons},
    {"status_bar", "parse_cmd_status_bar", true, true, status_bar},
    {"popup_buttons", "parse_cmd_popup_display", true, true, popup_buttons},
    {"main_window", "parse_cmd_main_display", false, true, main_window},
    {"input_window", "parse_cmd_input_window", false, true, input_window},
    {"direction_buttons", "parse_cmd_direction_buttons", true, false, direction_buttons},
    {"exp_bar", "parse_cmd_exp_bar", true, false, exp_bar},
};

}  // namespace

void config_cmd_process(config_tag_host& host, const char* text) {
  if (!text || !*text) {
    vesk_log_at_level(2, "Warning in vesk_mw::config_cmd_process() - got null string?\n");
    return;
  }
  for (const config_panel& panel : panels) {
    if (!word_equal(text, panel.word)) continue;
    const char* word = next_arg(text);
    // A panel word with no second word is dropped without a log line.
    if (!word) return;
    const config_action action =
        parse_action(word, panel.takes_switch, panel.takes_flash, panel.handler);
    if (action != config_action::bad) panel.act(host, action);
    return;
  }
  // The whole text is logged when no entry's word matches the first word.
  vesk_log_at_level(2, "Warning in vesk_mw::config_cmd_process() - got unknown command '%s'.\n",
                    text);
}

void add_config_tag(tag_router& tags, config_tag_host& host) {
  // The lambda keeps a reference to host, so the host must outlive the router's registration; the
  // integer argument is ignored.
  tags.add("config", [&host](const char* data, int) { config_cmd_process(host, data); });
}
