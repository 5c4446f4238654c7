#include "tests/support/game_server_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace test_support {

namespace {

std::string source_file(const std::string& relative) {
  return std::string(TEST_SUPPORT_SOURCE_ROOT) + "/" + relative;
}

}  // namespace

game_server_process::game_server_process(const std::string& cert, const std::string& key,
                                         const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"python3", source_file("tools/game_server.py"),
                                   "--port", "0", "--once", "--cert", cert, "--key", key};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  int out[2];
  if (pipe(out) != 0) return;
  pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(&a[0]);
    args.push_back(nullptr);
    execvp("python3", args.data());
    _exit(127);
  }
  close(out[1]);
  // "listening on 127.0.0.1:PORT"
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  size_t colon = line.rfind(':');
  if (colon != std::string::npos) port = atoi(line.c_str() + colon + 1);
}

game_server_process::~game_server_process() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

bool make_test_certificates(const std::string& directory) {
  std::string command = "bash " + source_file("tools/make_test_certs.sh") + " " + directory;
  return system(command.c_str()) == 0;
}

}  // namespace test_support
