#include "net/file_updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "foundation/atomic_file.h"
#include "foundation/bounded_file.h"
#include "foundation/files.h"
#include "foundation/fixed_string.h"
#include "foundation/log.h"
#include "foundation/random.h"
#include "foundation/relative_names.h"
#include "foundation/text.h"
#include "foundation/update_names.h"
#include "net/http_downloader.h"

namespace {

int64_t monotonic_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void replace_text(char** field, const char* text) {
  vesk_free_and_null(field);
  *field = vesk_strdup(text);
}

// The name as it may be shown: control characters and bytes of a broken name as \xNN.
void printable_name(const char* name, vesk_fixed_string& out) {
  static const char hex[] = "0123456789abcdef";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    if (*p < 0x20 || *p == 0x7f || *p == '\\') {
      out.append('\\');
      out.append('x');
      out.append(hex[*p >> 4]);
      out.append(hex[*p & 15]);
    } else {
      out.append(char(*p));
    }
  }
}

// A file's name as it goes into a request's path: every byte outside "!" to "~" and the
// three a web server reads as no part of a path ("%" starts an escape, "?" a query, "#" a
// fragment) as "%" and two lower-case hexadecimal digits.
void append_to_path(vesk_fixed_string& path, const char* name) {
  static const char hex[] = "0123456789abcdef";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    if (*p >= '!' && *p <= '~' && *p != '%' && *p != '?' && *p != '#') {
      path.append(char(*p));
    } else {
      path.append('%');
      path.append(hex[*p >> 4]);
      path.append(hex[*p & 15]);
    }
  }
}

void free_records(mzu_file_manifest_entry* records) {
  while (records) {
    mzu_file_manifest_entry* next = records->next;
    mzu_free_manifest_entry(records);
    records = next;
  }
}

// The temporary folder (see vesk_open_parent_folder); a link in its place is reported.
int open_temp_folder(const char* path, const char** leaf) {
  vesk_fixed_string folder;
  const int fd = vesk_open_parent_folder(path, leaf, &folder);
  struct stat info;
  if (fd < 0 && lstat(folder.text(), &info) == 0 && S_ISLNK(info.st_mode))
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_MANIFEST,
                      "Error in mzu_file_updater, temporary folder '%.900s' is a symbolic link, "
                      "refused.",
                      folder.text());
  return fd;
}

