// An Xvfb display of the test's own (1280x1024, 24 bits), so key presses and screen reads
// cannot meet another test's windows. The server picks a number no other server holds and
// keeps its state while clients come and go (it never resets); it ends on destruction. What
// it prints stays off the test's output unless it fails to start.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <memory>
#include <string>

namespace test_support {

class private_display {
public:
  private_display();
  ~private_display();
  private_display(const private_display&) = delete;
  private_display& operator=(const private_display&) = delete;
  std::string name;  // ":N", empty when the server did not start
  pid_t server_pid() const { return pid; }

private:
  pid_t pid = -1;
};

// The desktops a test can put its windows under: window managers that frame a window and
// honour a move of its frame (openbox, xfwm4, icewm, fluxbox), a tiling one that floats
// dialogs without reporting any frame (i3), and none at all.
enum class manager_kind { openbox, xfwm4, icewm, i3, fluxbox, none };

// "openbox", "xfwm4", "icewm", "i3", "fluxbox" or "none", for case names and messages.
const char* manager_name(manager_kind kind);

// A window manager of the kind on a display, so windows get frames, focus and stacking as
// a player's do. The constructor returns once the manager has announced itself on the root
// window (as every one that follows the desktop conventions does once it manages the
// screen; read with xprop), or after a minute without that; it ends on destruction. Its settings and what it
// prints stay in a folder of its own; the print is shown when it does not start. For kind
// none nothing is started and running() holds.
class window_manager {
public:
  window_manager(const std::string& display, manager_kind kind = manager_kind::openbox);
  ~window_manager();
  window_manager(const window_manager&) = delete;
  window_manager& operator=(const window_manager&) = delete;
  bool running() const { return started; }

private:
  pid_t pid = -1;  // leads a process group of the manager and whatever it started
  int end_signal = SIGTERM;
  bool started = false;
  std::string folder;
  std::string display_name;
  std::string mark;  // the id of the window the manager named as its own on the root window
};

// A player's desktop of the test's own: a private display with a window manager of the
// kind (openbox unless said) started on it before any client, and DISPLAY naming it from
// the construction on.
class private_desktop {
public:
  explicit private_desktop(manager_kind kind = manager_kind::openbox);
  // The display and its window manager both up.
  bool running() const { return manager && manager->running(); }
  const std::string& name() const { return display.name; }

private:
  private_display display;
  std::unique_ptr<window_manager> manager;
};

}  // namespace test_support
