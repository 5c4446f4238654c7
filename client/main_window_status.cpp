// The main window's group display, vitals display and status bar: their creation and
// tags, their places in the layout, the options they follow and their reset.
#include "client/main_window.h"

#include "display/group_display.h"
#include "display/main_display.h"
#include "display/status_panels.h"
#include "display/textctrl.h"

void vesk_mw::create_status_panels() {
  // The three panels are created together before any option is pushed, because push_status_options
  // reads the status display after checking only the group display.
  group_display = new vesk_group_display(this, wxID_ANY, "main group display", *this);
  status_display = new vesk_status_display(this, wxID_ANY, "main status display", *this);
  status_display->model.border_edges = 15;
  status_bar = new vesk_status_bar(this, wxID_ANY, "main status bar", *this);
  // The status bar is reset with the current sky bar option as a flag.
  status_bar->reset(OConfig::get_sky_bar() != 0);
  // Options are pushed before the group display is attached and before any tags are added, so each
  // model holds the current record first.
  push_status_options();
  attach_group_display();

  status_display->add_tags(session.tags, OConfig::vitals_options);
  status_bar->add_tags(session.tags);
  // The group display's tags get a callback that lays the whole window out again.
  group_display->add_tags(session.tags, [this] { relayout(); });
}

void vesk_mw::push_status_options() {
  // A null group display means create_status_panels has not run yet.
  if (!group_display) return;
  const int style = OConfig::get_group_status_display();
  const bool inverted = OConfig::get_group_status_inverted_bars() != 0;
  // The bars' look changes at once; a change of style also lays the window out again.
  if (style != group_display->model.style || inverted != group_display->model.inverted) {
    group_display->model.style = style;
    group_display->model.inverted = inverted;
    group_display->repaint();
  }
  group_display->current_layout = OConfig::get_current_layout();
  // The vitals model copies the group style and inversion after they may have changed above, so
  // both panels use the same values.
  status_display->model.group_style = group_display->model.style;
  status_display->model.group_inverted = group_display->model.inverted;
  status_display->model.show_hp = OConfig::get_hpbar_enable() != 0;
  status_display->model.show_exp = OConfig::get_exp_display() != 0;
  status_display->model.show_enemy = OConfig::get_enemy_hpbar_enable() != 0;
}

void vesk_mw::attach_group_display() {
  if (!group_display) return;
  // Layout 0 is the Embedded layout: the group display becomes a child of the main text pane and
  // is docked there. Any other layout makes it a child of this window. Reparent is called only
  // when the parent actually differs.
  if (OConfig::get_current_layout() == 0) {
    wxWindow* pane = main_display->textctrl;
    if (group_display->GetParent() != pane) group_display->Reparent(pane);
    main_display->docked_group = group_display;
    group_display->model.placement = 2;
  } else {
    if (group_display->GetParent() != this) group_display->Reparent(this);
    group_display->model.placement = 1;
  }
}

void vesk_mw::place_status_panels(const main_layout& layout) {
  if (!group_display) return;
  // An embedded group display is left to the main display; only one parented to this window takes
  // the layout's rectangle.
  if (layout.group_display.placed && group_display->GetParent() == this) {
    const layout_rect& r = layout.group_display.rect;
    group_display->set_position_and_size(r.x, r.y, r.width, r.height);
    group_display->repaint();
  }
  if (layout.status_bar.placed) {
    const layout_rect& r = layout.status_bar.rect;
    status_bar->set_position_and_size(r.x, r.y, r.width, r.height);
    status_bar->repaint();
  }
  // Options are pushed between placing the status bar and placing the vitals display, so the
  // vitals display is positioned and repainted with the current bar flags.
  push_status_options();
  if (layout.status_display.placed) {
    const layout_rect& r = layout.status_display.rect;
    status_display->set_position_and_size(r.x, r.y, r.width, r.height);
    status_display->repaint();
  }
}

void vesk_mw::refresh_status_bar() { status_bar->repaint(); }

void vesk_mw::add_ping_sample(int milliseconds) {
  status_bar->add_ping_sample(milliseconds);
  refresh_status_bar();
}

void vesk_mw::reset_status_panels() {
  // The sky option is read again, so a reset follows its current value.
  status_bar->reset(OConfig::get_sky_bar() != 0);
  status_display->reset();
  status_display->repaint();
  group_display->clear();
}

// ---- configuration listener ------------------------------------------------------------

void vesk_mw::show_status_bar(bool shown) { status_bar->Show(shown); }
void vesk_mw::show_sky_bar(bool shown) { status_bar->sky->Show(shown); }

void vesk_mw::set_status_display_bar(status_bar_kind bar, int on) {
  vesk_vitals_model& m = status_display->model;
  // Any kind other than exp or hp selects the enemy flag.
  int& flag = bar == status_bar_kind::exp ? m.show_exp
              : bar == status_bar_kind::hp ? m.show_hp
                                            : m.show_enemy;
  flag = on ? 1 : 0;
  // Showing or hiding a bar changes the display's layout, so it is laid out again before the
  // repaint.
  status_display->redo_layout();
  status_display->repaint();
}

void vesk_mw::show_status_display(bool shown) { status_display->Show(shown); }