// A new file in the folder, named leaf + "-" + six random characters and created afresh
// (O_CREAT|O_EXCL|O_NOFOLLOW), so nothing planted there is ever opened. Its descriptor and
// *name; -1 when it cannot be made.
int create_temp_file(int folder_fd, const char* leaf, vesk_fixed_string& name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    name.clear();
    name.append(leaf);
    name.append('-');
    vesk_random_base32_string(name, 6);
    if (name.is_cut()) return -1;
    int fd = openat(folder_fd, name.text(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Whether name is one create_temp_file makes for leaf: leaf, "-", six base-32 characters.
bool is_temp_file_name(const char* name, const char* leaf) {
  const size_t leaf_length = strlen(leaf);
  if (strncmp(name, leaf, leaf_length) != 0 || name[leaf_length] != '-') return false;
  const char* suffix = name + leaf_length + 1;
  for (int i = 0; i < 6; ++i)
    if (!((suffix[i] >= '0' && suffix[i] <= '9') || (suffix[i] >= 'a' && suffix[i] <= 'v')))
      return false;
  return suffix[6] == '\0';
}

}  // namespace

// The state of one list download: the inflater, the line being assembled and the records
// parsed so far, in order.
struct http_fetch_remote_manifest_data {
  static constexpr int out_size = 64 * 1024;

  mzu_file_updater* updater = nullptr;
  z_stream stream = {};
  bool stream_open = false;
  bool stream_ended = false;
  int64_t inflated = 0;
  unsigned char* out = nullptr;
  char line[vesk_fixed_string::capacity] = {};
  int line_length = 0;
  bool line_has_nul = false;
  mzu_file_manifest_entry* records = nullptr;
  mzu_file_manifest_entry** tail = &records;
  int count = 0;
  bool over_cap = false;  // entries beyond max_list_entries were ignored

  ~http_fetch_remote_manifest_data() {
    if (stream_open) inflateEnd(&stream);
    delete[] out;
    free_records(records);
  }

  static int download_data_callback(void* user, const char* bytes, int length);
  static void download_progress(void* user, int32_t received, int32_t expected);
  bool split(const unsigned char* bytes, int length);
  bool end_line();
  void fail_list() {
    free_records(records);
    records = nullptr;
    tail = &records;
    count = 0;
  }
};

bool http_fetch_remote_manifest_data::end_line() {
  line[line_length] = '\0';
  bool had_nul = line_has_nul;
  line_length = 0;
  line_has_nul = false;
  if (had_nul) {
    // The name would be cut at the NUL: the line is malformed.
    vesk_log_message("Syntax error in downloaded data - NUL byte in line:", VESK_LOG_DATA_ERROR,
                     VESK_MODULE_MANIFEST);
    vesk_log_message(line, VESK_LOG_DATA_ERROR, VESK_MODULE_MANIFEST);
    return false;
  }
  mzu_file_manifest_entry* entry = nullptr;
  if (!mzu_file_manifest::parse_line("downloaded data", line, &entry)) return false;
  if (entry && count >= mzu_file_updater::max_list_entries) {
    mzu_free_manifest_entry(entry);
    if (!over_cap)
      updater->message("File list holds more than %d entries; the rest are ignored.",
                       mzu_file_updater::max_list_entries);
    over_cap = true;
  } else if (entry) {
    *tail = entry;
    tail = &entry->next;
    ++count;
  }
  return true;
}

bool http_fetch_remote_manifest_data::split(const unsigned char* bytes, int length) {
  for (int i = 0; i < length; ++i) {
    char c = char(bytes[i]);
    if (c == '\n') {
      if (!end_line()) {
        fail_list();
        return false;
      }
    } else if (c == '\0') {
      line_has_nul = true;
    } else if (line_length < vesk_fixed_string::max_length) {
      line[line_length++] = c;
    }
  }
  return true;
}

int http_fetch_remote_manifest_data::download_data_callback(void* user, const char* bytes,
                                                            int length) {
  auto* self = static_cast<http_fetch_remote_manifest_data*>(user);
  if (self->stream_ended) return 1;  // bytes after the end of the compressed stream
  self->stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
  self->stream.avail_in = uInt(length);
  for (;;) {
    self->stream.next_out = self->out;
    self->stream.avail_out = out_size;
    int result = inflate(&self->stream, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
      vesk_log_message("Error in http_fetch_remote_manifest_data::download_data_callback(), ZLip "
                       "inflate failed?",
                       VESK_LOG_ERROR, VESK_MODULE_MANIFEST);
      return 0;
    }
    int produced = out_size - int(self->stream.avail_out);
    self->inflated += produced;
    if (self->inflated > mzu_file_updater::max_list_bytes) {
      vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_MANIFEST,
                        "Error in http_fetch_remote_manifest_data::download_data_callback(), "
                        "file list larger than %d bytes, giving up.",
                        mzu_file_updater::max_list_bytes);
      return 0;
    }
    if (!self->split(self->out, produced)) return 0;
    if (result == Z_STREAM_END) {
      self->stream_ended = true;
      return 1;
    }
    // More output may wait while the buffer came back full; otherwise the input is used up.
    if (self->stream.avail_out != 0 && self->stream.avail_in == 0) return 1;
    if (result == Z_BUF_ERROR) return 1;
  }
}

void http_fetch_remote_manifest_data::download_progress(void* user, int32_t received,
                                                        int32_t expected) {
  mzu_file_updater* updater = static_cast<http_fetch_remote_manifest_data*>(user)->updater;
  if (updater->file_progress_callback)
    updater->file_progress_callback(updater->user, received, expected);
}

mzu_file_updater::~mzu_file_updater() {
  vesk_free_and_null(&manifest_path);
  vesk_free_and_null(&temp_file_path);
  vesk_free_and_null(&destination_path);
}

void mzu_file_updater::report(message_callback_type callback, const char* format,
                              va_list arguments) {
  if (!callback) return;
  char text[8192];
  vsnprintf(text, sizeof text, format, arguments);
  callback(user, text);
}

void mzu_file_updater::message(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  report(message_callback, format, arguments);
  va_end(arguments);
}

void mzu_file_updater::notice(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  report(notice_callback ? notice_callback : message_callback, format, arguments);
  va_end(arguments);
}

void mzu_file_updater::leave(const char* name, const char* why) {
  if (++files_left <= max_named_left)
    notice("Leaving file '%s' as it stands - %s", name, why);
  else
    message("Leaving file '%s' as it stands - %s", name, why);
}

int mzu_file_updater::set_destination_path(const char* path) {
  if (!path || !vesk_create_and_check_writeable_directory(path, 0700)) return 0;
  replace_text(&destination_path, path);
  return 1;
}

int mzu_file_updater::set_temp_file(const char* path) {
  if (!path || !vesk_recursive_mkdir(path, 0700)) return 0;
  const char* leaf = nullptr;
  int folder = open_temp_folder(path, &leaf);
  if (folder < 0) return 0;
  vesk_fixed_string name;
  int probe = create_temp_file(folder, leaf, name);
  if (probe >= 0) {
    close(probe);
    unlinkat(folder, name.text(), 0);
  }
  close(folder);
  if (probe < 0) return 0;
  replace_text(&temp_file_path, path);
  return 1;
}

int mzu_file_updater::remove_leftover_temp_files() {
  if (!temp_file_path) return -1;
  const char* leaf = nullptr;
  int folder = open_temp_folder(temp_file_path, &leaf);
  if (folder < 0) return -1;
  int removed = vesk_remove_files_named(folder, leaf, is_temp_file_name);
  close(folder);
  if (removed < 0) return -1;
  // A save of the manifest killed before its rename leaves its temporary file beside it.
  if (manifest_path) {
    folder = vesk_open_parent_folder(manifest_path, &leaf);
    const int saves = folder >= 0 ? vesk_remove_files_named(folder, leaf,
                                                       vesk_atomic_file::is_temporary_name)
                                  : -1;
    if (folder >= 0) close(folder);
    if (saves < 0) return -1;
    removed += saves;
  }
  if (removed) message("Removed %d temporary files left by an earlier update.", removed);
  return removed;
}

int mzu_file_updater::load_manifest(const char* path) {
  if (!path) return 0;
  replace_text(&manifest_path, path);
  if (!destination_path) {
    vesk_log_message("Error in mzu_file_updater::load_manifest(), no destination path set.",
                     VESK_LOG_MISUSE, VESK_MODULE_MANIFEST);
    return 0;
  }
  int loaded = read_manifest(path);
  if (loaded >= 0 && verbose)
    message("Loaded %d entries from current manifest file '%s'.", loaded, path);
  if (manifest.get_count() > 100) message("Checking %d files for updates...", manifest.get_count());
  // Even a manifest cut short by a bad line keeps only entries whose files are in place.
  int before = manifest.get_count();
  int kept = manifest.prune(destination_path);
  if (kept < before && verbose) message("Some files were deleted.  Only %d entries remain.", kept);
  return loaded >= 0 ? 1 : 0;
}

int mzu_file_updater::read_manifest(const char* path) {
  const char* leaf = nullptr;
  const int folder = vesk_open_parent_folder(path, &leaf);
  if (folder < 0) return -1;
  const int64_t largest = mzu_folder_budget::largest_manifest(max_folder_bytes);
  vesk_bounded_file file;
  // The updater's own file: no one may point it elsewhere.
  const vesk_bounded_file::status opened = file.open(folder, leaf, largest, vesk_links::refuse);
  int read = -1;
  char trouble[160] = "";
  if (opened == vesk_bounded_file::status::link ||
      opened == vesk_bounded_file::status::not_a_file) {
    snprintf(trouble, sizeof trouble, "%s", vesk_open_refusal(opened, vesk_links::refuse));
  } else if (opened == vesk_bounded_file::status::opened) {
    if (!file.passed_bound()) read = manifest.read_from(file.stream());
    // One that grew past the bound while it was read is as one that long at the open:
    // what was read of it goes too.
    if (file.passed_bound()) {
      manifest.clear();
      read = -1;
      // A file whose length says less than it holds is named by the bound alone.
      const int64_t size = file.size();
      if (size > largest)
        snprintf(trouble, sizeof trouble,
                 "holds %lld bytes, more than the %lld a manifest can reach within the "
                 "folder's limit",
                 static_cast<long long>(size), static_cast<long long>(largest));
      else
        snprintf(trouble, sizeof trouble,
                 "is longer than the %lld bytes a manifest can reach within the folder's limit",
                 static_cast<long long>(largest));
    }
  }
  // The updater's own file, rebuilt by its next save: kept aside it would still count
  // against the folder's limit, so it goes (a link's target stays as it is).
  if (trouble[0]) {
    if (unlinkat(folder, leaf, 0) == 0)
      vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_MANIFEST,
                        "Warning in mzu_file_updater::load_manifest(), manifest '%.900s' %s; "
                        "removed it, a new one is begun.",
                        path, trouble);
    else
      vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_MANIFEST,
                        "Warning in mzu_file_updater::load_manifest(), manifest '%.900s' %s "
                        "and cannot be removed (%s).",
                        path, trouble, strerror(errno));
  }
  close(folder);
  return read;
}

