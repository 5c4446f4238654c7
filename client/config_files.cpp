#include "client/config_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "client/config.h"
#include "foundation/atomic_file.h"
#include "foundation/clock.h"
#include "foundation/config_dir.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/logfile.h"
#include "foundation/random.h"
#include "foundation/record_file.h"
#include "foundation/xml.h"

namespace {

constexpr const char* system_file_name = "quendris.cfg";
constexpr const char* character_directory = "char_configs";
constexpr int text_buffer_size = 10000;   // text keys of a record
constexpr int system_buffer_size = 1000;  // uuid, curr_config and vote-menu texts
constexpr int tag_buffer_size = 1000;
constexpr const char* byte_order_mark = "\xEF\xBB\xBF";
// A save writes its temporary file within moments: one untouched this long belongs to no
// save of a client running now.
constexpr int64_t abandoned_save_seconds = 600;

struct vote_menu_slot {
  bool used = false;
  std::string name;
  std::string url;
};

// A character file as this run last read or saved it: the record as this run had it then
// (what it changed since is what differs from it), and the file's identity, by which a
// save of another client run on the same folder shows.
struct character_file_state {
  single_config record;
  std::string content;  // record as the file writer writes it
  // The debug log said once that another run's save of an unchanged character stays.
  bool told_kept = false;
  bool identified = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {};
};

struct system_values {
  // The character files this run read whole or saved, by their names relative to the
  // configuration directory. A record whose content is still as it was then is unchanged
  // in this run and is not written again: another client may have saved it since.
  std::unordered_map<std::string, character_file_state> character_files;
  // Settings files (relative to the configuration directory) that stand at their names but
  // could neither be read whole nor kept aside: no save of this run writes over them.
  std::unordered_set<std::string> held;
  std::string uuid;
  int uuid_create_time = 0;
  int last_voting_time = 0;
  int last_voting_reminder_time = 0;
  int voting_reminders = 1;
  vote_menu_slot vote_menu[vote_menu_slot_count];
};

system_values& values() {
  static system_values* the_values = new system_values;  // never destroyed, like OConfig
  return *the_values;
}

// The character file's element order; readers go by name, so only writers care.
const char* const character_file_options[config_option_count] = {
    "keypad_walking",        "url_hotlinking",
    "compact_mode",          "local_echo",
    "cmd_separator",         "cmd_pushthrough",
    "hint_button_enable",    "direction_button_enable",
    "fkey_button_display",   "button_tooltips",
    "status_bar",            "sky_bar",
    "exp_display",           "hpbar_enable",
    "hp_display",            "enemy_hpbar_enable",
    "enemy_hp_display",      "group_status_display",
    "group_status_inverted_bars", "popup_display",
    "locking_scrollback_enable",  "mw_scrollbar_enable",
    "current_layout",        "current_theme",
    "current_background_theme",   "font_colors_setting",
    "theme_bg_setting",      "automap_docked",
    "automap_display",       "automap_size",
    "input_height",          "channel_window_enable",
    "channel_window_height", "channel_window_dupe",
    "colorflash_enable",
};

const config_option_info* find_option(const char* name) {
  for (const config_option_info& option : config_options)
    if (strcmp(option.name, name) == 0) return &option;
  return nullptr;
}

// Appends the configuration directory, "/" and relative to out; false when there is no
// directory or the path had to be cut (a cut path would name another file).
bool config_path(vesk_fixed_string& out, const char* relative) {
  const char* directory = vesk_client_get_config_directory();
  if (!directory) return false;
  if (!vesk_client_in_config_directory()) {
    out.append(directory);
    out.append('/');
  }
  out.append(relative);
  return !out.is_cut();
}

// A settings file by its name relative to the configuration directory, and by its path.
struct settings_file {
  vesk_fixed_string relative;
  vesk_fixed_string path;
};

// The old-layout file (directory) or the current one (char_configs) of a character.
bool character_path(settings_file& out, const char* name, bool old_layout) {
  if (!old_layout) out.relative.append("char_configs/");
  if (!character_file_name(name, out.relative)) return false;
  out.relative.append(".cfg");
  return !out.relative.is_cut() && config_path(out.path, out.relative.text());
}

// The one line for a settings file that a save leaves as it was: which file, and why.
void log_not_saved(const char* where, const settings_file& file, const char* why) {
  vesk_log_at_level(1, "Error in %s(), config file '%s' not saved: %s.\n", where,
                    file.path.text(), why);
}

// Whether a save of this run may write the file; logs when it may not.
bool may_save(const settings_file& file, const char* where) {
  if (!values().held.count(file.relative.text())) return true;
  log_not_saved(where, file, "it could not be read, nor kept aside, at its load");
  return false;
}

// Saves one settings file atomically, its content written by write; false, with one line
// that names the file and the cause, when the file stays as it was. A link at the name is
// saved in its target: when that cannot be written (its folder is not there, say) the link
// stays as it is, never replaced by a file of its own.
bool save_settings_file(const settings_file& file, const char* where,
                        const std::function<void(vesk_xml_writer&)>& write) {
  if (!may_save(file, where)) return false;
  vesk_atomic_file save(vesk_atomic_file::failure_log::caller);
  if (!save.open(file.path.text())) {
    log_not_saved(where, file, save.failure());
    return false;
  }
  vesk_xml_file_writer writer(save.file());
  write(writer);
  if (writer.failed()) {
    std::string why = "unable to write it";
    if (writer.write_error()) why.append(": ").append(strerror(writer.write_error()));
    log_not_saved(where, file, why.c_str());
    return false;  // the save is dropped with its temporary file
  }
  if (!save.commit()) {
    log_not_saved(where, file, save.failure());
    return false;
  }
  return true;
}

// The record as single_config::write_xml writes it.
class content_writer : public vesk_xml_writer {
 public:
  bool write_raw(const char* text) override {
    bytes.append(text);
    return true;
  }
  std::string bytes;
};

std::string record_content(const single_config& record) {
  content_writer writer;
  record.write_xml(writer);
  return writer.bytes;
}

// Saves written as the named record's file, and remembers record as this run's (what it
// changed since is what the next save takes); false, with a log line, when not saved.
bool save_character_file(const single_config& record, const single_config& written);

// Remembers a character file as read (its open descriptor, fd) or saved (fd -1: the file
// at its path, through a link as the save went), with the record as this run has it.
void remember_character_file(const settings_file& file, const single_config& record, int fd) {
  character_file_state& state = values().character_files[file.relative.text()];
  state.record = record;
  state.content = record_content(record);
  state.told_kept = false;
  struct stat st;
  state.identified = (fd >= 0 ? fstat(fd, &st) : stat(file.path.text(), &st)) == 0;
  if (!state.identified) return;
  state.device = st.st_dev;
  state.inode = st.st_ino;
  state.size = st.st_size;
  state.modified = st.st_mtim;
}

// Whether the file at the path is another than the one remembered: one saved in its place
// (a save renames a new file in), one written over, or none there any more.
bool replaced_since(const character_file_state& state, const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return state.identified;
  return !state.identified || st.st_dev != state.device || st.st_ino != state.inode ||
         st.st_size != state.size || st.st_mtim.tv_sec != state.modified.tv_sec ||
         st.st_mtim.tv_nsec != state.modified.tv_nsec;
}

// Holds a file the client could not read whole where it stands: no save of this run
// replaces it.
void hold_file(const settings_file& file, const char* where, const char* why) {
  values().held.insert(file.relative.text());
  vesk_log_at_level(1, "Error in %s(), unable to keep config file '%s' aside (%s): it stays as "
                    "it is, and the settings of this run are not saved there.\n",
                    where, file.path.text(), why);
}

// Keeps a damaged file under the first free name of "<path>.bad", "<path>.bad2" ...
// "<path>.bad99", so that no later save or later damage overwrites a kept copy. When it
// cannot be kept aside it is held.
void keep_damaged_file(const settings_file& file, const char* where) {
  const char* path = file.path.text();
  vesk_fixed_string aside;
  bool free_name = false;
  for (int number = 1; number <= 99 && !free_name; ++number) {
    aside.clear();
    aside.append(path);
    aside.append(".bad");
    if (number > 1) {
      char digits[4];
      snprintf(digits, sizeof digits, "%d", number);
      aside.append(digits);
    }
    struct stat existing;
    free_name = !aside.is_cut() && lstat(aside.text(), &existing) != 0 && errno == ENOENT;
  }
  if (free_name && rename(path, aside.text()) == 0) {
    vesk_log_at_level(1, "Warning in %s(), damaged config file '%s' kept as '%s'.\n", where, path,
                      aside.text());
    return;
  }
  hold_file(file, where, free_name ? strerror(errno) : "every name up to '.bad99' is taken");
}

// Opens a settings file for reading; null when nothing stands at its name. Anything but a
// regular file there (a FIFO, which would hold the open for ever, a socket, a device, a
// folder) is never read, and a file the player may not open (made 000, or left another
// user's by a start under sudo) is the player's all the same: either is kept aside as a
// damaged file is, so the next save neither writes over it nor inherits its mode. A file
// that failed to open for any other reason (no descriptor left, an I/O error) may be whole:
// it is held where it stands.
FILE* open_settings_file(const settings_file& file, const char* where) {
  const char* path = file.path.text();
  vesk_open_status status = vesk_open_status::unopened;
  const int fd = vesk_open_regular_file(AT_FDCWD, path, vesk_links::follow, O_RDONLY, 0, &status);
  const int error = errno;
  if (status == vesk_open_status::not_a_file) {
    vesk_log_at_level(1, "Warning in %s(), config file '%s' is not a regular file.\n", where,
                      path);
    keep_damaged_file(file, where);
    return nullptr;
  }
  if (fd < 0 && (error == ENOENT || error == ENOTDIR)) return nullptr;
  if (fd < 0) {
    vesk_log_at_level(1, "Warning in %s(), config file '%s' cannot be opened: %s.\n", where,
                      path, strerror(error));
    if (error == EACCES || error == EPERM || error == ELOOP)
      keep_damaged_file(file, where);
    else
      hold_file(file, where, strerror(error));
    return nullptr;
  }
  FILE* stream = fdopen(fd, "r");
  if (!stream) close(fd);
  return stream;
}

// Reads an element's text (the reader has just entered it). On failure the element is
// closed when the reader left it open, and false is returned with dest unspecified.
bool read_text(vesk_xml_reader& reader, char* dest, int size) {
  int depth = reader.depth();
  if (reader.read_data(dest, size)) return true;
  if (reader.depth() == depth) reader.skip_data();
  return false;
}

// As read_text for a number; *out changes only when the number was read.
bool read_number(vesk_xml_reader& reader, int* out) {
  int depth = reader.depth();
  int value = 0;
  if (reader.read_data(&value)) {
    *out = value;
    return true;
  }
  if (reader.depth() == depth) reader.skip_data();
  return false;
}

// After the children loop of an element entered at depth: true when its closing tag was
// read, false when the source ended inside it.
bool closed(const vesk_xml_reader& reader, int depth) { return reader.depth() < depth; }

bool write_text_element(vesk_xml_writer& writer, const char* tag, const char* text) {
  bool ok = writer.write_tag(tag, false);
  ok = writer.write_string(text) && ok;
  return writer.end_tag(tag, false) && ok;
}

bool write_number_element(vesk_xml_writer& writer, const char* tag, int value) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  return write_text_element(writer, tag, text);
}

