// What the player is told when this run keeps its files outside their own folder
// (~/.Quendris could not be made or written to, as on a read-only file system): the
// settings there are not read, and this run's go to another folder, which may not last.
// Layer: client_core (no toolkit). GUI thread only, at start.
#pragma once

class message_host;

// One line in the debug log: the player's folder, why it was refused (the system's reason)
// and the folder in use. The boot writes it as soon as the logfile is named, before the
// settings are loaded, so the reason comes before what the missing settings cause.
void log_config_folder_refusal();

// One message in the main display naming the folder in use; the main window shows it once,
// when it is built.
void show_config_folder_in_use(message_host& messages);

// Neither does anything while the files are kept in the player's own folder, or before
// the configuration directory is set up.
