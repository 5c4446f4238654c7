#include "tests/support/program_keeper.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace test_support {

namespace {

// The keeper's child: the inner keeper, or the test program.
pid_t program = 0;

// A signal that asks the keeper to end is the program's to answer.
void pass_on(int signal_number) {
  kill(program, signal_number);
  alarm(5);
}

void kill_program(int) { kill(program, SIGKILL); }

// Every process below the keeper (its children, theirs, and so on), from /proc.
std::vector<pid_t> descendants() {
  std::multimap<pid_t, pid_t> children;
  if (DIR* processes = opendir("/proc")) {
    while (const dirent* entry = readdir(processes)) {
      const std::string path = std::string("/proc/") + entry->d_name + "/stat";
      FILE* file = fopen(path.c_str(), "r");
      if (!file) continue;
      char stat[1024];
      const size_t length = fread(stat, 1, sizeof stat - 1, file);
      fclose(file);
      stat[length] = '\0';
      // "pid (name) state ppid ...", the name in parentheses may hold anything.
      const std::string text(stat);
      const size_t after_name = text.rfind(')');
      int parent = 0;
      if (after_name != std::string::npos &&
          sscanf(text.c_str() + after_name + 1, " %*c %d", &parent) == 1)
        children.emplace(parent, atoi(entry->d_name));
    }
    closedir(processes);
  }
  std::vector<pid_t> below;
  std::vector<pid_t> parents = {getpid()};
  while (!parents.empty()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    const auto range = children.equal_range(parent);
    for (auto child = range.first; child != range.second; ++child) {
      below.push_back(child->second);
      parents.push_back(child->second);
    }
  }
  return below;
}

void signal_descendants(int signal_number) {
  for (const pid_t pid : descendants()) kill(pid, signal_number);
}

// Ends what the program left: asked first, so that an X server removes its lock and socket,
// then killed three seconds on (and again each second, should one have started another);
// each taken in and reaped as its parent goes, woken by the end of each.
void end_what_was_left() {
  sigset_t child_ended;
  sigemptyset(&child_ended);
  sigaddset(&child_ended, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child_ended, nullptr);
  signal_descendants(SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (;;) {
    const pid_t reaped = waitpid(-1, nullptr, WNOHANG);
    if (reaped < 0 && errno == ECHILD) return;
    if (reaped > 0) continue;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::nanoseconds(0)) {
      signal_descendants(SIGKILL);
      deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      continue;
    }
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec wait = {time_t(ns / 1000000000), long(ns % 1000000000)};
    sigtimedwait(&child_ended, nullptr, &wait);
  }
}

// The program's end as the keeper's own: its exit status, or the signal that ended it.
[[noreturn]] void end_as(int status) {
  if (WIFSIGNALED(status)) {
    const int signal_number = WTERMSIG(status);
    // The program has dumped its core if it was to; the keeper's is of no use.
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// Forks, and returns in the child, which gets death_signal when this process ends (and
// ends at once if it has ended already); this process keeps the child and never returns.
void keep_a_child(int death_signal) {
  const pid_t keeper = getpid();
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    perror("the test program's keeper: prctl(PR_SET_CHILD_SUBREAPER)");
    exit(1);
  }
  program = fork();
  if (program < 0) {
    perror("the test program's keeper: fork");
    exit(1);
  }
  if (program == 0) {
    if (prctl(PR_SET_PDEATHSIG, death_signal) != 0 || getppid() != keeper) _exit(1);
    return;
  }
  // No restart: a signal wakes the wait below, which then waits again.
  struct sigaction passing = {};
  passing.sa_handler = pass_on;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    sigaction(signal_number, &passing, nullptr);
  struct sigaction killing = {};
  killing.sa_handler = kill_program;
  sigaction(SIGALRM, &killing, nullptr);
  int status = 0;
  for (;;) {
    // Which child ended, left unreaped: the program's number stays its own until the alarm
    // that would kill it is off.
    siginfo_t ended = {};
    if (waitid(P_ALL, 0, &ended, WEXITED | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      perror("the test program's keeper: waitid");
      _exit(1);
    }
    if (ended.si_pid == program) {
      // The program's number is free once it is reaped: no signal is passed on after.
      alarm(0);
      for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM})
        signal(signal_number, SIG_IGN);
      waitpid(program, &status, 0);
      break;
    }
    // A process the program left without a parent, taken in.
    waitpid(ended.si_pid, nullptr, 0);
  }
  end_what_was_left();
  end_as(status);
}

}  // namespace

void keep_the_program() {
  // Two keepers, one below the other, each the other's guard. The outer one's end (by
  // SIGKILL, which it cannot answer) is a SIGTERM to the inner one, which passes it on
  // and then ends what the program left, all of which is below it; the inner one's end
  // kills the program, and the outer one ends what the program left.
  keep_a_child(SIGTERM);
  keep_a_child(SIGKILL);
}

}  // namespace test_support
