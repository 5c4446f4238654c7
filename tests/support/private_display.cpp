#include "tests/support/private_display.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace test_support {

private_display::private_display() {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
           "-nolisten", "tcp", (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) name = ":" + number;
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

}  // namespace test_support
