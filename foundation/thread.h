// Threads, a counting blocker, and the queue of timed events that the network library's
// main-loop pass runs.
// Layer: foundation (pthreads). Diagnostics: module 7.
// Threads: vesk_thread_create starts detached threads (the soundpack updater, name
// look-ups). Events may be scheduled from any thread; the main-loop thread runs them, with
// the queue's run mutex held. A blocker is shared by the threads that block and unblock it.
#pragma once

#include <pthread.h>

#include <cstdint>

// Starts a detached thread that calls function(argument). False (and a log line) when the
// thread could not be started. The name is for the reader only.
bool vesk_thread_create(const char* name, void (*function)(void*), void* argument);

void vesk_sleep_ms(int milliseconds);

// The process-wide lock file: an exclusive advisory lock taken without waiting, so a
// second process finds it held. False when the lock could not be taken (held elsewhere,
// or the file cannot be opened).
bool vesk_process_lock(const char* path);
// Releases the lock taken by vesk_process_lock; false when none is held or the unlock failed.
bool vesk_process_unlock();

// A counting semaphore: every unblock lets one block through, earlier or later.
class vesk_thread_blocker {
public:
  vesk_thread_blocker();
  ~vesk_thread_blocker();
  vesk_thread_blocker(const vesk_thread_blocker&) = delete;
  vesk_thread_blocker& operator=(const vesk_thread_blocker&) = delete;
  void unblock();
  void block();

private:
  pthread_mutex_t mutex;
  pthread_cond_t condition;
  int pending = 0;
};

// A timed event. The queue owns a scheduled event and deletes it after invoking it.
class vesk_event_base {
public:
  virtual void invoke() = 0;
  virtual ~vesk_event_base() = default;

  vesk_event_base* next = nullptr;
  int64_t due = 0;  // wall-clock microseconds; 0 or less means at once
};

class vesk_event_null : public vesk_event_base {
public:
  typedef void (*callback_type)(vesk_event_null* event);
  explicit vesk_event_null(callback_type callback) : callback(callback) {}
  void invoke() override { callback(this); }

private:
  callback_type callback;
};

class vesk_event_v1 : public vesk_event_base {
public:
  typedef void (*callback_type)(void* argument);
  vesk_event_v1(callback_type callback, void* argument) : callback(callback), argument(argument) {}
  void invoke() override { callback(argument); }

private:
  callback_type callback;
  void* argument;
};

class vesk_event_i1 : public vesk_event_base {
public:
  typedef void (*callback_type)(int argument);
  vesk_event_i1(callback_type callback, int argument) : callback(callback), argument(argument) {}
  void invoke() override { callback(argument); }

private:
  callback_type callback;
  int argument;
};

// Texts handed to these events (heap copies, e.g. from vesk_strdup) become theirs and are
// freed with them.
class vesk_event_c1 : public vesk_event_base {
public:
  typedef void (*callback_type)(char* text);
  vesk_event_c1(callback_type callback, char* text) : callback(callback), text(text) {}
  ~vesk_event_c1() override;
  void invoke() override { callback(text); }

private:
  callback_type callback;
  char* text;
};

class vesk_event_c1_c2 : public vesk_event_base {
public:
  typedef void (*callback_type)(char* text1, char* text2);
  vesk_event_c1_c2(callback_type callback, char* text1, char* text2)
      : callback(callback), text1(text1), text2(text2) {}
  ~vesk_event_c1_c2() override;
  void invoke() override { callback(text1, text2); }

private:
  callback_type callback;
  char* text1;
  char* text2;
};

class vesk_event_queue {
public:
  vesk_event_queue();
  ~vesk_event_queue();  // deletes the events still waiting
  vesk_event_queue(const vesk_event_queue&) = delete;
  vesk_event_queue& operator=(const vesk_event_queue&) = delete;

  // Takes the event; it becomes due ms milliseconds from now. Any thread.
  void schedule(vesk_event_base* event, int ms);
  // Runs and deletes every event due by now. Events scheduled meanwhile (also by a
  // callback) wait for the next run. Main-loop thread.
  void run_due_events();
  // The same with a given time in wall-clock microseconds.
  void run_due_events_at(int64_t now);

private:
  vesk_event_base* main_list = nullptr;
  pthread_mutex_t run_mutex;  // taken before incoming_mutex
  vesk_event_base* incoming_head = nullptr;
  vesk_event_base* incoming_tail = nullptr;
  pthread_mutex_t incoming_mutex;
};

// The process-wide queue that the main-loop pass runs.
extern vesk_event_queue vesk_main_event_queue;
