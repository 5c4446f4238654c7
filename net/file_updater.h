// mzu_file_updater: brings a local directory up to date with the file list a web server
// publishes. It fetches the gzip- or zlib-compressed list over plain HTTP, compares it with
// the local manifest (net/file_manifest.h), downloads every file that is missing or
// differs into a temporary file, moves it into place, records it in the manifest and saves
// the manifest as it goes. The soundpack updater thread runs it against the game's web
// host, root "/soundpack", list "file_manifest_audio.txt.gz".
// Layer: net (foundation, zlib). Diagnostics: module 12; status and error messages go to
// the message callback.
// Threads: an updater blocks its owner's thread for the whole run and takes no lock; it
// replaces files by renaming, without telling readers in other threads.
//
// Every name from the list passes vesk_update_name_is_allowed (foundation/relative_names.h)
// before anything is made for it; a refused name is reported and skipped, and so is a
// record whose manifest line would be longer than the manifest reader takes back
// (mzu_file_manifest::record_fits_a_line). Directories and files below the destination
// are made and renamed relative to its descriptor without following links. A file
// replaces the old one by rename only when its whole body arrived with exactly the listed
// size.
//
// What the web server controls is bounded: the inflated list may hold at most 4 MB and
// max_list_entries records (the rest are ignored, with a message); a file may be at most
// max_file_bytes, and a file is fetched only while the destination's file system keeps
// min_free_bytes free besides it. The files the updater keeps in the destination may hold
// max_folder_bytes together, across runs: what the manifest records (the files it put
// there that are still in place, listed now or not) counts, a file that replaces a recorded
// one counts only by its growth, and a file that would pass the bound is not fetched. The
// player's own files are neither counted nor touched, and what is kept stays; only the
// download in progress may sit beside them for a while. A file refused by these bounds is
// reported and the run goes on with the others.
// Time is bounded too: each download has a deadline (net/http_downloader.h), the whole run
// ends by max_run_ms, and after max_failures_in_a_row files failed one after the other it
// stops (result_files_failed, so the owner tries again later); what arrived whole stays.
//
// The updater's own files: each download goes to a new temporary file beside the one
// named by set_temp_file, created afresh (O_CREAT|O_EXCL|O_NOFOLLOW, a random suffix) in
// a folder that must not be a symbolic link, and removed when it is not moved into place
// (or, after a crash, by the next run's remove_leftover_temp_files);
// the manifest is saved atomically, replacing a link at its name rather than writing
// through it. A manifest that cannot be saved stops the run (result_manifest_unsaved):
// what is on disk would no longer match it, so the owner updates no more.
#pragma once

#include <cstdint>
#include <functional>

#include "net/file_manifest.h"

class vesk_http_downloader;

class mzu_file_updater {
public:
  typedef void (*file_progress_callback_type)(void* user, int32_t received, int32_t expected);
  typedef void (*overall_progress_callback_type)(void* user, double done, double total);
  typedef void (*message_callback_type)(void* user, const char* text);
  // Nonzero to update a file that differs.
  typedef int (*file_filter_callback_type)(const char* name);

  // Results of run().
  enum : int {
    result_ok = 0,
    result_no_temp_file = 1,
    result_no_destination = 2,
    result_no_manifest = 3,
    result_fetch_failed = 4,
    result_unwritable = 5,
    result_files_failed = 6,     // some files were not updated; the others were
    result_manifest_unsaved = 7, // the manifest could not be saved; the run stopped there
  };

  static constexpr int max_list_bytes = 4 * 1024 * 1024;
  static constexpr int max_list_entries = 5000;
  static constexpr int32_t max_file_bytes = 16 * 1024 * 1024;

  mzu_file_updater() = default;
  ~mzu_file_updater();
  mzu_file_updater(const mzu_file_updater&) = delete;
  mzu_file_updater& operator=(const mzu_file_updater&) = delete;

