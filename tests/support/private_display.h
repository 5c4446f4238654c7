// An Xvfb display of the test's own (1280x1024, 24 bits), so key presses and screen reads
// cannot meet another test's windows. The server picks a number no other server holds and
// keeps its state while clients come and go (it never resets); it ends on destruction. What
// it prints stays off the test's output unless it fails to start.
#pragma once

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

// openbox on a display, so windows get frames, focus and stacking as a player's do. The
// constructor returns once the window manager has started (it has run its start-up
// command), or after a minute without that; it ends on destruction.
class window_manager {
public:
  explicit window_manager(const std::string& display);
  ~window_manager();
  window_manager(const window_manager&) = delete;
  window_manager& operator=(const window_manager&) = delete;
  bool running() const { return started; }

private:
  pid_t pid = -1;
  bool started = false;
};

// A player's desktop of the test's own: a private display with openbox started on it
// before any client, and DISPLAY naming it from the construction on.
class private_desktop {
public:
  private_desktop();
  // The display and its window manager both up.
  bool running() const { return manager && manager->running(); }
  const std::string& name() const { return display.name; }

private:
  private_display display;
  std::unique_ptr<window_manager> manager;
};

}  // namespace test_support
