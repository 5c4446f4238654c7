/*
 * Tests for the threading helpers: a timed event queue whose events run only when a run call is
 * made, a blocker that counts unblocks, and a lock file held against other processes. Events are
 * heap objects passed to schedule with a delay, and a run executes those whose due time has
 * passed. The file-level order vector records which ran and in what sequence. Worker threads from
 * vesk_thread_create share state with the main thread through atomics and statics.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/clock.h"
#include "foundation/text.h"
#include "foundation/thread.h"
#include "tests/support/test_support.h"

namespace {

std::vector<int> order;
void record(int value) { order.push_back(value); }

// Delays are in milliseconds and times in microseconds: the 1000 ms event is due one second after
// scheduling, so it does not run at before + 999999 but does at after + 1000000.
TEST(EventQueue, DueTimesDecideWhatRuns) {
  vesk_event_queue queue;
  order.clear();
  int64_t before = vesk_gettimeofday_useconds();
  queue.schedule(new vesk_event_i1(record, 1000), 1000);
  queue.schedule(new vesk_event_i1(record, 0), 0);
  int64_t after = vesk_gettimeofday_useconds();
  queue.run_due_events_at(after);
  EXPECT_EQ(order, std::vector<int>{0});
  queue.run_due_events_at(after + 500000);
  EXPECT_EQ(order, std::vector<int>{0});
  queue.run_due_events_at(before + 1000000 - 1);
  EXPECT_EQ(order, std::vector<int>{0});
  queue.run_due_events_at(after + 1000000);
  EXPECT_EQ(order, (std::vector<int>{0, 1000}));
  queue.run_due_events();  // ran events are gone
  EXPECT_EQ(order.size(), 2u);
}

// Events due in one run go newest first, so 9, scheduled last, runs first, and an event scheduled
// from a callback waits for the next run.
TEST(EventQueue, SameRunGoesNewestFirstAndCallbackSchedulesWaitForNextRun) {
  vesk_event_queue queue;
  order.clear();
  for (int i = 1; i <= 3; ++i) queue.schedule(new vesk_event_i1(record, i), 0);
  // A static lets the captureless lambda, which converts to a plain function pointer, reach the
  // queue.
  static vesk_event_queue* current;
  current = &queue;
  queue.schedule(new vesk_event_v1(
                     [](void*) {
                       order.push_back(9);
                       current->schedule(new vesk_event_i1(record, 10), 0);
                     },
                     nullptr),
                 0);
  queue.run_due_events();
  EXPECT_EQ(order, (std::vector<int>{9, 3, 2, 1}));
  queue.run_due_events();
  EXPECT_EQ(order, (std::vector<int>{9, 3, 2, 1, 10}));
}

// Newest-first order makes the null event run first, then two and three, then one, giving
// "twothreeone"; the null event is handed its own pointer.
TEST(EventQueue, EventsOwnTheirTextsAndPendingEventsAreFreed) {
  static std::string seen;
  seen.clear();
  {
    vesk_event_queue queue;
    queue.schedule(new vesk_event_c1([](char* t) { seen += t; }, vesk_strdup("one")), 0);
    queue.schedule(new vesk_event_c1_c2([](char* a, char* b) { seen += std::string(a) + b; },
                                        vesk_strdup("two"), vesk_strdup("three")),
                   0);
    static vesk_event_null* self;
    auto* null_event = new vesk_event_null([](vesk_event_null* e) { self = e; });
    queue.schedule(null_event, 0);
    queue.run_due_events();
    EXPECT_EQ(self, null_event);
    EXPECT_EQ(seen, "twothreeone");
    // Still waiting at destruction, one run and one never run: freed (checked by ASan).
    queue.schedule(new vesk_event_c1([](char*) {}, vesk_strdup("late")), 100000);
    queue.run_due_events();
    queue.schedule(new vesk_event_c1([](char*) {}, vesk_strdup("never run")), 100000);
  }
}

// Four threads each schedule 2000 events while the main thread drains the queue.
TEST(EventQueue, SchedulingFromManyThreadsLosesNothing) {
  vesk_event_queue queue;
  static std::atomic<int> ran;
  ran = 0;
  std::atomic<int> finished{0};
  struct job {
    vesk_event_queue* queue;
    std::atomic<int>* finished;
  } work{&queue, &finished};
  for (int t = 0; t < 4; ++t) {
    ASSERT_TRUE(vesk_thread_create("scheduler", [](void* raw) {
      job* j = static_cast<job*>(raw);
      for (int i = 0; i < 2000; ++i) j->queue->schedule(new vesk_event_i1([](int) { ++ran; }, i), 0);
      ++*j->finished;
    }, &work));
  }
  while (finished < 4) queue.run_due_events();
  // This final run catches events added after the last pass of the loop, so all 8000 must have
  // run.
  queue.run_due_events();
  EXPECT_EQ(ran, 8000);
}

// Each unblock lets one later block return at once, so two unblocks cover the first two blocks.
TEST(ThreadBlocker, CountsUnblocks) {
  vesk_thread_blocker blocker;
  blocker.unblock();
  blocker.unblock();
  blocker.block();
  blocker.block();
  // The third block waits until another thread unblocks.
  static std::atomic<int> released;
  released = 0;
  ASSERT_TRUE(vesk_thread_create("unblocker", [](void* raw) {
    // The sleep makes it likely that the main thread is already waiting before the release.
    vesk_sleep_ms(50);
    released = 1;
    static_cast<vesk_thread_blocker*>(raw)->unblock();
  }, &blocker));
  blocker.block();
  EXPECT_EQ(released, 1);
}

// Destroying a blocker with an unused unblock logs exactly this one line.
TEST(ThreadBlocker, NonzeroCounterAtDestructionIsReported) {
  test_support::log_capture log;
  {
    vesk_thread_blocker blocker;
    blocker.unblock();
  }
  EXPECT_EQ(log.text(),
            "Error in ~vesk_thread_blocker(), unblock counter was nonzero on destruct?\n");
}

}  // namespace

// The lock is held against other processes: a forked child cannot take it while the
// parent holds it, and can once it is released.
TEST(ProcessLock, HeldAgainstAnotherProcessUntilReleased) {
  test_support::temp_dir dir;
  std::string path = dir.file("quendris.lck");
  // Unlocking with nothing held returns false.
  EXPECT_FALSE(vesk_process_unlock());
  ASSERT_TRUE(vesk_process_lock(path.c_str()));

  auto child_can_lock = [&] {
    pid_t pid = fork();
    // The child exits 0 only if it got the lock; _exit skips the atexit handlers and test teardown
    // inherited from the parent.
    if (pid == 0) _exit(vesk_process_lock(path.c_str()) ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  EXPECT_FALSE(child_can_lock());
  EXPECT_TRUE(vesk_process_unlock());
  EXPECT_FALSE(vesk_process_unlock());
  EXPECT_TRUE(child_can_lock());
  // A path in a missing directory cannot be locked, and then there is nothing to unlock.
  EXPECT_FALSE(vesk_process_lock((dir.path() + "/missing/dir/x.lck").c_str()));
  EXPECT_FALSE(vesk_process_unlock());
}
