#include "foundation/config_dir.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/text.h"

namespace {

char* config_directory = nullptr;
// Why $HOME/.<name> was not taken at the last set-up; null when it was.
char* home_refusal = nullptr;
char* startup_directory = nullptr;
bool entered_config_directory = false;
// Guards the first read of the start-up directory (and its reset).
std::mutex startup_directory_lock;

void log_config(const char* text, int flags) {
  vesk_log_message(text, flags, VESK_MODULE_CONFIG_DIR);
}

// A directory is taken only when it is a real directory of this user with none of the
// permission bits in refused set; it is created first so that nobody can put something else
// in its place between the check and the use. Otherwise says so ("is not a <what>").
bool is_own_directory(const char* path, mode_t refused, const char* what) {
  mkdir(path, 0700);
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
      (st.st_mode & refused) == 0) {
    return true;
  }
  vesk_fixed_string message("Warning in vesk_client_set_up_config_directory(), '");
  message.append(path);
  message.append("' is not a ");
  message.append(what);
  message.append(", skipped.");
  log_config(message.text(), VESK_LOG_WARNING);
  return false;
}

// A directory in /tmp can be planted by any user: only our own private one is taken; the
// sticky /tmp keeps others from renaming it away afterwards.
bool is_private_directory(const char* path) {
  return is_own_directory(path, 077, "private directory of this user");
}

// ./.<name> and ./<name> lie in the start-up directory, which may be anyone's: a directory
// found there is taken only when it is ours and nobody else may write to it. A candidate
// that cannot be made at all is left to the ordinary check, which fails and traces it.
bool is_foreign_directory(const char* path) {
  mkdir(path, 0700);
  struct stat st;
  if (lstat(path, &st) != 0) return false;
  return !is_own_directory(path, 022, "directory of this user closed to others' writes");
}

}  // namespace

namespace {

// vesk_client_check_config_directory; on failure *why (when given) says what failed:
// "'<path>': <the system's reason>", the path the folder on the way that could not be
// made, or the folder itself when no file could be made in it.
bool check_directory(const char* path, vesk_fixed_string* why) {
  vesk_fixed_string failed;
  bool ok = vesk_create_and_check_writeable_directory(path, 0700, &failed);
  const int error = errno;
  if (!ok && why) {
    // A folder that could not be made is named as far as it was made (never longer than the
    // path); a longer name is the probe file in it, a random name that would mean nothing
    // to the player.
    const bool probe_failed = strlen(failed.text()) > strlen(path);
    why->append("'");
    why->append(probe_failed ? path : failed.text());
    why->append("': ");
    why->append(strerror(error));
  }
  vesk_fixed_string trace("Checking config directory: ");
  trace.append(path);
  if (!ok) trace.append(" [FAIL]");
  log_config(trace.text(), VESK_LOG_VERBOSE);
  return ok;
}

}  // namespace

bool vesk_client_check_config_directory(const char* path) {
  return check_directory(path, nullptr);
}

bool vesk_client_set_up_config_directory(const char* name) {
  if (!name) return false;
  if (config_directory) {
    log_config("Error in vesk_client_set_up_config_directory(), attempt to change config "
               "directory path after initial configuration.",
               VESK_LOG_MISUSE);
    vesk_fixed_string trace("Old path '");
    trace.append(config_directory);
    trace.append("', new base name '");
    trace.append(name);
    trace.append("'");
    log_config(trace.text(), VESK_LOG_VERBOSE);
  }
  const char* home = getenv("HOME");
  if (!home) {
    log_config("Error in vesk_client_set_up_config_directory(), unable to fetch home directory "
               "- please set HOME environment variable and restart.",
               VESK_LOG_MISUSE);
    return false;
  }

  vesk_fixed_string candidates[4];
  candidates[0].append(home);
  candidates[0].append("/.");
  candidates[0].append(name);
  candidates[1].append(".");
  candidates[1].append(name);
  candidates[2].append("/tmp/");
  candidates[2].append(name);
  candidates[3].append(name);

  const char* chosen = nullptr;
  vesk_fixed_string refusal;
  for (int i = 0; i < 4 && !chosen; ++i) {
    const char* path = candidates[i].text();
    bool refused = i == 2 ? !is_private_directory(path)
                          : (i == 1 || i == 3) && is_foreign_directory(path);
    if (refused) {
      vesk_fixed_string trace("Checking config directory: ");
      trace.append(path);
      trace.append(" [FAIL]");
      log_config(trace.text(), VESK_LOG_VERBOSE);
      continue;
    }
    if (check_directory(path, i == 0 ? &refusal : nullptr)) chosen = path;
  }
  if (!chosen) {
    log_config("vesk_client_set_up_config_directory() - Giving up.  Cannot create config "
               "directory.",
               VESK_LOG_DATA_ERROR);
    return false;
  }

  vesk_free_and_null(&config_directory);
  config_directory = vesk_strdup(chosen);
  vesk_free_and_null(&home_refusal);
  if (chosen != candidates[0].text()) home_refusal = vesk_strdup(refusal.text());
  vesk_fixed_string trace("vesk_client_set_up_config_directory() - got final config directory '");
  trace.append(config_directory);
  trace.append("'");
  log_config(trace.text(), VESK_LOG_VERBOSE);
  return true;
}

const char* vesk_client_get_config_directory() { return config_directory; }

const char* vesk_client_config_directory_refusal() { return home_refusal; }

bool vesk_client_in_config_directory() { return entered_config_directory; }

const char* vesk_client_get_startup_directory() {
  std::lock_guard<std::mutex> hold(startup_directory_lock);
  if (!startup_directory) {
    char buffer[4096] = "";
    if (!getcwd(buffer, sizeof buffer)) buffer[0] = '\0';
    startup_directory = vesk_strdup(buffer);
  }
  return startup_directory ? startup_directory : "";
}

void vesk_client_reset_config_directory() {
  std::lock_guard<std::mutex> hold(startup_directory_lock);
  vesk_free_and_null(&config_directory);
  vesk_free_and_null(&home_refusal);
  vesk_free_and_null(&startup_directory);
  entered_config_directory = false;
}

bool vesk_client_cd_to_config_directory() {
  if (!config_directory) return false;
  vesk_client_get_startup_directory();
  if (chdir(config_directory) == 0) {
    entered_config_directory = true;
    return true;
  }
  switch (errno) {
    case EACCES:
      log_config("Error in vesk_client_cd_to_config_directory(), failed due to access "
                 "permissions.",
                 VESK_LOG_MISUSE);
      break;
    case ENOTDIR:
      log_config("Error in vesk_client_cd_to_config_directory(), target path is not a "
                 "directory.",
                 VESK_LOG_MISUSE);
      break;
    case ENOENT:
      log_config("Error in vesk_client_cd_to_config_directory(), target path does not exist.",
                 VESK_LOG_MISUSE);
      break;
    default:
      break;
  }
  return false;
}
