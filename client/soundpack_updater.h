// The soundpack updater thread: started once at boot, whether sound is on or not, it keeps
// the soundpack directory (sound/soundpack.h) current from the game's web host with the
// directory updater (net/file_updater.h). One cycle: a short sleep, one attempt under the
// lock file "download.lck" (so two clients never update one soundpack at once), then a
// long wait, six hours after a success and ten minutes after anything else.
// Layer: client_core (no toolkit).
//
// Threads: the updater thread touches no effect and no registry, only files below the
// soundpack directory, through its own blocking sockets; it runs until the process ends or
// stop_updater stops it. The settings are copied when the thread starts, so tests may
// change them between threads. The GUI thread calls stop_updater on the program's normal
// way out; running_mutex (in the .cpp) guards the pointer to the updater of the attempt
// under way and the stop flag, and keeps that updater alive while stop_updater saves its
// manifest (mzu_file_updater::stop_and_save, which takes the updater's own lock after it).
// Neither thread ends the process here.
// A manifest that cannot be saved ends the updates of this run of the program (every later
// attempt would fetch the same files again); the player plays on.
#pragma once

#include <cstdint>
#include <functional>

namespace vesk_soundpack {

struct updater_settings {
  int port = 80;                      // the web host's HTTP port
  int first_wait_ms = 3000;           // before every attempt
  int success_wait_ms = 21600000;     // after a successful attempt
  int failure_wait_ms = 600000;       // after any other
  std::function<void(int ms)> sleep;  // how a wait is spent; vesk_sleep_ms when empty
};

// Read by start_updater.
extern updater_settings updater_setup;

// Starts the thread "soundpack updater"; on failure logs it, and the program runs on
// without updates.
void start_updater();

// The thread's body, given its own copy of the settings (which it frees). It returns only
// when an attempt answered stop_updating.
void updater_thread(void* settings);

// What update_once returns when no further attempt should be made in this run.
constexpr int stop_updating = -1;

// The GUI thread, on the program's normal way out ("//quit", the exit dialogs, the
// window's close): records the files the attempt under way has placed since its manifest
// was last saved, so the next start does not fetch them again, and lets that attempt
// place no further file; no attempt starts after it. Waits only for a save or a file's
// placement under way, never for the network.
void stop_updater();
// Lets attempts run again after stop_updater, for the tests' fresh process state.
void reset_updater_stop();

// One attempt: makes and locks the soundpack directory (a symbolic link planted at the
// lock's name is refused and, where that is safe, replaced by a fresh lock file; anything
// else there that is no regular file, such as a folder an earlier version let a list
// make, is removed with all it holds, logged, and the lock taken), removes under the lock
// what stands at the manifest's name and is neither a regular file nor a link (so the
// manifest can be saved), reads the manifest (net/file_updater.h says what is not read),
// removes the temporary files a killed attempt left in its tmp folder and beside the
// manifest, runs the updater against the web host and lets go of the lock on every way
// out. Returns the wait that follows it, or stop_updating when the manifest could not be
// saved (or its name not freed) or stop_updater was called.
int update_once(const updater_settings& settings);

// The updater's message callback: the text at debug level 3.
void updater_log_callback(void* user, const char* text);
// Its notice callback (a file left as it stands under an exclude list not read whole): the
// text at debug level 1, the default, as the list's own warnings are.
void updater_notice_callback(void* user, const char* text);
// The updater's overall progress: at most one line a second at debug level 3, none in the
// second in which the attempt began.
void updater_progress_callback(void* user, double done, double total);

// The clock in whole seconds that spaces the progress lines: vesk_gettimeofday_seconds, or
// one a test moves itself (null restores the wall clock).
void set_progress_clock(int64_t (*clock)());

}  // namespace vesk_soundpack
