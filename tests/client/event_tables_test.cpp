// Which toolkit event reaches which handler, for every window class the main window
// builds: each row sends its events to the real window and checks that its handler took
// them (ran, whether or not it passed the event on) and, where it shows, its effect.
#include <gtest/gtest.h>
#include <wx/scrolbar.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/config.h"
#include "client/exit_dialogs.h"
#include "client/input_window.h"
#include "client/main_window.h"
#include "client/menu_table.h"
#include "client/popup_windows.h"
#include "display/ansi_display.h"
#include "display/automap_window.h"
#include "display/button_bars.h"
#include "display/channel_window.h"
#include "display/group_display.h"
#include "display/main_display.h"
#include "display/status_panels.h"
#include "display/textctrl.h"
#include "foundation/log.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/test_support.h"

namespace {

// The toolkit's complete mouse set.
const wxEventType mouse_set[] = {
    wxEVT_LEFT_DOWN,   wxEVT_LEFT_UP,    wxEVT_LEFT_DCLICK,   wxEVT_MIDDLE_DOWN,
    wxEVT_MIDDLE_UP,   wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
    wxEVT_RIGHT_DCLICK, wxEVT_AUX1_DOWN, wxEVT_AUX1_UP,      wxEVT_AUX1_DCLICK,
    wxEVT_AUX2_DOWN,   wxEVT_AUX2_UP,    wxEVT_AUX2_DCLICK,   wxEVT_MOTION,
    wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL};
// The toolkit's complete scrollbar set.
const wxEventType scroll_set[] = {
    wxEVT_SCROLL_TOP,      wxEVT_SCROLL_BOTTOM,     wxEVT_SCROLL_LINEUP,
    wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,     wxEVT_SCROLL_PAGEDOWN,
    wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED};

using event_maker = std::function<wxEvent*()>;

// Builds one maker per type in the mouse set, 19 in all, so a row given mice() sends every mouse
// type; each call of a maker makes a fresh event that the caller owns.
std::vector<event_maker> mice() {
  std::vector<event_maker> all;
  for (wxEventType type : mouse_set)
    all.push_back([type] {
      // The point (2, 2) lies inside any window at least three pixels wide and high, so handlers
      // that test the position see a point in their own area.
      auto* event = new wxMouseEvent(type);
      event->SetPosition(wxPoint(2, 2));
      // The comma operator sets both fields: rotation over delta is 120 / 120 = 1, one whole
      // notch, so a wheel handler has a non-zero step to act on.
      if (type == wxEVT_MOUSEWHEEL) event->m_wheelRotation = 120, event->m_wheelDelta = 120;
      return event;
    });
  return all;
}
std::vector<event_maker> scrolls() {
  std::vector<event_maker> all;
  // Scroll events carry only their type here: no position and no orientation are set.
  for (wxEventType type : scroll_set) all.push_back([type] { return new wxScrollEvent(type); });
  return all;
}
event_maker focus() { return [] { return new wxFocusEvent(wxEVT_SET_FOCUS); }; }
// The button id lets a row pick which button handler fires, as wxID_OK against wxID_NO on the exit
// dialogs.
event_maker button(int id) { return [id] { return new wxCommandEvent(wxEVT_BUTTON, id); }; }
// A timer event is made from a timer; this one, never started, only carries the id.
event_maker timer(int id) {
  // The shared pointer keeps the timer alive for as long as any copy of the maker exists, since
  // the maker outlives this call inside a row; every event it makes takes its id from that one
  // timer.
  auto source = std::make_shared<wxTimer>(nullptr, id);
  return [source] { return new wxTimerEvent(*source); };
}

// A handler took the event: it ended the processing, or ran and let the event go on.
bool taken(wxWindow* window, wxEvent& event) {
  // Handlers that look at the event's object see the window the row names, not whatever object the
  // event was made with.
  event.SetEventObject(window);
  const bool handled = window->GetEventHandler()->ProcessEvent(event);
  // ProcessEvent is true only when a handler ended the processing; a handler that ran and called
  // Skip leaves it false but sets the skipped flag, and both count as taken.
  return handled || event.GetSkipped();
}

// One test case: a name for the failure message, the window that gets the events, and the event
// makers; before runs first, and effect must hold afterwards. The defaults mean no setup and no
// check.
struct row {
  std::string name;
  wxWindow* window;
  std::vector<event_maker> events;
  std::function<void()> before = [] {};
  std::function<bool()> effect = [] { return true; };
};

// Rows run in a fixed order on one main window, so earlier rows leave state behind: the dialog
// rows end the connection, which is why the popup rows are built later.
TEST(EventTables, EveryRowReachesItsHandler) {
  vesk_mw* window = gui_test::open_main_window();
  test_support::log_capture log;
  // Raised for the whole run and set back to 1 before the window is destroyed.
  vesk_debug_level = 2;
  // Returns a predicate rather than a result, because it is checked only after the events were
  // sent, possibly many times while events are pumped; log is captured by reference and outlives
  // every row.
  auto logged = [&](const std::string& line) {
    return [&log, line] { return log.text().find(line) != std::string::npos; };
  };
  // The focus rows clear this flag in before and expect exactly 1 afterwards, so a handler that
  // asks for focus back must set it once.
  auto focus_returned = [] { return focus_restore_pending == 1; };
  auto no_focus_pending = [] { focus_restore_pending = 0; };
  vesk_main_display* main = window->main_display;
  // The button rows freeze the main display first; a pressed command or function-key button must
  // leave it following its output again.
  auto freeze = [main] { main->freeze_output(); };
  auto following = [main] { return main->is_following(); };

  // What a plain window takes itself (the toolkit looks at middle clicks) says nothing
  // about a class: those types are left out below.
  std::set<wxEventType> toolkit_takes;
  // A bare child window with no handlers of this program gives the baseline of what the toolkit
  // takes by itself.
  wxWindow plain(window, wxID_ANY);
  for (const event_maker& make : mice()) {
    std::unique_ptr<wxEvent> event(make());
    if (taken(&plain, *event)) toolkit_takes.insert(event->GetEventType());
  }
  // More than one such type would hide too much from the rows below, so the baseline itself is
  // bounded.
  EXPECT_LE(toolkit_takes.size(), 1u);

  // A hint button gets a command so its button handler has something to act on.
  vesk_command_button* hint = window->hint_buttons->buttons[0];
  hint->set_command("Look", "look", true);
  vesk_fkey_button* fkey = window->fkey_bar->buttons[0];

  vesk_channel_window& channels = *window->channel_window;
  vesk_exit_dialogs& dialogs = *window->exit_dialogs;

  // The close row sets exit_countdown to vesk_mw::exit_ticks; run clears it after each row so the
  // window is still there for the rows after it.
  std::vector<row> rows = {
      {"main window: a check item of the menu", window,
       {[] { return new wxCommandEvent(wxEVT_MENU, menu_id::status_bar); }},
       [] { OConfig::set_status_bar(0); }, [] { return OConfig::get_status_bar() == 1; }},
      {"main window: the three timers", window, {timer(112), timer(113), timer(114)}},
      {"main window: size", window, {[] { return new wxSizeEvent(wxSize(984, 728)); }},
       [] {}, logged("vesk_mw::OnResize() - ignoring double resize.")},
      {"main window: set focus", window, {focus()}},
      {"main window: close", window, {[] { return new wxCloseEvent(wxEVT_CLOSE_WINDOW); }},
       [window] { window->exit_countdown = 0; },
       [window] { return window->exit_countdown == vesk_mw::exit_ticks; }},
      {"main window: erase background", window,
       {[] { return new wxEraseEvent(wxID_ANY, nullptr); }}},
      {"main window: mouse events", window, mice()},
      {"newbie disconnect dialog: OK", dialogs.newbie_disconnect_dialog, {button(wxID_OK)},
       [] {}, logged("vesk_newbie_disconnect_dialog::disconnect_handler()")},
      {"newbie quit dialog: OK", dialogs.newbie_quit_dialog, {button(wxID_OK)}, [] {},
       logged("vesk_newbie_quit_dialog::quit_handler()")},
      {"save and quit dialog: OK", dialogs.save_quit_dialog, {button(wxID_OK)}, [] {},
       logged("vesk_save_quit_dialog::logoff_handler()")},
      {"program exit dialog: No", dialogs.pgm_exit_dialog, {button(wxID_NO)}, [] {},
       logged("vesk_pgm_exit_dialog::quit_handler()")},
      {"program exit dialog: OK", dialogs.pgm_exit_dialog, {button(wxID_OK)}, [] {},
       logged("vesk_pgm_exit_dialog::logoff_handler()")},
      {"disconnect dialog: No", dialogs.disconnect_dialog, {button(wxID_NO)}, [] {},
       logged("vesk_disconnect_dialog::disconnect_handler()")},
      {"disconnect dialog: OK", dialogs.disconnect_dialog, {button(wxID_OK)}, [] {},
       logged("vesk_disconnect_dialog::logoff_handler()")},
      {"embedded window (the main display): size, erase background", main,
       {[] { return new wxSizeEvent(wxSize(5, 5)); },
        [] { return new wxEraseEvent(wxID_ANY, nullptr); }}},
      {"automap window: set focus", window->automap, {focus()}, no_focus_pending,
       focus_returned},
      {"automap renderer: set focus", &window->automap->renderer, {focus()}, no_focus_pending,
       focus_returned},
      {"automap renderer: mouse events", &window->automap->renderer, mice()},
      {"automap frame: close", window->automap_frame,
       {[] { return new wxCloseEvent(wxEVT_CLOSE_WINDOW); }},
       [] { OConfig::set_automap_display(1); },
       [] { return OConfig::get_automap_display() == 0; }},
      {"image button (a hint button): mouse events", hint, mice()},
      {"command button (a hint button): button", hint, {button(4711)}, freeze, following},
      {"function-key button: button", fkey, {button(4711)}, freeze, following},
      {"line edit: key up, key down", &window->input_window->line_edit,
       {[] { return new wxKeyEvent(wxEVT_KEY_UP); }, [] { return new wxKeyEvent(wxEVT_KEY_DOWN); }}},
      {"line edit: wheel", &window->input_window->line_edit,
       {[] {
         // A wheel notch in the line edit is expected to stop the main display following, since
         // the effect checks is_following() turns false.
         auto* event = new wxMouseEvent(wxEVT_MOUSEWHEEL);
         event->m_wheelRotation = 120, event->m_wheelDelta = 120;
         return event;
       }},
       [] {}, [main] { return !main->is_following(); }},
      {"line edit: text paste", &window->input_window->line_edit,
       {[] { return new wxClipboardTextEvent(wxEVT_TEXT_PASTE); }}, [] {},
       logged("vesk_line_edit::pasteEvent()")},
      {"text pane: set focus", main->textctrl, {focus()}, no_focus_pending, focus_returned},
      {"text pane: mouse events", main->textctrl, mice()},
      {"text pane: mouse capture lost", main->textctrl,
       {[] { return new wxMouseCaptureLostEvent(); }}, [] {},
       logged("vesk_textctrl::mouse_event_handler()")},
      {"scrollbar: set focus", main->scrollbar, {focus()}, no_focus_pending, focus_returned},
      {"ANSI display (the main display): wheel", main,
       {[] {
         // The same wheel event sent straight to the main display, with only the taking checked.
         auto* event = new wxMouseEvent(wxEVT_MOUSEWHEEL);
         event->m_wheelRotation = 120, event->m_wheelDelta = 120;
         return event;
       }}},
      {"ANSI display (the main display): set focus", main, {focus()}, no_focus_pending,
       focus_returned},
      // Scroll events come from the pane's scrollbar.
      {"ANSI display (the main display): scroll events", main->scrollbar, scrolls()},
      {"status panel (the vitals display): set focus", window->status_display, {focus()},
       no_focus_pending, focus_returned},
      {"vitals display: mouse events", window->status_display, mice()},
      {"status bar: mouse events", window->status_bar, mice()},
      {"status bar: set focus", window->status_bar, {focus()}, no_focus_pending,
       focus_returned},
      {"sky display: set focus", window->status_bar->sky, {focus()}, no_focus_pending,
       focus_returned},
      {"group display: set focus", window->group_display, {focus()}, no_focus_pending,
       focus_returned},
      {"group display: mouse events", window->group_display, mice()},
      {"channel tab: mouse events", channels.placeholder_tab, mice()},
      {"channel tab button: mouse events", channels.group_button, mice()},
  };
  // Takes the rows by reference because a row's before and effect may be called here, and rows are
  // run in order.
  auto run = [&](std::vector<row>& rows) {
    for (row& r : rows) {
      // ASSERT inside this void lambda only leaves the lambda, so the rest of the test goes on
      // after a null window.
      ASSERT_NE(r.window, nullptr) << r.name;
      r.before();
      for (const event_maker& make : r.events) {
        std::unique_ptr<wxEvent> event(make());
        // A type the bare window already takes would pass for any class, so it is not sent.
        if (toolkit_takes.count(event->GetEventType())) continue;
        EXPECT_TRUE(taken(r.window, *event)) << r.name << ": event type " << event->GetEventType();
      }
      // Queued button events (an image button's click) arrive from the event loop.
      EXPECT_TRUE(r.effect() || gui_test::pump_events_until(r.effect, 1000)) << r.name;
      // The close row and the dialogs start the exit countdown; the window stays for the
      // next rows.
      window->exit_countdown = 0;
    }
  };
  run(rows);

  // The popups go with a connection's end (the dialogs' rows end one): made afterwards.
  const std::string payload = "notes\nYour Notes\n40 10\nnotes list\n";
  // The popup is made from a text payload whose first line is the name it is then looked up by.
  window->popup_manager->create_window(payload.data(), int(payload.size()));
  vesk_popup_window* popup = window->popup_manager->find_window("notes");
  ASSERT_NE(popup, nullptr);
  vesk_popup_button* popup_button = popup->button;
  // The first entry of the popup menu; at throws if the menu has no items.
  const int popup_item = window->popup_manager->popup_menu_items().at(0).id;
  // Both the menu item row and the popup button row hide the popup first and expect it shown again
  // afterwards.
  auto popup_hidden = [popup] { popup->Hide(); };
  auto popup_shown = [popup] { return popup->IsShown(); };
  std::vector<row> popup_rows = {
      {"main window: a popup's menu item", window,
       {[popup_item] { return new wxCommandEvent(wxEVT_MENU, popup_item); }}, popup_hidden,
       popup_shown},
      {"main window: Reset Window Positions", window,
       {[] { return new wxCommandEvent(wxEVT_MENU, menu_id::reset_window_positions); }},
       [popup] { popup->Move(300, 200); },
       [popup] { return popup->GetPosition() != wxPoint(300, 200); }},
      {"popup button: button", popup_button, {button(4711)}, popup_hidden, popup_shown},
      {"popup window: size, iconize", popup,
       {[] { return new wxSizeEvent(wxSize(300, 200)); }, [] { return new wxIconizeEvent(); }}},
      {"popup window: close", popup, {[] { return new wxCloseEvent(wxEVT_CLOSE_WINDOW); }},
       [popup] { popup->Show(true); }, [popup] { return !popup->IsShown(); }},
  };
  run(popup_rows);

  // Paint: the main window's paint places the logo; a panel's paint counts itself.
  window->logo_area = {};
  // Paint count taken before the refresh, so only a paint caused by it can pass the check below.
  const int paints = main->paint_count();
  window->Refresh();
  window->Update();
  // Both the logo placement on the main window and a new paint of the main display must happen
  // within the pump bound of 2000.
  EXPECT_TRUE(gui_test::pump_events_until(
      [&] { return window->logo_area.rect_width > 0 && main->paint_count() > paints; }, 2000));

  // The "not connected" placeholder item is nobody's.
  wxCommandEvent placeholder(wxEVT_MENU, menu_id::not_connected);
  // A menu id no handler claims leaves the event neither handled nor skipped.
  EXPECT_FALSE(taken(window, placeholder));

  // Cleared once more so that no countdown started by the rows is left running when the window
  // goes.
  window->exit_countdown = 0;
  vesk_debug_level = 1;
  // Destroy rather than delete lets the toolkit remove the window and its children, the popup and
  // dialogs included.
  window->Destroy();
}

}  // namespace
