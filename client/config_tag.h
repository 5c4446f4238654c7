// The server's "config" tag: two words, a panel and what to do with it ("enable",
// "disable", "flash"), so the game can switch some panels on and off and draw the player's
// eye to one by flashing its border. Options change through their set operations, exactly
// as a menu click would (stored in the current record, marks moved, report due). Bad
// commands are log lines at debug level 2 and change nothing.
// Layer: client_core (no toolkit).
#pragma once

class tag_router;

// The window's side: the automap's show/hide and the panels' border flashes.
class config_tag_host {
 public:
  virtual ~config_tag_host() = default;
  // The automap option with its mark, map-size items, show or hide and relayout.
  virtual void set_automap_display(int on) = 0;
  virtual void flash_automap() = 0;
  virtual void flash_hint_buttons() = 0;      // all twelve hint buttons
  virtual void flash_status_display() = 0;    // the hit-point bars' panel
  virtual void flash_popup_buttons() = 0;     // every popup button
  virtual void flash_main_display() = 0;
  virtual void flash_input_window() = 0;
};

// The tag's data: the first word (any case) chooses the panel, the second the action;
// further words are ignored.
void config_cmd_process(config_tag_host& host, const char* text);
// Registers "config" with the router, for the host.
void add_config_tag(tag_router& tags, config_tag_host& host);
