/*
 * Builds and runs the server's popups. A "window_create" tag is parsed into a definition, and
 * create_window makes a hidden frame around an ANSI display plus a toggle button on the bar. The
 * entry's widgets own the button, whose destructor destroys its window. Button and window point at
 * each other, and each clears the other's pointer when it is destroyed. Opening and closing go
 * through the button: opening marks the entry and the menu, tells the server, sends the popup's
 * command and places the window before showing it. Closing, from the button or the frame's close
 * box, only hides the window.
 */
#include "client/popup_windows.h"

#include <algorithm>
#include <string>

#include <wx/display.h>
#include <wx/menu.h>

#include "client/command_processor.h"
#include "client/config.h"
#include "client/menu_table.h"
#include "display/glyph_font.h"
#include "display/panel_host.h"
#include "display/tag_router.h"
#include "display/textctrl.h"
#include "foundation/log.h"

namespace {

// The length is passed, so every byte keeps its value and no text encoding is assumed.
wxString server_text(const std::string& text) {
  return wxString::From8BitData(text.c_str(), text.size());
}

// A popup's button, which owns its window; they go with the popup's entry.
struct popup_widgets : vesk_popup_widgets {
  vesk_popup_button* button = nullptr;
  // Expects button to be set, as create_window does before it stores the widgets.
  ~popup_widgets() override { button->Destroy(); }
};

vesk_popup_button* button_of(const vesk_popup_entry* entry) {
  // Null for a missing entry or one without widgets; the cast relies on create_window storing
  // popup_widgets in each entry it fills.
  return entry && entry->widgets ? static_cast<popup_widgets*>(entry->widgets.get())->button
                                 : nullptr;
}

// The part of the window's screen that windows may take (the screen less the desktop's
// panels).
wxRect work_area(const wxWindow* window) {
  const int index = wxDisplay::GetFromWindow(window);
  // A window on no display falls back to display 0, so a work area is always returned.
  return wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetClientArea();
}

vesk_screen_rect first_screen(popup_host& popups) {
  const std::vector<vesk_screen_rect> all = popups.screens();
  // An empty screen list gives a zero rectangle. popup_frame_host puts the frame's own screen
  // first.
  return all.empty() ? vesk_screen_rect{} : all.front();
}

}  // namespace

// ---- the button ----------------------------------------------------------------------------

vesk_popup_button::vesk_popup_button(wxWindow* parent, vesk_popup_manager& manager,
                                     vesk_popup_entry& entry)
    : vesk_text_button(parent, wxID_ANY, manager.host), manager(manager), entry(entry) {
  button.toggle = 1;
  set_label(entry.name.c_str());
  Bind(wxEVT_BUTTON, &vesk_popup_button::button_handler, this);
}

vesk_popup_button::~vesk_popup_button() {
  // The window's back pointer is cleared first, so its destructor does not call unlink_window on a
  // button that is being destroyed.
  if (window) {
    window->button = nullptr;
    window->Destroy();
  }
}

void vesk_popup_button::button_handler(wxCommandEvent&) { toggle_state(); }

