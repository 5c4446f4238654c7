/*
 * Keeps three arrays of optional strings, one per connection phase, and a position that Up and
 * Down move through the current set. Storing a line shifts the older ones down by one, so the
 * oldest at entry 99 drops off. When browsing leaves entry 1, the player's unfinished text is
 * saved there, so coming back down restores it.
 */
#include "client/command_history.h"

#include <cstdio>

#include "foundation/log.h"

command_history::command_history() {
  for (auto& entries : history) {
    entries[0] = std::string();
    entries[1] = std::string();
  }
  // Entries 3 to 99 of the offline set start empty, so Up in a fresh client stops after offering
  // "connect".
  history[static_cast<int>(history_set::offline)][2] = std::string("connect");
}

void command_history::store(const std::string& line) {
  auto& entries = history[set];
  // A line equal to the newest stored one moves nothing, so repeating a command leaves no copies.
  if (!(entries[2] && *entries[2] == line)) {
    // Entries 2 to 98 move to 3 to 99, and the old entry 99 is overwritten.
    for (int i = entry_count - 1; i > 2; --i) entries[i] = std::move(entries[i - 1]);
    entries[2] = line;
  }
  pos = 1;
  if (entries[1]) {
    entries[1]->clear();
  } else vesk_log_at_level(2, "Error in history_store(), entry 1 null?\n");
}

bool command_history::store_sent_line(const std::string& line, bool input_hidden) {
  if (input_hidden || line.empty() || line.size() >= size_t(max_stored_length)) return false;
  store(line);
  return true;
}

std::optional<std::string> command_history::show(int index) {
  pos = index;
  return history[set][index] ? *history[set][index] : std::string();
}

std::optional<std::string> command_history::up(const std::string& current_text) {
  auto& entries = history[set];
  // The position must leave room for pos + 1, so at 99 or below 0 Up does nothing.
  if (pos > entry_count - 2 || pos < 0) return std::nullopt;
  // An empty next entry stops Up at the oldest stored line. From position 1, Up needs entry 2 to
  // hold a line.
  if (!entries[pos] || !entries[pos + 1]) return std::nullopt;
  if (pos == 1) {
    if (!entries[1]) {
      vesk_log_at_level(2, "Error in history_up(), entry 1 null?\n");
      return std::nullopt;
    }
    // The text typed so far is kept in entry 1, so Down back to position 1 shows it again.
    entries[1] = current_text;
  }
  return show(pos + 1);
}

std::optional<std::string> command_history::down(const std::string& current_text) {
  auto& entries = history[set];
  if (pos <= 0) return std::string();
  if (pos >= entry_count || !entries[pos]) return std::nullopt;
  // Down from position 1 saves the typed text and then shows entry 0, which is empty and clears
  // the line; Up brings the text back.
  if (pos == 1) entries[1] = current_text;
  return show(pos - 1);
}

void command_history::select_set(history_set chosen) {
  const int new_set = static_cast<int>(chosen);
  if (new_set < 0 || new_set >= set_count || new_set == set) return;
  // Each set keeps its own position, so switching phases and back resumes browsing where it
  // stopped.
  set_position[set] = pos;
  set = new_set;
  pos = set_position[set];
}

const std::string* command_history::entry(history_set chosen, int index) const {
  const int set_index = static_cast<int>(chosen);
  if (set_index < 0 || set_index >= set_count || index < 0 || index >= entry_count) return nullptr;
  const auto& e = history[set_index][index];
  return e ? &*e : nullptr;
}

std::vector<std::string> command_history::listing() const {
  std::vector<std::string> pieces;
  pieces.push_back("\nRecent Command History:");
  // Reads entries 20 down to 2 and labels them 19 down to 1, so the oldest of the newest 19 prints
  // first and entry 2 is numbered 1.
  for (int i = 19; i >= 1; --i) {
    const std::string* line = entry(current_set(), i + 1);
    if (!line) continue;
    char number[16];
    snprintf(number, sizeof number, "\n%2d - ", i);
    pieces.push_back(number + *line);
  }
  pieces.push_back("\n");
  return pieces;
}
