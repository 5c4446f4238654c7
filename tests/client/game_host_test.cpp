// Where a connection without a port goes, and where the soundpack's downloads go: the
// environment's port when it is one, else the default port with a log line for a value
// that is no port.
#include "client/game_host.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

TEST(GameHost, ThePortsComeFromTheEnvironmentWhenTheyAreOnes) {
  const struct {
    const char* value;  // nullptr: not set
    int port;           // 0: the default port
    bool logged;
  } cases[] = {
      {nullptr, 0, false}, {"", 0, false},      {"4711", 4711, false}, {"1", 1, false},
      {"65535", 65535, false}, {"0", 0, true},  {"65536", 0, true},    {"-5", 0, true},
      {"80x", 0, true},    {"port", 0, true},
  };
  const struct {
    const char* variable;
    int (*port)();
    int default_port;
  } ports[] = {{"QUENDRIS_SERVER_PORT", game_server_port, 3020},
               {"QUENDRIS_WEB_PORT", game_web_port, 80}};
  for (const auto& p : ports) {
    for (const auto& c : cases) {
      test_support::log_capture log;
      if (c.value) setenv(p.variable, c.value, 1);
      else unsetenv(p.variable);
      const std::string shown = std::string(p.variable) + "=" + (c.value ? c.value : "(unset)");
      EXPECT_EQ(p.port(), c.port ? c.port : p.default_port) << shown;
      EXPECT_EQ(log.text().find(p.variable) != std::string::npos, c.logged) << shown;
    }
  }
}
