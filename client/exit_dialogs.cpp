#include "client/exit_dialogs.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <initializer_list>

#include "client/command_processor.h"
#include "client/message_host.h"
#include "client/session.h"
#include "foundation/log.h"

namespace {

struct dialog_button {
  wxWindowID role;  // wxID_OK, wxID_NO or wxID_CANCEL
  const char* label;
};

// The text centred above a standard button row; the row has a 10-pixel border when
// bordered. The dialog is then fitted to its contents, which is also its minimum size.
void lay_out(wxDialog* dialog, const char* text, std::initializer_list<dialog_button> buttons,
             bool bordered) {
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(new wxStaticText(dialog, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                            wxALIGN_CENTRE_HORIZONTAL),
           0, wxALIGN_CENTER | wxALL, 10);
  auto* row = new wxStdDialogButtonSizer();
  for (const dialog_button& button : buttons)
    row->AddButton(new wxButton(dialog, button.role, button.label));
  row->Realize();
  box->Add(row, 0, wxALIGN_CENTER | (bordered ? wxALL : 0), bordered ? 10 : 0);
  dialog->SetSizerAndFit(box);
  // Sized by its client area, the dialog is shown at once when asked, not once the window
  // manager has told the toolkit its frame's borders: that wait can lose the showing.
  dialog->SetClientSize(dialog->GetClientSize());
}

}  // namespace

vesk_exit_dialog::vesk_exit_dialog(wxWindow* parent, wxWindowID id, const wxString& title)
    : shown_as_asked(parent, id, title), place(*this) {
  Bind(wxEVT_SIZE, &vesk_exit_dialog::size_handler, this);
  // Asked for by a key or a click in the main window's menus, the dialog takes the keyboard
  // also where the window manager would leave it in the back (bring_to_keyboard); unless
  // hidden again before the mapping's word came.
  on_mapping(*this, [this] {
    if (asked_to_show()) bring_to_keyboard(*this);
  });
}

void vesk_exit_dialog::centre_on(const wxRect& area, const wxSize& borders) {
  centred_area = area;
  centred_client = GetClientSize();
  if (GetSize() != centred_client)
    centred_size = GetSize();
  else
    centred_size = centred_client + (own_borders == wxSize() ? borders : own_borders);
  move_to_centre();
}

void vesk_exit_dialog::move_to_centre() {
  place.move({centred_area.x + (centred_area.width - centred_size.GetWidth()) / 2,
              centred_area.y + (centred_area.height - centred_size.GetHeight()) / 2});
}

void vesk_exit_dialog::size_handler(wxSizeEvent& event) {
  event.Skip();
  // The toolkit's size differs from the client area's once the window manager's borders
  // are heard of.
  if (GetSize() != GetClientSize()) own_borders = GetSize() - GetClientSize();
  // A client area of another size is not the borders' doing: the place stands.
  if (centred_area.IsEmpty() || !IsShown() || GetSize() == GetClientSize() ||
      GetSize() == centred_size || GetClientSize() != centred_client)
    return;
  centred_size = GetSize();
  move_to_centre();
}

vesk_save_quit_dialog::vesk_save_quit_dialog(wxWindow* parent, exit_action_host& host,
                                             wxWindowID id, const wxString& title)
    : vesk_exit_dialog(parent, id, title), host(host) {
  lay_out(this, "Log off and save your character?",
          {{wxID_OK, "&Save and Quit"}, {wxID_CANCEL, "&Cancel"}}, true);
  Bind(wxEVT_BUTTON, &vesk_save_quit_dialog::logoff_handler, this, wxID_OK);
}

void vesk_save_quit_dialog::logoff_handler(wxCommandEvent&) {
  vesk_log_at_level(2, "vesk_save_quit_dialog::logoff_handler()\n");
  logoff_with_forced_quit(host);
  Hide();
}