int mzu_file_updater::load_exclude_list(const char* path) {
  static_assert(mzu_exclude_list::max_names >= max_list_entries,
                "every name a list may hold can be excluded");
  int loaded = exclude_list.load_file(path);
  if (loaded < 0) return 0;
  if (verbose) message("Loaded %d entries from current exclude manifest file '%s'.", loaded, path);
  return 1;
}

void mzu_file_updater::limit(vesk_http_downloader& downloader, int64_t max_bytes) const {
  downloader.max_bytes = max_bytes;
  downloader.read_timeout_ms = read_timeout_ms;
  downloader.stall_limit_ms = stall_limit_ms;
  downloader.deadline_base_ms = deadline_base_ms;
  downloader.deadline_min_rate = deadline_min_rate;
  downloader.latest_end_ms = run_ends_at_ms;
  downloader.clock_ms = clock_ms;
}

int64_t mzu_file_updater::now_ms() const { return clock_ms ? clock_ms() : monotonic_ms(); }

bool mzu_file_updater::out_of_time() const {
  return run_ends_at_ms >= 0 && now_ms() >= run_ends_at_ms;
}

int mzu_file_updater::fetch_remote_manifest(const char* host, const char* path,
                                            mzu_file_manifest_entry** records, bool* cut) {
  *records = nullptr;
  *cut = false;
  http_fetch_remote_manifest_data state;
  state.updater = this;
  state.out = new (std::nothrow) unsigned char[http_fetch_remote_manifest_data::out_size];
  if (!state.out) return -1;
  // Window bits 15 + 32: a zlib or a gzip header, whichever comes.
  if (inflateInit2(&state.stream, 47) != Z_OK) return -1;
  state.stream_open = true;

  vesk_http_downloader downloader;
  if (!downloader.set_connection(host, port, 0)) return -1;
  downloader.data_callback = http_fetch_remote_manifest_data::download_data_callback;
  downloader.progress_callback = http_fetch_remote_manifest_data::download_progress;
  downloader.user = &state;
  limit(downloader, max_list_bytes);
  if (!downloader.download(host, path)) return -1;
  if (!state.stream_ended) {
    vesk_log_message("Error in mzu_file_updater::fetch_remote_manifest(), the compressed list "
                     "ended early.",
                     VESK_LOG_ERROR, VESK_MODULE_MANIFEST);
    return -1;
  }
  // The last line counts without its line feed.
  if (state.line_length || state.line_has_nul) {
    if (!state.end_line()) return -1;
  }
  *records = state.records;
  state.records = nullptr;
  *cut = state.over_cap;
  return state.count;
}

