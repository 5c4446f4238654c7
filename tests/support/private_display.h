// An Xvfb display of the test's own (1280x1024, 24 bits), so key presses and screen reads
// cannot meet another test's windows; the server ends on destruction.
#pragma once

#include <sys/types.h>

#include <string>

namespace test_support {

class private_display {
public:
  private_display();
  ~private_display();
  private_display(const private_display&) = delete;
  private_display& operator=(const private_display&) = delete;
  std::string name;  // ":N", empty when the server did not start

private:
  pid_t pid = -1;
};

}  // namespace test_support
