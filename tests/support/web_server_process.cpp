/*
 * Runs the test HTTP server script as a child process and talks to it through two files in the
 * parent directory of the served root. A JSON modes file is rewritten on each set_mode call, and a
 * request log is read back by requests and request_count. The constructor learns the port from the
 * line the child reports, and the destructor kills the child.
 */
#include "tests/support/web_server_process.h"

#include <cstdlib>
#include <vector>

#include "tests/support/test_support.h"

namespace test_support {

const char* web_host() {
  const char* host = getenv("QUENDRIS_WEB_HOST");
  return host && *host ? host : "127.0.0.1";
}

web_server_process::web_server_process(const std::string& root) {
  // With no '/' in root, find_last_of gives npos and parent becomes all of root.
  std::string parent = root.substr(0, root.find_last_of('/'));
  modes_file = parent + "/modes.json";
  record_file = parent + "/requests.log";
  write_file(modes_file, "{}");
  std::vector<std::string> argv = {python(),
                                   std::string(TEST_SUPPORT_SOURCE_ROOT) + "/tools/http_server.py",
                                   root,
                                   "--modes",
                                   modes_file,
                                   "--record",
                                   record_file};
  std::string line;
  pid = start_reporting_process(argv, line);
  // atoi gives 0 for non-numeric output, so a child that reports no port is caught here.
  port = atoi(line.c_str());
  if (port <= 0) report_no_start("web", argv[0] + " " + argv[1]);
}

web_server_process::~web_server_process() { kill_process(pid); }

void web_server_process::set_mode(const std::string& path, const std::string& mode) {
  // modes starts as "{", so a size above 1 means an entry already exists. For example, two calls
  // give {"a": "x", "b": "y"}. The closing brace goes only into the written copy.
  if (modes.size() > 1) modes += ", ";
  modes += "\"" + path + "\": \"" + mode + "\"";
  write_file(modes_file, modes + "}");
}

std::string web_server_process::requests() const { return read_file(record_file); }

int web_server_process::request_count(const std::string& path) const {
  std::string all = requests();
  std::string wanted = "GET " + path + " HTTP/1.1\r\n";
  int count = 0;
  for (size_t at = all.find(wanted); at != std::string::npos; at = all.find(wanted, at + 1))
    if (at == 0 || all[at - 1] == '\n') ++count;
  return count;
}

}  // namespace test_support