vesk_newbie_quit_dialog::vesk_newbie_quit_dialog(wxWindow* parent, exit_action_host& host,
                                                 wxWindowID id, const wxString& title)
    : vesk_exit_dialog(parent, id, title), host(host) {
  lay_out(this,
          "Your new character is not yet fully created.\nIf you quit now, your work may be "
          "lost.\n\nAre you sure?",
          {{wxID_OK, "&Quit"}, {wxID_CANCEL, "&Cancel"}}, false);
  Bind(wxEVT_BUTTON, &vesk_newbie_quit_dialog::quit_handler, this, wxID_OK);
}

void vesk_newbie_quit_dialog::quit_handler(wxCommandEvent&) {
  vesk_log_at_level(2, "vesk_newbie_quit_dialog::quit_handler()\n");
  exit_program(host);
  Hide();
}

vesk_newbie_disconnect_dialog::vesk_newbie_disconnect_dialog(wxWindow* parent,
                                                             exit_action_host& host,
                                                             wxWindowID id,
                                                             const wxString& title)
    : vesk_exit_dialog(parent, id, title), host(host) {
  lay_out(this, "If you disconnect now, your new character may be lost!\n\nAre you sure?",
          {{wxID_OK, "&Disconnect"}, {wxID_CANCEL, "&Cancel"}}, false);
  Bind(wxEVT_BUTTON, &vesk_newbie_disconnect_dialog::disconnect_handler, this, wxID_OK);
}

void vesk_newbie_disconnect_dialog::disconnect_handler(wxCommandEvent&) {
  vesk_log_at_level(2, "vesk_newbie_disconnect_dialog::disconnect_handler()\n");
  disconnect_from_server(host);
  Hide();
}

vesk_pgm_exit_dialog::vesk_pgm_exit_dialog(wxWindow* parent, exit_action_host& host,
                                           wxWindowID id, const wxString& title)
    : vesk_exit_dialog(parent, id, title), host(host) {
  lay_out(this, "You are currently connected to the game.\n\nLog off and save your character?",
          {{wxID_OK, "&Logoff"}, {wxID_NO, "&Exit Program"}, {wxID_CANCEL, "&Cancel"}}, true);
  Bind(wxEVT_BUTTON, &vesk_pgm_exit_dialog::logoff_handler, this, wxID_OK);
  Bind(wxEVT_BUTTON, &vesk_pgm_exit_dialog::quit_handler, this, wxID_NO);
}

void vesk_pgm_exit_dialog::logoff_handler(wxCommandEvent&) {
  vesk_log_at_level(2, "vesk_pgm_exit_dialog::logoff_handler()\n");
  logoff_with_forced_quit(host);
  Hide();
}

void vesk_pgm_exit_dialog::quit_handler(wxCommandEvent&) {
  vesk_log_at_level(2, "vesk_pgm_exit_dialog::quit_handler()\n");
  exit_program(host);
  Hide();
}

vesk_disconnect_dialog::vesk_disconnect_dialog(wxWindow* parent, exit_action_host& host,
                                               wxWindowID id, const wxString& title)
    : vesk_exit_dialog(parent, id, title), host(host) {
  lay_out(this,
          "You are currently connected to the game.\n\nIf possible, you should 'recall' and "
          "'quit'\nto log off your character instead of disconnecting.\nOtherwise, your "
          "character may be stranded in\nthe game world without you controlling it.\n\nTo "
          "try to log off the game, click the 'Logoff' button.\nIf you really just want to "
          "disconnect, click 'Disconnect'.",
          {{wxID_OK, "&Logoff"}, {wxID_NO, "&Disconnect"}, {wxID_CANCEL, "&Cancel"}}, false);
  Bind(wxEVT_BUTTON, &vesk_disconnect_dialog::logoff_handler, this, wxID_OK);
  Bind(wxEVT_BUTTON, &vesk_disconnect_dialog::disconnect_handler, this, wxID_NO);
}

