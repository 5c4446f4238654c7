/*
 * Starts child programs without a shell through posix_spawn and keeps their process ids in a fixed
 * table so they can be collected without blocking. vesk_http_fork puts a scheme in front of the
 * link, makes room by collecting first, and starts the browser found on PATH. vesk_fork_exec first
 * makes the image executable and then starts it in a new session. Both record the child through
 * remember_child, which copies the count into vesk_http_fork_in_system.
 * vesk_http_fork_reap_children shrinks the table to the children that still run, and
 * vesk_boot_exec replaces the running process instead of starting a child.
 */
#include "foundation/browser.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "foundation/fixed_string.h"
#include "foundation/log.h"
#include "foundation/web_link.h"

extern char** environ;

namespace {

constexpr char browser_program[] = "firefox";
// Browsers started and not yet collected. A browser that is already open hands the link
// over and ends at once, so only a burst of clicks while it starts fills this.
constexpr int max_children = 32;
// Filled from index 0 up to child_count. Each launch collects first and refuses when this returns
// max_children, so remember_child never writes past the end.
pid_t children[max_children];
int child_count = 0;

void log_error(const char* text) { vesk_log_message(text, VESK_LOG_ERROR, VESK_MODULE_STRINGS); }

void remember_child(pid_t pid) {
  children[child_count++] = pid;
  vesk_http_fork_in_system = child_count;
}

// Starts a program with default signal handling, an empty signal mask and no descriptor
// above 2 (ours are close-on-exec; this also covers any a library left open), optionally
// found on PATH and in a new session. 0 or the error number.
int spawn_child(const char* program, char* const* argv, bool search_path, bool new_session,
                pid_t* pid) {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_init(&actions);
  sigset_t signals;
  sigemptyset(&signals);
  // The child starts with no signal blocked, whatever the caller's thread had blocked.
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  // With every signal in the set-default list, a signal this process ignores (SIGPIPE, for
  // example) is handled as usual again in the child.
  posix_spawnattr_setsigdefault(&attributes, &signals);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attributes, flags);
  // This glibc extension closes every descriptor from 3 up in the child before the exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // posix_spawnp looks the program up on PATH; posix_spawn takes the path exactly as given.
  int result = search_path ? posix_spawnp(pid, program, &actions, &attributes, argv, environ)
                           : posix_spawn(pid, program, &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return result;
}

// The failure line of the two image starters: the reason, both codes and the file name.
void log_exec_failure(const char* what, int code, int error, const char* path) {
  vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_STRINGS,
                    "Error in %s.  Return code %d, error code %d. Filename: %s", what, code,
                    error, path);
}

bool make_executable(const char* where, const char* path) {
  int code = chmod(path, 0700);
  if (code == 0) return true;
  char what[80];
  snprintf(what, sizeof what, "%s(), chmod failed", where);
  log_exec_failure(what, code, errno, path);
  return false;
}

}  // namespace

bool vesk_http_fork(const char* url) {
  if (!url || !*url) {
    vesk_log_message("Error in vesk_http_fork(), NULL or empty link.", VESK_LOG_MISUSE,
                     VESK_MODULE_STRINGS);
    return false;
  }
  if (url[0] == '-') {
    log_error("Error in vesk_http_fork(), refused a link that starts with '-'.");
    return false;
  }
  vesk_fixed_string link;
  if (!vesk_has_url_scheme(url)) link.append("http://");
  link.append(url);
  if (link.is_cut()) {
    log_error("Error in vesk_http_fork(), link too long.");
    return false;
  }
  // Collecting first lets browsers that have ended free their places before the table is judged
  // full.
  if (vesk_http_fork_reap_children() >= max_children) {
    log_error("Error in vesk_http_fork(), too many browsers still starting.");
    return false;
  }

  // By convention the program's name comes first in argv; the link is the only real argument. The
  // casts only match posix_spawn's char* const* parameter.
  char* argv[] = {const_cast<char*>(browser_program), const_cast<char*>(link.text()), nullptr};
  pid_t pid = 0;
  int result = spawn_child(browser_program, argv, true, false, &pid);
  if (result != 0) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_STRINGS, "vesk_http_fork() failed with errno %d.",
                      result);
    return false;
  }
  remember_child(pid);
  return true;
}

