// Opens a web link in the external browser.
// Layer: foundation (libc, POSIX). GUI thread only: the launch and the reaper share a
// small table of browser processes without a lock.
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

// Collects browser processes that have ended, without blocking; returns how many are still
// running. An end by a signal or with a non-zero status is logged.
int vesk_http_fork_reap_children();
