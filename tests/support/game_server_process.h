// The local game server (tools/game_server.py) as a child process for end-to-end tests on a
// free 127.0.0.1 port, killed on destruction.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

struct game_server_process {
  // Extra arguments follow "--port 0"; cert and key name files of a test CA. With once the
  // server serves one connection and exits, otherwise it takes connections until stopped.
  game_server_process(const std::string& cert, const std::string& key,
                      const std::vector<std::string>& arguments, bool once = true);
  ~game_server_process() { stop(); }
  game_server_process(const game_server_process&) = delete;
  game_server_process& operator=(const game_server_process&) = delete;
  // Kills the server now.
  void stop();
  // Whether the server has exited (reaped here): a server started with once exits when its
  // connection has ended, so everything it received is recorded by then.
  bool ended();

  pid_t pid = -1;
  int port = 0;  // 0 when the server did not start
};

// The bytes of a Python expression over tools/game_server.py, imported as game_server (say
// "game_server.demo_map()"), as the server makes them; empty when Python fails. The import writes no byte code into the
// source tree.
std::string game_server_bytes(const std::string& expression);

// The certificate maker (tools/make_test_certs.sh) run into a directory; true on success.
bool make_test_certificates(const std::string& directory);

}  // namespace test_support