// Reads one single_popup_window element into entry; false when something was damaged.
bool read_popup(vesk_xml_reader& reader, single_popup_window& entry) {
  int depth = reader.depth();
  // A file that does not say otherwise is an earlier release's, which kept frame corners.
  entry.client_place = 0;
  bool clean = true;
  char tag[tag_buffer_size];
  while (reader.read_tag(tag, sizeof tag)) {
    if (strcmp(tag, "name") == 0) {
      char name[single_popup_window::max_name_length + 1];
      if (read_text(reader, name, sizeof name))
        entry.set_name(name);
      else
        clean = false;
    } else if (strcmp(tag, "x") == 0) {
      clean = read_number(reader, &entry.x) && clean;
    } else if (strcmp(tag, "y") == 0) {
      clean = read_number(reader, &entry.y) && clean;
    } else if (strcmp(tag, "width") == 0) {
      clean = read_number(reader, &entry.width) && clean;
    } else if (strcmp(tag, "height") == 0) {
      clean = read_number(reader, &entry.height) && clean;
    } else if (strcmp(tag, "client_place") == 0) {
      clean = read_number(reader, &entry.client_place) && clean;
    } else {
      reader.skip_data();
    }
  }
  return closed(reader, depth) && clean;
}

// Reads a popup_window_list in the file's order, the most recently stored first, as it was
// written; records past the kept number are read and dropped.
bool read_popup_list(vesk_xml_reader& reader, single_config& record) {
  int depth = reader.depth();
  bool clean = true;
  char tag[tag_buffer_size];
  auto last = record.popups.before_begin();
  int count = 0;
  for (; std::next(last) != record.popups.end(); ++count) ++last;
  while (reader.read_tag(tag, sizeof tag)) {
    if (strcmp(tag, "single_popup_window") == 0) {
      single_popup_window entry;
      clean = read_popup(reader, entry) && clean;
      if (count < single_popup_window::max_remembered) {
        last = record.popups.insert_after(last, entry);
        ++count;
      }
    } else {
      reader.skip_data();
    }
  }
  return closed(reader, depth) && clean;
}

