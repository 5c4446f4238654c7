/*
 * Keeps one copy of the application's hook table and calls its entries when set.
 */
#include "foundation/library_hooks.h"

namespace {
vesk_library_hooks installed;
}

void vesk_install_library_hooks(const vesk_library_hooks& hooks) { installed = hooks; }

void vesk_file_error_hook() {
  if (installed.file_error) installed.file_error();
}
