#include "client/command_processor.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "foundation/text.h"

namespace {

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
  if (word_abbrev_min_in_list(line, "connect restart start login", 3)) {
    word = offline_word::packet_connect;
  } else if (word_abbrev_min_in_list(line, "ssl sconnect", 3)) {
    word = offline_word::tls_connect;
  } else if (word_abbrev_min(line, "quit", 3) > 0 || word_abbrev_min(line, "exit", 2) > 0) {
    return offline_word::quit;
  } else {
    return offline_word::none;
  }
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

void build_identification_line(vesk_fixed_string& out, const char* uuid) {
  out.append("_ovrelin ");
  out.append(uuid ? uuid : "");
  out.append(" ");
  out.append(client_version_text);
}
