// The main window's command entry: echo, the "//" control commands, the status report and
// the break and suspend lines.
#include "client/main_window.h"

#include "client/client_status.h"
#include "client/command_processor.h"
#include "client/config_files.h"
#include "display/channel_window.h"
#include "display/main_display.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "net/server_main.h"

namespace {

// Tries to open the debug logfile under the name now set, then reports whether a file is open.
// debugfilename_command uses the result to decide whether to fall back to the old name.
bool open_debug_logfile() {
  vesk_client_try_open_debug_logfile();
  return vesk_client_debug_logfile_is_open();
}

}  // namespace

// Runs one line. Control commands are matched first. When connected, any other line goes to the
// server as typed. Offline, only the connect words and quit do anything. A null text is treated as
// empty.
void vesk_mw::process_command(const char* text, int echo) {
  if (!text) text = "";
  // The time is stamped before any matching, so control commands and dropped offline lines count
  // as commands too.
  last_command_time = int(vesk_gettimeofday_seconds());

  // Only echo value 1 echoes. A 0, as send_client_status passes, runs the line without showing it.
  if (echo == 1) echo_command(text);

  // A null result means no argument was given, and several cases below then print their syntax or
  // state.
  const char* argument = next_arg(text);
  // The match is given whether the session is playing, so the commands recognised can depend on
  // it.
  switch (match_control_command(text, session.playing())) {
    case control_command::commands: show_control_commands(); return;
    case control_command::history: show_command_history(); return;
    case control_command::break_line: send_break(); return;
    case control_command::quit: system_shutdown_handler(); return;
    case control_command::echo:
      print_local("\n");
      if (argument) print_local(argument);
      repaint_main_output();
      return;
    case control_command::debuglevel: debuglevel_command(argument); return;
    case control_command::debugfilename: debugfilename_command(argument); return;
    // Without an argument this prints the syntax. With one it breaks out to the second switch,
    // which sends the line on as an event.
    case control_command::colorflash:
      if (!argument) {
        // The ANSI reset keeps colour left over from earlier output off the help lines.
        print_local("\x1b[0m");
        print_local("\n");
        print_local("\nSyntax");
        print_local("\n//colorflash <startcolor> <endcolor> <duration> [<color> <duration>] ...");
        print_local("\n");
        print_local("\nFor example:");
        print_local("\n//colorflash ff0000 ffff00 40 00ff00 40 00ffff 40 0000ff 40 000000 40");
        print_local("\n");
        repaint_main_output();
        return;
      }
      break;
    default: break;
  }
  // The same text is matched again, and colorflash with an argument arrives here after the first
  // switch's break.
  switch (match_control_command(text, session.playing())) {
    case control_command::disconnect: session.disconnect("Disconnecting."); return;
    case control_command::clear:
      main_display->clear();
      repaint_main_output();
      return;
    case control_command::ping: session.send_ping(); return;
    case control_command::debugfill:
      main_display->debug_fill();
      repaint_main_output();
      return;
    case control_command::help: show_keyboard_shortcuts(); return;
    case control_command::version: show_about(); return;
    // As if the server had sent the tag.
    case control_command::icons:
      // The argument, or an empty string when there is none, becomes the tag's body. The status
      // bar is then redrawn to take it.
      session.process_tagged_data("icons", argument ? argument : "", 1);
      refresh_status_bar();
      return;
    case control_command::chanclear:
      channel_window->clear_channels();
      repaint_main_output();
      return;
    case control_command::colorflash:
      // As if the server had sent the event: it runs only while colour flashes are on.
      session.process_tagged_data("event", text + 2, 1);
      repaint_main_output();
      return;
    case control_command::soundtest:
      // As if the server had sent the tag: it plays only while sound is on.
      session.process_tagged_data("sound", argument ? argument : "", 1);
      repaint_main_output();
      return;
    default: break;
  }

  // Once connected, every line that is not a control command goes to the server as typed, so words
  // like connect and quit typed in game are the server's.
  if (session.is_connected()) {
    session.send_to_server(text);
    return;
  }
  // Set by match_offline_word for the connect words, and left at 0 otherwise.
  int port = 0;
  switch (match_offline_word(text, &port)) {
    case offline_word::packet_connect: session.start_packet_connection(port); return;
    case offline_word::tls_connect: session.start_tls_connection(port); return;
    case offline_word::quit: system_shutdown_handler(); return;
    // Unrecognised offline input is dropped without a message.
    case offline_word::none: return;
  }
}

