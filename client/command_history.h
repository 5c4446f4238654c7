// The input line's command history: three sets of 100 entries, one set per phase of a
// connection. Entry 0 is always empty,
// entry 1 holds the player's own text while they browse, entries 2..99 the stored lines,
// newest at 2. The position says which entry the line shows (1 the player's own text).
// Layer: client_core (no toolkit). GUI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The history sets, one per phase of a connection.
enum class history_set {
  offline,    // not connected
  connected,  // the link is up, the player not yet in the game
  playing,    // in the game
};

class command_history {
public:
  static constexpr int set_count = 3;
  static constexpr int entry_count = 100;
  // A sent line this long or longer is not stored.
  static constexpr int max_stored_length = 10000;

  // The offline set starts with the stored line "connect", so Up in a fresh client offers it.
  command_history();

  // Stores a line in the current set unless it equals the newest one; the position goes
  // back to 1 and the scratch entry is emptied either way.
  void store(const std::string& line);
  // What Enter stores: a non-empty line shorter than max_stored_length, never while input
  // is hidden. True when the line was handed to store.
  bool store_sent_line(const std::string& line, bool input_hidden);

  // Up and Down with the caret at the end of the text. The result is the text the line
  // is to show, or nothing when the line stays as it is. Down below the bottom gives "",
  // which clears the line.
  std::optional<std::string> up(const std::string& current_text);
  std::optional<std::string> down(const std::string& current_text);

  // Saves the current position with the current set and restores the new set's.
  void select_set(history_set chosen);

  history_set current_set() const { return static_cast<history_set>(set); }
  int position() const { return pos; }
  // An entry of a set, or null when it holds nothing (also outside the ranges).
  const std::string* entry(history_set chosen, int index) const;

  // The "//history" listing pieces, in print order: the title, then up to 19 lines of
  // the current set, oldest first, the newest numbered 1, then the closing line end.
  std::vector<std::string> listing() const;

private:
  std::optional<std::string> show(int index);

  std::optional<std::string> history[set_count][entry_count];
  int set_position[set_count] = {1, 1, 1};
  int pos = 1;
  int set = static_cast<int>(history_set::offline);
};
