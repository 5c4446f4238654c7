// mzu_file_updater: brings a local directory up to date with the file list a web server
// publishes. It fetches the gzip- or zlib-compressed list over plain HTTP, compares it with
// the local manifest (net/file_manifest.h), downloads every file that is missing or
// differs into a temporary file, moves it into place, records it in the manifest and saves
// the manifest as it goes. The soundpack updater thread runs it against the game's web
// host, root "/soundpack", list "file_manifest_audio.txt.gz".
// Layer: net (foundation, zlib). Diagnostics: module 12; status and error messages go to
// the message callback, those of a run under an exclude list not read whole to the notice
// callback when one is set.
//
// Threads: an updater is set up and run by one thread (its owner's), which run() blocks
// for the whole run; it replaces files by renaming, without telling readers in other
// threads. One call may come from another thread while run() goes on: stop_and_save (the
// program's end). record_mutex guards what the two share: the manifest's changes and its
// saving, the flags of an unsaved or stopped manifest and the time of the last save. The
// run thread takes it to save and to move a file into place and record it, and calls no
// callback while holding it; stop_and_save takes it to save and to stop the run, so no
// file is placed after that save. The run thread alone changes the manifest, only under
// it, and reads it without it; stop_and_save reads it under it.
//
// A name's first record in the list rules: later records of the same name are passed over
// (and counted in one message), so no file is asked for twice in a run and files_to_update
// counts files, not lines. A name is asked for as root + "/" + the name, in which every
// byte outside "!" to "~" and every "%", "?" and "#" is percent-encoded.
//
// Every name from the list passes vesk_update_name_is_allowed (foundation/update_names.h)
// before anything is made for it: a name more than 8 folders deep among them. A refused
// name is reported and skipped, and so is a record whose manifest line would be longer
// than the manifest reader takes back (mzu_file_manifest::record_fits_a_line), and a name
// whose place cannot hold a file (a folder stands at it, something that is no folder
// stands where one of its folders belongs, or the file system says the name is wrong:
// too long, invalid, an illegal byte sequence), found before its body is asked for; none
// of them makes the run a failure. Any other error in making a file's place (no
// permission, a full disk or inode table, a quota, too many open files) fails the file, as
// a failed download does. Directories and files below the destination are made and
// renamed relative to its descriptor without following links (vesk_name_walk,
// foundation/relative_names.h). A file replaces the old one by rename only when its whole
// body arrived with exactly the listed size.
//
// What the web server controls is bounded: the inflated list may hold at most 4 MB and
// max_list_entries records (the rest are ignored, with a message); a file may be at most
// max_file_bytes, and a file is fetched only while the destination's file system keeps
// min_free_bytes free besides it. What the destination may hold across runs,
// max_folder_bytes, is kept by the folder budget, whose rule is in net/folder_budget.h;
// a file refused by these bounds is reported and the run goes on with the others.
// Time is bounded too: each download has a deadline (net/http_downloader.h), the whole run
// ends by max_run_ms, and after max_failures_in_a_row files failed one after the other it
// stops (result_files_failed, so the owner tries again later); what arrived whole stays.
//
// The updater's own files: each download goes to a new temporary file beside the one
// named by set_temp_file, created afresh (O_CREAT|O_EXCL|O_NOFOLLOW, a random suffix) in
// a folder that must not be a symbolic link, and removed when it is not moved into place;
// the manifest is saved atomically, replacing a link at its name rather than writing
// through it, at most every 10 s while files arrive (on clock_ms), at the end of the run
// and by stop_and_save. What a crash or a kill leaves of either, a download's or a save's
// temporary file, the next run's remove_leftover_temp_files removes. The manifest is read
// only as a regular file, never through a link and never past the length the folder's
// limit lets one grow to. A manifest that cannot be saved stops the run
// (result_manifest_unsaved): what is on disk would no longer match it, so the owner
// updates no more.
//
// The exclude list is the player's and is read as the settings files are, through a link
// to a regular file too (net/file_manifest.h). When a list stands at its name and is not
// read whole, the names it was meant to hold are unknown, so the run replaces no file that
// stands in the destination (anything at the name, a link included): such a file is left,
// with a message, and does not make the run a failure; a file that is absent is placed as
// usual, without replacing one that came while it was fetched.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>

