// Driving the real client end to end: its start-up connection taken and ended by the test,
// its window found and focused, lines typed into it with XTEST key presses (xdotool), and
// waits for events on the other side (a server's record, a handshake, the screen).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace test_support {

// Waits until what the file at path holds satisfies done, or the bound has passed: the
// kernel wakes the wait whenever a file in its folder is written, made or moved in, so a
// peer's record is read as soon as it changes. Returns done() of the last reading.
bool wait_for_file(const std::string& path, const std::function<bool(const std::string&)>& done,
                   int ms = event_bound_ms);

// For what no file or descriptor announces (the X screen, the primary selection, the
// kernel's socket table, a window being mapped): checks done() every 50 ms until it holds
// or the bound has passed; returns done().
bool wait_until(const std::function<bool()>& done, int ms = event_bound_ms);

// The port the client's start-up connection goes to (environment() gives the child its
// QUENDRIS_SERVER_PORT): the test takes that connection, ends it at once and sees the
// client let go of it, and so knows when the client is ready for the connection a case
// types, which a start-up link still under way would refuse.
class startup_port {
public:
  startup_port();
  ~startup_port();
  startup_port(const startup_port&) = delete;
  startup_port& operator=(const startup_port&) = delete;

  std::string environment() const;
  // Takes the client's connection, closes the sending side and reads until the client has
  // closed its end, which it does once it has given up the link.
  bool wait_until_ended() const;

  int port = 0;  // 0 when no port could be had

private:
  int listener = -1;
};

// Runs a program as run_process does while drive works it from a thread of its own: the
// program runs for as long as the driver's steps take, each bounded by a wait of its own
// (on a loaded machine a whole run of many steps is long), and gets SIGTERM only when it
// has not ended within event_bound_ms after drive returned (a driver ends it with
// "//quit").
process_result run_driven(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment,
                          const std::string& working_directory,
                          const std::function<void()>& drive);

// xdotool with the arguments; its exit status.
int xdotool(const std::string& arguments);

// Once the client has ended its start-up connection, waits for its window ("Quendris")
// and gives it the focus; within the window the input line holds it.
bool focus_client_window(const startup_port& startup);

// Types a line into the focused input line and presses Enter. The keys reach the client
// in order, so lines typed one after another arrive one after another.
void type_line(const std::string& text);

}  // namespace test_support
