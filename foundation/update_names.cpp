#include "foundation/update_names.h"

#include <cstring>

#include "foundation/relative_names.h"

namespace {

bool fail(const char** reason, const char* text) {
  if (reason) *reason = text;
  return false;
}

// The first component of name equals word.
bool first_component_is(const char* name, const char* word) {
  size_t length = strlen(word);
  return strncmp(name, word, length) == 0 && (name[length] == '/' || name[length] == '\0');
}

}  // namespace

static_assert(vesk_update_name_max_folders == 8, "the refusal's reason names the depth");

bool vesk_update_name_is_allowed(const char* name, const char** reason) {
  if (!vesk_relative_name_is_safe(name, reason)) return false;
  if (first_component_is(name, vesk_update_temp_folder) ||
      first_component_is(name, vesk_update_custom_folder))
    return fail(reason, "a reserved directory");
  // A folder at one of these names would also keep the updater's own file from being
  // written there (a manifest that can never be saved again).
  static const char* const own_files[] = {vesk_update_manifest_file, vesk_update_exclude_file,
                                          vesk_update_lock_file};
  for (const char* own : own_files) {
    if (strcmp(name, own) == 0) return fail(reason, "one of the updater's own files");
    if (first_component_is(name, own))
      return fail(reason, "inside a folder named after one of the updater's own files");
  }
  int folders = 0;
  for (const char* p = name; *p; ++p)
    if (*p == '/' && ++folders > vesk_update_name_max_folders)
      return fail(reason, "more than 8 folders deep");
  return true;
}

bool vesk_update_entry_is_left_out(const char* name, const struct stat& info) {
  if (strcmp(name, vesk_update_custom_folder) == 0) return true;
  return S_ISREG(info.st_mode) && strcmp(name, vesk_update_manifest_file) == 0;
}
