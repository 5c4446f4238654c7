// Work run the way a player's client runs it, so that file permissions bind it. The tests
// run as root here, and root passes every permission; so as root the work runs on a thread
// whose file-system identity is the unprivileged user "nobody" (65534): setfsuid and
// setfsgid change the calling thread alone, and the rest of the test process stays root.
// The tree at `owned` is given to that user first, so the work may use it as its own. As
// any other user the work runs on a thread of its own as that user, `owned` left as it is.
#pragma once

#include <functional>
#include <string>

namespace test_support {

void run_as_player(const std::string& owned, const std::function<void()>& work);

}  // namespace test_support
