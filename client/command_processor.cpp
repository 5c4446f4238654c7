/*
 * Matches the first word of a line against a table of the client's control commands, then against
 * the offline words, and routes it from there. Control commands act on the session, the window
 * through command_host or the output through message_host. Any other line goes to the server while
 * connected, and while offline it either starts a connection or starts the exit. The echo text and
 * the identification line are built here as plain strings.
 */
#include "client/command_processor.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "client/client_status.h"
#include "client/command_history.h"
#include "client/config.h"
#include "client/config_files.h"
#include "client/session.h"
#include "display/channel_model.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/text.h"

namespace {

// minimum is the shortest abbreviation taken. For example, "//disc" disconnects but "//di" does
// not, and "//debug" (7 letters, at least 5) picks debuglevel.
struct command_row {
  const char* word;
  int minimum;  // 0: the whole word only
  control_command command;
};

// Matching order; the ping row is skipped while not playing.
const command_row control_table[] = {
    {"//commands", 3, control_command::commands},
    {"//help", 3, control_command::help},
    {"//version", 3, control_command::version},
    {"//break", 3, control_command::break_line},
    {"//history", 3, control_command::history},
    {"//quit", 6, control_command::quit},
    {"//exit", 6, control_command::quit},
    {"//disconnect", 6, control_command::disconnect},
    {"//clear", 4, control_command::clear},
    {"//chanclear", 4, control_command::chanclear},
    {"//cclear", 4, control_command::chanclear},
    {"qvping", 0, control_command::ping},
    {"//ping", 3, control_command::ping},
    {"//echo", 3, control_command::echo},
    {"//debuglevel", 5, control_command::debuglevel},
    {"//debugfilename", 8, control_command::debugfilename},
    {"//debugfill", 0, control_command::debugfill},
    {"//icons", 0, control_command::icons},
    {"//soundtest", 0, control_command::soundtest},
    {"//colorflash", 0, control_command::colorflash},
};

}  // namespace

control_command match_control_command(const char* line, bool playing) {
  if (!line) return control_command::none;
  for (const command_row& row : control_table) {
    // Outside the game, "qvping" and "//ping" fall through to the server or to the offline words.
    if (row.command == control_command::ping && !playing) continue;
    bool match = row.minimum > 0 ? word_abbrev_min(line, row.word, row.minimum) > 0
                                 : word_equal(line, row.word);
    if (match) return row.command;
  }
  return control_command::none;
}

offline_word match_offline_word(const char* line, int* port) {
  if (!line) return offline_word::none;
  offline_word word = offline_word::none;
  // A connect word shortened to three letters, such as "con" or "log", is enough.
  if (word_abbrev_min_in_list(line, "connect restart start login", 3)) {
    word = offline_word::packet_connect;
  } else if (word_abbrev_min_in_list(line, "ssl sconnect", 3)) {
    word = offline_word::tls_connect;
  } else if (word_abbrev_min(line, "quit", 3) > 0 || word_abbrev_min(line, "exit", 2) > 0) {
    return offline_word::quit;
  } else {
    return offline_word::none;
  }
  // "connect 4000" gives 4000 and "connect x" gives 0. Where long is wider than int, a huge number
  // is clamped to INT_MAX or INT_MIN instead of wrapping.
  if (port) {
    *port = 0;
    const char* argument = next_arg(line);
    if (argument) {
      errno = 0;
      long value = strtol(argument, nullptr, 10);
      if (value > INT_MAX) value = INT_MAX;
      if (value < INT_MIN) value = INT_MIN;
      *port = int(value);
    }
  }
  return word;
}

void build_command_echo(std::string& out, const char* line, bool local_echo,
                        bool separator) {
  const char* text = line ? line : "";
  // The rule needs both the separator option and a non-empty line, so an empty Enter gets a single
  // blank line and no rule.
  bool rule = separator && *text;
  out.append("\x1b[0m");
  if (local_echo) {
    out.append("\n");
    if (rule) out.append("\n");
    out.append("\x1b[1m\x1b[33m>\x1b[0m");
    out.append(text);
    out.append("\x1b[1m\x1b[33m<\x1b[0m");
  }
  if (rule) {
    out.append("\x1b[1m\x1b[37m\n"
               "-------------------------------------------------------------------------");
  }
  out.append("\x1b[0m");
}

// Appends without clearing out, giving "_ovrelin <uuid> <version>"; a null uuid leaves two spaces
// in a row.
void build_identification_line(vesk_fixed_string& out, const char* uuid) {
  out.append("_ovrelin ");
  out.append(uuid ? uuid : "");
  out.append(" ");
  out.append(client_version_text);
}

// ---- command_processor -----------------------------------------------------------------

