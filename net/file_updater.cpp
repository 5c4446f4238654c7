#include "net/file_updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "foundation/files.h"
#include "foundation/fixed_string.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "net/http_downloader.h"
#include "foundation/relative_names.h"

namespace {

void (*fatal_exit_hook)() = nullptr;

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

void free_records(mzu_file_manifest_entry* records) {
  while (records) {
    mzu_file_manifest_entry* next = records->next;
    mzu_free_manifest_entry(records);
    records = next;
  }
}

}  // namespace

void mzu_set_fatal_exit_hook(void (*hook)()) { fatal_exit_hook = hook; }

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
  if (entry) {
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

void mzu_file_updater::message(const char* format, ...) {
  if (!message_callback) return;
  char text[8192];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  message_callback(user, text);
}

int mzu_file_updater::set_destination_path(const char* path) {
  if (!path || !vesk_create_and_check_writeable_directory(path, 0700)) return 0;
  replace_text(&destination_path, path);
  return 1;
}

int mzu_file_updater::set_temp_file(const char* path) {
  if (!path || !vesk_recursive_mkdir(path, 0700)) return 0;
  FILE* probe = fopen(path, "wb");
  if (!probe) return 0;
  fclose(probe);
  replace_text(&temp_file_path, path);
  return 1;
}

int mzu_file_updater::load_manifest(const char* path) {
  if (!path) return 0;
  replace_text(&manifest_path, path);
  if (!destination_path) {
    vesk_log_message("Error in mzu_file_updater::load_manifest(), no destination path set.",
                     VESK_LOG_MISUSE, VESK_MODULE_MANIFEST);
    return 0;
  }
  int loaded = manifest.load_file(path);
  if (loaded >= 0 && verbose)
    message("Loaded %d entries from current manifest file '%s'.", loaded, path);
  if (manifest.get_count() > 100) message("Checking %d files for updates...", manifest.get_count());
  // Even a manifest cut short by a bad line keeps only entries whose files are in place.
  int before = manifest.get_count();
  int kept = manifest.prune(destination_path);
  if (kept < before && verbose) message("Some files were deleted.  Only %d entries remain.", kept);
  return loaded >= 0 ? 1 : 0;
}

int mzu_file_updater::load_exclude_list(const char* path) {
  int loaded = exclude_list.load_file(path);
  if (loaded < 0) return 0;
  if (verbose) message("Loaded %d entries from current exclude manifest file '%s'.", loaded, path);
  return 1;
}

int mzu_file_updater::fetch_remote_manifest(const char* host, const char* path,
                                            mzu_file_manifest_entry** records) {
  *records = nullptr;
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
  downloader.max_bytes = max_list_bytes;
  downloader.read_timeout_ms = read_timeout_ms;
  downloader.stall_limit_ms = stall_limit_ms;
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
  vesk_fixed_string list_path(root ? root : "");
  list_path.append("/");
  list_path.append(list_name ? list_name : "");
  mzu_file_manifest_entry* records = nullptr;
  int count = host && !list_path.is_cut() ? fetch_remote_manifest(host, list_path.text(), &records)
                                          : -1;
  if (count < 0) {
    message("Error fetching update file '%s' from remote server, aborting update.",
            list_path.text());
    return result_fetch_failed;
  }
  if (verbose) message("Retrieved %d records from remote server.", count);

  // The records that need an update move, in order, to their own list.
  mzu_file_manifest_entry* wanted = nullptr;
  mzu_file_manifest_entry** wanted_tail = &wanted;
  int wanted_count = 0;
  for (mzu_file_manifest_entry** link = &records; *link;) {
    mzu_file_manifest_entry* record = *link;
    const char* reason = nullptr;
    bool needed = false;
    if (!vesk_update_name_is_allowed(record->name, &reason)) {
      vesk_fixed_string shown;
      printable_name(record->name, shown);
      message("Refusing file name '%s' - %s.", shown.text(), reason);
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
  free_records(records);

  if (!wanted_count) {
    if (verbose) message("Everything appears to be up to date already.");
    return result_ok;
  }
  if (wanted_count == 1)
    message("One file to update.");
  else
    message("%d files to update.", wanted_count);
  int result = update_files(host, root ? root : "", wanted);
  free_records(wanted);
  return result;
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

  files_to_update = 0;
  for (const mzu_file_manifest_entry* record = records; record; record = record->next) {
    bytes_total += record->size;
    ++files_to_update;
  }
  manifest_changed = 0;
  last_save_time = time(nullptr);
  for (const mzu_file_manifest_entry* record = records; record; record = record->next) {
    if (!update_one(host, root, destination_fd, record)) continue;
    manifest.set(record->name, record->hash, record->size);
    ++files_updated;
    manifest_changed = 1;
    save_manifest_if_due();
    report_overall();
  }
  close(destination_fd);
  if (manifest_changed) {
    if (verbose) message("Saving file manifest due to completion.");
    save_manifest_or_exit();
  }
  return result_ok;
}

bool mzu_file_updater::update_one(const char* host, const char* root, int destination_fd,
                                  const mzu_file_manifest_entry* record) {
  const char* name = record->name;
  if (verbose) message("Updating file '%s'.", name);
  const char* leaf = nullptr;
  int parent_fd = vesk_open_parent_directory(destination_fd, name, true, &leaf);
  if (parent_fd < 0) {
    message("Unable to update file '%s' - cannot create directory.", name);
    return false;
  }
  vesk_fixed_string url(root);
  if (name[0] != '/') url.append("/");
  url.append(name);
  if (verbose) message("Starting download of file '%s'.", url.text());

  vesk_http_downloader downloader;
  downloader.progress_callback = download_progress;
  downloader.user = this;
  // A body beyond the listed size is not the listed file.
  downloader.max_bytes = record->size < 0 ? 0 : record->size;
  downloader.read_timeout_ms = read_timeout_ms;
  downloader.stall_limit_ms = stall_limit_ms;
  current_file_bytes = 0;
  bool downloaded = !url.is_cut() && downloader.set_connection(host, port, 0) &&
                    downloader.download(host, url.text(), temp_file_path);
  bytes_tried += record->size;
  if (verbose) message("Received %10.0f / %10.0f bytes.", bytes_tried, bytes_total);
  bool placed = false;
  if (!downloaded) {
    message("Unable to update file '%s' - download failed.", name);
  } else {
    struct stat info;
    long long size = stat(temp_file_path, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
    if (size != record->size) {
      message("Unable to update file '%s' - received %lld bytes, expected %d.", name, size,
              int(record->size));
    } else if (renameat(AT_FDCWD, temp_file_path, parent_fd, leaf) != 0) {
      // The rename replaces the old file in one step; it is never removed first.
      message("Unable to update file '%s' - cannot write new version.", name);
    } else {
      placed = true;
    }
  }
  close(parent_fd);
  return placed;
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
  int64_t now = time(nullptr);
  if (manifest_changed && now - last_save_time <= 10) return;
  if (manifest_changed) {
    if (verbose) message("Saving file manifest.");
    save_manifest_or_exit();
    manifest_changed = 0;
  }
  last_save_time = now;
}

void mzu_file_updater::save_manifest_or_exit() {
  if (manifest.save_file(manifest_path)) return;
  message("Error - unable to save manifest file.  Bailing out.");
  if (fatal_exit_hook) fatal_exit_hook();
  fflush(nullptr);
  _exit(1);
}
