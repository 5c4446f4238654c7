// The command processor's messages for the player: the help texts, the versions and the
// debug logfile commands.
#include <cstdio>

#include "client/command_processor.h"
#include "client/launcher_args.h"
#include "client/session.h"
#include "foundation/config_dir.h"
#include "foundation/log.h"
#include "foundation/logfile.h"
#include "foundation/text.h"

namespace {

// The help texts' rule, drawn in bright yellow, then the colours back to plain white.
constexpr const char* rule_line =
    "\x1b[1m\x1b[33m\n=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=\x1b[0m\x1b[37m";

// Asks the logfile module to open the file under its current stored name, then reports whether a
// file is open now. Callers test the outcome with a single call. debugfilename_command uses it
// once for the new name and, on failure, once more for the old one.
bool open_debug_logfile() {
  vesk_client_try_open_debug_logfile();
  return vesk_client_debug_logfile_is_open();
}

}  // namespace

// Each help screen that frames its text draws one rule above it and one below:
// show_keyboard_shortcuts, in_game_help and show_about.
void command_processor::print_rule() { messages.print_local(rule_line); }

// Prints the fixed list one entry at a time and repaints once at the end. The bare newline entries
// at the start, middle and end leave blank lines around the two sections.
void command_processor::show_control_commands() {
  static const char* const lines[] = {
      "\n",
      "\nOvrelin Control Commands -------------------------------",
      "\n//commands               - this help screen",
      "\n//help                   - show keyboard shortcuts",
      "\n//version                - show client/server versions",
      "\n//break                  - send TTY *break*",
      "\n//history                - show recent client history",
      "\n//ping                   - check/update ping time",
      "\n//debug                  - display/change debug level",
      "\n//debugfile              - change name of debug file",
      "\n//cclear                 - quick clear of channel windows",
      "\n//clear                  - quick clear of all backscroll",
      "\n//quit                   - quick program exit",
      "\n//disconnect             - quick disconnect",
      "\n",
      "\nCommands Used While Disconnected -----------------------",
      "\nconnect <port>           - connect on a specified port",
      "\nquit                     - quick program exit",
      "\n",
  };
  // Resets the text attributes first, so the listing does not inherit the colour left by earlier
  // output.
  messages.print_local("\x1b[0m");
  for (const char* line : lines) messages.print_local(line);
  messages.repaint_main_output();
}

// Printed as guidance about the //colorflash form; the example line shows a start and end colour,
// each followed by a duration, then further colour and duration pairs.
void command_processor::show_colorflash_syntax() {
  static const char* const lines[] = {
      "\n",
      "\nSyntax",
      "\n//colorflash <startcolor> <endcolor> <duration> [<color> <duration>] ...",
      "\n",
      "\nFor example:",
      "\n//colorflash ff0000 ffff00 40 00ff00 40 00ffff 40 0000ff 40 000000 40",
      "\n",
  };
  messages.print_local("\x1b[0m");
  for (const char* line : lines) messages.print_local(line);
  messages.repaint_main_output();
}

// Prints one of two reports. If the last open failed, it shows the failing filename; otherwise it
// shows the level and the current filename. A null name prints only the label. Both debug commands
// call this when they get no argument.
void command_processor::show_debug_state() {
  messages.print_local("\n");
  const char* name = vesk_client_get_debug_logfile_name();
  if (vesk_client_debug_logfile_open_failed()) {
    messages.print_local("\n");
    messages.print_local("Debug logging is currently DISABLED - unable to open debug file.\n");
    messages.print_local("The failed filename is:  ");
    if (name) messages.print_local(name);
    messages.print_local("\n");
  } else {
    // 80 bytes are always enough: the longest possible result, with the most negative int, takes
    // 45 bytes including the newline and terminator.
    char line[80];
    snprintf(line, sizeof line, "The current debug level is:     %d\n", vesk_debug_level);
    messages.print_local(line);
    messages.print_local("The current debug filename is:  ");
    if (name) messages.print_local(name);
  }
  messages.print_local("\n");
  messages.repaint_main_output();
}

// With no argument it prints the state and the expected range and changes nothing. Otherwise it
// stores the parsed level and prints the old and new values.
void command_processor::debuglevel_command(const char* argument) {
  if (!argument) {
    show_debug_state();
    messages.print_local("\n");
    messages.print_local("To change the debug level, you must give a number between 0 and 3.\n");
    messages.print_local("\n");
    messages.repaint_main_output();
    return;
  }
  int old_level = vesk_debug_level;
  int level = 0;
  // When text_to_int reports failure, the level becomes 0 rather than keeping its old value.
  if (!text_to_int(argument, &level)) level = 0;
  vesk_debug_level = level;
  char line[96];
  snprintf(line, sizeof line, "Debug level changed from %d to %d.\n", old_level, level);
  messages.print_local("\n");
  messages.print_local(line);
  messages.print_local("\n");
  messages.repaint_main_output();
}

