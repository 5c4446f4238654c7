/*
 * Helpers for driving the real client end to end. They wait on a file through inotify or on a
 * condition by polling, stand in for the client's start-up server with a loopback listener, and
 * focus its window and type into it through xdotool. They also run the client while a driving
 * thread works it. focus_client_window needs the startup_port to have taken and ended the client's
 * connection first. run_driven stops the program only after drive has returned.
 */
#include "tests/support/driven_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>

namespace test_support {

bool wait_for_file(const std::string& path, const std::function<bool(const std::string&)>& done,
                   int ms) {
  // folder keeps its trailing slash, and a bare file name gives an empty folder, which is then
  // watched as ".".
  const std::string folder = path.substr(0, path.find_last_of('/') + 1);
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  // The watch is set before the first reading, so no change between the two is missed.
  if (watch < 0 ||
      inotify_add_watch(watch, folder.empty() ? "." : folder.c_str(),
                        IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO) < 0) {
    // Without a watch, the file is read only once and no wait takes place.
    if (watch >= 0) close(watch);
    return done(read_file(path));
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The first reading comes after the watch is set, so a change made in between still wakes the
  // poll.
  bool held = done(read_file(path));
  while (!held) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd ready = {watch, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left)) > 0) {
      char events[4096];
      // The events are only drained so that the next poll blocks again; whether the wait is over
      // is decided by rereading the file.
      while (read(watch, events, sizeof events) > 0) {
      }
    }
    held = done(read_file(path));
  }
  close(watch);
  return held;
}

bool wait_until(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    // done() is checked once more at the bound, so a condition that became true during the last
    // sleep still counts.
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

startup_port::startup_port() {
  listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // sin_port is left 0 by the zeroing, so the kernel picks a free loopback port, and getsockname
  // reads it back into port.
  if (listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      listen(listener, 1) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
}

startup_port::~startup_port() {
  if (listener >= 0) close(listener);
}

std::string startup_port::environment() const {
  return "QUENDRIS_SERVER_PORT=" + std::to_string(port);
}

bool startup_port::wait_until_ended() const {
  pollfd incoming = {listener, POLLIN, 0};
  if (poll(&incoming, 1, event_bound_ms) != 1) return false;
  const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return false;
  // Shutting our sending side tells the client the link is over; a read of 0 bytes, or a failed
  // read, then shows it has closed its end.
  shutdown(connection, SHUT_WR);
  bool ended = false;
  char buffer[4096];
  for (pollfd readable = {connection, POLLIN, 0};
       !ended && poll(&readable, 1, event_bound_ms) == 1;) {
    ended = read(connection, buffer, sizeof buffer) <= 0;
  }
  close(connection);
  return ended;
}

int xdotool(const std::string& arguments) {
  return system(("xdotool " + arguments + " >/dev/null 2>&1").c_str());
}

bool focus_client_window(const startup_port& startup) {
  if (!startup.wait_until_ended()) return false;
  // The anchored pattern matches only a window titled exactly "Quendris".
  if (!wait_until([] { return xdotool("search --onlyvisible --name '^Quendris$'") == 0; })) {
    return false;
  }
  return xdotool("search --onlyvisible --name '^Quendris$' windowfocus --sync") == 0;
}

process_result run_driven(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment,
                          const std::string& working_directory,
                          const std::function<void()>& drive) {
  std::atomic<bool> driven{false};
  std::thread driver([&] {
    drive();
    driven = true;
  });
  bool seen = false;
  std::chrono::steady_clock::time_point seen_at;
  // The event_bound_ms clock starts at the first check after drive has returned, so overdue turns
  // true about that long after it is first seen.
  const auto overdue = [&] {
    if (!driven) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!seen) {
      seen = true;
      seen_at = now;
    }
    return now - seen_at >= std::chrono::milliseconds(event_bound_ms);
  };
  // No bound of its own on the whole run: overdue ends the program.
  process_result result = run_process(argv, environment, working_directory,
                                      std::numeric_limits<int>::max(), overdue);
  driver.join();
  return result;
}

void type_line(const std::string& text) {
  // An empty line sends only the Return key.
  if (!text.empty()) xdotool("type --delay 15 -- '" + text + "'");
  xdotool("key Return");
}

}  // namespace test_support