int mzu_file_updater::run(const char* host, const char* root, const char* list_name) {
  if (!manifest_path) {
    message("No manifest filename set.");
    return result_no_manifest;
  }
  if (!temp_file_path) {
    message("No temporary download filename set.");
    return result_no_temp_file;
  }
  if (!destination_path) {
    message("No destination path set to store downloaded files.");
    return result_no_destination;
  }
  if (stopped) return result_stopped;
  run_ends_at_ms = now_ms() + max_run_ms;
  vesk_fixed_string list_path(root ? root : "");
  list_path.append("/");
  list_path.append(list_name ? list_name : "");
  mzu_file_manifest_entry* records = nullptr;
  bool list_cut = false;
  int count = host && !list_path.is_cut()
                  ? fetch_remote_manifest(host, list_path.text(), &records, &list_cut)
                  : -1;
  if (count < 0) {
    message("Error fetching update file '%s' from remote server, aborting update.",
            list_path.text());
    return result_fetch_failed;
  }
  if (stopped) {
    free_records(records);
    return result_stopped;
  }
  if (verbose) message("Retrieved %d records from remote server.", count);
  // A list that stands but was not read whole may name any file the player keeps: none
  // that stands is replaced in this run, while the files that are absent may come.
  keep_what_stands = !exclude_list.read_whole();
  files_left = 0;
  if (keep_what_stands)
    notice("The exclude list was not read whole: no file that stands in '%s' is replaced "
            "in this update.",
            destination_path);

  // The records that need an update move, in order, to their own list. A name's first
  // record rules: the later ones of that name are passed over, so no file is asked for
  // twice in an attempt.
  mzu_file_manifest_entry* wanted = nullptr;
  mzu_file_manifest_entry** wanted_tail = &wanted;
  int wanted_count = 0;
  mzu_entry_name_index first_records;
  int repeated = 0;
  for (mzu_file_manifest_entry** link = &records; *link;) {
    mzu_file_manifest_entry* record = *link;
    const char* reason = nullptr;
    bool needed = false;
    const bool repeat = first_records.find(record->name) != nullptr;
    // Should memory be short, a later record of the name is merely taken as a new one.
    if (!repeat) first_records.add(record);
    if (repeat) {
      ++repeated;
    } else if (!vesk_update_name_is_allowed(record->name, &reason)) {
      refuse_name(record->name, reason);
    } else if (!mzu_file_manifest::record_fits_a_line(record)) {
      // The manifest would read it back cut, and the file would be fetched every run.
      message("Refusing file name '%.200s...' - a record longer than %d characters.",
              record->name, mzu_file_manifest::max_saved_line);
    } else if (exclude_list.is_excluded(record->name)) {
      message("Skipping file '%s'.", record->name);
    } else if (const mzu_file_manifest_entry* local = manifest.find(record->name)) {
      needed = local->size != record->size || strcmp(local->hash, record->hash) != 0;
      if (needed && verbose)
        message("Expected %8d, %s Previous %8d, %s - file '%s'", int(record->size), record->hash,
                int(local->size), local->hash, record->name);
    } else {
      needed = true;
      if (verbose) message("File '%s' missing, should update.", record->name);
    }
    if (needed && keep_what_stands && stands_in_destination(record->name)) {
      leave(record->name, "the exclude list was not read whole and may name it.");
      needed = false;
    }
    if (needed && (!file_filter_callback || file_filter_callback(record->name))) {
      *link = record->next;
      record->next = nullptr;
      *wanted_tail = record;
      wanted_tail = &record->next;
      ++wanted_count;
    } else {
      link = &record->next;
    }
  }
  free_records(records);  // the index is not read again
  if (repeated)
    message("%d records name a file an earlier record of the list names; only the first "
            "counts.",
            repeated);
  int result = result_ok;
  if (!wanted_count) {
    if (verbose) message("Everything appears to be up to date already.");
  } else {
    if (wanted_count == 1)
      message("One file to update.");
    else
      message("%d files to update.", wanted_count);
    result = update_files(host, root ? root : "", wanted);
    free_records(wanted);
  }
  if (files_left > max_named_left)
    notice("%d files in all were left as they stand in this update; the first %d are named "
           "above.",
           files_left, max_named_left);
  // The entries beyond the cap were not looked at: the update is not complete.
  return result == result_ok && list_cut ? result_files_failed : result;
}