command_processor::command_processor(client_session& s, command_host& h, message_host& m)
    : session(s), host(h), messages(m) {}

void command_processor::process_command(const char* text, int echo) {
  if (!text) text = "";
  // Stamped before any matching, so control commands and dropped offline lines also count as the
  // last command.
  last_command_time = int(vesk_gettimeofday_seconds());

  // Only 1 echoes; send_client_status passes 0, so the report never shows in the output.
  if (echo == 1) echo_command(text);

  const char* argument = next_arg(text);
  // Control commands are checked before the connection state, so "//quit" or "//clear" work
  // whether or not a link is up.
  switch (match_control_command(text, session.playing())) {
    case control_command::commands: show_control_commands(); return;
    case control_command::help: show_keyboard_shortcuts(); return;
    case control_command::version: show_about(); return;
    case control_command::break_line: send_break(); return;
    case control_command::history: show_command_history(); return;
    case control_command::quit: system_shutdown_handler(); return;
    case control_command::disconnect: session.disconnect("Disconnecting."); return;
    case control_command::clear:
      host.clear_main_output();
      messages.repaint_main_output();
      return;
    case control_command::chanclear:
      if (session.channels) session.channels->clear_channels();
      messages.repaint_main_output();
      return;
    case control_command::ping: session.send_ping(); return;
    case control_command::echo:
      messages.print_local("\n");
      if (argument) messages.print_local(argument);
      messages.repaint_main_output();
      return;
    case control_command::debuglevel: debuglevel_command(argument); return;
    case control_command::debugfilename: debugfilename_command(argument); return;
    case control_command::debugfill:
      host.debug_fill_main_output();
      messages.repaint_main_output();
      return;
    // As if the server had sent the tag.
    case control_command::icons:
      // Without an argument, an empty string is passed instead of null.
      session.process_tagged_data("icons", argument ? argument : "", 1);
      host.refresh_status_bar();
      return;
    case control_command::soundtest:
      // It plays only while sound is on.
      session.process_tagged_data("sound", argument ? argument : "", 1);
      messages.repaint_main_output();
      return;
    case control_command::colorflash:
      if (argument) {
        // As if the server had sent the event: it runs only while colour flashes are on.
        session.process_tagged_data("event", text + 2, 1);
        messages.repaint_main_output();
      } else {
        show_colorflash_syntax();
      }
      return;
    case control_command::none: break;
  }

  // While connected, every unmatched line goes to the server as typed, the offline words included,
  // so "connect" becomes a server command.
  if (session.is_connected()) {
    session.send_to_server(text);
    return;
  }
  int port = 0;
  switch (match_offline_word(text, &port)) {
    case offline_word::packet_connect: session.start_packet_connection(port); return;
    case offline_word::tls_connect: session.start_tls_connection(port); return;
    case offline_word::quit: system_shutdown_handler(); return;
    // Offline lines that match no word are dropped without a message, apart from any echo already
    // printed.
    case offline_word::none: return;
  }
}

bool command_processor::connected() const { return session.is_connected(); }

void command_processor::system_shutdown_handler() { host.system_shutdown_handler(); }

void command_processor::run_server_command(const char* text, bool echo) {
  if (!text) text = "";
  if (echo) echo_command(text);
  if (session.is_connected()) {
    session.send_to_server(text);
  } else {
    // Logged only at debug level 2; the line goes nowhere else.
    vesk_log_at_level(2, "vesk_mw::run_server_command() - not connected, dropped '%s'.\n", text);
  }
}

void command_processor::echo_command(const char* text) {
  if (!host.input_shown()) return;
  std::string lines;
  build_command_echo(lines, text, OConfig::get_local_echo(), OConfig::get_cmd_separator());
  messages.print_local(lines.c_str());
  messages.repaint_main_output();
}

void command_processor::send_break() {
  session.send_to_server("\x03");
  // After the break byte, the main display follows new output again, so the server's answer is in
  // view.
  host.follow_main_output();
}

void command_processor::send_suspend() {
  session.send_to_server("\x1a");
  host.follow_main_output();
}

void command_processor::send_client_status() {
  session.client_status_due = 0;
  vesk_fixed_string line;
  build_client_status_line(line, get_voting_reminders());
  // Goes through process_command with echo 0. The line is stamped as a command, and since
  // "qvlstatus" matches no control command it reaches the server while connected; offline it
  // matches no offline word and is dropped.
  process_command(line.text(), 0);
}

void command_processor::show_command_history() {
  // Opens a local message before the pieces, which then print in order: title, numbered lines,
  // closing line end.
  messages.begin_local_message();
  for (const std::string& piece : host.input_history().listing())
    messages.print_local(piece.c_str());
  messages.repaint_main_output();
}
