/*
 * Reads, edits and saves the updater's file manifest, and reads the player's exclude list.
 * Manifest entries form a singly linked list from head, with a name index over the same entries
 * and saved_bytes, the size of the file save_file would write. Every add, change and removal
 * adjusts all three together. load_file and read_from append parsed lines after the current tail
 * in file order, set puts new names at the front, and write_to saves from head. The exclude list
 * is appended line by line within its bounds, and whole is cleared whenever a list was not read
 * completely.
 */
#include "net/file_manifest.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/atomic_file.h"
#include "foundation/bounded_file.h"
#include "foundation/files.h"
#include "foundation/fixed_string.h"
#include "foundation/log.h"
#include "foundation/record_file.h"
#include "foundation/text.h"

namespace {

// The manifest loader's line buffer. record_fits_a_line ties max_saved_line to it.
constexpr int file_line_size = 1024;

// What a saved manifest starts with.
constexpr char saved_header[] =
    "# This is an automatically generated file - do not modify\n"
    "# It contains a list of the files currently managed by the\n"
    "# updater.  Changing or deleting it may cause your next\n"
    "# update to download far more things than it needs.\n"
    "\n";
// The header without its terminating NUL. saved_bytes starts here, so an empty manifest saves
// exactly the header.
constexpr int64_t saved_header_size = sizeof saved_header - 1;

void log_manifest(const char* text, int flags) {
  vesk_log_message(text, flags, VESK_MODULE_MANIFEST);
}

// An entry is hashed by its name and a key is a bare name, so add(entry) and find(name) reach the
// same bucket for equal texts.
uint32_t entry_hash(const void* thing) {
  return vesk_string_hash(static_cast<const mzu_file_manifest_entry*>(thing)->name);
}
uint32_t key_hash(const void* key) { return vesk_string_hash(static_cast<const char*>(key)); }
bool entry_matches(const void* thing, const void* key) {
  return strcmp(static_cast<const mzu_file_manifest_entry*>(thing)->name,
                static_cast<const char*>(key)) == 0;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_word(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\n'; }
// Upper-case hex letters are refused in the hash's first ten characters.
bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Returns 0 so that parse_line can report an error and fail in one statement.
int syntax_error(const char* source, const char* complaint, const char* line) {
  vesk_fixed_string message("Syntax error in ");
  message.append(source);
  message.append(complaint);
  log_manifest(message.text(), VESK_LOG_DATA_ERROR);
  log_manifest(line, VESK_LOG_DATA_ERROR);
  return 0;
}

char* copy_range(const char* begin, const char* end) {
  size_t length = size_t(end - begin);
  char* text = static_cast<char*>(malloc(length + 1));
  if (!text) return nullptr;
  memcpy(text, begin, length);
  text[length] = '\0';
  return text;
}

// Takes ownership of name and hash in every case. If any of the three allocations failed, whatever
// did succeed is freed and null is returned.
mzu_file_manifest_entry* make_entry(char* name, char* hash, int32_t size) {
  auto* entry = new (std::nothrow) mzu_file_manifest_entry;
  if (!entry || !name || !hash) {
    free(name);
    free(hash);
    delete entry;
    log_manifest("Error in mzu_file_manifest, out of memory for an entry.", VESK_LOG_CRITICAL);
    return nullptr;
  }
  *entry = {name, hash, size, nullptr};
  return entry;
}

}  // namespace

void mzu_free_manifest_entry(mzu_file_manifest_entry* entry) {
  if (!entry) return;
  vesk_free_and_null(&entry->name);
  vesk_free_and_null(&entry->hash);
  delete entry;
}

mzu_entry_name_index::mzu_entry_name_index()
    : vesk_void_pointer_hash_table(::entry_hash, ::key_hash, ::entry_matches) {}

mzu_file_manifest::mzu_file_manifest() : saved_bytes(saved_header_size) {}

mzu_file_manifest::~mzu_file_manifest() { clear(); }

void mzu_file_manifest::clear() {
  // The index is emptied first, so it never holds pointers to freed entries.
  index.clear();
  while (head) {
    mzu_file_manifest_entry* next = head->next;
    mzu_free_manifest_entry(head);
    head = next;
  }
  count = 0;
  saved_bytes = saved_header_size;
}

int mzu_file_manifest::parse_line(const char* source, const char* line,
                                  mzu_file_manifest_entry** entry) {
  *entry = nullptr;
  const char* p = line;
  while (is_blank(*p)) ++p;
  // A lone CR is a blank line from a CRLF file. It returns 1 with no entry.
  if (*p == '\0' || *p == '\r' || *p == '#') return 1;

  const char* hash = p;
  while (!ends_word(*p) && p - hash < vesk_fixed_string::max_length) ++p;
  const char* hash_end = p;
  // A control character in the hash would break the line when the manifest is saved.
  bool hash_ok = hash_end - hash >= 10;
  // The hash must have at least ten characters, the first ten lower-case hex. For
  // "0123456789abcdef 1200 a.ogg" the hash is "0123456789abcdef", the size 1200 and the name
  // "a.ogg".
  for (int i = 0; hash_ok && i < 10; ++i) hash_ok = is_lower_hex(hash[i]);
  for (const char* c = hash; hash_ok && c < hash_end; ++c)
    hash_ok = static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7f;
  if (!hash_ok) return syntax_error(source, " - bad or missing hash field for line:", line);
  while (!ends_word(*p)) ++p;  // a hash beyond 5999 characters is cut there

  while (is_blank(*p)) ++p;
  const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
  int size = 0;
  // A digit must follow the optional sign, so "+", "-x" or "x" fail here before text_to_int is
  // asked.
  if (*digits < '0' || *digits > '9' || !text_to_int(p, &size))
    return syntax_error(source, " - bad or missing file size for line:", line);
  while (!ends_word(*p)) ++p;

  while (is_blank(*p)) ++p;
  const char* name = p;
  // The name runs to the line feed or the end, and inner and trailing spaces are kept. A final CR
  // is dropped, so "h 5 my file.ogg\r\n" names "my file.ogg".
  const char* name_end = name + strcspn(name, "\n");
  if (name_end > name && name_end[-1] == '\r') --name_end;
  if (name_end == name) return syntax_error(source, " - missing file name for line:", line);

  *entry = make_entry(copy_range(name, name_end), copy_range(hash, hash_end), size);
  // A null entry here means memory ran short; make_entry has already logged it.
  return *entry ? 1 : 0;
}

int64_t mzu_file_manifest::line_size(const char* hash, int32_t size, const char* name) {
  // Uses the same format as write_to, so this count matches the bytes written. A failed format
  // counts as 0.
  const int length = snprintf(nullptr, 0, "%s %10d %s\n", hash, int(size), name);
  return length > 0 ? length : 0;
}

bool mzu_file_manifest::record_fits_a_line(const mzu_file_manifest_entry* entry) {
  // The reader keeps 1023 characters of a line and cannot tell a line of exactly that
  // length from a longer one, so the limit stays one below.
  static_assert(max_saved_line == file_line_size - 2, "the loader's line buffer");
  // line_size includes the line feed. A 20-character hash, the 10-wide size and a 990-character
  // name give 20+1+10+1+990 = 1022 characters, which fits; a 991-character name does not.
  return line_size(entry->hash, entry->size, entry->name) - 1 <= max_saved_line;
}

void mzu_file_manifest::append(mzu_file_manifest_entry* entry, mzu_file_manifest_entry** tail) {
  *tail = entry;
  // The caller advances tail after this call, so the list's order follows the order of the calls.
  index.add(entry);
  ++count;
  saved_bytes += line_size(entry->hash, entry->size, entry->name);
}

namespace {

// Opens the list file at path (a manifest or an exclude list, named so by what, read by
// where) as a bounded file, a link at its name followed or refused as links says. What
// stands there and is no file to read, or cannot be opened, is logged, with what becomes
// of it (passed), and left as it is. What the open gave; missing when nothing stands at
// the name, nor a folder to hold it.
vesk_open_status open_list_file(const char* path, int64_t max_bytes, vesk_links links,
                                const char* where, const char* what, const char* passed,
                                vesk_bounded_file& file) {
  if (!path) return vesk_open_status::missing;
  const char* leaf = nullptr;
  // A path too long to take apart leaves this errno as it is.
  errno = ENAMETOOLONG;
  const int folder = vesk_open_parent_folder(path, &leaf);
  vesk_open_status opened = vesk_open_status::missing;
  if (folder >= 0)
    opened = file.open(folder, leaf, max_bytes, links);
  else if (errno != ENOENT)
    opened = vesk_open_status::unopened;
  // Saved before close, which may change errno.
  const int error = errno;
  if (folder >= 0) close(folder);
  if (opened == vesk_open_status::unopened)
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_MANIFEST,
                      "Warning in %s, %s '%.900s' cannot be opened (%s); %s.", where, what, path,
                      strerror(error), passed);
  else if (opened != vesk_open_status::opened && opened != vesk_open_status::missing)
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_MANIFEST,
                      "Warning in %s, %s '%.900s' %s; %s, left in place.", where, what, path,
                      vesk_open_refusal(opened, links), passed);
  return opened;
}

}  // namespace

