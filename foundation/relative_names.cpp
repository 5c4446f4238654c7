/*
 * Checks the shape of relative names and walks them one component at a time below a directory
 * descriptor. vesk_name_walk owns a duplicated descriptor, which it swaps for each folder it
 * enters, and holds the component at hand in part. It opens folders with O_NOFOLLOW, so no link is
 * followed. vesk_open_parent_directory drives a walk up to the last component and hands over the
 * folder reached.
 */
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

// The longest component the file system of the folder open as fd takes, never more than
// the NAME_MAX a walk holds.
size_t longest_component(int fd) {
  // fpathconf returns -1 when there is no limit or on an error. That case, and any value at or
  // above NAME_MAX, falls back to NAME_MAX, so a component always fits part.
  const long most = fpathconf(fd, _PC_NAME_MAX);
  return most > 0 && most < NAME_MAX ? size_t(most) : size_t(NAME_MAX);
}

}  // namespace

bool vesk_relative_name_is_safe(const char* name, const char** reason) {
  if (!name || !*name) return fail(reason, "an empty name");
  if (name[0] == '/') return fail(reason, "an absolute name");
  const char* component = name;
  // The loop also visits the terminating NUL, so the last component gets the same empty, "." and
  // ".." checks. Example: "a//b" fails at the second "/" as an empty component.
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

bool vesk_error_is_the_names(int error) {
  return error == ENAMETOOLONG || error == EINVAL || error == EILSEQ;
}

vesk_name_walk::vesk_name_walk(int base_fd, const char* name) {
  // F_DUPFD_CLOEXEC gives the walk its own descriptor, so closing it later leaves base_fd open.
  folder_fd = fcntl(base_fd, F_DUPFD_CLOEXEC, 0);
  if (folder_fd < 0) {
    failure = errno;
    return;
  }
  take(name);
}

vesk_name_walk::~vesk_name_walk() {
  if (folder_fd >= 0) close(folder_fd);
}

bool vesk_name_walk::stop(int error) {
  ok = false;
  failure = error;
  return false;
}

// Makes the component that starts at from the one at hand.
bool vesk_name_walk::take(const char* from) {
  const char* slash = strchr(from, '/');
  const size_t length = slash ? size_t(slash - from) : strlen(from);
  start = from;
  next = slash ? slash + 1 : nullptr;
  if (length == 0) return stop(EINVAL);
  if (length > longest_component(folder_fd)) return stop(ENAMETOOLONG);
  memcpy(part, from, length);
  part[length] = '\0';
  ok = true;
  return true;
}

bool vesk_name_walk::enter(bool make) {
  if (!ok) return false;
  if (at_leaf()) return stop(ENOTDIR);
  // EEXIST is accepted because the openat below still checks that what exists is a folder and not
  // a link.
  if (make && mkdirat(folder_fd, part, 0700) != 0 && errno != EEXIST) return stop(errno);
  const int below = openat(folder_fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (below < 0) return stop(errno);
  // The old folder is closed only after the new one has opened, so a failed step leaves the walk
  // in the folder it reached.
  close(folder_fd);
  folder_fd = below;
  return take(next);
}

bool vesk_name_walk::pass() {
  if (!ok) return false;
  if (at_leaf()) return stop(ENOTDIR);
  return take(next);
}

int vesk_name_walk::release_folder() {
  const int fd = folder_fd;
  folder_fd = -1;
  ok = false;
  return fd;
}

int vesk_open_parent_directory(int base_fd, const char* name, bool create, const char** leaf) {
  vesk_name_walk walk(base_fd, name);
  while (walk.component() && !walk.at_leaf()) walk.enter(create);
  if (!walk.component()) {
    errno = walk.error();
    return -1;
  }
  if (leaf) *leaf = walk.position();
  return walk.release_folder();
}
