#include "foundation/relative_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

bool vesk_relative_name_is_safe(const char* name, const char** reason) {
  if (!name || !*name) return fail(reason, "an empty name");
  if (name[0] == '/') return fail(reason, "an absolute name");
  const char* component = name;
  for (const char* p = name;; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\\') return fail(reason, "a backslash");
    if ((c < 0x20 && c != '\0') || c == 0x7f) return fail(reason, "a control character");
    if (c != '/' && c != '\0') continue;
    size_t length = size_t(p - component);
    if (length == 0) return fail(reason, "an empty component");
    if ((length == 1 && component[0] == '.') ||
        (length == 2 && component[0] == '.' && component[1] == '.'))
      return fail(reason, "a \".\" or \"..\" component");
    if (c == '\0') return true;
    component = p + 1;
  }
}

static_assert(vesk_update_name_max_folders == 8, "the refusal's reason names the depth");

bool vesk_update_name_is_allowed(const char* name, const char** reason) {
  if (!vesk_relative_name_is_safe(name, reason)) return false;
  if (first_component_is(name, "tmp") || first_component_is(name, "custom"))
    return fail(reason, "a reserved directory");
  // A folder at one of these names would also keep the updater's own file from being
  // written there (a manifest that can never be saved again).
  static const char* const own_files[] = {"update_manifest.lst", "update_exclude.lst",
                                          "download.lck"};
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
  if (strcmp(name, "tmp") == 0 || strcmp(name, "custom") == 0) return true;
  return S_ISREG(info.st_mode) &&
         (strcmp(name, "download.lck") == 0 || strcmp(name, "update_manifest.lst") == 0);
}

int vesk_open_parent_directory(int base_fd, const char* name, bool create, const char** leaf) {
  int fd = fcntl(base_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return -1;
  const char* component = name;
  for (const char* slash = strchr(component, '/'); slash; slash = strchr(component, '/')) {
    char part[256];
    size_t length = size_t(slash - component);
    if (length == 0 || length >= sizeof part) {
      close(fd);
      errno = ENAMETOOLONG;
      return -1;
    }
    memcpy(part, component, length);
    part[length] = '\0';
    if (create) {
      if (mkdirat(fd, part, 0700) != 0 && errno != EEXIST) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
      }
    }
    int next = openat(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
    close(fd);
    if (next < 0) {
      errno = error;
      return -1;
    }
    fd = next;
    component = slash + 1;
  }
  if (leaf) *leaf = component;
  return fd;
}
