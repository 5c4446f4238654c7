// The panels of the character's state: the vitals display (hit points, mana, movement,
// enemy and experience bars), the status bar (status icons, sky, clock, ping, padlock)
// with its sky picture, and the plain percentage gauge. Each shows the picture of its
// model (display/vitals_model.h, display/status_bar_model.h), which holds every decision;
// the panels size, show, hide and repaint themselves as the models say and set the
// tooltips. Option values are pushed in by the owner.
// Layer: display (toolkit). GUI thread only.
#pragma once

#include <functional>
#include <string>

#include "display/embedded_window.h"
#include "display/status_bar_model.h"
#include "display/vitals_model.h"

class panel_host;
class tag_router;

// Sets a panel's tooltip, or removes it for an empty text; nothing when unchanged.
void set_panel_tooltip(wxWindow* window, const std::string& text);

// The base of the vitals display and the status bar: a borderless panel that flashes its
// border and hands the keyboard focus back to the input line.
class vesk_status_panel : public vesk_embedded_window {
public:
  vesk_status_panel(wxWindow* parent, wxWindowID id, const wxString& name, panel_host& host);

  int animation_callback(int elapsed_ms) override { return flash_step(elapsed_ms); }
  // The border's colour while a flash runs; null for the normal colours.
  const vesk_color* border_flash_color() const;
  void theme_changed() { repaint(); }
  void ui_font_changed() {
    redo_layout();
    repaint();
  }

protected:
  // Sets the tooltip, or removes it for an empty text; nothing when unchanged.
  void show_tooltip(const std::string& text);

  panel_host& host;

private:
  void focus_handler(wxFocusEvent& event);
};

class vesk_status_display : public vesk_status_panel {
public:
  // Reset, hence hidden.
  vesk_status_display(wxWindow* parent, wxWindowID id, const wxString& name, panel_host& host);

  // 0 the full display, 1 or 2 the single "Health" gauge; no relayout, no repaint.
  virtual void set_display_mode(int mode) { model.display_mode = mode; }
  // Values forgotten, no enemy; hidden.
  virtual void reset();

  // Registers the model's tags ("hp", "enemyhp", "xpp", "ncombat") with the router, the
  // panel showing, hiding and repainting as each asks; options gives the options as they
  // stand at each tag.
  void add_tags(tag_router& tags, std::function<vesk_vitals_options()> options);

  void size_changed(bool new_bitmap) override;
  void draw(vesk_bitmap& target) override;

  vesk_vitals_model model;

private:
  void apply(const vesk_vitals_update& update);
  void mouse_handler(wxMouseEvent& event);
};

// The picture of the sky inside the status bar. It repaints only when its data change or
// the toolkit asks. Like every panel it hands the keyboard focus back to the input line.
class vesk_sky_display : public vesk_embedded_window {
public:
  vesk_sky_display(wxWindow* parent, wxWindowID id, const wxString& name, panel_host& host);

  // Stores the state, sets the tooltip and repaints.
  void update(const vesk_sky_state& state);
  int animation_callback(int elapsed_ms) override;
  void size_changed(bool) override {}
  void draw(vesk_bitmap& target) override;

  vesk_sky_model model;

private:
  void focus_handler(wxFocusEvent& event);

  panel_host& host;
};

class vesk_status_bar : public vesk_status_panel {
public:
  // The sky inside, all four border edges; reset, hence hidden.
  vesk_status_bar(wxWindow* parent, wxWindowID id, const wxString& name, panel_host& host);

  // Ping, clock and icons forgotten, the bar hidden, the sky shown or hidden.
  virtual void reset(bool sky_shown);
  // Registers the model's tags ("skystate" and "icons") with the router; each change is
  // repainted (the sky's picture too for a "skystate").
  void add_tags(tag_router& tags);
  // The ping time of a "qvpong" (not repainted here).
  void add_ping_sample(int milliseconds) { model.add_ping_sample(milliseconds); }

  void size_changed(bool new_bitmap) override;
  void draw(vesk_bitmap& target) override;

  vesk_status_bar_model model;
  vesk_sky_display* sky = nullptr;

private:
  void mouse_handler(wxMouseEvent& event);
};

// A plain gauge of 0..100 per cent, filled from the left; unused by the client.
class vesk_percent_gauge : public vesk_embedded_window {
public:
  vesk_percent_gauge(wxWindow* parent, wxWindowID id, const wxString& name);

  // Limited to 0..100; repaints when it changed.
  void set_value(double percent);
  double value() const { return percent; }

  void size_changed(bool) override {}
  void draw(vesk_bitmap& target) override;

  vesk_color foreground = vesk_color_green;
  vesk_color background = vesk_color_black;

private:
  double percent = 0;
};
