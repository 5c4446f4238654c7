// vesk_main_display: the main output pane of the main window, an ANSI display whose
// scrollbar follows the option mw_scrollbar_enable (pushed in with set_options) and inside
// whose text area the automap window and the group display sit at the top right in the
// "Embedded" window layout.
// Complete lines of the main output are dropped (process_line does nothing).
// Layer: display (toolkit). GUI thread only.
#pragma once

#include "display/ansi_display.h"

// What the main display asks of a window docked in its text area.
class vesk_dockable {
public:
  virtual ~vesk_dockable() = default;
  virtual wxWindow* dock_window() = 0;
  virtual int dock_margin() = 0;         // the automap: twice its map cell size
  virtual int dock_needed_height() = 0;  // the group display: the height its rows need
  virtual bool dock_has_content() = 0;   // the group display: it has members
};

// The option values the main display follows, pushed in by the main window whenever they
// may have changed; they take effect at the next size change.
struct main_display_options {
  bool scrollbar = true;         // mw_scrollbar_enable
  bool automap_display = false;  // automap_display: the docked automap is shown
  bool group_display = false;    // group_status_display is not 0
};

class vesk_main_display : public vesk_ansi_display {
public:
  vesk_main_display(wxWindow* parent, wxWindowID id, const wxString& name, panel_host& host);

  void set_options(const main_display_options& values) { options = values; }

  // Set by the main window when it moves the automap window or the group display into the
  // text area; never cleared, so every use checks the window's parent.
  vesk_dockable* docked_automap = nullptr;
  vesk_dockable* docked_group = nullptr;

  void size_changed(bool new_bitmap) override;
  void process_line(const char* line, int length) override;

private:
  main_display_options options;
};
