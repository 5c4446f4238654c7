/*
 * Runs the local game server script for tests and calls its helper scripts. The constructor builds
 * the command from the source tree, starts it through start_reporting_process and reads the port
 * from the line it reports. stop() and ended() follow the child through pid, where -1 means it is
 * gone. game_server_bytes and make_test_certificates run scripts from the same tree through the
 * shell.
 */
#include "tests/support/game_server_process.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/test_support.h"

namespace test_support {

namespace {

std::string source_file(const std::string& relative) {
  return std::string(TEST_SUPPORT_SOURCE_ROOT) + "/" + relative;
}

}  // namespace

game_server_process::game_server_process(const std::string& cert, const std::string& key,
                                         const std::vector<std::string>& arguments,
                                         bool once) {
  // Port 0 asks the server to choose a free port, which it then reports.
  std::vector<std::string> argv = {python(), source_file("tools/game_server.py"), "--port", "0"};
  if (once) argv.push_back("--once");
  argv.insert(argv.end(), {"--cert", cert, "--key", key});
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // "listening on 127.0.0.1:PORT"
  std::string line;
  pid = start_reporting_process(argv, line);
  size_t colon = line.rfind(':');
  if (colon != std::string::npos) port = atoi(line.c_str() + colon + 1);
  if (port <= 0) report_no_start("game", argv[0] + " " + argv[1]);
}

void game_server_process::stop() {
  kill_process(pid);
  pid = -1;
}

bool game_server_process::ended() {
  if (pid < 1) return true;
  // WNOHANG makes a child that is still running return 0 at once, so the answer is false without
  // waiting.
  if (waitpid(pid, nullptr, WNOHANG) != pid) return false;
  // With pid -1, later calls return true at once.
  pid = -1;
  return true;
}

std::string game_server_bytes(const std::string& expression) {
  // -B keeps Python from writing byte code into tools; the expression is placed inside a
  // double-quoted shell argument.
  const std::string command = std::string(python()) + " -B -c \"import sys; sys.path.insert(0, '" +
                              source_file("tools") + "'); import game_server; "
                              "sys.stdout.buffer.write(" + expression + ")\"";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

bool make_test_certificates(const std::string& directory) {
  std::string command = "bash " + source_file("tools/make_test_certs.sh") + " " + directory;
  return system(command.c_str()) == 0;
}

}  // namespace test_support
