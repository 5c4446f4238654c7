// The command processor's word tables: which of the client's own control commands a line
// names, which offline word it is while not connected, and the echo of a typed line.
// Only the first word of a line counts; letters A-Z match either case, and an
// abbreviation selects the first command it fits, so the table order matters.
// Layer: client_core (no toolkit). GUI thread only.
#pragma once

#include <string>

#include "foundation/fixed_string.h"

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
