#include "tests/support/as_player.h"

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

namespace test_support {

namespace {

constexpr uid_t nobody = 65534;

// The first folder from the root down to folder (itself included) that the player may not
// pass through, by its search bit for the player: the owner's when the player owns it, the
// group's for the player's group, the others' otherwise (the player has no other groups).
// Empty when there is none, or as any user but root.
std::string closed_on_the_way(const std::string& folder) {
  if (geteuid() != 0) return "";
  std::error_code error;
  const std::filesystem::path resolved =
      std::filesystem::weakly_canonical(std::filesystem::absolute(folder, error), error);
  std::filesystem::path way;
  for (const std::filesystem::path& part : resolved) {
    way /= part;
    struct stat info;
    if (stat(way.c_str(), &info) != 0) return "";
    const mode_t search = info.st_uid == nobody   ? S_IXUSR
                          : info.st_gid == nobody ? S_IXGRP
                                                  : S_IXOTH;
    if (!(info.st_mode & search)) {
      char mode[8];
      snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
      return "as root the case acts as the unprivileged user " + std::to_string(nobody) +
             ", who may not pass through '" + way.string() + "' (mode " + mode +
             ") on the way to '" + folder + "'; give the tests a TMPDIR every user can reach";
    }
  }
  return "";
}

}  // namespace

std::string player_cannot_reach_temp_dirs() {
  const char* base = getenv("TMPDIR");
  return closed_on_the_way(base && *base ? base : "/tmp");
}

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
  // Work that cannot reach its files would fail for that alone, or, in a loop that tries
  // again, never end.
  const std::string closed =
      closed_on_the_way(std::filesystem::absolute(owned).parent_path().string());
  if (!closed.empty()) {
    ADD_FAILURE() << closed;
    return;
  }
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