// Reads a single_config element and adds its record; *clean becomes false on damage.
single_config* load_record(vesk_xml_reader& reader, const char* expected_name, bool* clean) {
  single_config record;
  if (!record.read_xml(reader)) *clean = false;
  record.clamp();
  if (record.is_blank()) {
    vesk_log_at_level(1, "Error in OConfig::load_xml_single_system_config(), missing name for "
                      "loaded config.  Ignoring.\n");
    return nullptr;
  }
  if (expected_name && !record.has_name(expected_name)) {
    vesk_log_at_level(1, "Error in OConfig::load_xml_single_system_config(), got bad name '%s' for "
                      "loaded config '%s'.\n", record.name.c_str(), expected_name);
    return nullptr;
  }
  single_config* added = OConfig::add(record);
  vesk_log_at_level(3, "OConfig::load_xml_single_system_config() - Font size %d, '%s'.\n",
                    added->font_size, added->font.c_str());
  vesk_log_at_level(3, "OConfig::load_xml_single_system_config() - Button font size %d, '%s'.\n",
                    added->button_font_size, added->button_font.c_str());
  return added;
}

// Reads the top-level elements of a character file; the record of that name, or null.
// *clean becomes false when the file held damage.
void read_character_file(FILE* file, const char* name, bool* clean) {
  vesk_xml_file_reader reader(file);
  char tag[tag_buffer_size];
  // A stray closing tag at the top ends read_tag without ending the file.
  while (!feof(file) && !ferror(file)) {
    if (!reader.read_tag(tag, sizeof tag)) {
      if (reader.depth() > 0) *clean = false;
      continue;
    }
    if (strcmp(tag, "single_config") == 0)
      load_record(reader, name, clean);
    else
      reader.skip_data();
  }
  if (reader.depth() > 0) *clean = false;
}

