#include "tests/support/private_display.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace test_support {

private_display::private_display() {
  // What the server prints goes to a file of its own, unlinked at once, and is read only
  // when no display came: on its way to a free number the server names each number that
  // another server holds (two lines a number), which a test's output, or the terminal of
  // a program started by hand, has no use for.
  const char* base = getenv("TMPDIR");
  std::string said_path = std::string(base && *base ? base : "/tmp") + "/quendris-xvfb-XXXXXX";
  const int said = mkstemp(said_path.data());
  if (said >= 0) unlink(said_path.c_str());
  int fds[2];
  if (pipe(fds) != 0) {
    if (said >= 0) close(said);
    return;
  }
  const std::string fd = std::to_string(fds[1]);
  pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (said >= 0) {
      dup2(said, 1);
      dup2(said, 2);
    }
    // -noreset: the server would otherwise reset whenever its last client leaves, and a
    // client that connects during the reset (the next client a case starts, on a loaded
    // machine) cannot open the display.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0",
           "1280x1024x24", "-nolisten", "tcp", (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) {
    name = ":" + number;
  } else if (said >= 0) {
    char text[4096];
    ssize_t length = pread(said, text, sizeof text, 0);
    while (length > 0 && text[length - 1] == '\n') --length;
    fprintf(stderr, "Xvfb started no display; it said: %.*s\n", int(length > 0 ? length : 0),
            text);
  }
  if (said >= 0) close(said);
}

window_manager::window_manager(const std::string& display) {
  char folder[] = "/tmp/quendris-wm-XXXXXX";
  if (!mkdtemp(folder)) return;
  const std::string ready = std::string(folder) + "/ready";
  const std::string startup = "touch " + ready;
  pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, 1);
      dup2(quiet, 2);
    }
    execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(), (char*)nullptr);
    _exit(127);
  }
  if (pid > 0)
    started = repeat_until([&] { return access(ready.c_str(), F_OK) == 0; });
  unlink(ready.c_str());
  rmdir(folder);
}

window_manager::~window_manager() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

private_display::~private_display() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

private_desktop::private_desktop() {
  if (display.name.empty()) return;
  setenv("DISPLAY", display.name.c_str(), 1);
  manager = std::make_unique<window_manager>(display.name);
}

}  // namespace test_support
