// The command processor: the one entry for a line the client is to execute (typed, clicked,
// from a menu, a dialog or the client's own reports). It echoes the line when asked, runs
// the client's own control commands ("//" words and the ping word), sends every other line
// to the server while connected, and while not connected takes only the connect words and
// "quit"/"exit". Commands the server made go to the server alone. It also writes the help
// texts the Help menu shares with "//help" and "//version". The window implements
// command_host and message_host for it; tests drive it with stubs and a real session.
// Word matching: only the first word of a line counts; letters A-Z match either case, and
// an abbreviation selects the first command it fits, so the table order matters.
// Layer: client_core (no toolkit). GUI thread only.
#pragma once

#include <string>

#include "client/exit_actions.h"
#include "client/message_host.h"
#include "foundation/fixed_string.h"

class client_session;
class command_history;

enum class control_command {
  none,
  commands,
  help,
  version,
  break_line,
  history,
  quit,
  disconnect,
  clear,
  chanclear,
  ping,
  echo,
  debuglevel,
  debugfilename,
  debugfill,
  icons,
  soundtest,
  colorflash,
};

// The control command a line names. The ping words count only while playing.
control_command match_control_command(const char* line, bool playing);

enum class offline_word { none, packet_connect, tls_connect, quit };

// The word of a line typed while not connected; for the connect words port gets the next
// word read as a decimal number (0 without one, or when it is none; clamped to int).
offline_word match_offline_word(const char* line, int* port);

// Appends the echo of a typed line in the main display's ANSI form: with local echo a
// blank line (two with the separator and a non-empty line) and the line between a bright
// yellow ">" and "<"; with the separator and a non-empty line a bright white rule.
// Starts and ends with the colours reset. A std::string, so a long line is echoed whole.
void build_command_echo(std::string& out, const char* line, bool local_echo,
                        bool separator);

// The identification line the packet link sends once it is confirmed.
constexpr const char* client_version_text = "1.098-g64-rc1";
void build_identification_line(vesk_fixed_string& out, const char* uuid);

// What the commands ask of the window around them.
class command_host {
public:
  virtual ~command_host() = default;

  // False while the input line hides what is typed (a password): no echo then.
  virtual bool input_shown() = 0;
  // The input line's history, whose current set "//history" lists.
  virtual const command_history& input_history() = 0;
  // Starts the exit countdown; the program ends when it runs out.
  virtual void system_shutdown_handler() = 0;
  // The main display back to following its output (after a break line), emptied
  // ("//clear"), or filled with numbered test lines ("//debugfill").
  virtual void follow_main_output() = 0;
  virtual void clear_main_output() = 0;
  virtual void debug_fill_main_output() = 0;
  // The status bar repainted ("//icons").
  virtual void refresh_status_bar() = 0;
};

// The processor is also the exit dialogs' way to the commands and the program exit.
class command_processor : public exit_action_host {
public:
  // All three must outlive the processor.
  command_processor(client_session& session, command_host& host, message_host& messages);
  command_processor(const command_processor&) = delete;
  command_processor& operator=(const command_processor&) = delete;

  // The one entry for a line the client is to execute: echo (when echo is 1, unless input
  // is hidden), the control commands, then the server while connected; while not
  // connected only the connect words and "quit"/"exit" are taken, other lines dropped.
  void process_command(const char* text, int echo) override;
  bool connected() const override;
  void system_shutdown_handler() override;
  // The one entry for a command that came from the server (a hint button's, a popup's):
  // echoed when asked, then sent to the server while connected and dropped otherwise. It
  // is never matched against the control commands or offline words, so the server can
  // neither change the debug logfile nor quit or disconnect the client.
  void run_server_command(const char* text, bool echo);
  // The echo of a line (local echo and the separator rule by the options), unless input
  // is hidden.
  void echo_command(const char* text);
  // The one-byte lines 0x03 and 0x1a straight to the server; the main output follows.
  void send_break();
  void send_suspend();
  // The client status report ("qvlstatus ..."), through process_command without echo.
  void send_client_status();

  // Messages for the player: "//commands", the debug state and the two debug commands,
  // the keyboard shortcuts ("//help", Help menu), the versions ("//version", Help / About,
  // which asks the server for its version while playing), and the in-game help: the
  // command ("help", "help me") to the server while playing, otherwise why not.
  void show_control_commands();
  void show_debug_state();
  void debuglevel_command(const char* argument);
  void debugfilename_command(const char* argument);
  void show_keyboard_shortcuts();
  void show_about();
  void in_game_help(const char* command);

  // Seconds since the epoch of the last line given to process_command; 0 at start.
  int last_command_time = 0;

private:
  void show_command_history();
  void show_colorflash_syntax();
  // The bright yellow rule line of the help texts.
  void print_rule();

  client_session& session;
  command_host& host;
  message_host& messages;
};
