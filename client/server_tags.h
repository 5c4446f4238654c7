// The vocabulary of the server's tags: which receiver a tag name goes to.
// Layer: client, toolkit-free. The main window switches on the result.
#pragma once

enum class server_tag {
  login, map, walkfail, dirs, areaname, combat, ncombat, uuid, enemyhp, group, xpp, event, hp,
  sound, bclear, window_create, append, unappend, chdiv, chudiv, divert, undivert, config,
  skystate, icons,
  fkey_button,  // "bf" plus a number above 0
  hint_button,  // "b" plus a number above 0
  unknown,
};

// Names compare exactly, case included. For the numbered buttons, *number receives the
// button number.
server_tag lookup_server_tag(const char* name, long* number = nullptr);

// The exits code of a "dirs" tag's second word: two letters from "A" upward, five exit
// bits each. Returns false when the word has fewer than two characters.
bool parse_exits_code(const char* word, int* code);
