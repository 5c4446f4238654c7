// Opens a web link in the external browser, and starts other program images.
// Layer: foundation (libc, POSIX). GUI thread only: the launches and the reaper share a
// small table of child processes without a lock.
//
// The browser is the program "firefox" found on PATH, started with posix_spawnp: no shell
// ever sees the link, and the caller does not wait for the browser, so the 20 ms tick
// keeps running. The child starts with every descriptor above 2 closed, default signal
// handling and an empty signal mask, so it inherits no socket, logfile or ignored SIGPIPE.
// Finished browser processes are collected by vesk_http_fork_reap_children, which the
// main loop calls; no SIGCHLD handler is involved.
#pragma once

// Starts the browser on the link as its one argument. A link without "http://", "https://"
// or "ftp://" in front gets "http://"; a link that starts with "-" (it would be read as an
// option) or is null or empty is refused. False, with a log line that never quotes the
// link, when the link is refused or the browser cannot be started (not installed, no
// process): the caller then shows the player its explanation.
bool vesk_http_fork(const char* url);

// Collects child processes started here (browsers and vesk_fork_exec images) that have
// ended, without blocking; returns how many are still running. An end by a signal or with
// a non-zero status is logged.
int vesk_http_fork_reap_children();

// The number of child processes started here and not yet collected. The launch does not
// wait for the browser, so this is not a flag around one waiting launch: it is non-zero
// while any started browser (or image) still runs, and the library's own child reaper,
// which waits only for the processes it started, leaves all of them alone.
extern int vesk_http_fork_in_system;

// True, with a log line, when the image file cannot be opened or holds fewer than 100
// bytes (too small to be a program).
bool vesk_is_boot_file_bad(const char* path);

// Makes the image executable for its owner only (mode 0700) and starts it as a child in a
// session of its own, with argv (null-terminated; null gives just the path) passed as it
// is: no shell, no PATH search. The child inherits the same clean state as a browser.
// True once it runs; false, logged, when the chmod fails or the image cannot be started.
bool vesk_fork_exec(const char* path, char* const* argv);

// Mode 0700, then the running process becomes the image with argv (as above). Returns
// only on failure, which is logged.
void vesk_boot_exec(const char* path, char* const* argv);
