// What a test program starts ends with it, however the program ends: a case's X server,
// its window manager with what that started (a message bus, a settings daemon), the local
// servers and the client, all of which would otherwise run on after a crash, an X error's
// exit, an abort or a kill, holding the output pipe that ctest reads until they end.
//
// keep_the_program() forks at once, before the program starts anything: the test program
// runs on in the child, and the parent stays behind as its keeper. The keeper takes in
// every process the program leaves without a parent (it is their subreaper) and does
// nothing else until the program ends; then it ends whatever still runs below it
// (SIGTERM, and SIGKILL three seconds on) and ends as the program did, with its status or
// by its signal. A SIGINT, SIGTERM, SIGHUP or SIGQUIT sent to the keeper is passed on to
// the program, which is killed if it has not ended five seconds on. The keeper is kept in
// turn: the child forks once more and keeps the program as the keeper keeps it, so a kill
// of the outer keeper by SIGKILL, which it cannot answer, reaches the inner one as a
// SIGTERM, and the inner one's end kills the program. A debugger that follows the program
// follows the child at each fork (gdb: set follow-fork-mode child).
#pragma once

namespace test_support {

// Returns in the program; the keeper never returns.
void keep_the_program();

}  // namespace test_support
