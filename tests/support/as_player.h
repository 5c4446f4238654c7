// Work run the way a player's client runs it, so that file permissions bind it. The tests
// run as root here, and root passes every permission; so as root the work runs on a thread
// whose file-system identity is the unprivileged user "nobody" (65534): setfsuid and
// setfsgid change the calling thread alone, and the rest of the test process stays root.
// The tree at `owned` is given to that user first, so the work may use it as its own. As
// any other user the work runs on a thread of its own as that user, `owned` left as it is.
// The built client is run as the player the same way, as a whole process.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace test_support {

// Fails the case at once, work not run, when the player cannot reach owned (see
// player_cannot_reach_temp_dirs).
void run_as_player(const std::string& owned, const std::function<void()>& work);

// As root, why the player cannot reach the case's folders (test_support::temp_dir): the
// folder on the way to TMPDIR that the player may not pass through (a TMPDIR inside a
// folder closed to other users), named; empty when it can, and always for any other user.
// A case that acts as the player skips with it before its set-up:
//   if (const std::string why = test_support::player_cannot_reach_temp_dirs(); !why.empty())
//     GTEST_SKIP() << why;
std::string player_cannot_reach_temp_dirs();

// The player's user id: "nobody" as root, the test's own user otherwise.
uid_t player_id();
// As root, gives the tree at owned to the player; nothing as any other user.
void give_to_player(const std::string& owned);
// argv run as the player: as root through setpriv, with the player's user and group and no
// supplementary groups (what it runs must be reachable by that user); argv as it is for
// any other user.
std::vector<std::string> player_command(const std::vector<std::string>& argv);

}  // namespace test_support
