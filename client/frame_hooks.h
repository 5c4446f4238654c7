// The client's side of the networking library's process frame: the eleven hooks that the
// frame calls (declared in net/server_main.h), the phase texts shown in crash reports, and
// the TLS start-up check of the application boot.
// Layer: client, free of the toolkit. Thread: the GUI thread; server_main_dump_strings and
// server_main_alarm run inside signal handlers and only print through the signal-safe
// printer or copy a pointer.
#pragma once

// The phase the process is in, for crash reports: null at start, "boot complete" after
// the boot. last_section_text is section_text as of the last watchdog alarm.
extern const char* volatile section_text;
extern const char* volatile last_section_text;

// init_ssl; on failure "Boot failed, SSL startup is broken.\n" at debug level 1 and above.
bool check_ssl_startup();
