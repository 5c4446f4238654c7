// The client's side of the networking library's process frame: the eleven hooks that the
// frame calls (installed as its table, net/server_main.h), the phase texts shown in crash
// reports, and the TLS start-up check of the application boot.
// Layer: client, free of the toolkit. Thread: the GUI thread; server_main_dump_strings and
// server_main_alarm run inside signal handlers and only print through the signal-safe
// printer or copy a pointer.
#pragma once

// The phase the process is in, for crash reports: null at start, "boot complete" after
// the boot. last_section_text is section_text as of the last watchdog alarm.
extern const char* volatile section_text;
extern const char* volatile last_section_text;

// The client's hooks; each does what install_frame_hooks puts in the frame's table.
void server_main_pre_startup();
void server_main_startup();
void server_main_loop_start();
void server_main_after_input();
void server_main_per_second();
void server_main_stall_select();
int server_main_shutdown();
void server_main_dump_strings();  // signal-safe
void server_main_signal(int signal_number);
void server_main_alarm();
void server_main_stall(double seconds);

// Installs the hooks above as the process frame's table; the boot does this first.
void install_frame_hooks();

// init_ssl; on failure "Boot failed, SSL startup is broken.\n" at debug level 1 and above.
bool check_ssl_startup();