bool starts_with(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

// "vote_menu<N>_name" or "vote_menu<N>_url" with N in 0..15: the slot, and whether it is
// the URL. False for any other tag.
bool parse_vote_menu_tag(const char* tag, int* slot, bool* is_url) {
  if (!starts_with(tag, "vote_menu")) return false;
  const char* p = tag + strlen("vote_menu");
  if (*p < '0' || *p > '9') return false;
  int n = 0;
  while (*p >= '0' && *p <= '9' && n < vote_menu_slot_count) n = n * 10 + (*p++ - '0');
  if (n >= vote_menu_slot_count) return false;
  if (strcmp(p, "_name") == 0)
    *is_url = false;
  else if (strcmp(p, "_url") == 0)
    *is_url = true;
  else
    return false;
  *slot = n;
  return true;
}

// Reads the children of system_config_list; the previous character's name goes to
// curr_config. False when something was damaged.
bool load_xml_system_config(vesk_xml_reader& reader, std::string& curr_config) {
  system_values& v = values();
  int depth = reader.depth();
  bool clean = true;
  char tag[tag_buffer_size];
  char text[system_buffer_size];
  while (reader.read_tag(tag, sizeof tag)) {
    int slot = 0;
    bool is_url = false;
    if (strcmp(tag, "uuid") == 0) {
      if (read_text(reader, text, sizeof text)) {
        v.uuid.assign(text, strnlen(text, uuid_length));
        vesk_log_at_level(3, "load_xml_system_config() - loaded uuid '%s'.\n", v.uuid.c_str());
      } else {
        clean = false;
      }
    } else if (strcmp(tag, "uuid_create_time") == 0) {
      clean = read_number(reader, &v.uuid_create_time) && clean;
    } else if (strcmp(tag, "curr_config") == 0) {
      if (read_text(reader, text, sizeof text))
        curr_config = text;
      else
        clean = false;
    } else if (strcmp(tag, "system_audio_enable") == 0) {
      // Read at start, before the main window: the switch is only stored.
      int audio = OConfig::get_system_audio();
      if (read_number(reader, &audio))
        OConfig::SetSystemAudio(audio);
      else
        clean = false;
    } else if (strcmp(tag, "last_voting_time") == 0) {
      clean = read_number(reader, &v.last_voting_time) && clean;
    } else if (strcmp(tag, "last_voting_reminder_time") == 0) {
      clean = read_number(reader, &v.last_voting_reminder_time) && clean;
    } else if (strcmp(tag, "voting_reminders") == 0) {
      clean = read_number(reader, &v.voting_reminders) && clean;
    } else if (parse_vote_menu_tag(tag, &slot, &is_url)) {
      if (read_text(reader, text, sizeof text)) {
        vote_menu_slot& entry = v.vote_menu[slot];
        if (is_url) {
          entry.url = text;
        } else {
          entry.name = text;
          entry.used = true;
        }
      } else {
        clean = false;
      }
    } else if (strcmp(tag, "single_config") == 0) {
      bool record_clean = true;
      load_record(reader, nullptr, &record_clean);
      clean = clean && record_clean;
    } else {
      // Also bootloader_version and autoupdate_executable1_state/2_state, which older
      // clients wrote and nothing uses any more.
      reader.skip_data();
    }
  }
  return closed(reader, depth) && clean;
}

bool write_system_xml(vesk_xml_writer& writer) {
  const system_values& v = values();
  bool ok = writer.write_tag("system_config_list", true);
  ok = write_text_element(writer, "uuid", v.uuid.c_str()) && ok;
  ok = write_number_element(writer, "uuid_create_time", v.uuid_create_time) && ok;
  single_config* current = OConfig::current();
  if (current && !current->is_blank())
    ok = write_text_element(writer, "curr_config", current->name.c_str()) && ok;
  ok = write_number_element(writer, "system_audio_enable", OConfig::get_system_audio()) && ok;
  ok = write_number_element(writer, "last_voting_time", v.last_voting_time) && ok;
  ok = write_number_element(writer, "last_voting_reminder_time", v.last_voting_reminder_time) &&
       ok;
  ok = write_number_element(writer, "voting_reminders", v.voting_reminders) && ok;
  for (int slot = 0; slot < vote_menu_slot_count; ++slot) {
    const vote_menu_slot& entry = v.vote_menu[slot];
    if (!entry.used) continue;
    char tag[32];
    snprintf(tag, sizeof tag, "vote_menu%d_name", slot);
    ok = write_text_element(writer, tag, entry.name.c_str()) && ok;
    snprintf(tag, sizeof tag, "vote_menu%d_url", slot);
    ok = write_text_element(writer, tag, entry.url.c_str()) && ok;
  }
  return ok;
}

// The character files in char_configs now, and those of named records that the next save
// would add. Any "<name>.cfg" there counts, the player's own included.
int count_character_files() {
  std::unordered_set<std::string> there;
  vesk_fixed_string directory;
  if (config_path(directory, character_directory)) {
    if (DIR* folder = opendir(directory.text())) {
      while (const dirent* entry = readdir(folder)) {
        const size_t length = strlen(entry->d_name);
        if (length > 4 && strcmp(entry->d_name + length - 4, ".cfg") == 0)
          there.emplace(entry->d_name, length - 4);
      }
      closedir(folder);
    }
  }
  int count = int(there.size());
  for (const auto& record : OConfig::records()) {
    vesk_fixed_string file_name;
    if (character_file_name(record->name.c_str(), file_name) && !there.count(file_name.text()))
      ++count;
  }
  return count;
}

// Whether two popup lists hold the same places, as files keep them.
bool same_popups(const std::forward_list<single_popup_window>& a,
                 const std::forward_list<single_popup_window>& b) {
  auto i = a.begin();
  auto j = b.begin();
  for (; i != a.end() && j != b.end(); ++i, ++j) {
    if (strcmp(i->name, j->name) != 0 || i->x != j->x || i->y != j->y ||
        i->client_place != j->client_place || i->width != j->width || i->height != j->height)
      return false;
  }
  return i == a.end() && j == b.end();
}

// Puts into saved (another run's save of the character) what this run changed since base:
// each option on its own, each font with its size, the map frame's place and the popup
// places as a whole. The rest stays as the other run saved it.
void take_changes(const single_config& base, const single_config& ours, single_config& saved) {
  if (ours.font != base.font || ours.font_size != base.font_size) {
    saved.font = ours.font;
    saved.font_size = ours.font_size;
  }
  if (ours.button_font != base.button_font || ours.button_font_size != base.button_font_size) {
    saved.button_font = ours.button_font;
    saved.button_font_size = ours.button_font_size;
  }
  for (const config_option_info& option : config_options)
    if (ours.*option.field != base.*option.field) saved.*option.field = ours.*option.field;
  if (ours.automap_frame_placed != base.automap_frame_placed ||
      ours.automap_frame_x != base.automap_frame_x ||
      ours.automap_frame_y != base.automap_frame_y ||
      ours.automap_frame_client_place != base.automap_frame_client_place) {
    saved.automap_frame_placed = ours.automap_frame_placed;
    saved.automap_frame_x = ours.automap_frame_x;
    saved.automap_frame_y = ours.automap_frame_y;
    saved.automap_frame_client_place = ours.automap_frame_client_place;
  }
  if (!same_popups(ours.popups, base.popups)) saved.popups = ours.popups;
}

// Reads the named character's record from its file as another run saved it. False when
// no file could be read there, or one held damage or not that record: then it is kept
// aside (or held) as at a load.
bool read_saved_record(const settings_file& file, const char* name, single_config& out) {
  const char* const where = "OConfig::save_system_config_file";
  FILE* stream = open_settings_file(file, where);
  if (!stream) return false;
  vesk_xml_file_reader reader(stream);
  bool clean = true;
  bool found = false;
  char tag[tag_buffer_size];
  while (!feof(stream) && !ferror(stream)) {
    if (!reader.read_tag(tag, sizeof tag)) {
      if (reader.depth() > 0) clean = false;
      continue;
    }
    if (strcmp(tag, "single_config") != 0) {
      reader.skip_data();
      continue;
    }
    single_config record;
    clean = record.read_xml(reader) && clean;
    record.clamp();
    if (record.has_name(name)) {
      out = record;
      found = true;
    }
  }
  if (reader.depth() > 0) clean = false;
  fclose(stream);
  if (clean && found) return true;
  keep_damaged_file(file, where);
  return false;
}

// Saves every named record that this run changed to its own file, in list order; false
// when any save failed. Two clients may run on one configuration directory: a record that
// is as this run read or last saved it is not written, so another run's save of that
// character since stays. When another run saved the file of a character this run changed,
// what this run changed goes into that save, which keeps the rest.
bool save_character_files() {
  const char* const where = "OConfig::save_system_config_file";
  bool saved = true;
  for (const auto& record : OConfig::records()) {
    if (record->is_blank()) continue;
    settings_file file;
    if (!character_path(file, record->name.c_str(), false)) {
      saved = record->save_file() && saved;  // which logs that there is no file name
      continue;
    }
    const auto known = values().character_files.find(file.relative.text());
    if (known == values().character_files.end()) {
      saved = record->save_file() && saved;
      continue;
    }
    character_file_state& state = known->second;
    const bool replaced = replaced_since(state, file.path.text());
    if (state.content == record_content(*record)) {
      if (replaced && !state.told_kept) {
        state.told_kept = true;
        vesk_log_at_level(1, "%s() - config of '%s' unchanged in this run; '%s' was saved by "
                          "another run since this one read it, and that save stays.\n", where,
                          record->name.c_str(), file.path.text());
      }
      vesk_log_at_level(3, "%s() - config of '%s' unchanged in this run, '%s' not written.\n",
                        where, record->name.c_str(), file.path.text());
      continue;
    }
    single_config theirs;
    if (replaced && read_saved_record(file, record->name.c_str(), theirs)) {
      vesk_log_at_level(1, "Warning in %s(), config file '%s' was saved by another run since "
                        "this one read it; the settings this run changed go into that save, "
                        "which keeps the rest.\n", where, file.path.text());
      take_changes(state.record, *record, theirs);
      saved = save_character_file(*record, theirs) && saved;
      continue;
    }
    saved = record->save_file() && saved;
  }
  return saved;
}

void delete_config_file(const char* relative) {
  vesk_fixed_string path;
  if (config_path(path, relative)) vesk_unlink(path.text());
}

}  // namespace

