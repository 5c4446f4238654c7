#include "client/exit_dialogs.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <initializer_list>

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
}

}  // namespace

vesk_save_quit_dialog::vesk_save_quit_dialog(wxWindow* parent, exit_action_host& host,
                                             wxWindowID id, const wxString& title)
    : wxDialog(parent, id, title), host(host) {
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
    : wxDialog(parent, id, title), host(host) {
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
    : wxDialog(parent, id, title), host(host) {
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
    : wxDialog(parent, id, title), host(host) {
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
    : wxDialog(parent, id, title), host(host) {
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