void vesk_disconnect_dialog::logoff_handler(wxCommandEvent&) {
  vesk_log_at_level(2, "vesk_disconnect_dialog::logoff_handler()\n");
  logoff_with_plain_quit(host);
  Hide();
}

void vesk_disconnect_dialog::disconnect_handler(wxCommandEvent&) {
  vesk_log_at_level(2, "vesk_disconnect_dialog::disconnect_handler()\n");
  disconnect_from_server(host);
  Hide();
}

vesk_exit_dialogs::vesk_exit_dialogs(wxTopLevelWindow* window, client_session& session,
                                     command_processor& commands, message_host& messages)
    : save_quit_dialog(
          new vesk_save_quit_dialog(window, commands, wxID_ANY, "Save and Leave Quendris?")),
      newbie_quit_dialog(
          new vesk_newbie_quit_dialog(window, commands, wxID_ANY, "Quit Quendris?")),
      newbie_disconnect_dialog(
          new vesk_newbie_disconnect_dialog(window, commands, wxID_ANY, "Disconnect Warning")),
      pgm_exit_dialog(new vesk_pgm_exit_dialog(window, commands, wxID_ANY, "Logoff Warning")),
      disconnect_dialog(
          new vesk_disconnect_dialog(window, commands, wxID_ANY, "Disconnect Warning")),
      window(window),
      window_place(*window),
      session(session),
      commands(commands),
      messages(messages) {}

void vesk_exit_dialogs::menu_disconnect() {
  const exit_step step =
      exit_step_for(exit_request::disconnect, session.is_connected(), session.phase);
  if (step == exit_step::ask_newbie_disconnect || step == exit_step::ask_disconnect)
    vesk_log_at_level(2, "vesk_mw::verify_disconnect\n");
  take(step);
  messages.repaint_main_output();
}

void vesk_exit_dialogs::menu_file_save_and_quit() {
  vesk_log_at_level(2, "vesk_mw::menu_file_save_and_quit()\n");
  take(exit_step_for(exit_request::save_and_quit, session.is_connected(), session.phase));
}

void vesk_exit_dialogs::verify_program_exit() {
  vesk_log_at_level(2, "vesk_mw::verify_program_exit()\n");
  const exit_step step =
      exit_step_for(exit_request::program_exit, session.is_connected(), session.phase);
  if (step == exit_step::ask_newbie_quit)
    vesk_log_at_level(2, "vesk_mw::verify_program_exit() - raising dialog for newbie create "
                         "mode\n");
  take(step);
}

void vesk_exit_dialogs::take(exit_step step) {
  switch (step) {
    case exit_step::say_not_connected:
      messages.begin_local_message();
      messages.print_local("\nYou are not connected to the server.\n");
      return;
    case exit_step::disconnect: disconnect_from_server(commands); return;
    case exit_step::exit_program: exit_program(commands); return;
    case exit_step::ask_newbie_quit: show_dialog(newbie_quit_dialog); return;
    case exit_step::ask_save_quit: show_dialog(save_quit_dialog); return;
    case exit_step::check_then_ask_program_exit:
      commands.process_command("quit -check", 0);
      show_dialog(pgm_exit_dialog);
      return;
    case exit_step::ask_newbie_disconnect: show_dialog(newbie_disconnect_dialog); return;
    case exit_step::ask_disconnect: show_dialog(disconnect_dialog); return;
  }
}

void vesk_exit_dialogs::show_dialog(vesk_exit_dialog* dialog) {
  // The main window's frame as the X server has it: the toolkit's own size leaves out the
  // borders of a window manager that does not report them, and the dialog would stand half
  // a border and half a title bar off the centre.
  dialog->centre_on(wxRect(window_place.position(), frame_size(*window)), frame_borders(*window));
  // An open dialog is brought to the front where it stands: hidden and shown again at once,
  // a window manager may still be mapping it when it hears of the hiding, and the dialog
  // is lost from the screen.
  if (dialog->IsShown()) {
    dialog->Raise();
  } else {
    dialog->Show();
  }
}