// ---- file names ----

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// A byte a character's file name holds as it is; every other one is "%" and two digits.
bool is_plain_name_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '-';
}

}  // namespace

bool character_file_name(const char* name, vesk_fixed_string& out) {
  if (!name || !*name) return false;
  char mapped[character_file_name_max + 1];
  int length = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    bool plain = is_plain_name_byte(*p);
    if (length + (plain ? 1 : 3) > character_file_name_max) return false;
    if (plain) {
      mapped[length++] = static_cast<char>(*p);
    } else {
      mapped[length++] = '%';
      mapped[length++] = hex_digits[*p >> 4];
      mapped[length++] = hex_digits[*p & 15];
    }
  }
  mapped[length] = '\0';
  out.append(mapped);
  return true;
}

// ---- system values ----

void reset_system_values() { values() = system_values{}; }

const char* get_uuid() { return values().uuid.c_str(); }
int get_uuid_create_time() { return values().uuid_create_time; }
int get_last_voting_time() { return values().last_voting_time; }
int get_last_voting_reminder_time() { return values().last_voting_reminder_time; }
int get_voting_reminders() { return values().voting_reminders; }

const char* get_vote_menu_name(int slot) {
  if (slot < 0 || slot >= vote_menu_slot_count || !values().vote_menu[slot].used) return nullptr;
  return values().vote_menu[slot].name.c_str();
}