int mzu_file_updater::update_files(const char* host, const char* root,
                                   mzu_file_manifest_entry* records) {
  if (!temp_file_path) {
    message("No temporary download filename set.");
    return result_no_temp_file;
  }
  char* temp = vesk_strdup(temp_file_path);
  int probed = temp && set_temp_file(temp);
  vesk_free_and_null(&temp);
  if (!probed) {
    message("Temporary file unwriteable.");
    return result_unwritable;
  }
  if (!destination_path) {
    message("No destination path set to store downloaded files.");
    return result_no_destination;
  }
  int destination_fd = -1;
  if (vesk_create_and_check_writeable_directory(destination_path, 0700))
    destination_fd = open(destination_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (destination_fd < 0) {
    message("Download base path appears to be unwriteable.");
    return result_unwritable;
  }
  const char* temp_leaf = nullptr;
  int temp_fd = open_temp_folder(temp_file_path, &temp_leaf);
  if (temp_fd < 0) {
    close(destination_fd);
    message("Temporary file unwriteable.");
    return result_unwritable;
  }

  files_to_update = 0;
  for (const mzu_file_manifest_entry* record = records; record; record = record->next) {
    bytes_total += record->size;
    ++files_to_update;
  }
  {
    std::lock_guard<std::mutex> lock(record_mutex);
    manifest_changed = 0;
    manifest_unsaved = false;
    last_save_ms = now_ms();
  }
  count_destination(destination_fd);
  int failed = 0;
  int failed_in_a_row = 0;
  bool stopped_early = false;
  for (const mzu_file_manifest_entry* record = records; record && !manifest_unsaved && !stopped;
       record = record->next) {
    if (out_of_time()) {
      message("Update stopped: it ran for its limit of %lld seconds; the rest waits for the "
              "next attempt.",
              static_cast<long long>(max_run_ms / 1000));
      stopped_early = true;
      break;
    }
    // A name that no file can stand at is refused for this attempt, like a refused name:
    // its body is not asked for, and the attempt does not fail for it.
    const mzu_folder_budget::place place = budget.survey(destination_fd, record->name);
    outcome result = outcome::refused;
    if (place.refusal || place.refused_by_file_system) {
      refuse_name(record->name, place.refusal, place.refused_by_file_system);
    } else if (!within_bounds(destination_fd, record, place)) {
      ++failed;
      continue;
    } else {
      result = update_one(host, root, destination_fd, temp_fd, record);
    }
    if (result == outcome::refused) {
      --files_to_update;
      bytes_total -= record->size;
      report_overall();
      continue;
    }
    if (result == outcome::failed) {
      if (stopped) break;
      ++failed;
      if (++failed_in_a_row < max_failures_in_a_row) continue;
      message("Update stopped: %d files in a row failed; the rest waits for the next attempt.",
              failed_in_a_row);
      stopped_early = true;
      break;
    }
    failed_in_a_row = 0;
    ++files_updated;
    save_manifest_if_due();
    report_overall();
  }
  close(temp_fd);
  close(destination_fd);
  bool saved = false;
  bool failed_save = false;
  {
    std::lock_guard<std::mutex> lock(record_mutex);
    if (manifest_changed && !manifest_unsaved) {
      failed_save = !save_manifest_locked();
      saved = !failed_save;
      manifest_changed = 0;
    }
  }
  if (failed_save) message("Error - unable to save manifest file.  Bailing out.");
  if (saved && verbose) message("Saving file manifest due to completion.");
  if (manifest_unsaved) return result_manifest_unsaved;
  if (stopped) return result_stopped;
  if (stopped_early) return result_files_failed;
  if (failed) {
    message("%d of %d files could not be updated.", failed, files_to_update);
    return result_files_failed;
  }
  return result_ok;
}

// What the destination holds now, counted once per run before the first file; the budget
// keeps the count as files and folders come.
void mzu_file_updater::count_destination(int destination_fd) {
  switch (budget.count(destination_fd, max_folder_bytes, manifest_path, manifest)) {
    case vesk_tree_count::counted:
    case vesk_tree_count::past_bound:
      return;
    case vesk_tree_count::too_deep:
      message("Unable to count what '%s' holds: it has folders more than %d deep; no file is "
              "fetched until they are gone.",
              destination_path, mzu_folder_budget::max_count_depth);
      return;
    case vesk_tree_count::unreadable:
      message("Unable to count what '%s' holds: a folder in it cannot be read; no file is "
              "fetched until it can.",
              destination_path);
      return;
  }
}

bool mzu_file_updater::stands_in_destination(const char* name) const {
  vesk_fixed_string path(destination_path);
  path.append('/');
  path.append(name);
  struct stat info;
  if (path.is_cut()) return true;
  return lstat(path.text(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

void mzu_file_updater::refuse_name(const char* name, const char* reason, int error) {
  vesk_fixed_string shown;
  printable_name(name, shown);
  if (error)
    message("Refusing file name '%s' - a name the file system refuses (%s).", shown.text(),
            strerror(error));
  else
    message("Refusing file name '%s' - %s.", shown.text(), reason);
}

bool mzu_file_updater::within_bounds(int destination_fd, const mzu_file_manifest_entry* record,
                                     const mzu_folder_budget::place& place) {
  const char* name = record->name;
  struct statvfs disk;
  if (record->size > max_file_bytes) {
    message("Unable to update file '%s' - %d bytes is more than the %d a file may have.", name,
            int(record->size), int(max_file_bytes));
  } else if (!budget.is_counted()) {
    message("Unable to update file '%s' - what the folder holds cannot be counted.", name);
  } else if (!budget.fits(*record, place, manifest)) {
    message("Unable to update file '%s' - the folder would pass its limit of %lld bytes.", name,
            static_cast<long long>(max_folder_bytes));
  } else if (fstatvfs(destination_fd, &disk) != 0 ||
             uint64_t(disk.f_bavail) * disk.f_frsize <
                 uint64_t(record->size > 0 ? record->size : 0) + uint64_t(min_free_bytes)) {
    message("Unable to update file '%s' - not enough free disk space.", name);
  } else {
    return true;
  }
  bytes_tried += record->size;
  report_overall();
  return false;
}

mzu_file_updater::outcome mzu_file_updater::update_one(const char* host, const char* root,
                                                       int destination_fd, int temp_fd,
                                                       const mzu_file_manifest_entry* record) {
  const char* name = record->name;
  if (verbose) message("Updating file '%s'.", name);
  // The folders made or grown on the way count whatever becomes of the file.
  const int64_t folders_before = budget.folders_on_the_way(destination_fd, name);
  const outcome result = fetch_and_place(host, root, destination_fd, temp_fd, record);
  budget.folders_grew(folders_before, budget.folders_on_the_way(destination_fd, name));
  return result;
}

mzu_file_updater::outcome mzu_file_updater::fetch_and_place(
    const char* host, const char* root, int destination_fd, int temp_fd,
    const mzu_file_manifest_entry* record) {
  const char* name = record->name;
  const char* leaf = nullptr;
  int parent_fd = vesk_open_parent_directory(destination_fd, name, true, &leaf);
  const int error = errno;
  if (parent_fd < 0 && vesk_error_is_the_names(error)) {
    refuse_name(name, nullptr, error);
    return outcome::refused;
  }
  if (parent_fd < 0) {
    message("Unable to update file '%s' - cannot create directory.", name);
    return outcome::failed;
  }
  // A name nothing stands at yet: whether the file system takes it is known only by trying,
  // and is tried before the body is asked for. Only an error that says the name is wrong
  // refuses it; any other (no permission, a full disk, a quota, too many open files) fails
  // the file, to be tried again soon.
  struct stat info;
  if (fstatat(parent_fd, leaf, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    const int probe =
        openat(parent_fd, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int probe_error = errno;
    if (probe >= 0) {
      close(probe);
      unlinkat(parent_fd, leaf, 0);
    } else if (probe_error != EEXIST) {
      close(parent_fd);
      if (vesk_error_is_the_names(probe_error)) {
        refuse_name(name, nullptr, probe_error);
        return outcome::refused;
      }
      message("Unable to update file '%s' - cannot create it (%s).", name,
              strerror(probe_error));
      return outcome::failed;
    }
  }
  const char* temp_leaf = strrchr(temp_file_path, '/');
  temp_leaf = temp_leaf ? temp_leaf + 1 : temp_file_path;
  vesk_fixed_string temp_name;
  int fd = create_temp_file(temp_fd, temp_leaf, temp_name);
  if (fd < 0) {
    message("Unable to update file '%s' - cannot create a temporary file.", name);
    close(parent_fd);
    return outcome::failed;
  }
  vesk_fixed_string url(root);
  if (name[0] != '/') url.append("/");
  append_to_path(url, name);
  if (verbose) message("Starting download of file '%s'.", url.text());

  vesk_http_downloader downloader;
  downloader.progress_callback = download_progress;
  downloader.user = this;
  // A body beyond the listed size is not the listed file.
  limit(downloader, record->size < 0 ? 0 : record->size);
  current_file_bytes = 0;
  bool downloaded = !url.is_cut() && downloader.set_connection(host, port, 0) &&
                    downloader.download_to_descriptor(host, url.text(), fd, temp_name.text());
  bytes_tried += record->size;
  if (verbose) message("Received %10.0f / %10.0f bytes.", bytes_tried, bytes_total);
  bool placed = false;
  if (!downloaded) {
    message("Unable to update file '%s' - download failed.", name);
  } else {
    long long size = fstat(fd, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
    if (size != record->size) {
      message("Unable to update file '%s' - received %lld bytes, expected %d.", name, size,
              int(record->size));
    } else {
      placed = place(fd, temp_fd, temp_name.text(), parent_fd, leaf, record);
    }
  }
  if (!placed) unlinkat(temp_fd, temp_name.text(), 0);
  close(fd);
  close(parent_fd);
  return placed ? outcome::placed : outcome::failed;
}

// Moves a whole download (open as fd) into place and records it, unless the run was
// stopped: what stop_and_save saved must stay the last word.
bool mzu_file_updater::place(int fd, int temp_fd, const char* temp_name, int parent_fd,
                             const char* leaf, const mzu_file_manifest_entry* record) {
  struct stat info;
  const int64_t replaced =
      fstatat(parent_fd, leaf, &info, AT_SYMLINK_NOFOLLOW) == 0 ? budget.charge_of(info) : 0;
  bool renamed;
  int rename_error = 0;
  {
    std::lock_guard<std::mutex> lock(record_mutex);
    if (stopped) return false;
    // The rename replaces the old file in one step; it is never removed first. While the
    // exclude list is not known whole, a file that came meanwhile is not replaced at all.
    renamed = (keep_what_stands
                   ? renameat2(temp_fd, temp_name, parent_fd, leaf, RENAME_NOREPLACE)
                   : renameat(temp_fd, temp_name, parent_fd, leaf)) == 0;
    rename_error = errno;
    if (renamed) {
      manifest.set(record->name, record->hash, record->size);
      manifest_changed = 1;
    }
  }
  if (!renamed && keep_what_stands && rename_error == EEXIST) {
    leave(record->name,
          "it came while it was fetched, and the exclude list was not read whole and may name "
          "it.");
    return false;
  }
  if (!renamed) {
    message("Unable to update file '%s' - cannot write new version.", record->name);
    return false;
  }
  budget.placed(fd, record->size, replaced, manifest);
  return true;
}

void mzu_file_updater::download_progress(void* user, int32_t received, int32_t expected) {
  auto* self = static_cast<mzu_file_updater*>(user);
  if (self->file_progress_callback) self->file_progress_callback(self->user, received, expected);
  if (received == expected) {
    self->current_file_bytes = 0;
    return;
  }
  self->current_file_bytes = received;
  self->save_manifest_if_due();
  if (self->overall_progress_callback)
    self->overall_progress_callback(self->user, self->bytes_tried + self->current_file_bytes,
                                    self->bytes_total);
}

void mzu_file_updater::report_overall() {
  if (overall_progress_callback) overall_progress_callback(user, bytes_tried, bytes_total);
}

void mzu_file_updater::save_manifest_if_due() {
  const int64_t now = now_ms();
  bool saved = false;
  bool failed = false;
  {
    std::lock_guard<std::mutex> lock(record_mutex);
    if (manifest_unsaved || (manifest_changed && now - last_save_ms <= 10000)) return;
    if (manifest_changed) {
      failed = !save_manifest_locked();
      saved = !failed;
      manifest_changed = 0;
    }
    last_save_ms = now;
  }
  if (failed) message("Error - unable to save manifest file.  Bailing out.");
  if (saved && verbose) message("Saving file manifest.");
}

void mzu_file_updater::stop_and_save() {
  bool failed = false;
  {
    std::lock_guard<std::mutex> lock(record_mutex);
    stopped = true;
    if (manifest_changed && !manifest_unsaved) {
      failed = !save_manifest_locked();
      manifest_changed = 0;
    }
  }
  if (failed) message("Error - unable to save manifest file.  Bailing out.");
}

// With record_mutex held. A failed save stops the run: the files moved into place since
// the last save are no longer recorded, and would be fetched again by every later run.
bool mzu_file_updater::save_manifest_locked() {
  if (manifest.save_file(manifest_path)) return true;
  manifest_unsaved = true;
  return false;
}
