// The five small modeless dialogs that ask before the program exits or the connection
// drops while a character is being created or played, and offer to log the character off
// properly. The main window makes each once, keeps it hidden and shows the one that fits
// the connection phase (vesk_mw::show_dialog). Every button handler writes its trace,
// acts through the window's exit actions, then hides its dialog; Cancel and the close box
// only hide it. The dialogs keep no state.
// Layer: client (toolkit). GUI thread only.
#pragma once

#include <wx/dialog.h>

#include "client/exit_actions.h"

// "Save and Leave Quendris?": "&Save and Quit" logs off with a forced quit.
class vesk_save_quit_dialog : public wxDialog {
 public:
  vesk_save_quit_dialog(wxWindow* parent, exit_action_host& host, wxWindowID id,
                        const wxString& title);
  void logoff_handler(wxCommandEvent& event);

 private:
  exit_action_host& host;
};

// "Quit Quendris?" while a new character is being created: "&Quit" exits the program.
class vesk_newbie_quit_dialog : public wxDialog {
 public:
  vesk_newbie_quit_dialog(wxWindow* parent, exit_action_host& host, wxWindowID id,
                          const wxString& title);
  void quit_handler(wxCommandEvent& event);

 private:
  exit_action_host& host;
};

// "Disconnect Warning" while a new character is being created: "&Disconnect" drops the
// connection.
class vesk_newbie_disconnect_dialog : public wxDialog {
 public:
  vesk_newbie_disconnect_dialog(wxWindow* parent, exit_action_host& host, wxWindowID id,
                                const wxString& title);
  void disconnect_handler(wxCommandEvent& event);

 private:
  exit_action_host& host;
};

// "Logoff Warning" on a close request while playing: "&Logoff" logs off with a forced
// quit, "&Exit Program" exits at once.
class vesk_pgm_exit_dialog : public wxDialog {
 public:
  vesk_pgm_exit_dialog(wxWindow* parent, exit_action_host& host, wxWindowID id,
                       const wxString& title);
  void logoff_handler(wxCommandEvent& event);
  void quit_handler(wxCommandEvent& event);

 private:
  exit_action_host& host;
};

// "Disconnect Warning" while playing: "&Logoff" logs off with a plain quit, "&Disconnect"
// drops the connection.
class vesk_disconnect_dialog : public wxDialog {
 public:
  vesk_disconnect_dialog(wxWindow* parent, exit_action_host& host, wxWindowID id,
                         const wxString& title);
  void logoff_handler(wxCommandEvent& event);
  void disconnect_handler(wxCommandEvent& event);

 private:
  exit_action_host& host;
};
