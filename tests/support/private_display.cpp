#include "tests/support/private_display.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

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
  // Close-on-exec but in the server itself: a program another thread starts meanwhile would
  // hold the writing end, and a server that fails would not end the read below.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    if (said >= 0) close(said);
    return;
  }
  const std::string fd = std::to_string(fds[1]);
  pid = fork();
  if (pid == 0) {
    close(fds[0]);
    fcntl(fds[1], F_SETFD, 0);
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

namespace {

// A settings file the manager reads; false when it could not be written whole.
bool write_settings(const std::string& path, const std::string& text) {
  FILE* file = fopen(path.c_str(), "w");
  if (!file) return false;
  const bool written = fputs(text.c_str(), file) >= 0;
  return fclose(file) == 0 && written;
}

// The session bus of xfwm4's settings daemon, as the system's session bus is set up but
// listening on an abstract socket of the name, which no file stands for: left to itself
// the bus puts its socket in /tmp, whatever TMPDIR says, where a bus that is killed leaves
// it behind; and a socket file in the manager's folder would not fit the 108 bytes of a
// socket's path below a long TMPDIR.
std::string session_bus_settings(const std::string& name) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:abstract=" + name + "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <standard_session_servicedirs/>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

// What the manager is started with, in its folder, which is its working folder: i3 reads
// its settings from a file there (the font it needs, its socket kept in the folder under a
// name relative to it, which fits a socket's path whatever the folder's length; focus left
// where the test puts it); xfwm4 keeps its settings in a settings daemon reached over a
// message bus, so it runs with a bus of its own, on an abstract socket named after the
// folder and the process; icewm reads its preferences from the folder (no taskbar: the whole
// screen is the desktop's, as under the others), and fluxbox its own from a file there (no
// toolbar, for the same reason). Each takes the screen over from a manager that is ending.
void exec_manager(manager_kind kind, const std::string& folder) {
  if (chdir(folder.c_str()) != 0) return;
  switch (kind) {
    case manager_kind::openbox:
      execlp("openbox", "openbox", "--replace", "--sm-disable", (char*)nullptr);
      break;
    case manager_kind::xfwm4: {
      const std::string bus = folder + "/session-bus.conf";
      // The name's length does not grow with the folder's: "quendris-wm-XXXXXX-<pid>".
      const std::string name =
          folder.substr(folder.rfind('/') + 1) + "-" + std::to_string(getpid());
      if (!write_settings(bus, session_bus_settings(name))) break;
      const std::string bus_option = "--config-file=" + bus;
      execlp("dbus-run-session", "dbus-run-session", bus_option.c_str(), "--", "xfwm4",
             "--replace", "--compositor=off", "--sm-client-disable", (char*)nullptr);
      break;
    }
    case manager_kind::icewm:
      if (!write_settings(folder + "/preferences", "ShowTaskBar=0\n")) break;
      setenv("ICEWM_PRIVCFG", folder.c_str(), 1);
      execlp("icewm", "icewm", "--replace", (char*)nullptr);
      break;
    case manager_kind::i3: {
      // Its log's socket goes below XDG_RUNTIME_DIR ("i3/log-stream-socket.<pid>"): named
      // relative to the folder too, lest a long path be cut short and bound outside it.
      setenv("XDG_RUNTIME_DIR", ".", 1);
      const std::string settings = folder + "/i3.conf";
      if (!write_settings(settings, "# i3 config file (v4)\nfont pango:monospace 8\n"
                                        "ipc-socket i3-ipc\nfocus_follows_mouse no\n"))
        break;
      execlp("i3", "i3", "--replace", "-c", settings.c_str(), (char*)nullptr);
      break;
    }
    case manager_kind::fluxbox: {
      const std::string settings = folder + "/init";
      if (!write_settings(settings, "session.screen0.toolbar.visible: false\n"
                                    "session.screen0.slit.autoHide: true\n"))
        break;
      // It keeps what it writes beside its settings in HOME.
      setenv("HOME", folder.c_str(), 1);
      // Its default style sets the wallpaper with fbsetbg, which without a wallpaper setter
      // opens a message window that outlives the manager: a setter that does nothing stands
      // first on its PATH.
      const std::string setter = folder + "/fbsetbg";
      if (!write_settings(setter, "#!/bin/sh\nexit 0\n") || chmod(setter.c_str(), 0700) != 0)
        break;
      setenv("PATH", (folder + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")).c_str(),
             1);
      execlp("fluxbox", "fluxbox", "-rc", settings.c_str(), (char*)nullptr);
      break;
    }
    case manager_kind::none:
      break;
  }
}

// The root window's mark of a window manager, once it manages the screen: the id of the
// window it names as its own ("0x..."), read with xprop; empty while there is none.
std::string manager_mark(const std::string& display) {
  const std::string said =
      run_process({"xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"}).output;
  const size_t id = said.find("window id # ");
  if (id == std::string::npos) return "";
  return said.substr(id + 12, said.find_first_of(" \n", id + 12) - (id + 12));
}

// xfwm4 gives the first window mapped after its start the focus with a time from that start,
// which the X server can take for older than the focus and ignore, unless the manager has
// handled an event since, as it has on a player's desktop: tools/settle_desktop.py brings it
// one. Whether the manager answered.
bool settle_manager_clock(const std::string& display) {
  return run_process({python(), "-B", std::string(TEST_SUPPORT_SOURCE_ROOT) +
                                          "/tools/settle_desktop.py", display})
             .exit_status == 0;
}

// The window still exists on the display.
bool window_exists(const std::string& display, const std::string& id) {
  return run_process({"xwininfo", "-display", display, "-id", id}).exit_status == 0;
}

void remove_announcement(const std::string& display) {
  run_process({"xprop", "-display", display, "-root", "-remove", "_NET_SUPPORTING_WM_CHECK"});
}

// A process of the group still runs (not merely waits to be reaped).
bool group_runs(pid_t group) {
  DIR* processes = opendir("/proc");
  if (!processes) return false;
  bool runs = false;
  while (const dirent* entry = readdir(processes)) {
    const std::string stat = read_file(std::string("/proc/") + entry->d_name + "/stat");
    // "pid (name) state ppid pgrp ...", the name in parentheses may hold anything.
    const size_t after_name = stat.rfind(')');
    char state = 0;
    int parent = 0, process_group = 0;
    if (after_name != std::string::npos &&
        sscanf(stat.c_str() + after_name + 1, " %c %d %d", &state, &parent, &process_group) ==
            3 &&
        process_group == group && state != 'Z')
      runs = true;
  }
  closedir(processes);
  return runs;
}

}  // namespace

const char* manager_name(manager_kind kind) {
  switch (kind) {
    case manager_kind::openbox:
      return "openbox";
    case manager_kind::xfwm4:
      return "xfwm4";
    case manager_kind::icewm:
      return "icewm";
    case manager_kind::i3:
      return "i3";
    case manager_kind::fluxbox:
      return "fluxbox";
    case manager_kind::none:
      break;
  }
  return "none";
}

window_manager::window_manager(const std::string& display, manager_kind kind)
    : display_name(display) {
  if (kind == manager_kind::none) {
    started = true;
    return;
  }
  const char* base = getenv("TMPDIR");
  std::string made = std::string(base && *base ? base : "/tmp") + "/quendris-wm-XXXXXX";
  if (!mkdtemp(made.data())) return;
  folder = made;
  const std::string said = folder + "/said";
  // A manager that ran before on the display left its mark behind.
  remove_announcement(display);
  // fluxbox answers SIGTERM with calls to the X library from its signal handler, which
  // hang when the signal comes while it waits on the X server (as it does when idle).
  if (kind == manager_kind::fluxbox) end_signal = SIGKILL;
  pid = fork();
  if (pid == 0) {
    // A group of its own, so the end reaches what the manager started (a message bus and
    // a settings daemon).
    setpgid(0, 0);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    const int quiet = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (quiet >= 0) {
      dup2(quiet, 1);
      dup2(quiet, 2);
    }
    exec_manager(kind, folder);
    _exit(127);
  }
  if (pid < 0) return;
  setpgid(pid, pid);
  bool ended = false;
  started = repeat_until([&] {
    ended = waitpid(pid, nullptr, WNOHANG) == pid;
    return ended || !(mark = manager_mark(display)).empty();
  }) && !ended;
  if (ended) pid = -1;
  if (started && kind == manager_kind::xfwm4 && !settle_manager_clock(display))
    fprintf(stderr, "xfwm4 answered no request for a window's frame extents\n");
  if (!started)
    fprintf(stderr, "%s did not start; it said: %s\n", manager_name(kind),
            read_file(said).c_str());
}

window_manager::~window_manager() {
  if (pid > 0) {
    kill(-pid, end_signal);
    waitpid(pid, nullptr, 0);
    // What the manager started (xfwm4's message bus and settings daemon) goes with it, and
    // is gone before the folder is removed, which the settings daemon would write into as
    // it ends.
    kill(-pid, SIGKILL);
    repeat_until([&] { return !group_runs(pid); });
    // The X server lets the screen go (the redirection of other clients' windows to the
    // manager) only once it has handled the manager's leaving, when it destroys the
    // manager's windows: a window asked to be mapped before that is handed to a manager that
    // is gone and never shows.
    if (!mark.empty()) repeat_until([&] { return !window_exists(display_name, mark); });
  }
  if (!folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

private_display::~private_display() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

private_desktop::private_desktop(manager_kind kind) {
  if (display.name.empty()) return;
  setenv("DISPLAY", display.name.c_str(), 1);
  manager = std::make_unique<window_manager>(display.name, kind);
}

}  // namespace test_support