#include "net/file_manifest.h"
#include "net/folder_budget.h"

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
    result_stopped = 8,          // stop_and_save ended the run; what arrived is recorded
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
  // Removes the temporary files an earlier run left behind when it was killed (or crashed)
  // mid-download or mid-save: regular files directly in the temporary folder whose names
  // have the downloads' pattern and, once load_manifest named the manifest, directly
  // beside the manifest whose names have its saves' (foundation/atomic_file.h); links,
  // anything else and names in other folders stay. Call it (after set_temp_file and
  // load_manifest) only while no other updater can be using the folders, under the
  // owner's lock. The number removed, or -1 when a folder cannot be read.
  int remove_leftover_temp_files();
  // 1, or 0 when the file could not be read. The path is kept even then, so a failed load
  // leads to a new manifest there; the entries read before a bad line stay, and the
  // manifest is pruned against the destination (set first) either way. Only a regular
  // file is read, and only as far as a manifest within max_folder_bytes (set first) can
  // grow; anything else at the name, a link included, or one longer when opened or while
  // read, is removed, with a log line, and a new manifest begun.
  int load_manifest(const char* path);
  // 1, or 0 when no list stands there or none of it was read (mzu_exclude_list::load_file;
  // the file stays as it is). What the run does with a list not read whole: see above.
  int load_exclude_list(const char* path);
  // Fetches root + "/" + list_name from host and updates what needs it; see the results.
  // A run in which a file needed an update and did not get it (failed, refused by a bound,
  // beyond the list's entry cap, or left when the run stopped early) gives
  // result_files_failed; every file that arrived whole stays in place and recorded.
  int run(const char* host, const char* root, const char* list_name);
  // From any thread, while run() goes on in another or before it starts: saves the
  // records of the files placed since the last save and stops the run, which places no
  // further file, asks for none, and returns result_stopped once the download in
  // progress has ended (it is not kept). Waits only for a save or a placement under way.
  // A failed save is reported through the message callback, on the calling thread.
  void stop_and_save();

  mzu_exclude_list exclude_list;
  mzu_file_manifest manifest;

  int port = 80;      // the web server's port (tests use their own)
  int verbose = 0;    // also report the routine steps
  void* user = nullptr;
  file_progress_callback_type file_progress_callback = nullptr;
  overall_progress_callback_type overall_progress_callback = nullptr;
  message_callback_type message_callback = nullptr;
  // The messages of a run under an exclude list not read whole: that no file that stands
  // is replaced, the first max_named_left files left as they stand, and, when more were
  // left, how many. They say why a file the web host changed was not updated, so an owner
  // may show them where the routine messages are not; the web host's list may name
  // thousands of files, so the files left past the first few go to message_callback. Null:
  // they go to message_callback with the rest.
  message_callback_type notice_callback = nullptr;
  static constexpr int max_named_left = 10;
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
  // What the destination may hold (net/folder_budget.h), the time a run may take, and the
  // failed files in a row that end it.
  int64_t max_folder_bytes = int64_t(512) * 1024 * 1024;
  int64_t max_run_ms = 3600000;
  int max_failures_in_a_row = 3;
  // The clock of the run's deadline, of the manifest's saves and of the downloads, in
  // milliseconds; the monotonic clock when empty (net/http_downloader.h).
  std::function<int64_t()> clock_ms;

private:
  friend struct http_fetch_remote_manifest_data;

  void message(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void notice(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void report(message_callback_type callback, const char* format, va_list arguments);
  // A file left as it stands under an exclude list not read whole, and why.
  void leave(const char* name, const char* why);
  int fetch_remote_manifest(const char* host, const char* path,
                            mzu_file_manifest_entry** records, bool* cut);
  int update_files(const char* host, const char* root, mzu_file_manifest_entry* records);
  enum class outcome { placed, failed, refused };
  outcome update_one(const char* host, const char* root, int destination_fd, int temp_fd,
                     const mzu_file_manifest_entry* record);
  outcome fetch_and_place(const char* host, const char* root, int destination_fd, int temp_fd,
                          const mzu_file_manifest_entry* record);
  // Reports a name refused for this attempt: for reason, or for error when it is nonzero.
  void refuse_name(const char* name, const char* reason, int error = 0);
  // Whether anything stands at name below the destination (a link too), or it cannot be
  // told.
  bool stands_in_destination(const char* name) const;
  bool place(int fd, int temp_fd, const char* temp_name, int parent_fd, const char* leaf,
             const mzu_file_manifest_entry* record);
  void count_destination(int destination_fd);
  bool within_bounds(int destination_fd, const mzu_file_manifest_entry* record,
                     const mzu_folder_budget::place& place);
  void limit(vesk_http_downloader& downloader, int64_t max_bytes) const;
  int64_t now_ms() const;
  bool out_of_time() const;
  // Reads the manifest file into manifest: the count read, or -1 when there is none, it
  // cannot be read or a line is bad. It is opened as a bounded file
  // (foundation/bounded_file.h): anything but a regular file (a link is never followed),
  // or one longer than any manifest within max_folder_bytes
  // (mzu_folder_budget::largest_manifest) when it is opened or as it is read, is removed
  // with a log line, and nothing read from it is kept.
  int read_manifest(const char* path);
  void save_manifest_if_due();
  bool save_manifest_locked();
  void report_overall();
  static void download_progress(void* user, int32_t received, int32_t expected);

  char* manifest_path = nullptr;
  char* temp_file_path = nullptr;
  char* destination_path = nullptr;
  std::mutex record_mutex;
  // Guarded by record_mutex.
  int manifest_changed = 0;
  int64_t last_save_ms = 0;
  // Set under record_mutex; the run thread reads them without it between files.
  std::atomic<bool> manifest_unsaved{false};
  std::atomic<bool> stopped{false};
  // The run thread's own.
  int32_t current_file_bytes = 0;
  mzu_folder_budget budget;     // what the destination holds, kept as files and folders come
  int64_t run_ends_at_ms = -1;  // on clock_ms; -1 before a run
  bool keep_what_stands = false;  // the exclude list was not read whole: replace nothing
  int files_left = 0;             // left as they stand in this run for it
};
