/*
 * Turns the static menu table into the toolkit's menu bar and keeps item marks and enabled items
 * in step with the options. build_menu_bar walks menu_bar_menus in bar order. For each menu,
 * build_menu reads the items one by one, keeps a small stack of open submenus and attaches each
 * submenu to its parent when the end marker arrives. Check and radio marks come from
 * menu_item_marked, so they match the configuration at build time; later changes go through
 * set_menu_mark and enable_map_size_items.
 */
#include "client/menu_bar.h"

#include <wx/menu.h>

#include "client/config.h"
#include "client/menu_table.h"
#include "display/ansi_colors.h"

namespace {

wxMenuItem* append_item(wxMenu* menu, const menu_item& item) {
  // Table labels are UTF-8, so each one is converted before the toolkit sees it.
  const wxString label = wxString::FromUTF8(item.label);
  switch (item.kind) {
    case menu_item_kind::check: return menu->AppendCheckItem(item.id, label, "");
    case menu_item_kind::radio: return menu->AppendRadioItem(item.id, label, "");
    case menu_item_kind::disabled: {
      wxMenuItem* added = menu->Append(item.id, label, "");
      added->Enable(false);
      return added;
    }
    default: return menu->Append(item.id, label, "");
  }
}

// One menu of the table; submenus nest as their markers say.
wxMenu* build_menu(const menu_definition& definition) {
  wxMenu* top = new wxMenu;
  // The stack holds the top menu plus at most three nested submenus; a submenu marker at a fourth
  // level is not opened.
  wxMenu* stack[4] = {top};
  const char* titles[4] = {nullptr};
  int depth = 0;
  for (int i = 0; i < definition.count; ++i) {
    const menu_item& item = definition.items[i];
    wxMenu* menu = stack[depth];
    switch (item.kind) {
      case menu_item_kind::separator: menu->AppendSeparator(); break;
      case menu_item_kind::submenu:
        if (depth + 1 < 4) {
          stack[++depth] = new wxMenu;
          titles[depth] = item.label;
        }
        break;
      case menu_item_kind::submenu_end:
        // An end marker at the top level is ignored. Otherwise the finished submenu is appended to
        // its parent under the title saved when it opened, so it is attached only after all its
        // items are filled.
        if (depth > 0) {
          stack[depth - 1]->AppendSubMenu(stack[depth], wxString::FromUTF8(titles[depth]), "");
          --depth;
        }
        break;
      default: {
        wxMenuItem* added = append_item(menu, item);
        if (item.kind == menu_item_kind::check || item.kind == menu_item_kind::radio) {
          // A radio group's first item starts checked; an option value without an item
          // leaves it so.
          if (menu_item_marked(item)) added->Check(true);
        }
        break;
      }
    }
  }
  return top;
}

}  // namespace

wxMenuBar* build_menu_bar() {
  wxMenuBar* bar = new wxMenuBar;
  for (const menu_definition& definition : menu_bar_menus)
    bar->Append(build_menu(definition), wxString::FromUTF8(definition.title));
  // The map-size items start enabled only while the automap is displayed.
  enable_map_size_items(bar, OConfig::get_automap_display() != 0);
  vesk_select_ansi_color_table(OConfig::get_font_colors_setting());
  return bar;
}

void set_menu_mark(wxMenuBar* bar, int id, bool checked) {
  if (!bar) return;
  wxMenuItem* item = bar->FindItem(id);
  if (item && item->IsCheckable()) item->Check(checked);
}

void enable_map_size_items(wxMenuBar* bar, bool enabled) {
  if (!bar) return;
  // The map-size ids are contiguous, 71 to 75; any id the bar does not carry is skipped rather
  // than enabled.
  for (int id = menu_id::big_map; id <= menu_id::decrease_map_size; ++id)
    if (bar->FindItem(id)) bar->Enable(id, enabled);
}