int vesk_http_fork_in_system = 0;

bool vesk_is_boot_file_bad(const char* path) {
  FILE* file = path ? fopen(path, "rb") : nullptr;
  if (!file) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_STRINGS,
                      "vesk_is_boot_file_bad() - cannot open image file '%s'.",
                      path ? path : "(null)");
    return true;
  }
  char bytes[100];
  // Only the first 100 bytes are read: the test is only whether the file holds that many.
  size_t got = fread(bytes, 1, sizeof bytes, file);
  fclose(file);
  if (got < sizeof bytes) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_STRINGS,
                      "vesk_is_boot_file_bad() - image '%s' is too small to be valid.", path);
    return true;
  }
  return false;
}

bool vesk_fork_exec(const char* path, char* const* argv) {
  if (!path || !*path) {
    vesk_log_message("Error in vesk_fork_exec(), NULL path.", VESK_LOG_MISUSE, VESK_MODULE_STRINGS);
    return false;
  }
  // The chmod happens before the table check, so a launch refused for a full table still leaves
  // the image at mode 0700.
  if (!make_executable("vesk_fork_exec", path)) return false;
  vesk_log_messagef(VESK_LOG_TRACE, VESK_MODULE_STRINGS,
                    "vesk_fork_exec() - trying to run image '%s'", path);
  if (vesk_http_fork_reap_children() >= max_children) {
    log_exec_failure("vesk_fork_exec(), fork failed", -1, EAGAIN, path);
    return false;
  }
  // Flushing every output stream first writes out pending log lines, so they come before anything
  // the child prints.
  fflush(nullptr);
  char* const just_path[] = {const_cast<char*>(path), nullptr};
  pid_t pid = 0;
  // No PATH search, and a new session, so the image does not share the caller's session.
  int result = spawn_child(path, argv ? argv : just_path, false, true, &pid);
  if (result != 0) {
    // posix_spawn reports a failed exec here, in the parent, rather than in the child.
    log_exec_failure(result == ENOEXEC || result == EACCES || result == ENOENT
                         ? "vesk_fork_exec(), exec failed"
                         : "vesk_fork_exec(), fork failed",
                     -1, result, path);
    return false;
  }
  remember_child(pid);
  return true;
}

void vesk_boot_exec(const char* path, char* const* argv) {
  if (!path || !*path) {
    vesk_log_message("Error in vesk_boot_exec(), NULL path.", VESK_LOG_MISUSE, VESK_MODULE_STRINGS);
    return;
  }
  if (!make_executable("vesk_boot_exec", path)) return;
  vesk_log_messagef(VESK_LOG_TRACE, VESK_MODULE_STRINGS,
                    "vesk_boot_exec() - trying to boot image '%s'", path);
  // Here the flush is required: exec throws away the process's stdio buffers, so anything not yet
  // written would be lost.
  fflush(nullptr);
  char* const just_path[] = {const_cast<char*>(path), nullptr};
  int code = execv(path, argv ? argv : just_path);
  // execv returns only when it fails, with code -1 and errno giving the reason.
  log_exec_failure("vesk_boot_exec(), exec failed", code, errno, path);
}

int vesk_http_fork_reap_children() {
  int kept = 0;
  for (int i = 0; i < child_count; ++i) {
    int status = 0;
    pid_t done = waitpid(children[i], &status, WNOHANG);
    // A child that still runs (0), or a wait that a signal broke off (EINTR), keeps its place and
    // is looked at again on the next call.
    if (done == 0 || (done < 0 && errno == EINTR)) {
      children[kept++] = children[i];
      continue;
    }
    // done < 0 (no such child): someone else collected it; nothing more to learn.
    if (done > 0 && WIFSIGNALED(status)) {
      vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_STRINGS,
                        "Warning in vesk_http_fork_reap_children(), child process %d ended by "
                        "signal %d.", int(done), WTERMSIG(status));
    } else if (done > 0 && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_STRINGS,
                        "Warning in vesk_http_fork_reap_children(), child process %d exited "
                        "with status %d.", int(done), WEXITSTATUS(status));
    }
  }
  // Example: with {101, 102, 103} where only 102 has ended, the table becomes {101, 103} and the
  // count becomes 2.
  child_count = kept;
  vesk_http_fork_in_system = child_count;
  return child_count;
}
