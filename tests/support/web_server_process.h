// The local web server (tools/http_server.py) as a child process for the HTTP and updater
// tests: it serves a directory on a free port of the web host and is killed on destruction.
#pragma once

#include <sys/types.h>

#include <string>

namespace test_support {

// QUENDRIS_WEB_HOST when set (the tests set 127.0.0.1), else 127.0.0.1: tests never reach
// beyond loopback.
const char* web_host();

class web_server_process {
public:
  // Serves root; the request heads go to a record file in root's parent's "requests.log"
  // beside the modes file "modes.json", both outside root.
  explicit web_server_process(const std::string& root);
  ~web_server_process();
  web_server_process(const web_server_process&) = delete;
  web_server_process& operator=(const web_server_process&) = delete;

  // How the answer for a request path (as sent) is delivered; see tools/http_server.py.
  void set_mode(const std::string& path, const std::string& mode);
  // Every request head received so far, each ended by an empty line.
  std::string requests() const;
  // How many requests asked for path.
  int request_count(const std::string& path) const;

  int port = 0;  // 0 when the server did not start

private:
  pid_t pid = -1;
  std::string modes_file;
  std::string record_file;
  std::string modes = "{";
};

}  // namespace test_support
