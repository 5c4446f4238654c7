/*
 * Runs work off the calling thread in three ways. vesk_thread_create hands the function and
 * argument to a heap holder that the new detached thread reads and deletes. vesk_thread_blocker
 * wraps a mutex and a condition variable around a count of pending unblocks. vesk_event_queue
 * keeps two singly linked lists: schedule pushes onto the incoming list under incoming_mutex from
 * any thread, and run_due_events_at splices that list in front of main_list, then walks main_list
 * holding run_mutex alone.
 */
#include "foundation/thread.h"

#include <ctime>
#include <new>

#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/text.h"

vesk_event_queue vesk_main_event_queue;

namespace {
struct thread_holder {
  void (*function)(void*);
  void* argument;
};

void* vesk_thread_trampoline(void* raw) {
  thread_holder* holder = static_cast<thread_holder*>(raw);
  holder->function(holder->argument);
  delete holder;
  return nullptr;
}
}  // namespace

bool vesk_thread_create(const char* /*name*/, void (*function)(void*), void* argument) {
  // The holder lives on the heap so it outlives this call. The new thread deletes it once function
  // returns; this function deletes it only when no thread took it.
  thread_holder* holder = new (std::nothrow) thread_holder{function, argument};
  pthread_attr_t attributes;
  bool started = false;
  if (holder && pthread_attr_init(&attributes) == 0) {
    pthread_t thread;
    started = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
              pthread_create(&thread, &attributes, vesk_thread_trampoline, holder) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    delete holder;
    vesk_log_message("Error in vesk_thread_create(), thread create failed?", VESK_LOG_CRITICAL,
                     VESK_MODULE_THREADS);
  }
  return started;
}

void vesk_sleep_ms(int milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  // Splits into seconds and nanoseconds, so 1500 gives {1, 500000000}. A signal can end nanosleep
  // early, and the loop then sleeps again for the time left.
  timespec wanted{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  timespec left;
  while (nanosleep(&wanted, &left) != 0) wanted = left;
}

vesk_thread_blocker::vesk_thread_blocker() {
  pthread_mutex_init(&mutex, nullptr);
  pthread_cond_init(&condition, nullptr);
}

vesk_thread_blocker::~vesk_thread_blocker() {
  if (pending != 0) {
    vesk_log_message("Error in ~vesk_thread_blocker(), unblock counter was nonzero on destruct?",
                     VESK_LOG_ERROR, VESK_MODULE_THREADS);
    return;
  }
  pthread_cond_destroy(&condition);
  pthread_mutex_destroy(&mutex);
}

void vesk_thread_blocker::unblock() {
  pthread_mutex_lock(&mutex);
  pthread_cond_signal(&condition);
  // Both steps sit under the mutex, so a woken block always sees the raised count. The while loop
  // in block also absorbs spurious wake-ups.
  ++pending;
  pthread_mutex_unlock(&mutex);
}

void vesk_thread_blocker::block() {
  pthread_mutex_lock(&mutex);
  while (pending < 1) pthread_cond_wait(&condition, &mutex);
  --pending;
  pthread_mutex_unlock(&mutex);
}

vesk_event_c1::~vesk_event_c1() { vesk_free_and_null(&text); }

vesk_event_c1_c2::~vesk_event_c1_c2() {
  vesk_free_and_null(&text1);
  vesk_free_and_null(&text2);
}

vesk_event_queue::vesk_event_queue() {
  pthread_mutex_init(&run_mutex, nullptr);
  pthread_mutex_init(&incoming_mutex, nullptr);
}

vesk_event_queue::~vesk_event_queue() {
  // Events scheduled since the last run are waiting too.
  if (incoming_tail) {
    incoming_tail->next = main_list;
    main_list = incoming_head;
  }
  while (main_list) {
    vesk_event_base* next = main_list->next;
    delete main_list;
    main_list = next;
  }
  pthread_mutex_destroy(&incoming_mutex);
  pthread_mutex_destroy(&run_mutex);
}

void vesk_event_queue::schedule(vesk_event_base* event, int ms) {
  // The new event goes to the head, so the incoming list is newest first, and nothing sorts events
  // by due time.
  event->due = vesk_gettimeofday_useconds() + static_cast<int64_t>(ms) * 1000;
  pthread_mutex_lock(&incoming_mutex);
  event->next = incoming_head;
  incoming_head = event;
  if (!incoming_tail) incoming_tail = event;
  pthread_mutex_unlock(&incoming_mutex);
}

void vesk_event_queue::run_due_events() { run_due_events_at(vesk_gettimeofday_useconds()); }

void vesk_event_queue::run_due_events_at(int64_t now) {
  pthread_mutex_lock(&run_mutex);
  pthread_mutex_lock(&incoming_mutex);
  if (incoming_head) {
    incoming_tail->next = main_list;
    main_list = incoming_head;
    incoming_head = incoming_tail = nullptr;
  }
  // incoming_mutex is released before any callback runs, so a callback may call schedule. Its
  // event lands in the incoming list and waits for the next run.
  pthread_mutex_unlock(&incoming_mutex);

  vesk_event_base** link = &main_list;
  while (*link) {
    vesk_event_base* event = *link;
    // Unlinking before invoke keeps the walk valid: link still points at the slot that now holds
    // the next event.
    if (event->due <= 0 || event->due <= now) {
      *link = event->next;
      event->next = nullptr;
      event->invoke();
      delete event;
    } else {
      link = &event->next;
    }
  }
  pthread_mutex_unlock(&run_mutex);
}

namespace {
int process_lock_held = 0;
int process_lock_fd = -1;
}  // namespace

bool vesk_process_lock(const char* path) {
  process_lock_held = 1;
  process_lock_fd = vesk_lock_file(path);
  if (process_lock_fd < 0) {
    process_lock_held = 0;
    return false;
  }
  return true;
}

bool vesk_process_unlock() {
  if (!process_lock_held) return false;
  bool unlocked = vesk_unlock_file(process_lock_fd);
  process_lock_fd = -1;
  process_lock_held = 0;
  return unlocked;
}
