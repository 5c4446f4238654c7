// mzu_file_manifest: the list of files of a directory tree that the updater manages, each
// with an opaque version text (its "hash"), its size in bytes and its name relative to the
// tree; and mzu_exclude_list, the names the player never wants fetched. The same line
// syntax serves the local manifest file ("update_manifest.lst" in the soundpack) and the
// remote list that a web server publishes. The program never hashes a file: hash texts
// are compared as they stand, and a local file is trusted when it exists with its size.
// Layer: net (foundation only). Diagnostics: module 12.
// Threads: a manifest belongs to one thread (the soundpack updater's) and takes no lock.
//
// Line syntax: leading spaces and TABs are skipped; an empty line or one whose first
// other character is "#" holds no entry. Otherwise: the hash, a word whose first ten
// characters are lower-case hexadecimal digits and that holds no control character; the
// size, a decimal integer (an optional sign, then a digit); then, after blanks, the name to
// the end of the line, spaces included. A CR ending the line is not part of the name.
//
// The local file: four "#" comment lines, an empty line, then "%s %10d %s\n" (hash, size,
// name) per entry. It is saved under a temporary name and renamed over the old one only
// when every write and the sync succeeded, so a failed save keeps the old file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/hash.h"

struct mzu_file_manifest_entry {
  char* name;  // owned
  char* hash;  // owned
  int32_t size;
  mzu_file_manifest_entry* next;
};

// Frees an entry and its texts; null is ignored.
void mzu_free_manifest_entry(mzu_file_manifest_entry* entry);

// An index of entries by their names (find takes a name); the entries stay their owner's.
class mzu_entry_name_index : public vesk_void_pointer_hash_table {
public:
  mzu_entry_name_index();
};

class mzu_file_manifest {
public:
  mzu_file_manifest();
  ~mzu_file_manifest();
  mzu_file_manifest(const mzu_file_manifest&) = delete;
  mzu_file_manifest& operator=(const mzu_file_manifest&) = delete;

  // What load_file reads of a file unless told otherwise: the most a manifest within the
  // updater's default folder limit can hold (net/file_updater.h).
  static constexpr int64_t default_max_file_bytes = int64_t(128) * 1024 * 1024;

  // Reads the entries of the file at path to the end of the list (see read_from), only
  // from a regular file, never through a link, and at most max_bytes of it
  // (foundation/bounded_file.h); anything else at the name is logged and left as it is.
  // The count read, or -1 when there is no such file, it is passed over, it is longer
  // than max_bytes, or a line is a syntax error (the entries before it stay).
  int load_file(const char* path, int64_t max_bytes = default_max_file_bytes);
  // Reads the stream's entries to its end; the stream stays open. The count read, or -1
  // when a line is a syntax error or a read fails (the entries before stay; a line a failed
  // read cut is not taken). The updater opens its file itself, to remove what is no
  // manifest (net/file_updater.h).
  int read_from(FILE* file);
  // The entry of exactly that name, or null.
  mzu_file_manifest_entry* find(const char* name) const;
  // A new name goes to the front; a known one gets the hash and size in its place.
  // False when memory is short.
  bool set(const char* name, const char* hash, int32_t size);
  // Removes every entry whose file (directory + "/" + name, or name alone when the
  // directory is empty) is missing, no regular file, or of another size. The count kept.
  int prune(const char* directory);
  // 1 when the whole file was written and moved into place; 0 (logged) otherwise.
  int save_file(const char* path);
  // Writes what save_file saves (the comment lines, then one line per entry) to the
  // stream. False when a write failed.
  bool write_to(FILE* file) const;

  // Whether the entry's saved line ("%s %10d %s") stays within the longest line the
  // loader reads back whole (max_saved_line characters); a longer one would come back cut.
  static bool record_fits_a_line(const mzu_file_manifest_entry* entry);
  static constexpr int max_saved_line = 1022;
  // The bytes of a record's saved line, its line feed included.
  static int64_t line_size(const char* hash, int32_t size, const char* name);
  // The bytes save_file and write_to write now.
  int64_t saved_size() const { return saved_bytes; }

  // Parses one line. 1 with *entry set (owned by the caller) or null for a blank or
  // comment line; 0 on a syntax error, logged with the source's name and the line.
  static int parse_line(const char* source, const char* line, mzu_file_manifest_entry** entry);

  mzu_file_manifest_entry* first() const { return head; }
  int get_count() const { return count; }
  void clear();

private:
  void append(mzu_file_manifest_entry* entry, mzu_file_manifest_entry** tail);

  mzu_file_manifest_entry* head = nullptr;
  int count = 0;
  mzu_entry_name_index index;
  int64_t saved_bytes;
};

class mzu_exclude_list {
public:
  mzu_exclude_list() = default;
  ~mzu_exclude_list() { clear(); }
  mzu_exclude_list(const mzu_exclude_list&) = delete;
  mzu_exclude_list& operator=(const mzu_exclude_list&) = delete;

  // The player's list, yet it may hold anything: at most its first max_file_bytes bytes
  // and max_names names are read, enough for every name a web server's list may hold
  // (net/file_updater.h) on lines of 200 bytes.
  static constexpr int64_t max_file_bytes = 1024 * 1024;
  static constexpr int max_names = 5000;
  // A line holds at most max_line_bytes bytes, its line end not counted: room for any
  // name the updater may fetch (its manifest line fits mzu_file_manifest::max_saved_line)
  // with blanks before it. A longer line is not read, since its name is not known whole.
  static constexpr int max_line_bytes = 1023;

  // Adds the names of the list file at path (see read_from): a regular file, or a link to
  // one, as the settings files are read (the player may keep the list elsewhere), within
  // the bounds above and never waiting on the open (foundation/bounded_file.h); the file
  // stays as it is in every case. A list that stands at the name and is not read whole (no
  // regular file at the end of the link, one that cannot be opened, a failed read, a bound
  // passed, a line longer than max_line_bytes) is logged, and read_whole() is false: the
  // names read apply, the rest are unknown. The count read, or -1 when no list stands
  // there or none of it was read.
  int load_file(const char* path);
  // One name per line; leading spaces and TABs skipped, empty and "#" lines ignored, the
  // rest of the line (trailing blanks included) is the name. Adds to the list, until it
  // holds max_names; a line longer than max_line_bytes is passed over, and a line a failed
  // read cut ends the reading and is not taken. The count read; the stream stays open.
  int read_from(FILE* file);
  bool is_excluded(const char* name) const;
  // False when a list stood at load_file's name and was not read whole, until clear().
  bool read_whole() const { return whole; }
  void clear();

private:
  // Why read_names stopped.
  enum class stop { end, names, error, memory };
  // The lines longer than max_line_bytes that read_names passed over.
  struct long_lines {
    int count = 0;
    int first = 0;  // the first one's line number
  };
  stop read_names(FILE* file, long_lines* passed);

  struct node {
    char* name;
    node* next;
  };
  node* head = nullptr;
  int count = 0;
  bool whole = true;
};