void vesk_mw::echo_command(const char* text) {
  // Nothing is echoed while the input line hides what is typed, so hidden input stays out of the
  // scrollback. With no input window the line is echoed.
  if (input_window && !input_window->line_edit.input_shown()) return;
  std::string lines;
  // The echo's form depends on the local echo option and the command separator, and
  // build_command_echo decides the exact lines.
  build_command_echo(lines, text, OConfig::get_local_echo(), OConfig::get_cmd_separator());
  print_local(lines.c_str());
  repaint_main_output();
}

void vesk_mw::show_control_commands() {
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
  print_local("\x1b[0m");
  for (const char* line : lines) print_local(line);
  repaint_main_output();
}

// Gives one of two reports: after a failed open, the name that failed; otherwise the level and the
// file name. A missing name is left out of either.
void vesk_mw::show_debug_state() {
  print_local("\n");
  const char* name = vesk_client_get_debug_logfile_name();
  if (vesk_client_debug_logfile_open_failed()) {
    print_local("\n");
    print_local("Debug logging is currently DISABLED - unable to open debug file.\n");
    print_local("The failed filename is:  ");
    if (name) print_local(name);
    print_local("\n");
  } else {
    char line[80];
    // The 80-byte buffer holds the fixed text plus any int, and snprintf truncates rather than
    // overrun.
    snprintf(line, sizeof line, "The current debug level is:     %d\n", vesk_debug_level);
    print_local(line);
    print_local("The current debug filename is:  ");
    if (name) print_local(name);
  }
  print_local("\n");
  repaint_main_output();
}

void vesk_mw::debuglevel_command(const char* argument) {
  if (!argument) {
    show_debug_state();
    print_local("\n");
    print_local("To change the debug level, you must give a number between 0 and 3.\n");
    print_local("\n");
    repaint_main_output();
    return;
  }
  int old_level = vesk_debug_level;
  int level = 0;
  // Text that does not parse as a number sets level 0, so "//debug x" turns the level to 0.
  if (!text_to_int(argument, &level)) level = 0;
  vesk_debug_level = level;
  char line[96];
  snprintf(line, sizeof line, "Debug level changed from %d to %d.\n", old_level, level);
  print_local("\n");
  print_local(line);
  print_local("\n");
  repaint_main_output();
}

void vesk_mw::debugfilename_command(const char* argument) {
  if (!argument) {
    show_debug_state();
    print_local("\n");
    print_local("You must give a filename to change the debug file.\n");
    print_local("\n");
    repaint_main_output();
    return;
  }
  // The old name is copied before the new one replaces it, so it can be restored if the new file
  // will not open.
  vesk_fixed_string old_name;
  if (const char* name = vesk_client_get_debug_logfile_name()) old_name.append(name);
  // The open file is closed first so that the next open uses the new name.
  if (vesk_client_debug_logfile_is_open()) vesk_client_debug_logfile_close();
  vesk_client_set_debug_logfile_name(argument);
  const char* message;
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
  print_local("\n");
  print_local(message);
  print_local("\n");
  repaint_main_output();
}

// The session's due flag is cleared first. The built status line is then run as an unechoed
// command, so it reaches the server only while connected.
void vesk_mw::send_client_status() {
  session.client_status_due = 0;
  vesk_fixed_string line;
  build_client_status_line(line, get_voting_reminders());
  process_command(line.text(), 0);
}

void vesk_mw::send_break() {
  // Byte 0x03 (Ctrl-C) is sent as the break, and the main display then returns to following its
  // output.
  session.send_to_server("\x03");
  follow_main_output();
}

void vesk_mw::send_suspend() {
  // Byte 0x1a (Ctrl-Z) is sent the same way.
  session.send_to_server("\x1a");
  follow_main_output();
}
