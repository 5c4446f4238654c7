#include "foundation/browser.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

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
pid_t children[max_children];
int child_count = 0;

void log_error(const char* text) { vesk_log_message(text, VESK_LOG_ERROR, VESK_MODULE_STRINGS); }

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
  if (vesk_http_fork_reap_children() >= max_children) {
    log_error("Error in vesk_http_fork(), too many browsers still starting.");
    return false;
  }

  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_init(&actions);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Our descriptors are opened close-on-exec; this also covers any a library left open.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  char* argv[] = {const_cast<char*>(browser_program), const_cast<char*>(link.text()), nullptr};
  pid_t pid = 0;
  int result = posix_spawnp(&pid, browser_program, &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_STRINGS, "vesk_http_fork() failed with errno %d.",
                      result);
    return false;
  }
  children[child_count++] = pid;
  return true;
}

int vesk_http_fork_reap_children() {
  int kept = 0;
  for (int i = 0; i < child_count; ++i) {
    int status = 0;
    pid_t done = waitpid(children[i], &status, WNOHANG);
    if (done == 0 || (done < 0 && errno == EINTR)) {
      children[kept++] = children[i];
      continue;
    }
    // done < 0 (no such child): someone else collected it; nothing more to learn.
    if (done > 0 && WIFSIGNALED(status)) {
      vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_STRINGS,
                        "Warning in vesk_http_fork_reap_children(), browser process %d ended by "
                        "signal %d.", int(done), WTERMSIG(status));
    } else if (done > 0 && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_STRINGS,
                        "Warning in vesk_http_fork_reap_children(), browser process %d exited "
                        "with status %d.", int(done), WEXITSTATUS(status));
    }
  }
  child_count = kept;
  return child_count;
}
