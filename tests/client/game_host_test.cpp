// Where a connection without a port goes: the environment's port when it is one, else the
// default port with a log line for a value that is no port.
#include "client/game_host.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

TEST(GameHost, ThePortComesFromTheEnvironmentWhenItIsOne) {
  const struct {
    const char* value;  // nullptr: not set
    int port;
    bool logged;
  } cases[] = {
      {nullptr, 3020, false}, {"", 3020, false},      {"4711", 4711, false},
      {"1", 1, false},        {"65535", 65535, false}, {"0", 3020, true},
      {"65536", 3020, true},  {"-5", 3020, true},      {"80x", 3020, true},
      {"port", 3020, true},
  };
  for (const auto& c : cases) {
    test_support::log_capture log;
    if (c.value) setenv("QUENDRIS_SERVER_PORT", c.value, 1);
    else unsetenv("QUENDRIS_SERVER_PORT");
    const char* shown = c.value ? c.value : "(unset)";
    EXPECT_EQ(game_server_port(), c.port) << shown;
    EXPECT_EQ(log.text().find("QUENDRIS_SERVER_PORT") != std::string::npos, c.logged) << shown;
  }
}
