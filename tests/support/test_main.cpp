// The main of every test program: GoogleTest's, plus a listener that gives each case the
// process as it was at start (see process_state.h).
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process_state.h"

extern char** environ;

namespace {

class fresh_process_state : public ::testing::EmptyTestEventListener {
public:
  fresh_process_state() {
    for (char** entry = environ; entry && *entry; ++entry) environment.emplace_back(*entry);
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer)) directory = buffer;
  }

private:
  // Runs before the case's fixture is built.
  void OnTestStart(const ::testing::TestInfo&) override {
    clearenv();
    for (const std::string& entry : environment) {
      size_t equals = entry.find('=');
      setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
      ADD_FAILURE() << "cannot return to the start-up directory " << directory;
    }
    test_support::reset_process_state();
  }

  std::vector<std::string> environment;
  std::string directory;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new fresh_process_state);
  return RUN_ALL_TESTS();
}