void vesk_popup_button::toggle_state() {
  // A button with no window only logs, and the focus is not returned either.
  if (!window) {
    vesk_log_at_level(2, "Error in vesk_popup_button::toggle_state(), no target?\n");
    return;
  }
  // The entry and menu mark are set before the server and the popup's own command are told, and
  // the window is placed only after that.
  if (window->IsShown()) {
    close_window();
  } else {
    entry.open = true;
    manager.popups.check_popup_menu_item(entry.menu_id, true);
    set_state(vesk_button_pressed);
    manager.popups.send_popup_command(("qvlwindow open " + entry.name).c_str());
    window->send_command();
    // Placed before it shows: a window manager may read a move made once the window is on
    // the screen otherwise than the one it maps the window by.
    const window_place place = window->place.place();
    const int x = place.corner.x, y = place.corner.y;
    // The frame's width as the window manager made it when known; the toolkit's guess of
    // a frame's borders differs by what it has shown before.
    const wxSize size = window->place.size();
    const int w = size != wxDefaultSize ? size.GetWidth() : window->GetSize().GetWidth();
    vesk_log_at_level(2, "vesk_popup_button::toggle_state(), position %d, %d.\n", x, y);
    // The stored corner is checked against the screens using the frame's width. x_reset or y_reset
    // mean that coordinate was replaced, and the logged edge is the screen's width or height.
    const vesk_popup_position p = correct_popup_position(x, y, w, manager.popups.screens());
    if (p.x_reset)
      vesk_log_at_level(2, "Warning in vesk_popup_button::toggle_state(), X value %d too near "
                           "display edge %d, resetting.\n", x, p.screen.width);
    if (p.y_reset)
      vesk_log_at_level(2, "Warning in vesk_popup_button::toggle_state(), Y value %d too near "
                           "display edge %d, resetting.\n", y, p.screen.height);
    // As large as the work area (the place and size of an earlier release's maximised
    // popup): all of the frame goes on it.
    const wxRect area = work_area(manager.parent);
    // This stays empty unless the stored size reaches the work area; then the frame is pulled
    // inside it. Example: area at x 0 and 1920 wide, frame at x 100 and 1920 wide. min(100, 1919 +
    // 1 - 1920) = 0, and max(0, 0) = 0, so the frame starts at the area's left edge.
    frame_fit onto_area;
    if (size != wxDefaultSize &&
        (size.GetWidth() >= area.width || size.GetHeight() >= area.height))
      onto_area = [area](const wxRect& frame, const wxRect&) {
        wxRect fitted = frame;
        fitted.x = std::max(area.x, std::min(frame.x, area.GetRight() + 1 - frame.width));
        fitted.y = std::max(area.y, std::min(frame.y, area.GetBottom() + 1 - frame.height));
        return fitted;
      };
    // The corrected corner is used, but the move keeps whether the stored corner was the frame's
    // or the client area's.
    window->place.move({{p.x, p.y}, place.frame_corner}, onto_area);
    window->Show(true);
  }
  manager.host.return_focus_to_input();
}

void vesk_popup_button::close_window() {
  // The entry and menu mark are cleared even when there is no window, so the popup always reads
  // closed afterwards.
  manager.popups.send_popup_command(("qvlwindow close " + entry.name).c_str());
  entry.open = false;
  manager.popups.check_popup_menu_item(entry.menu_id, false);
  set_state(vesk_button_normal);
  if (window) window->Hide();
}

void vesk_popup_button::unlink_window(vesk_popup_window* gone) {
  // Only the window the button holds clears its pointer; any other window is logged and left
  // alone.
  if (gone == window) {
    window = nullptr;
  } else {
    vesk_log_at_level(2, "Error in vesk_popup_button::unlink_window(), bad target?\n");
  }
}

void vesk_popup_button::change_font(const vesk_glyph_font* font) {
  if (window) {
    window->set_font(font);
  } else {
    vesk_log_at_level(2, "Error in vesk_popup_button::change_font(), no target?\n");
  }
}

// ---- the window ----------------------------------------------------------------------------

vesk_popup_window::vesk_popup_window(wxWindow* parent, const wxString& title, panel_host& host,
                                     popup_host& popups)
    : vesk_frame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX |
                     wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT |
                     wxCLIP_CHILDREN,
                 frame_keys::to_parent),  // nothing to type into here
      place(*this),
      popups(popups) {
  SetName("popup window " + title);
  display = new vesk_ansi_display(this, wxID_ANY, "popup window " + title + " display", host);
  display->init_font(main_font);
  display->model.set_scrollback_limits(popup_max_lines, popup_max_bytes);
  // Pixels only while shown: a hidden popup costs no picture, whatever its size.
  release_panel_pixels(*this);
  Bind(wxEVT_SIZE, &vesk_popup_window::fit_display, this);
  Bind(wxEVT_CLOSE_WINDOW, &vesk_popup_window::close_handler, this);
  Bind(wxEVT_ICONIZE, &vesk_popup_window::iconize_handler, this);
}

vesk_popup_window::~vesk_popup_window() {
  if (button) button->unlink_window(this);
}

bool vesk_popup_window::Show(bool show) {
  // Pixels are restored before showing and released only after the frame is hidden, so a shown
  // frame always has its picture. The place is kept before hiding, so a later show or save sees
  // where the frame stood.
  if (show && IsIconized()) Iconize(false);
  if (show) restore_panel_pixels(*this);
  if (!show) place.keep_place();
  const bool changed = vesk_frame::Show(show);
  if (!show) release_panel_pixels(*this);
  return changed;
}

size_t vesk_popup_window::pixel_bytes() const { return panel_pixel_bytes(*this); }

void vesk_popup_window::set_command(const char* text) {
  // Null becomes empty, and longer text is cut to the definition's maximum length.
  command.assign(text ? text : "");
  if (command.size() > vesk_popup_definition::max_command_length)
    command.resize(vesk_popup_definition::max_command_length);
}

void vesk_popup_window::send_command() { popups.send_popup_command(command.c_str()); }