int mzu_file_manifest::load_file(const char* path, int64_t max_bytes) {
  const char* where = "mzu_file_manifest::load_file()";
  vesk_bounded_file file;
  // The updater's own file: no one may point it elsewhere.
  if (open_list_file(path, max_bytes, vesk_links::refuse, where, "manifest", "passed over",
                     file) != vesk_open_status::opened)
    return -1;
  // A file already over the bound at open is not read. The bound is checked again afterwards,
  // since reading can pass it. Entries appended before that stay in the manifest even though -1 is
  // returned.
  const int read = file.passed_bound() ? -1 : read_from(file.stream());
  if (file.passed_bound()) {
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_MANIFEST,
                      "Warning in %s, manifest '%.900s' is longer than %lld bytes; passed "
                      "over.",
                      where, path, static_cast<long long>(max_bytes));
    return -1;
  }
  return read;
}

int mzu_file_manifest::read_from(FILE* file) {
  mzu_file_manifest_entry** tail = &head;
  while (*tail) tail = &(*tail)->next;
  char line[file_line_size];
  int read = 0;
  while (fget_line(file, line, sizeof line) && !ferror(file)) {
    mzu_file_manifest_entry* entry = nullptr;
    // A syntax error stops the load. Entries appended before it stay.
    if (!parse_line("file manifest", line, &entry)) return -1;
    if (!entry) continue;
    append(entry, tail);
    tail = &entry->next;
    ++read;
  }
  return ferror(file) ? -1 : read;
}