const char* get_vote_menu_url(int slot) {
  if (slot < 0 || slot >= vote_menu_slot_count || !values().vote_menu[slot].used) return nullptr;
  return values().vote_menu[slot].url.c_str();
}

void create_default_uuid() {
  vesk_fixed_string digits;
  vesk_random_hex_string(digits, uuid_length);
  std::string uuid = digits.text();
  uuid.replace(0, 4, "DFLT");
  values().uuid = uuid;
  vesk_log_at_level(3, "create_default_uuid() - created default uuid '%s'.\n", uuid.c_str());
}

void set_uuid(const char* text) {
  if (!text || !*text) {
    vesk_log_at_level(1, "Error in set_uuid(), null string?\n");
    create_default_uuid();
    return;
  }
  system_values& v = values();
  v.uuid.assign(text, strnlen(text, uuid_length));
  vesk_log_at_level(3, "Changed uuid to '%s'.\n", v.uuid.c_str());
  int now = static_cast<int>(vesk_gettimeofday_seconds());
  v.uuid_create_time = now;
  v.last_voting_reminder_time = now;
  v.last_voting_time = now;
  save_system_config();
}

// ---- character files ----

bool single_config::write_xml(vesk_xml_writer& writer) const {
  bool ok = writer.write_tag("single_config", true);
  ok = write_text_element(writer, "name", name.c_str()) && ok;
  ok = write_text_element(writer, "font", font.c_str()) && ok;
  ok = write_number_element(writer, "font_size", font_size) && ok;
  ok = write_text_element(writer, "button_font", button_font.c_str()) && ok;
  ok = write_number_element(writer, "button_font_size", button_font_size) && ok;
  for (const char* option_name : character_file_options) {
    const config_option_info* option = find_option(option_name);
    ok = write_number_element(writer, option_name, this->*option->field) && ok;
  }
  if (automap_frame_placed) {
    ok = write_number_element(writer, "automap_frame_x", automap_frame_x) && ok;
    ok = write_number_element(writer, "automap_frame_y", automap_frame_y) && ok;
    ok = write_number_element(writer, "automap_frame_client_place", automap_frame_client_place) &&
         ok;
  }
  ok = writer.write_tag("popup_window_list", true) && ok;
  for (const single_popup_window& entry : popups) {
    ok = writer.write_tag("single_popup_window", true) && ok;
    ok = write_text_element(writer, "name", entry.name) && ok;
    ok = write_number_element(writer, "x", entry.x) && ok;
    ok = write_number_element(writer, "y", entry.y) && ok;
    ok = write_number_element(writer, "width", entry.width) && ok;
    ok = write_number_element(writer, "height", entry.height) && ok;
    ok = write_number_element(writer, "client_place", entry.client_place) && ok;
    ok = writer.end_tag("single_popup_window", true) && ok;
  }
  ok = writer.end_tag("popup_window_list", true) && ok;
  return writer.end_tag("single_config", true) && ok;
}

bool single_config::read_xml(vesk_xml_reader& reader) {
  int depth = reader.depth();
  bool clean = true;
  char tag[tag_buffer_size];
  std::string text_buffer(text_buffer_size, '\0');
  char* text = &text_buffer[0];
  while (reader.read_tag(tag, sizeof tag)) {
    std::string* text_field = strcmp(tag, "name") == 0          ? &name
                              : strcmp(tag, "font") == 0        ? &font
                              : strcmp(tag, "button_font") == 0 ? &button_font
                                                                : nullptr;
    if (text_field) {
      if (read_text(reader, text, text_buffer_size))
        *text_field = text;
      else
        clean = false;
      continue;
    }
    int value = 0;
    if (strcmp(tag, "font_size") == 0) {
      clean = read_number(reader, &font_size) && clean;
    } else if (strcmp(tag, "button_font_size") == 0) {
      clean = read_number(reader, &button_font_size) && clean;
    } else if (const config_option_info* option = find_option(tag)) {
      clean = read_number(reader, &(this->*option->field)) && clean;
    } else if (strcmp(tag, "automap_frame_x") == 0 || strcmp(tag, "automap_frame_y") == 0) {
      int& field = strcmp(tag, "automap_frame_x") == 0 ? automap_frame_x : automap_frame_y;
      if (read_number(reader, &field))
        automap_frame_placed = 1;
      else
        clean = false;
    } else if (strcmp(tag, "automap_frame_client_place") == 0) {
      clean = read_number(reader, &automap_frame_client_place) && clean;
    } else if (strcmp(tag, "popup_window_list") == 0) {
      clean = read_popup_list(reader, *this) && clean;
    } else if (strcmp(tag, "use_new_layout") == 0) {
      // Older files: a two-way layout switch.
      if (read_number(reader, &value))
        current_layout = value ? 1 : 0;
      else
        clean = false;
    } else if (strcmp(tag, "bright_color_display") == 0 ||
               strcmp(tag, "zmud_color_display") == 0 ||
               strcmp(tag, "gmud_color_display") == 0) {
      // Older files: one switch per colour table.
      int setting = tag[0] == 'b' ? 1 : tag[0] == 'z' ? 2 : 3;
      if (read_number(reader, &value)) {
        if (value) font_colors_setting = setting;
      } else {
        clean = false;
      }
    } else {
      reader.skip_data();
    }
  }
  return closed(reader, depth) && clean;
}

