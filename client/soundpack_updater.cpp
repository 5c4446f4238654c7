#include "client/soundpack_updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "client/game_host.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/fixed_string.h"
#include "foundation/log.h"
#include "foundation/thread.h"
#include "foundation/update_names.h"
#include "net/file_updater.h"
#include "sound/soundpack.h"

namespace vesk_soundpack {

updater_settings updater_setup;

namespace {

// Guards running and stop_requested; see the header.
std::mutex running_mutex;
mzu_file_updater* running = nullptr;  // the updater of the attempt under way, if any
bool stop_requested = false;

// Registers an attempt's updater for stop_updater while it lives, unless the program is
// already ending: then the attempt does not run.
class running_attempt {
public:
  explicit running_attempt(mzu_file_updater& updater) {
    std::lock_guard<std::mutex> lock(running_mutex);
    registered = !stop_requested;
    if (registered) running = &updater;
  }
  ~running_attempt() {
    if (!registered) return;
    std::lock_guard<std::mutex> lock(running_mutex);
    running = nullptr;
  }
  running_attempt(const running_attempt&) = delete;
  running_attempt& operator=(const running_attempt&) = delete;

  bool registered = false;
};

bool stopping() {
  std::lock_guard<std::mutex> lock(running_mutex);
  return stop_requested;
}

// The second of the last progress line (or of the attempt's start).
std::atomic<int64_t> progress_second{0};
std::atomic<int64_t (*)()> progress_clock{vesk_gettimeofday_seconds};

// The soundpack directory with a trailing "/" plus name.
bool soundpack_path(vesk_fixed_string& out, const char* name) {
  if (!soundpack_directory(out)) return false;
  out.append('/');
  out.append(name);
  return !out.is_cut();
}

// Frees the name of one of the updater's own files in the soundpack folder of whatever
// stands there and is neither a regular file nor a link (a link has its own handling): a
// folder an earlier version let a list make, with all it holds, or anything else. It would
// keep the updater's file from being written there for good. True when the name is free
// for it.
bool clear_own_name(const char* path, const char* what) {
  const char* leaf = nullptr;
  const int folder = vesk_open_parent_folder(path, &leaf);
  if (folder < 0) return false;
  struct stat info;
  bool clear = true;
  if (fstatat(folder, leaf, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode) &&
      !S_ISLNK(info.st_mode)) {
    clear = vesk_remove_tree(folder, leaf);
    if (clear)
      vesk_log_at_level(1,
                        "Soundpack %s '%s' was not a regular file; removed it with all it "
                        "held.\n",
                        what, path);
    else
      vesk_log_at_level(1,
                        "Soundpack %s '%s' is not a regular file and cannot be removed "
                        "(%s).\n",
                        what, path, strerror(errno));
  }
  close(folder);
  return clear;
}

// Steps 4 to 8 of an attempt, with the lock held: the updater's result, result_unwritable
// when the destination or the temporary file cannot be used, or result_manifest_unsaved
// when the manifest's name cannot be freed.
int run_updater(const updater_settings& settings, const char* directory) {
  mzu_file_updater updater;
  updater.message_callback = updater_log_callback;
  updater.notice_callback = updater_notice_callback;
  updater.port = settings.port;
  if (!updater.set_destination_path(directory)) {
    vesk_log_at_level(3, "Unable to access destination directory '%s', aborting update.\n",
                      directory);
    return mzu_file_updater::result_unwritable;
  }
  vesk_fixed_string temp_file;
  soundpack_path(temp_file, vesk_update_temp_folder);
  temp_file.append('/');
  temp_file.append(vesk_update_temp_leaf);
  if (temp_file.is_cut() || !updater.set_temp_file(temp_file.text())) {
    vesk_log_at_level(3, "Unable to access temporary download file '%s', aborting update.\n",
                      temp_file.text());
    return mzu_file_updater::result_unwritable;
  }
  vesk_fixed_string manifest;
  soundpack_path(manifest, vesk_update_manifest_file);
  if (!clear_own_name(manifest.text(), "manifest"))
    return mzu_file_updater::result_manifest_unsaved;
  if (!updater.load_manifest(manifest.text()))
    vesk_log_at_level(3, "Error loading manifest file '%s', creating new.\n", manifest.text());
  // A download or a manifest save cut by a crash or kill leaves its temporary file; the
  // lock says none is under way now.
  updater.remove_leftover_temp_files();
  vesk_fixed_string exclude;
  soundpack_path(exclude, vesk_update_exclude_file);
  updater.load_exclude_list(exclude.text());
  updater.overall_progress_callback = updater_progress_callback;
  progress_second = progress_clock.load()();
  const running_attempt attempt(updater);
  if (!attempt.registered) return mzu_file_updater::result_stopped;
  const int result = updater.run(game_web_host(), "/soundpack", "file_manifest_audio.txt.gz");
  if (result != mzu_file_updater::result_ok) return result;
  if (updater.files_to_update > 0)
    vesk_log_at_level(3, "%d/%d files successfully updated.\n", updater.files_updated,
                      updater.files_to_update);
  return result;
}

}  // namespace

void start_updater() {
  updater_settings* settings = new updater_settings(updater_setup);
  if (!vesk_thread_create("soundpack updater", updater_thread, settings)) {
    delete settings;
    vesk_log_at_level(1, "Error in vesk_soundpack::start_updater(), unable to create downloader "
                         "thread.\n");
  }
}

void updater_thread(void* argument) {
  const updater_settings* settings = static_cast<updater_settings*>(argument);
  auto wait = [settings](int ms) {
    if (settings->sleep)
      settings->sleep(ms);
    else
      vesk_sleep_ms(ms);
  };
  for (;;) {
    wait(settings->first_wait_ms);
    const int next = update_once(*settings);
    if (next == stop_updating) break;
    wait(next);
  }
  delete settings;
}

int update_once(const updater_settings& settings) {
  if (stopping()) return stop_updating;
  vesk_fixed_string directory;
  if (!soundpack_path(directory, "") ||
      !vesk_create_and_check_writeable_directory(directory.text(), 0700)) {
    vesk_log_at_level(1, "Unable to create soundpack directory '%s'.\n", directory.text());
    return settings.failure_wait_ms;
  }
  vesk_fixed_string lock_path;
  soundpack_path(lock_path, vesk_update_lock_file);
  int failure = 0;
  int lock = vesk_lock_file(lock_path.text(), &failure);
  if (lock < 0 && failure == vesk_lock_link) {
    // Never followed; removed where no one else can have put it, and a fresh lock made.
    const bool replaced = vesk_remove_planted_link(lock_path.text());
    vesk_log_at_level(1, replaced ? "Soundpack lock file '%s' was a symbolic link, refused and "
                                    "replaced with a fresh lock file.\n"
                                  : "Soundpack lock file '%s' is a symbolic link, refused; it "
                                    "cannot be replaced safely, no update.\n",
                      lock_path.text());
    if (replaced) lock = vesk_lock_file(lock_path.text(), &failure);
  }
  // No other attempt can hold a lock on what is no regular file: it is cleared, then taken.
  if (lock < 0 && failure == vesk_lock_not_a_file &&
      clear_own_name(lock_path.text(), "lock file"))
    lock = vesk_lock_file(lock_path.text(), &failure);
  if (lock < 0) {
    if (failure == vesk_lock_held)
      vesk_log_at_level(2, "Soundpack update already in progress, doing nothing.\n");
    else if (failure == vesk_lock_not_a_file)
      vesk_log_at_level(1, "Soundpack lock file '%s' is not a regular file, refused; no update "
                           "until it is removed.\n",
                        lock_path.text());
    else if (failure != vesk_lock_link)
      vesk_log_at_level(1, "Unable to open soundpack lock file '%s', no update.\n",
                        lock_path.text());
    return settings.failure_wait_ms;
  }
  const int result = run_updater(settings, directory.text());
  vesk_unlock_file(lock);
  if (result == mzu_file_updater::result_stopped || stopping()) {
    vesk_log_at_level(3, "Soundpack update stopped: the program is ending.\n");
    return stop_updating;
  }
  if (result == mzu_file_updater::result_manifest_unsaved) {
    vesk_log_at_level(1, "Soundpack manifest cannot be saved: no more soundpack updates until "
                         "the next start.\n");
    return stop_updating;
  }
  if (result == mzu_file_updater::result_ok) {
    vesk_log_at_level(3, "Soundpack update success, sleeping six hours.\n");
    return settings.success_wait_ms;
  }
  vesk_log_at_level(1, "Soundpack update failed?  Trying again in ten minutes.\n");
  return settings.failure_wait_ms;
}

void stop_updater() {
  std::lock_guard<std::mutex> lock(running_mutex);
  stop_requested = true;
  if (running) running->stop_and_save();
}

void reset_updater_stop() {
  std::lock_guard<std::mutex> lock(running_mutex);
  stop_requested = false;
}

void set_progress_clock(int64_t (*clock)()) {
  progress_clock = clock ? clock : vesk_gettimeofday_seconds;
}

void updater_log_callback(void*, const char* text) { vesk_log_at_level(3, "%s\n", text); }
void updater_notice_callback(void*, const char* text) { vesk_log_at_level(1, "%s\n", text); }

void updater_progress_callback(void*, double done, double total) {
  const int64_t now = progress_clock.load()();
  if (now == progress_second) return;
  vesk_log_at_level(3, "Soundpack %5.1f%% complete.\n", done * 100 / (total > 0 ? total : 1));
  progress_second = now;
}

}  // namespace vesk_soundpack