mzu_file_manifest_entry* mzu_file_manifest::find(const char* name) const {
  if (!name) return nullptr;
  return static_cast<mzu_file_manifest_entry*>(index.find(name));
}

bool mzu_file_manifest::set(const char* name, const char* hash, int32_t size) {
  if (!name || !hash) return false;
  if (mzu_file_manifest_entry* entry = find(name)) {
    // The hash is copied first, so a failed copy leaves the entry as it was.
    char* copy = vesk_strdup(hash);
    if (!copy) return false;
    // The old line's bytes are removed before the hash and size change, and the new line's added
    // after, keeping saved_bytes exact.
    saved_bytes -= line_size(entry->hash, entry->size, entry->name);
    vesk_free_and_null(&entry->hash);
    entry->hash = copy;
    entry->size = size;
    saved_bytes += line_size(entry->hash, entry->size, entry->name);
    return true;
  }
  mzu_file_manifest_entry* entry = make_entry(vesk_strdup(name), vesk_strdup(hash), size);
  if (!entry) return false;
  // New names go in front, so the saved file lists them in the reverse order of their set calls.
  entry->next = head;
  head = entry;
  index.add(entry);
  ++count;
  saved_bytes += line_size(entry->hash, entry->size, entry->name);
  return true;
}

int mzu_file_manifest::prune(const char* directory) {
  // Walks by the link that points at each entry, so an entry is unlinked without tracking the
  // previous one.
  for (mzu_file_manifest_entry** link = &head; *link;) {
    mzu_file_manifest_entry* entry = *link;
    vesk_fixed_string path;
    if (directory && *directory) {
      path.append(directory);
      path.append("/");
    }
    path.append(entry->name);
    vesk_file_info info;
    // With directory "pack" and name "a.ogg" the path is "pack/a.ogg". A path too long for the
    // fixed string is removed as though its file were missing.
    if (!path.is_cut() && vesk_filename_get_file_info(path.text(), &info) && info.is_file &&
        info.size == entry->size) {
      link = &entry->next;
      continue;
    }
    *link = entry->next;
    // Leaves the index before the entry is freed.
    index.remove(entry);
    saved_bytes -= line_size(entry->hash, entry->size, entry->name);
    mzu_free_manifest_entry(entry);
    --count;
  }
  return count;
}