bool single_config::save_file() const { return save_character_file(*this, *this); }

namespace {

bool save_character_file(const single_config& record, const single_config& written) {
  const char* const where = "single_config::save_file";
  const std::string& name = record.name;
  vesk_fixed_string directory;
  settings_file file;
  if (!config_path(directory, character_directory) ||
      !character_path(file, name.c_str(), false)) {
    vesk_log_at_level(1, "Error in %s(), config of '%s' not saved: no file name for it.\n", where,
                      name.c_str());
    return false;
  }
  // Only char_configs is made: a configuration directory gone from under the client stays
  // gone. Whether the folder can be written shows when the save makes its temporary file.
  if (mkdir(directory.text(), 0700) != 0 && errno != EEXIST) {
    std::string why = std::string("unable to create its folder '") + directory.text() + "': ";
    why.append(strerror(errno));
    log_not_saved(where, file, why.c_str());
    return false;
  }
  if (!save_settings_file(file, where,
                          [&written](vesk_xml_writer& writer) { written.write_xml(writer); }))
    return false;
  remember_character_file(file, record, -1);
  return true;
}

}  // namespace

single_config* OConfig::load_xml_single_system_config(vesk_xml_reader& reader,
                                                      const char* expected_name) {
  bool clean = true;
  return load_record(reader, expected_name, &clean);
}

single_config* OConfig::get_or_load(const char* name) {
  const char* shown = name ? name : "";
  vesk_log_at_level(2, "OConfig::get_or_load() - trying load of config '%s'.\n", shown);
  settings_file old_file;
  settings_file current_file;
  if (!character_path(old_file, name, true) || !character_path(current_file, name, false)) {
    vesk_log_at_level(1, "Error in OConfig::get_or_load(), no file name for config '%s'.\n", shown);
    return nullptr;
  }
  const char* old_path = old_file.path.text();
  const char* path = current_file.path.text();

  // An old-layout file is read and moved once it gave the character's record, unless a file
  // stands under char_configs already: that one is the newer, and the old one stays.
  struct stat there;
  if (lstat(path, &there) == 0) {
    if (lstat(old_path, &there) == 0)
      vesk_log_at_level(1, "OConfig::get_or_load() - both '%s' and the old style per-char config "
                        "file '%s' are there; reading the first, the old one stays as it is.\n",
                        path, old_path);
  } else if (FILE* file = open_settings_file(old_file, "OConfig::get_or_load")) {
    vesk_log_at_level(1, "OConfig::get_or_load() - got old style per-char config file '%s'.\n",
                      old_path);
    bool clean = true;
    read_character_file(file, name, &clean);
    fclose(file);
    if (single_config* found = find_config(name)) {
      // The old file goes only once its record is safely in the new place; one that held
      // damage is kept aside instead.
      if (found->save_file()) {
        if (clean)
          vesk_unlink(old_path);
        else
          keep_damaged_file(old_file, "OConfig::get_or_load");
      }
      vesk_log_at_level(2, "OConfig::get_or_load() - load of config '%s' success.\n", shown);
      return found;
    }
    // An old file without the record does not hide the real one.
  }

  FILE* file = open_settings_file(current_file, "OConfig::get_or_load");
  if (!file) {
    vesk_log_at_level(2, "OConfig::get_or_load() - no config file for '%s'.\n", path);
    return nullptr;
  }
  bool clean = true;
  read_character_file(file, name, &clean);
  single_config* found = find_config(name);
  if (!found) clean = false;
  // A file kept aside is written afresh at the next save; one read whole only once this
  // run changes the character.
  if (clean) remember_character_file(current_file, *found, fileno(file));
  fclose(file);
  if (!clean) keep_damaged_file(current_file, "OConfig::get_or_load");
  vesk_log_at_level(2, "OConfig::get_or_load() - load of config '%s' success.\n", shown);
  return found;
}

bool OConfig::unchanged_in_run(const single_config& record) {
  settings_file file;
  if (record.is_blank() || !character_path(file, record.name.c_str(), false)) return false;
  const auto known = values().character_files.find(file.relative.text());
  return known != values().character_files.end() &&
         known->second.content == record_content(record);
}

void OConfig::take_as_read(const single_config& record) {
  settings_file file;
  if (record.is_blank() || !character_path(file, record.name.c_str(), false)) return;
  const auto known = values().character_files.find(file.relative.text());
  if (known == values().character_files.end()) return;
  known->second.record = record;
  known->second.content = record_content(record);
}

// ---- the system file ----

