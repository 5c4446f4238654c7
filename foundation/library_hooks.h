// The calls the library makes into the application, as a table the application installs
// at boot before it starts the library. Every entry may be null, and the table starts
// empty: a missing entry does nothing.
// Layer: foundation (libc only). Installed once on the GUI thread before other threads run.
#pragma once

struct vesk_library_hooks {
  void (*file_error)() = nullptr;  // after an invalid record-file tag
};

// Copies the table; later changes to the caller's copy have no effect.
void vesk_install_library_hooks(const vesk_library_hooks& hooks);

// Calls the installed file_error entry, if any.
void vesk_file_error_hook();