int mzu_file_manifest::save_file(const char* path) {
  vesk_atomic_file save;
  // A link planted at the manifest's name is replaced, never written through.
  bool ok = path && save.open(path, vesk_atomic_file::link_rule::replace) &&
            write_to(save.file()) && save.commit();
  if (ok) return 1;
  vesk_fixed_string message("Error in mzu_file_manifest::save_file() - unable to save file '");
  message.append(path ? path : "(null)");
  message.append("'.");
  log_manifest(message.text(), VESK_LOG_DATA_ERROR);
  return 0;
}

bool mzu_file_manifest::write_to(FILE* file) const {
  bool ok = fputs(saved_header, file) >= 0;
  for (const mzu_file_manifest_entry* entry = head; ok && entry; entry = entry->next) {
    size_t hash_length = strlen(entry->hash);
    // A hash shorter than 20 characters is only warned about; its line is still written.
    if (hash_length < 20)
      vesk_log_messagef(VESK_LOG_DATA_WARNING, VESK_MODULE_MANIFEST,
                        "Error in mzu_file_manifest::save_file(), file '%.900s' had short "
                        "hash len of %zu.\n",
                        entry->name, hash_length);
    // Writing stops at the first failed write.
    ok = fprintf(file, "%s %10d %s\n", entry->hash, int(entry->size), entry->name) > 0;
  }
  return ok;
}

namespace {

// Reads the next line of the stream as fget_line does (a line feed, a CR or a NUL ends it)
// and counts the line feeds passed in *line_feeds. The line's first size - 1 bytes are
// kept in line; the result is its whole length, or -1 at the end of the stream.
int64_t read_line(FILE* file, char* line, int size, int* line_feeds) {
  int c = getc(file);
  if (c == EOF) return -1;
  int64_t length = 0;
  while (c != EOF && c != '\0' && c != '\n' && c != '\r') {
    if (length < size - 1) line[length] = char(c);
    // Counts bytes past the buffer as well, so the caller sees a line's true length.
    ++length;
    c = getc(file);
  }
  line[length < size - 1 ? length : size - 1] = '\0';
  if (c == '\n') ++*line_feeds;
  return length;
}

}  // namespace

