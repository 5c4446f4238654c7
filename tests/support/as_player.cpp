#include "tests/support/as_player.h"

#include <sys/fsuid.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

namespace test_support {

namespace {

constexpr uid_t nobody = 65534;

}  // namespace

uid_t player_id() { return geteuid() == 0 ? nobody : geteuid(); }

void give_to_player(const std::string& owned) {
  if (geteuid() != 0) return;
  EXPECT_EQ(lchown(owned.c_str(), nobody, nobody), 0) << owned;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(owned))
    EXPECT_EQ(lchown(entry.path().c_str(), nobody, nobody), 0) << entry.path();
}

std::vector<std::string> player_command(const std::vector<std::string>& argv) {
  if (geteuid() != 0) return argv;
  const std::string id = std::to_string(nobody);
  std::vector<std::string> command = {"setpriv", "--reuid=" + id, "--regid=" + id,
                                      "--clear-groups", "--"};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

void run_as_player(const std::string& owned, const std::function<void()>& work) {
  const bool root = geteuid() == 0;
  give_to_player(owned);
  std::thread player([&] {
    if (root) {
      setfsgid(nobody);
      setfsuid(nobody);
      // Each call answers with the identity before it: the second shows the first held.
      if (int(setfsuid(nobody)) != int(nobody)) {
        ADD_FAILURE() << "the thread could not take the player's identity";
        return;
      }
    }
    work();
  });
  player.join();
}

}  // namespace test_support