void vesk_popup_window::set_font(const vesk_glyph_font* font) { display->set_font(font); }

void vesk_popup_window::set_size_in_cells(int columns, int rows) {
  // The cell size comes from the display's font, and the screen is the first one that screens()
  // gives. popup_cells_size's result becomes the client area's size.
  int cw = 0, ch = 0;
  display->model.textctrl.get_text_size(&cw, &ch);
  const vesk_screen_rect screen = first_screen(popups);
  const vesk_popup_size size =
      popup_cells_size(columns, rows, cw, ch, screen.width, screen.height);
  place.resize_client({size.width, size.height});
}

void vesk_popup_window::fit_display(wxSizeEvent& event) {
  // Skip lets the frame's own size handling run too. The display fills the client area but is at
  // least 1 wide and 24 high: a 300x10 client gives a 300x24 display.
  event.Skip();
  const wxSize client = GetClientSize();
  display->set_position_and_size(0, 0, std::max(client.GetWidth(), 1),
                                 std::max(client.GetHeight(), 24));
}

void vesk_popup_window::close_handler(wxCloseEvent& event) {
  // The player only ever hides a popup; it goes with the connection.
  if (event.CanVeto()) event.Veto();
  // A close that can be vetoed is vetoed and only hides the frame. One that cannot be vetoed hides
  // the frame and then Skips, so the frame goes and its destructor unlinks the button.
  if (button) {
    button->close_window();
  } else {
    vesk_log_at_level(2, "Error in vesk_popup_window::close_handler(), no controller?\n");
    Hide();
  }
  if (!event.CanVeto()) event.Skip();
}

void vesk_popup_window::iconize_handler(wxIconizeEvent& event) {
  wxTopLevelWindow* main = wxDynamicCast(GetParent(), wxTopLevelWindow);
  // Restoring a popup from minimised also restores a minimised main window; Skip lets the default
  // handling run.
  if (!event.IsIconized() && main && main->IsIconized()) main->Iconize(false);
  event.Skip();
}

// ---- the manager ---------------------------------------------------------------------------

vesk_popup_manager::vesk_popup_manager(wxWindow* parent, panel_host& host, popup_host& popups)
    : vesk_layout_element(parent), host(host), popups(popups) {}

vesk_popup_manager::~vesk_popup_manager() = default;

void vesk_popup_manager::show(bool flag) {
  // Only bar entries are touched, so menu-only buttons stay hidden.
  for (const auto& entry : popups_list.bar)
    if (vesk_popup_button* b = button_of(entry.get())) b->Show(flag);
}

void vesk_popup_manager::layout(int lx, int ly, int, int lheight) {
  // With height 30 the side is 23, and buttons sit at x + 4, x + 31, x + 58 and so on, each at y +
  // 4. The side never drops below 1, and a slot is used even by an entry with no button.
  const int side = std::max(lheight - 7, 1);
  int bx = lx + 4;
  for (const auto& entry : popups_list.bar) {
    if (vesk_popup_button* b = button_of(entry.get())) b->set_position_and_size(bx, ly + 4, side, side);
    bx += side + 4;
  }
}

void vesk_popup_manager::redraw() {
  for (vesk_popup_entry* entry : popups_list.all())
    if (vesk_popup_button* b = button_of(entry)) b->render_state_bitmaps();
}

void vesk_popup_manager::add_tags(tag_router& tags) {
  tags.add("window_create", [this](const char* data, int length) { create_window(data, length); });
}

