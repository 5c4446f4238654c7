// The five small modeless dialogs that ask before the program exits or the connection
// drops while a character is being created or played, and offer to log the character off
// properly. vesk_exit_dialogs makes each once with the main window, keeps it hidden and
// shows the one that fits the connection phase. Every button handler writes its trace,
// acts through the window's exit actions, then hides its dialog; Cancel and the close box
// only hide it. The dialogs keep no state.
// Layer: client (toolkit). GUI thread only.
#pragma once

#include <wx/dialog.h>

#include "client/exit_actions.h"
#include "client/window_helpers.h"
#include "display/frame.h"

class client_session;
class command_processor;
class message_host;

// The toolkit dialog under each of the five, with its place on the screen, which holds
// from its showing on (held_place, window_helpers.h), shown or hidden as the program last
// asked (shown_as_asked, display/frame.h), and brought to the front with the keyboard each
// time it is mapped, whichever window had the keyboard before (bring_to_keyboard).
class vesk_exit_dialog : public shown_as_asked<wxDialog> {
 public:
  vesk_exit_dialog(wxWindow* parent, wxWindowID id, const wxString& title);
  // Moves the dialog, keeping its size, so that its frame is centred on area; hidden, it is
  // mapped there when next shown. Until the window manager has framed it the toolkit knows
  // the dialog without borders (it takes the ones known in the process when it was made,
  // none before any frame was shown, and a window manager that lets go of a hidden dialog
  // takes them back): the frame is taken to have the borders the dialog had when last
  // framed, else the ones given (another window's). When the borders turn out others,
  // which keeps the client area and the corner and changes the frame's size, the dialog is
  // centred on area again with that size.
  void centre_on(const wxRect& area, const wxSize& borders);

 private:
  void size_handler(wxSizeEvent& event);
  // Moves the frame of centred_size to the centre of centred_area.
  void move_to_centre();

  held_place place;
  wxRect centred_area;    // empty until the first centring
  wxSize centred_size;    // the frame's size as centred
  wxSize centred_client;  // its client area then
  wxSize own_borders;     // the borders of the dialog's frame when last framed; zero before
};

// "Save and Leave Quendris?": "&Save and Quit" logs off with a forced quit.
class vesk_save_quit_dialog : public vesk_exit_dialog {
 public:
  vesk_save_quit_dialog(wxWindow* parent, exit_action_host& host, wxWindowID id,
                        const wxString& title);
  void logoff_handler(wxCommandEvent& event);

 private:
  exit_action_host& host;
};

// "Quit Quendris?" while a new character is being created: "&Quit" exits the program.
class vesk_newbie_quit_dialog : public vesk_exit_dialog {
 public:
  vesk_newbie_quit_dialog(wxWindow* parent, exit_action_host& host, wxWindowID id,
                          const wxString& title);
  void quit_handler(wxCommandEvent& event);

 private:
  exit_action_host& host;
};

// "Disconnect Warning" while a new character is being created: "&Disconnect" drops the
// connection.
class vesk_newbie_disconnect_dialog : public vesk_exit_dialog {
 public:
  vesk_newbie_disconnect_dialog(wxWindow* parent, exit_action_host& host, wxWindowID id,
                                const wxString& title);
  void disconnect_handler(wxCommandEvent& event);

 private:
  exit_action_host& host;
};

// "Logoff Warning" on a close request while playing: "&Logoff" logs off with a forced
// quit, "&Exit Program" exits at once.
class vesk_pgm_exit_dialog : public vesk_exit_dialog {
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
class vesk_disconnect_dialog : public vesk_exit_dialog {
 public:
  vesk_disconnect_dialog(wxWindow* parent, exit_action_host& host, wxWindowID id,
                         const wxString& title);
  void logoff_handler(wxCommandEvent& event);
  void disconnect_handler(wxCommandEvent& event);

 private:
  exit_action_host& host;
};

// The main window's five dialogs and the requests that raise them: "Disconnect", "Save
// and Quit", "Exit" and the close request each ask first while a character is created or
// played (exit_step_for), else act at once.
class vesk_exit_dialogs {
 public:
  // The dialogs are made hidden, children of the window; all four must outlive this.
  vesk_exit_dialogs(wxTopLevelWindow* window, client_session& session,
                    command_processor& commands, message_host& messages);

  // "Disconnect": says so when not connected, else asks first or disconnects.
  void menu_disconnect();
  // "Save and Quit": asks first, else exits.
  void menu_file_save_and_quit();
  // "Exit" and the close request: while playing sends "quit -check" before asking.
  void verify_program_exit();
  // Centres a modeless dialog on the main window's frame where it stands, keeping its size,
  // and shows it there, its frame taken to have the main window's borders until it has
  // been framed (centred again once the window manager's borders for it are known); one
  // that is already shown is moved and brought to the front.
  void show_dialog(vesk_exit_dialog* dialog);

  vesk_save_quit_dialog* save_quit_dialog;
  vesk_newbie_quit_dialog* newbie_quit_dialog;
  vesk_newbie_disconnect_dialog* newbie_disconnect_dialog;
  vesk_pgm_exit_dialog* pgm_exit_dialog;
  vesk_disconnect_dialog* disconnect_dialog;

 private:
  void take(exit_step step);

  wxTopLevelWindow* window;
  // Where the main window stands, also after a dialog hid (held_place::position).
  held_place window_place;
  client_session& session;
  command_processor& commands;
  message_host& messages;
};