// Switches the debug file to argument. If the new file cannot be opened, it goes back to the
// previous file when there was one.
void command_processor::debugfilename_command(const char* argument) {
  if (!argument) {
    show_debug_state();
    messages.print_local("\n");
    messages.print_local("You must give a filename to change the debug file.\n");
    messages.print_local("\n");
    messages.repaint_main_output();
    return;
  }
  // The current name is copied into local storage before the rename so it can be restored below.
  // An empty copy means there is no earlier file to fall back to.
  vesk_fixed_string old_name;
  if (const char* name = vesk_client_get_debug_logfile_name()) old_name.append(name);
  if (vesk_client_debug_logfile_is_open()) vesk_client_debug_logfile_close();
  vesk_client_set_debug_logfile_name(argument);
  const char* message;
  // For example, switching from 'a.log' to an unopenable path: the open fails, 'a.log' is stored
  // again and reopened, and the player reads that the old logfile was kept.
  if (open_debug_logfile()) {
    message = "Debug logfile changed.\n";
  } else if (old_name.length() > 0) {
    vesk_client_set_debug_logfile_name(old_name.text());
    message = open_debug_logfile()
                  ? "Unable to open new logfile, old logfile not changed.\n"
                  : "Unable to open new logfile, and could not re-open old logfile.  No "
                    "logfile currently set.\n";
  } else {
    message = "Unable to open logfile.  Please try again with a different name/path.\n";
  }
  messages.print_local("\n");
  messages.print_local(message);
  messages.print_local("\n");
  messages.repaint_main_output();
}

// Lists the client's key bindings between two rules. The F1-F12 line appears only while
// session.playing() is true.
void command_processor::show_keyboard_shortcuts() {
  static const char* const keys[] = {
      "\nPgUp/PgDn         - lock and scroll the screen (any other key to unlock)",
      "\nEscape            - erase current line",
      "\nControl C         - (break) erase current line and stop all aliases",
      "\nControl \\         - (abort) erase current line and stop all aliases",
      "\nControl K         - erase/kill current line",
      "\nControl M         - toggle automap window",
      "\nControl P         - toggle hitpoint display bar",
      "\nControl S         - freeze screen scrolling",
      "\nControl Z         - freeze screen scrolling",
      "\nControl Q         - unfreeze screen scrolling",
      "\nControl -         - decrease font size",
      "\nControl +         - increase font size",
      "\nControl [         - decrease automap size",
      "\nControl ]         - increase automap size",
      "\nControl {         - decrease input window size",
      "\nControl }         - increase input window size",
      "\nControl 1-9       - quick open/close of popup windows",
      "\nControl-Shift 1-9 - quick enable/disable of various features",
  };
  messages.begin_local_message();
  messages.print_local("\n");
  print_rule();
  messages.print_local("\nKeyboard controls you can use with this client:");
  messages.print_local("\n");
  for (const char* line : keys) messages.print_local(line);
  if (session.playing())
    messages.print_local("\nF1-F12            - trigger aliases 'f01' through 'f12'");
  messages.print_local("\nUp/Down           - look through previous commands");
  print_rule();
  messages.print_local("\n");
  messages.repaint_main_output();
}

// While connected and playing, the command goes to the server unchanged and nothing is printed
// locally. Otherwise a local notice explains why help is unavailable. Being connected but not yet
// playing gives the login message; being disconnected gives the connect message.
void command_processor::in_game_help(const char* command) {
  const bool connected = session.is_connected();
  if (connected && session.playing()) {
    session.send_to_server(command);
    return;
  }
  messages.begin_local_message();
  messages.print_local("\n");
  print_rule();
  messages.print_local("\n");
  messages.print_local(
      connected ? "\nSorry, but in-game help isn't available until after you have logged in."
                : "\nYou must be connected to the server to view the in-game help.");
  messages.print_local("\n(The on-line help is the same, you could try there instead.)");
  messages.print_local("\n");
  print_rule();
  messages.print_local("\n");
  messages.repaint_main_output();
}

// Prints the client version, any launcher version and the config directory locally. The server
// version is only requested, by sending "version", while connected and playing.
void command_processor::show_about() {
  messages.begin_local_message();
  messages.print_local("\n");
  print_rule();
  messages.print_local("\nQuendris Client Version: ");
  messages.print_local(client_version_text);
  // An empty launcher_version leaves its line out entirely.
  if (launcher_version[0]) {
    messages.print_local("\nLauncher Version:          ");
    messages.print_local(launcher_version);
  }
  messages.print_local("\nClient config directory:   ");
  const char* directory = vesk_client_get_config_directory();
  // A null directory prints nothing after the label, keeping print_local from receiving null.
  messages.print_local(directory ? directory : "");
  messages.print_local("\n");
  print_rule();
  messages.print_local("\n");
  if (session.is_connected() && session.playing()) {
    session.send_to_server("version");
  } else {
    messages.print_local("\nUnable to retrieve server version.");
  }
  messages.repaint_main_output();
}