void vesk_popup_manager::create_window(const char* text, int length) {
  vesk_popup_definition d;
  const vesk_popup_parse result = parse_window_create(text, length, &d);
  // A parse failure is logged and dropped. A name that already exists, or an entry the list
  // refuses (null from add), ends creation with nothing made.
  if (result != vesk_popup_parse::ok) {
    vesk_log_at_level(2, "%s", popup_parse_message(result));
    return;
  }
  if (find_window(d.name.c_str())) return;
  vesk_popup_entry* entry = popups_list.add(d.name, d.menuonly);
  if (!entry) return;

  auto* window = new vesk_popup_window(parent, server_text(d.title), host, popups);
  window->display->set_url_linking(OConfig::get_url_hotlinking() != 0);
  // Columns and rows always come from the definition; place and size come from the character's
  // stored geometry.
  single_popup_window geometry = OConfig::get_popup_window_geometry(d.name.c_str());
  geometry.columns = d.columns;
  geometry.rows = d.rows;
  // A stored width means a size was saved, so it is clamped to the work area; width 0 means none
  // is stored, and the window is sized from cells.
  if (geometry.width != 0) {
    // No larger than the work area (an earlier release's maximised popup is stored at the
    // screen's size).
    const wxRect area = work_area(parent);
    const vesk_popup_size size =
        clamp_popup_size(geometry.width, geometry.height, area.width, area.height);
    window->place.resize({size.width, size.height});
  } else {
    window->set_size_in_cells(d.columns, d.rows);
  }
  window->set_command(d.command.c_str());
  // Text from the top of the pane, no frame inset, never frozen.
  vesk_ansi_display* display = window->display;
  display->model.textctrl.set_top_anchored(true);
  display->model.border = 0;
  display->model.never_freeze = 1;
  display->redo_layout();
  // client_place 0 means the stored corner is the frame's corner.
  window->place.move({{geometry.x, geometry.y}, geometry.client_place == 0});
  // Written back at once, so the record holds this definition's columns and rows.
  OConfig::set_popup_window_geometry(geometry);
  if (d.noscroll) display->set_scrollbar_shown(false);
  if (d.nowrap) display->set_wrap(false);

  // Button and window are linked both ways before the entry takes ownership. The button is then
  // found again through the entry.
  auto widgets = std::make_unique<popup_widgets>();
  widgets->button = new vesk_popup_button(parent, *this, *entry);
  widgets->button->window = window;
  window->button = widgets->button;
  entry->widgets = std::move(widgets);
  vesk_popup_button* button = button_of(entry);
  if (d.menuonly) {
    button->Hide();
  } else {
    // A bar button follows the bar's own visibility, and the bar is laid out again in the
    // manager's rectangle.
    button->Show(visible != 0);
    layout(x, y, width, height);
  }
  popups.popup_menu_changed();
}

vesk_popup_window* vesk_popup_manager::find_window(const char* name) const {
  vesk_popup_button* b = button_of(popups_list.find(name));
  return b ? b->window : nullptr;
}

size_t vesk_popup_manager::pixel_bytes() const {
  // Sums over all entries, bar and menu-only alike. A hidden window adds only what
  // panel_pixel_bytes reports for it.
  size_t bytes = 0;
  for (vesk_popup_entry* entry : popups_list.all()) {
    vesk_popup_button* b = button_of(entry);
    if (b && b->window) bytes += b->window->pixel_bytes();
  }
  return bytes;
}

vesk_ansi_display* vesk_popup_manager::find_display(const char* name) const {
  vesk_popup_window* w = find_window(name);
  return w ? w->display : nullptr;
}

std::vector<vesk_ansi_display*> vesk_popup_manager::displays() const {
  std::vector<vesk_ansi_display*> all;
  for (vesk_popup_entry* entry : popups_list.all()) {
    vesk_popup_button* b = button_of(entry);
    if (b && b->window) all.push_back(b->window->display);
  }
  return all;
}

void vesk_popup_manager::toggle_window(int n) {
  // n indexes the list's order; an index with no entry or no button does nothing.
  if (vesk_popup_button* b = button_of(popups_list.nth(n))) b->toggle_state();
}

bool vesk_popup_manager::toggle_menu_item(int id) {
  vesk_popup_button* b = button_of(popups_list.by_menu_id(id));
  if (!b) return false;
  b->toggle_state();
  return true;
}

void vesk_popup_manager::change_font(const vesk_glyph_font* font) {
  for (vesk_popup_entry* entry : popups_list.all())
    if (vesk_popup_button* b = button_of(entry)) b->change_font(font);
}

void vesk_popup_manager::set_url_linking(bool on) {
  for (vesk_popup_entry* entry : popups_list.all())
    if (vesk_popup_button* b = button_of(entry))
      if (b->window) b->window->display->set_url_linking(on);
}

void vesk_popup_manager::flash_buttons() {
  for (const auto& entry : popups_list.bar)
    if (vesk_popup_button* b = button_of(entry.get())) b->start_flash();
}

void vesk_popup_manager::save_window_positions() {
  for (vesk_popup_entry* entry : popups_list.all()) {
    vesk_popup_button* b = button_of(entry);
    if (!b || !b->window) continue;
    // The stored record is read first, so fields not set here, such as columns and rows, are kept.
    single_popup_window geometry = OConfig::get_popup_window_geometry(entry->name.c_str());
    // What the next creation makes it again with, put away or maximised as it may be.
    const window_place place = b->window->place.place();
    geometry.x = place.corner.x;
    geometry.y = place.corner.y;
    // 1 means the kept corner is the client area's corner.
    geometry.client_place = place.frame_corner ? 0 : 1;
    // Not known (sized in cells, not on the screen since): the record keeps no size, and
    // the next creation sizes it in cells again.
    const wxSize size = b->window->place.size();
    // An unknown size leaves the stored width and height as they were.
    if (size != wxDefaultSize) {
      geometry.width = size.GetWidth();
      geometry.height = size.GetHeight();
    }
    OConfig::set_popup_window_geometry(geometry);
  }
}

