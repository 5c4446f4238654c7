// The client's per-user configuration directory: chosen, created and entered at start-up,
// and the working directory that was current before that.
// Layer: foundation (libc, POSIX). Diagnostics go to vesk_log_message with module 81.
//
// Threads: set-up and the change of directory run once in the GUI thread before any other
// thread exists; afterwards the path and the start-up directory are only read (the
// soundpack updater thread reads them too).
#pragma once

// Chooses the first candidate that can be created with mode 0700 and written to:
// $HOME/.<name>, ./.<name>, /tmp/<name>, ./<name>. The path is kept exactly as tried
// (relative ones relative to the start-up directory). With HOME unset nothing is tried.
// /tmp is shared with other users, so /tmp/<name> is taken only when it is a real
// directory (not a symlink) owned by this user with no group or other permissions; the
// start-up directory may be anyone's, so ./.<name> and ./<name> are taken only when they
// are real directories owned by this user that neither group nor others may write.
bool vesk_client_set_up_config_directory(const char* name);

// The chosen path, or null before a successful set-up.
const char* vesk_client_get_config_directory();
// After a successful set-up that took another candidate than $HOME/.<name>: why that one
// was refused ("'<path>': <the system's reason>", the path the folder on the way that could
// not be made, or $HOME/.<name> itself when no file could be made in it); null when it was
// taken or before a set-up. Nothing is logged then (there is no logfile yet): the client
// says it once its log is open.
const char* vesk_client_config_directory_refusal();

// Remembers the start-up directory, then changes into the configuration directory.
bool vesk_client_cd_to_config_directory();
// True once vesk_client_cd_to_config_directory has succeeded: the configuration files are
// then opened by their names relative to the working directory (the directory's own path
// may be relative to the start-up directory, and would name the wrong place from inside).
bool vesk_client_in_config_directory();

// The working directory at the first call, the same text for the whole run ("" when it
// could not be read).
const char* vesk_client_get_startup_directory();

// Forgets the chosen path, the start-up directory and the change into the configuration
// directory, as before the first set-up; the working directory stays where it is. For
// tests that run many cases in one process.
void vesk_client_reset_config_directory();

// Creates and probes one directory (vesk_create_and_check_writeable_directory) and traces
// the check.
bool vesk_client_check_config_directory(const char* path);