  // Nonzero when the directory exists or was made (mode 0700) and proved writable.
  int set_destination_path(const char* path);
  // Nonzero when the directories on the path were made, the folder that holds the file is
  // no symbolic link, and a file could be created afresh there (the probe is removed).
  // Downloads go to new files named path + "-" + six random characters.
  int set_temp_file(const char* path);
  // Removes the temporary files an earlier run left behind when it was killed
  // mid-download: regular files directly in the temporary folder whose names have the
  // downloads' pattern; links and anything else stay. Call it (after set_temp_file) only
  // while no other updater can be using the folder, under the owner's lock. The number
  // removed, or -1 when the folder cannot be read.
  int remove_leftover_temp_files();
  // 1, or 0 when the file could not be read. The path is kept even then, so a failed load
  // leads to a new manifest there; the entries read before a bad line stay, and the
  // manifest is pruned against the destination (set first) either way.
  int load_manifest(const char* path);
  // 1, or 0 when the file cannot be opened.
  int load_exclude_list(const char* path);
  // Fetches root + "/" + list_name from host and updates what needs it; see the results.
  // A run in which a file needed an update and did not get it (failed, refused by a bound,
  // beyond the list's entry cap, or left when the run stopped early) gives
  // result_files_failed; every file that arrived whole stays in place and recorded.
  int run(const char* host, const char* root, const char* list_name);

  mzu_exclude_list exclude_list;
  mzu_file_manifest manifest;

  int port = 80;      // the web server's port (tests use their own)
  int verbose = 0;    // also report the routine steps
  void* user = nullptr;
  file_progress_callback_type file_progress_callback = nullptr;
  overall_progress_callback_type overall_progress_callback = nullptr;
  message_callback_type message_callback = nullptr;
  file_filter_callback_type file_filter_callback = nullptr;

  // Read by the owner after a run.
  int files_to_update = 0;
  int files_updated = 0;
  double bytes_total = 0;
  double bytes_tried = 0;

  // Downloader limits, for the tests' sake (net/http_downloader.h).
  int read_timeout_ms = 5000;
  int stall_limit_ms = 60000;
  int deadline_base_ms = 30000;
  int deadline_min_rate = 8192;
  // Free space the destination keeps besides each file fetched.
  int64_t min_free_bytes = int64_t(64) * 1024 * 1024;
  // What the recorded files may hold together, the time a run may take, and the failed
  // files in a row that end it.
  int64_t max_folder_bytes = int64_t(512) * 1024 * 1024;
  int64_t max_run_ms = 3600000;
  int max_failures_in_a_row = 3;
  // The clock of the run's deadline and of the downloads, in milliseconds; the monotonic
  // clock when empty (net/http_downloader.h).
  std::function<int64_t()> clock_ms;

private:
  friend struct http_fetch_remote_manifest_data;

  void message(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int fetch_remote_manifest(const char* host, const char* path,
                            mzu_file_manifest_entry** records, bool* cut);
  int update_files(const char* host, const char* root, mzu_file_manifest_entry* records);
  bool update_one(const char* host, const char* root, int destination_fd, int temp_fd,
                  const mzu_file_manifest_entry* record);
  bool within_bounds(int destination_fd, const mzu_file_manifest_entry* record);
  void limit(vesk_http_downloader& downloader, int64_t max_bytes) const;
  bool out_of_time() const;
  void save_manifest_if_due();
  bool save_manifest();
  void report_overall();
  static void download_progress(void* user, int32_t received, int32_t expected);

  char* manifest_path = nullptr;
  char* temp_file_path = nullptr;
  char* destination_path = nullptr;
  int manifest_changed = 0;
  int manifest_unsaved = 0;
  int64_t last_save_time = 0;
  int32_t current_file_bytes = 0;
  int64_t recorded_bytes = 0;  // the sizes the manifest records, kept as it changes
  int64_t run_ends_at_ms = -1; // on the downloads' clock; -1 before a run
};