void vesk_popup_manager::reset_window_positions() {
  for (vesk_popup_entry* entry : popups_list.all()) {
    vesk_popup_button* b = button_of(entry);
    if (!b || !b->window) continue;
    single_popup_window geometry = OConfig::get_popup_window_geometry(entry->name.c_str());
    // The record's place and size go to 0 with client_place 1, so the next creation sizes the
    // window from cells too.
    b->window->place.move({{popup_home_position, popup_home_position}});
    b->window->set_size_in_cells(geometry.columns, geometry.rows);
    geometry.x = geometry.y = geometry.width = geometry.height = 0;
    geometry.client_place = 1;
    OConfig::set_popup_window_geometry(geometry);
  }
}

void vesk_popup_manager::destroy_all_windows() {
  // Positions are saved before clearing, because clearing destroys the buttons and, through them,
  // the windows. The menu is then rebuilt from an empty list, which shows "Not Connected".
  save_window_positions();
  popups_list.clear();
  popups.popup_menu_changed();
}

// ---- the "&Popups" menu --------------------------------------------------------------------

void fill_popups_menu(wxMenuBar* bar, const std::vector<vesk_popup_menu_item>& items) {
  // The menu is found by its position on the bar; a bar with too few menus is left alone.
  if (!bar || int(bar->GetMenuCount()) <= popups_menu_index) return;
  wxMenu* menu = bar->GetMenu(popups_menu_index);
  while (menu->GetMenuItemCount() > 0) menu->Destroy(menu->FindItemByPosition(0));
  if (items.empty()) {
    menu->Append(menu_id::not_connected, "Not Connected");
    menu->Enable(menu_id::not_connected, false);
    return;
  }
  // Labels are escaped server names; the items are told apart by their ids.
  for (const vesk_popup_menu_item& item : items) {
    menu->AppendCheckItem(item.id, wxString::From8BitData(item.label.c_str()));
    menu->Check(item.id, item.checked);
  }
  menu->AppendSeparator();
  menu->Append(menu_id::reset_window_positions, "&Reset Window Positions");
}

popup_frame_host::popup_frame_host(wxFrame& frame, command_processor& commands)
    : frame(frame), commands(commands) {}

void popup_frame_host::attach(vesk_popup_manager& popups) {
  manager = &popups;
  // The reset id resets the positions. Any other id in the bound range toggles its popup, and
  // toggle_menu_item ignores an id that no popup has.
  auto handler = [this](wxCommandEvent& event) {
    if (event.GetId() == menu_id::reset_window_positions) {
      manager->reset_window_positions();
    } else {
      manager->toggle_menu_item(event.GetId());
    }
  };
  // Not the "not connected" placeholder between them.
  frame.Bind(wxEVT_MENU, handler, menu_id::popup_first, menu_id::popup_last);
  frame.Bind(wxEVT_MENU, handler, menu_id::reset_window_positions);
}

void popup_frame_host::send_popup_command(const char* text) {
  commands.run_server_command(text, false);
}

std::vector<vesk_screen_rect> popup_frame_host::screens() {
  std::vector<vesk_screen_rect> all;
  // Each display's full geometry is used, not its work area. The frame's own display goes to the
  // front and the others keep the toolkit's order; a frame on no display gives an index that no
  // display matches.
  const int own = wxDisplay::GetFromWindow(&frame);
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
    const wxRect r = wxDisplay(i).GetGeometry();
    const vesk_screen_rect screen{r.x, r.y, r.width, r.height};
    if (int(i) == own) {
      all.insert(all.begin(), screen);
    } else {
      all.push_back(screen);
    }
  }
  return all;
}

void popup_frame_host::popup_menu_changed() {
  // Nothing happens until attach has set the manager.
  if (manager) fill_popups_menu(frame.GetMenuBar(), manager->popup_menu_items());
}

void popup_frame_host::check_popup_menu_item(int id, bool checked) {
  wxMenuBar* bar = frame.GetMenuBar();
  // Id 0, or a missing bar or item, does nothing; only checkable items take the mark.
  wxMenuItem* item = bar && id ? bar->FindItem(id) : nullptr;
  if (item && item->IsCheckable()) item->Check(checked);
}
