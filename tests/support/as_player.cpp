#include "tests/support/as_player.h"

#include <sys/fsuid.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

namespace test_support {

namespace {

constexpr uid_t player_id = 65534;

}  // namespace

void run_as_player(const std::string& owned, const std::function<void()>& work) {
  const bool root = geteuid() == 0;
  if (root) {
    EXPECT_EQ(lchown(owned.c_str(), player_id, player_id), 0) << owned;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(owned))
      EXPECT_EQ(lchown(entry.path().c_str(), player_id, player_id), 0) << entry.path();
  }
  std::thread player([&] {
    if (root) {
      setfsgid(player_id);
      setfsuid(player_id);
      // Each call answers with the identity before it: the second shows the first held.
      if (int(setfsuid(player_id)) != int(player_id)) {
        ADD_FAILURE() << "the thread could not take the player's identity";
        return;
      }
    }
    work();
  });
  player.join();
}

}  // namespace test_support