int mzu_exclude_list::load_file(const char* path) {
  const char* where = "mzu_exclude_list::load_file()";
  vesk_bounded_file list;
  // The player's own file, which they may keep elsewhere behind a link, as the settings.
  const vesk_open_status opened = open_list_file(path, max_file_bytes, vesk_links::follow,
                                                 where, "exclude list", "not read", list);
  if (opened != vesk_open_status::opened) {
    // A missing list leaves whole true. Anything that stood there and could not be read makes it
    // false.
    if (opened != vesk_open_status::missing) whole = false;
    return -1;
  }
  const int before = count;
  long_lines passed;
  const stop stopped = read_names(list.stream(), &passed);
  // Saved right after reading, before logging can change errno.
  const int error = errno;
  if (passed.count == 1)
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_MANIFEST,
                      "Warning in %s, exclude list '%.900s': line %d is longer than %d bytes; "
                      "the name on it is not read.",
                      where, path, passed.first, max_line_bytes);
  else if (passed.count > 1)
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_MANIFEST,
                      "Warning in %s, exclude list '%.900s': %d lines, the first line %d, are "
                      "longer than %d bytes; the names on them are not read.",
                      where, path, passed.count, passed.first, max_line_bytes);
  // Only one cause is logged. A passed byte bound comes first, since it may also be why reading
  // stopped.
  if (list.passed_bound()) {
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_MANIFEST,
                      "Warning in %s, exclude list '%.900s' is longer than %lld bytes; the "
                      "names past them are not read.",
                      where, path, static_cast<long long>(max_file_bytes));
  } else if (stopped == stop::names) {
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_MANIFEST,
                      "Warning in %s, exclude list '%.900s' names more than %d files; the "
                      "names past them are not read.",
                      where, path, max_names);
  } else if (stopped == stop::error) {
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_MANIFEST,
                      "Warning in %s, exclude list '%.900s' could not be read to its end (%s); "
                      "the names past the failed read are not read.",
                      where, path, strerror(error));
  } else if (stopped == stop::memory) {
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_MANIFEST,
                      "Warning in %s, exclude list '%.900s': memory ran short; the names past "
                      "it are not read.",
                      where, path);
  }
  if (stopped != stop::end || list.passed_bound() || passed.count > 0) whole = false;
  return count - before;
}

int mzu_exclude_list::read_from(FILE* file) {
  const int before = count;
  long_lines passed;
  // The stop reason and the long lines are dropped; only load_file reports them.
  read_names(file, &passed);
  return count - before;
}

mzu_exclude_list::stop mzu_exclude_list::read_names(FILE* file, long_lines* passed) {
  node** tail = &head;
  while (*tail) tail = &(*tail)->next;
  // One byte more than max_line_bytes, so a line of exactly that length is kept whole with its
  // NUL.
  char line[max_line_bytes + 1];
  int line_feeds = 0;
  for (;;) {
    // Taken before the read, since read_line counts the line feed that ends this line.
    const int number = line_feeds + 1;
    const int64_t length = read_line(file, line, sizeof line, &line_feeds);
    // A line that a failed read cut is not taken.
    if (length < 0 || ferror(file)) break;
    if (length > max_line_bytes) {
      if (passed->count++ == 0) passed->first = number;
      continue;
    }
    const char* name = line;
    while (is_blank(*name)) ++name;
    if (!*name || *name == '#') continue;
    // The limit is checked only when a name would be added, so blank or comment lines after the
    // last allowed name do not stop reading.
    if (count == max_names) return stop::names;
    char* copy = vesk_strdup(name);
    node* entry = copy ? new (std::nothrow) node{copy, nullptr} : nullptr;
    if (!entry) {
      vesk_free_and_null(&copy);
      return stop::memory;
    }
    *tail = entry;
    tail = &entry->next;
    ++count;
  }
  return ferror(file) ? stop::error : stop::end;
}

bool mzu_exclude_list::is_excluded(const char* name) const {
  if (!name) return false;
  for (const node* entry = head; entry; entry = entry->next)
    if (strcmp(entry->name, name) == 0) return true;
  return false;
}

void mzu_exclude_list::clear() {
  // Resets whole, so read_whole() reports only the loads made after this call.
  whole = true;
  while (head) {
    node* next = head->next;
    vesk_free_and_null(&head->name);
    delete head;
    head = next;
  }
  count = 0;
}
