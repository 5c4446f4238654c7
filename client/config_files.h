// The configuration files: the system file "quendris.cfg" (the installation's identity,
// the sound switch, the last character, voting bookkeeping) and one file per character,
// "char_configs/<file name>.cfg", holding that character's single_config record. Both are
// written in the XML dialect of foundation/xml.h, the system file with a header line.
// Layer: client core, free of the toolkit. The record list and the current record are
// OConfig's (config.h); the record readers and writers declared there (single_config::
// save_file, OConfig::get_or_load, ...) are defined with this module.
//
// Every save is atomic (foundation/atomic_file.h): a failed save keeps the old file and
// logs. A file in which the loader met damage (a bad header, bytes or numbers it could not
// read, a file cut short, a character file without the character's record) is first kept
// aside as "<file>.bad" (".bad2", ".bad3" ... when earlier copies are there), so neither a
// later save of defaults nor later damage destroys what the player had. Anything but a
// regular file at a file's name (a FIFO, a socket, a device, a folder), and a file the
// player may not open, is kept aside the same way without being read, and never waited on.
// A file that cannot be kept aside (all 99 names taken, the rename refused), or that failed
// to open for another reason (no descriptor left), stays as it is, and no save of this run
// writes it (each save of it logs so). A UTF-8 byte-order mark before the system file's
// header is no damage. A file that is a symbolic link is read and saved in its target;
// the link stays, and stays as it is when its target cannot be written (a link into a
// folder that is not there is never replaced by a file of its own). An old-layout character file is moved under char_configs only when no
// file stands there yet. A save killed before its rename leaves a
// temporary file ("<file>.cfg.tmp-" and six letters or digits) beside the file: at
// load_system_config such files that have lain ten minutes go, "quendris.cfg.tmp-..." in
// the configuration directory and "<character file name>.cfg.tmp-..." in char_configs;
// no other name.
//
// Paths: "<configuration directory>/<name>" before the program has changed into that
// directory, and the bare name afterwards (the directory may be a relative one).
//
// Thread: everything here runs in the GUI thread.
#pragma once

#include "foundation/fixed_string.h"

constexpr int uuid_length = 32;
constexpr int vote_menu_slot_count = 16;
// Longest file name (before ".cfg") a character name may map to; longer ones get no file.
constexpr int character_file_name_max = 200;

// At start, once the glyph fonts exist: installs the character-file reader and counter in
// OConfig, deletes "sound_version.cfg", reads "quendris.cfg" and the previous character's
// record, makes a record current, applies its fonts, then deletes "bootname.txt".
void load_system_config();
// Writes "quendris.cfg" and every named character's file that this run changed since it
// read or last saved it, each on its own (another client run on the same folder may have
// saved a character this run only loaded: that save stays). When another run saved the
// file of a character this run changed, only what this run changed goes into that save.
// A file that cannot be saved stays as it was, with one line in the debug log that names
// it and the cause, and stops none of the others. False when any of them failed.
bool save_system_config();

// The server's "uuid" tag: the uuid becomes the text cut to 32 characters, the uuid and
// voting times become now, and the configuration is saved at once. An empty or null text
// gives a new default uuid instead.
void set_uuid(const char* text);
// "DFLT" and 28 lower-case hexadecimal digits from the process-wide random generator.
void create_default_uuid();

// The system values, as loaded or set.
const char* get_uuid();
int get_uuid_create_time();
int get_last_voting_time();
int get_last_voting_reminder_time();
int get_voting_reminders();
// A vote-menu slot's texts; null for an unused slot or a slot outside 0..15.
const char* get_vote_menu_name(int slot);
const char* get_vote_menu_url(int slot);
// Forgets the system values, as before the first load. For tests that run many cases in
// one process.
void reset_system_values();

// The file name (without ".cfg") that a character name maps to, appended to out: ASCII
// letters, digits, "_" and "-" stand as they are, every other byte becomes "%" and two
// upper-case hexadecimal digits, so no name can reach another directory or file. False,
// with out unchanged, for an empty name or one whose file name would be longer than
// character_file_name_max.
bool character_file_name(const char* name, vesk_fixed_string& out);