void OConfig::load_system_config_file() {
  settings_file system_file;
  system_file.relative.append(system_file_name);
  vesk_fixed_string& path = system_file.path;
  if (!config_path(path, system_file_name)) {
    vesk_log_at_level(1, "Unable to load system config - no config file directory.\n");
    return;
  }
  delete_config_file("sound_version.cfg");
  vesk_log_at_level(3, "load_system_config_file() - using core config file name '%s'.\n",
                    path.text());

  std::string curr_config;
  FILE* file = open_settings_file(system_file, "load_system_config_file");
  if (!file) {
    vesk_log_at_level(1, "Unable to load system config - cannot open config file '%s'.\n",
                      path.text());
  } else {
    bool clean = true;
    std::string line(text_buffer_size, '\0');
    // An editor may put a UTF-8 byte-order mark before the header, as before the element of
    // a character file, which the reader passes over there.
    const bool read = fget_line(file, &line[0], text_buffer_size) != 0;
    const char* first = line.c_str();
    if (strncmp(first, byte_order_mark, strlen(byte_order_mark)) == 0)
      first += strlen(byte_order_mark);
    if (!read || !vesk_xml_reader::check_xml_header_string(first)) {
      vesk_log_at_level(1, "Warning in load_system_config_file() - bad XML header, bailing.\n");
      clean = false;
    } else {
      vesk_xml_file_reader reader(file);
      char tag[tag_buffer_size];
      bool found_list = false;
      while (!feof(file) && !ferror(file)) {
        if (!reader.read_tag(tag, sizeof tag)) {
          if (reader.depth() > 0) clean = false;
          continue;
        }
        if (strcmp(tag, "system_config_list") == 0) {
          found_list = true;
          clean = load_xml_system_config(reader, curr_config) && clean;
        } else {
          vesk_log_at_level(1, "OConfig::load_system_config_file() got unknown tag '%s'\n", tag);
          reader.skip_data();
        }
      }
      if (!found_list || reader.depth() > 0) clean = false;
    }
    fclose(file);
    if (!clean) keep_damaged_file(system_file, "load_system_config_file");
  }

  if (values().uuid.empty()) {
    create_default_uuid();
    vesk_log_at_level(3, "load_system_config_file() - created default uuid '%s'.\n",
                      values().uuid.c_str());
  }
  setup_default_config(curr_config.c_str());
  apply_font();
}

bool OConfig::save_system_config_file() {
  settings_file system_file;
  system_file.relative.append(system_file_name);
  if (!config_path(system_file.path, system_file_name)) {
    vesk_log_at_level(1, "Unable to save system config - no config file directory.\n");
    return false;
  }
  // Each file is saved on its own: one that cannot be saved (held, its temporary file or
  // its rename refused, a link into a folder that is not there) keeps none of the others
  // from being saved.
  const bool system_saved =
      save_settings_file(system_file, "OConfig::save_system_config_file",
                         [](vesk_xml_writer& writer) {
                           writer.write_header();
                           write_system_xml(writer);
                           writer.end_tag("system_config_list", true);
                           writer.write_newline();
                         });
  const bool characters_saved = save_character_files();
  return system_saved && characters_saved;
}

namespace {

// Whether text is a file name that character_file_name makes: letters, digits, "_", "-"
// and "%" with two upper-case hexadecimal digits, at most character_file_name_max long.
bool is_character_file_name(const char* text, size_t length) {
  if (length == 0 || length > size_t(character_file_name_max)) return false;
  const auto hex = [](char c) { return c != '\0' && strchr(hex_digits, c) != nullptr; };
  for (size_t i = 0; i < length; ++i) {
    if (is_plain_name_byte(static_cast<unsigned char>(text[i]))) continue;
    if (text[i] != '%' || i + 2 >= length || !hex(text[i + 1]) || !hex(text[i + 2]))
      return false;
    i += 2;
  }
  return true;
}

// What a killed save of a character file leaves in char_configs: a character's file name,
// the ending ".cfg", then the save's temporary ending.
bool is_character_save(const char* name, const char* ending) {
  const size_t leaf = vesk_atomic_file::temporary_name_leaf_length(name);
  const size_t ending_length = strlen(ending);
  return leaf > ending_length && strncmp(name + leaf - ending_length, ending, ending_length) == 0 &&
         is_character_file_name(name, leaf - ending_length);
}

// A save killed or crashed before its rename leaves its temporary file beside the file,
// which nothing reads or replaces: "quendris.cfg.tmp-" and six letters or digits, or
// "char_configs/<name>.cfg.tmp-" and six. Such files left alone for ten minutes go; any
// other name in the folder may be the player's own and stays.
void remove_abandoned_saves() {
  const int64_t before = vesk_gettimeofday_seconds() - abandoned_save_seconds;
  struct {
    const char* relative;
    const char* pattern;
    bool (*made)(const char* name, const char* pattern);
  } const folders[] = {{".", system_file_name, vesk_atomic_file::is_temporary_name},
                       {character_directory, ".cfg", is_character_save}};
  int removed = 0;
  for (const auto& f : folders) {
    vesk_fixed_string path;
    if (!config_path(path, f.relative)) continue;
    const int folder = open(path.text(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    const int count = vesk_remove_files_named(folder, f.pattern, f.made, before);
    close(folder);
    if (count > 0) removed += count;
  }
  if (removed)
    vesk_log_at_level(1, "Removed %d temporary files left by settings saves that never ended.\n",
                      removed);
}

}  // namespace

void load_system_config() {
  remove_abandoned_saves();
  OConfig::set_loader(&OConfig::get_or_load);
  OConfig::set_file_counter(&count_character_files);
  OConfig::load_system_config_file();
  vesk_log_at_level(3, "load_system_config() - finished\n");
  vesk_log_at_level(3, "\n");
  delete_config_file("bootname.txt");
}

bool save_system_config() { return OConfig::save_system_config_file(); }
