/*
 * Wraps POSIX calls for making and probing private directories, opening only regular files, taking
 * advisory lock files, and measuring or removing folder trees under a bound. No state is kept
 * between calls; results come back through return values, out-parameters and errno.
 * vesk_create_and_check_writeable_directory builds on vesk_recursive_mkdir,
 * vesk_remove_planted_link on vesk_open_parent_folder, vesk_count_tree charges entries through
 * vesk_space_charge, and vesk_remove_tree recurses through remove_below.
 */
#include "foundation/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>

#include "foundation/log.h"
#include "foundation/random.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

void vesk_keep_new_files_private() {
  // umask can be read only by setting it: the first call stores 037 and returns the player's mask,
  // the second puts that back with 037 added, so 022 becomes 037 and 077 stays 077.
  const mode_t player_mask = umask(037);
  umask(player_mask | 037);
}

bool vesk_recursive_mkdir(const char* path, int mode, vesk_fixed_string* failed_path) {
  if (!path) {
    vesk_log_message("Error in vesk_recursive_mkdir(), NULL path.", VESK_LOG_MISUSE,
                     VESK_MODULE_STRINGS);
    return false;
  }
  vesk_fixed_string prefix;
  const char* p = path;
  // A leading separator keeps the prefix absolute; every separator is written as '/', so "\a\b\"
  // creates "/a" and then "/a/b".
  if (is_separator(*p)) prefix.append('/');
  for (;;) {
    while (is_separator(*p)) ++p;
    const char* start = p;
    while (*p && !is_separator(*p)) ++p;
    // Only a component followed by a separator names a directory to create.
    if (!*p) return true;
    vesk_fixed_string component;
    for (const char* c = start; c < p && component.length() < vesk_fixed_string::max_length - 1;
         ++c) {
      component.append(*c);
    }
    prefix.append(component.text());
    // An existing entry of any kind passes as created, so a file in the way fails only at a later
    // step; failed_path is appended to, not replaced.
    if (mkdir(prefix.text(), mode_t(mode)) != 0 && errno != EEXIST) {
      if (failed_path) failed_path->append(prefix.text());
      return false;
    }
    prefix.append('/');
  }
}

bool vesk_create_and_check_writeable_directory(const char* path, int /*mode*/,
                                               vesk_fixed_string* failed_path) {
  if (!path) {
    vesk_log_message("Error in vesk_create_and_check_writeable_directory(), NULL path.",
                     VESK_LOG_MISUSE, VESK_MODULE_STRINGS);
    return false;
  }
  vesk_fixed_string probe;
  if (*path) {
    // The trailing '/' makes vesk_recursive_mkdir create the last component too and puts the probe
    // inside it: "cfg" gives "cfg/" and then "cfg/xx" plus six characters plus ".qqq".
    probe.append(path);
    probe.append('/');
    // The directory is private whatever the caller asked for.
    if (!vesk_recursive_mkdir(probe.text(), 0700, failed_path)) return false;
  }
  probe.append("xx");
  vesk_random_base32_string(probe, 6);
  probe.append(".qqq");
  // O_EXCL: never write through a name that someone else put there.
  int fd = open(probe.text(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (failed_path) failed_path->append(probe.text());
    return false;
  }
  // Nothing is written: creating the file proves the directory writable, and it is removed at
  // once.
  close(fd);
  unlink(probe.text());
  return true;
}

int vesk_open_regular_file(int folder_fd, const char* name, vesk_links links, int flags,
                           mode_t mode, vesk_open_status* status) {
  vesk_open_status unused;
  if (!status) status = &unused;
  *status = vesk_open_status::unopened;
  if (!name) {
    errno = EINVAL;
    return -1;
  }
  const bool follow = links == vesk_links::follow;
  struct stat named;
  // With follow the stat resolves links, so S_ISLNK holds only under refuse; a device or FIFO is
  // turned away before any open. A failed stat falls through to the open.
  if (fstatat(folder_fd, name, &named, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(named.st_mode)) {
      *status = vesk_open_status::link;
      return -1;
    }
    if (!S_ISREG(named.st_mode)) {
      *status = vesk_open_status::not_a_file;
      return -1;
    }
  }
  // Nothing there, or nothing that could be looked at: the open says which.
  const int fd = openat(folder_fd, name,
                        flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW),
                        mode);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) {
      // A link put there in between, or a loop of links.
      *status = vesk_open_status::link;
    } else if (error == ENXIO) {
      // A socket, or a FIFO without a reader when opened for writing.
      *status = vesk_open_status::not_a_file;
    } else if (error == ENOENT) {
      // A link whose target is missing stands at the name all the same.
      *status = follow && fstatat(folder_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0
                    ? vesk_open_status::link
                    : vesk_open_status::missing;
    }
    // The fstatat for ENOENT may overwrite errno, so the open's own error is put back; other
    // errors leave status unopened.
    errno = error;
    return -1;
  }
  struct stat opened;
  const bool looked = fstat(fd, &opened) == 0;
  // The name may have been swapped between the look and the open, so the opened object is checked
  // again; when fstat itself fails, status stays unopened with fstat's errno.
  if (!looked || !S_ISREG(opened.st_mode)) {
    const int error = errno;
    if (looked) *status = vesk_open_status::not_a_file;
    close(fd);
    errno = error;
    return -1;
  }
  *status = vesk_open_status::opened;
  return fd;
}

const char* vesk_open_refusal(vesk_open_status status, vesk_links links) {
  if (links == vesk_links::refuse)
    return status == vesk_open_status::link ? "is a symbolic link, never followed"
                                            : "is no regular file";
  return status == vesk_open_status::link ? "is a symbolic link that leads to no file"
                                          : "is no regular file, nor a link to one";
}

int vesk_remove_files_named(int folder, const char* pattern,
                            bool (*made)(const char* name, const char* pattern),
                            int64_t modified_before) {
  // The listing reads through its own descriptor; the removals go through folder.
  int listing_fd = dup(folder);
  // fdopendir takes over the duplicate, so closedir at the end closes only that and leaves folder
  // open for the caller.
  DIR* listing = listing_fd >= 0 ? fdopendir(listing_fd) : nullptr;
  if (!listing) {
    if (listing_fd >= 0) close(listing_fd);
    return -1;
  }
  int removed = 0;
  while (const dirent* entry = readdir(listing)) {
    if (!made(entry->d_name, pattern)) continue;
    // Names made accepts that are "." or ".." fail the regular-file test; a file whose mtime
    // equals modified_before stays, only strictly older ones go.
    struct stat info;
    // Only a regular file: a link of that name is left alone, as is what it points at.
    if (fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || (modified_before > 0 && info.st_mtime >= modified_before))
      continue;
    if (unlinkat(folder, entry->d_name, 0) == 0) ++removed;
  }
  closedir(listing);
  return removed;
}

int vesk_lock_file(const char* path, int* failure) {
  int why = 0;
  if (!failure) failure = &why;
  *failure = vesk_lock_error;
  if (!path) return -1;
  // A link planted at the lock's name would create or lock a file elsewhere; a fifo
  // planted there must not hold the open.
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    if (errno == ELOOP) *failure = vesk_lock_link;
    if (errno == EISDIR || errno == ENXIO) *failure = vesk_lock_not_a_file;
    return -1;
  }
  struct stat opened;
  if (fstat(fd, &opened) != 0) {
    close(fd);
    return -1;
  }
  // O_CREAT opens an existing entry of any kind, so its type is checked on the descriptor.
  if (!S_ISREG(opened.st_mode)) {
    *failure = vesk_lock_not_a_file;
    close(fd);
    return -1;
  }
  // From offset 0 with length 0: the whole file, however long it grows.
  if (lockf(fd, F_TLOCK, 0) != 0) {
    // F_TLOCK never waits: a lock held elsewhere fails at once with EACCES or EAGAIN, and other
    // errors stay vesk_lock_error.
    if (errno == EACCES || errno == EAGAIN) *failure = vesk_lock_held;
    close(fd);
    return -1;
  }
  // A lock on a file no longer at the name would keep no one else out.
  struct stat named;
  // A file removed and re-created by another process between open and lock has another inode at
  // the name and counts as held.
  if (lstat(path, &named) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    *failure = vesk_lock_held;
    close(fd);
    return -1;
  }
  *failure = 0;
  return fd;
}

int vesk_open_parent_folder(const char* path, const char** leaf, vesk_fixed_string* folder) {
  vesk_fixed_string own;
  vesk_fixed_string& name = folder ? *folder : own;
  name.clear();
  if (!path) return -1;
  // Only '/' splits: "a/b/c" gives folder "a/b" and leaf "c", "/x" gives "/" and "x", "x" gives
  // "." and "x", "a/" an empty leaf.
  const char* slash = strrchr(path, '/');
  if (!slash)
    name.append(".");
  else if (slash == path)
    name.append("/");
  else
    for (const char* p = path; p < slash; ++p) name.append(*p);
  *leaf = slash ? slash + 1 : path;
  if (name.is_cut()) return -1;
  // O_NOFOLLOW refuses only a link at the folder's last component; *leaf points into path.
  return open(name.text(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool vesk_remove_planted_link(const char* path) {
  const char* leaf = nullptr;
  const int folder_fd = vesk_open_parent_folder(path, &leaf);
  if (folder_fd < 0) return false;
  if (!*leaf) {
    close(folder_fd);
    return false;
  }
  struct stat info;
  // The checks short-circuit: unlinkat runs only for a folder of this user closed to others'
  // writing and a leaf that is itself a link.
  bool removed = fstat(folder_fd, &info) == 0 && info.st_uid == geteuid() &&
                 (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
                 fstatat(folder_fd, leaf, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISLNK(info.st_mode) && unlinkat(folder_fd, leaf, 0) == 0;
  close(folder_fd);
  return removed;
}

vesk_space_charge vesk_space_charge::for_folder(int fd, int64_t least) {
  vesk_space_charge charge;
  charge.least = least;
  struct statvfs disk;
  if (fstatvfs(fd, &disk) == 0 && disk.f_frsize > 0) charge.block = int64_t(disk.f_frsize);
  return charge;
}

int64_t vesk_space_charge::of_length(int64_t length) const {
  // With block 4096 and least 4096: length 4097 gives (4097 + 4095) / 4096 * 4096 = 8192; length 0
  // gives 0, and least makes it 4096.
  const int64_t rounded = length > 0 ? (length + block - 1) / block * block : 0;
  return rounded > least ? rounded : least;
}

int64_t vesk_space_charge::of(const struct stat& info) const {
  // st_blocks counts 512-byte units; a sparse file is charged by its rounded length, one with
  // blocks allocated past its length by those blocks.
  const int64_t allocated = int64_t(info.st_blocks) * 512;
  const int64_t by_length = of_length(int64_t(info.st_size));
  return allocated > by_length ? allocated : by_length;
}

vesk_tree_count vesk_count_tree(int folder_fd, int64_t bound, const vesk_space_charge& rule,
                                int max_depth,
                                bool (*leave_out)(const char* name, const struct stat& info),
                                int64_t* bytes) {
  *bytes = 0;
  // Every entry must cost something, or the bound would not bound the walk.
  vesk_space_charge charge = rule;
  if (charge.least < 1) charge.least = 1;
  if (charge.block < 1) charge.block = 1;
  // A depth above the stack's size is cut to it, so open_folders can never be overrun.
  if (max_depth > vesk_count_tree_max_depth) max_depth = vesk_count_tree_max_depth;
  struct stat info;
  if (fstat(folder_fd, &info) != 0) return vesk_tree_count::unreadable;
  *bytes = charge.of(info);
  if (*bytes > bound) return vesk_tree_count::past_bound;
  DIR* open_folders[vesk_count_tree_max_depth + 1];
  int depth = 0;
  // The walk reads through a duplicate, so closing its stream at the end leaves the caller's
  // descriptor open.
  const int top = fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  open_folders[0] = top >= 0 ? fdopendir(top) : nullptr;
  if (!open_folders[0]) {
    if (top >= 0) close(top);
    return vesk_tree_count::unreadable;
  }
  // The duplicate shares the caller's reading position, which an earlier walk left at
  // the end.
  rewinddir(open_folders[0]);
  vesk_tree_count result = vesk_tree_count::counted;
  // A depth-first walk without recursion: open_folders[depth] is the folder being read, and each
  // folder entered is pushed above its parent.
  while (depth >= 0) {
    errno = 0;
    const dirent* entry = readdir(open_folders[depth]);
    if (!entry) {
      if (errno) {
        result = vesk_tree_count::unreadable;
        break;
      }
      closedir(open_folders[depth--]);
      continue;
    }
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    const int parent = dirfd(open_folders[depth]);
    if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone since it was listed
      result = vesk_tree_count::unreadable;
      break;
    }
    // leave_out applies only at the top; below, every entry counts.
    if (depth == 0 && leave_out && leave_out(name, info)) continue;
    *bytes += charge.of(info);
    // The check follows the addition, so *bytes can end one entry's charge past bound.
    if (*bytes > bound) {
      result = vesk_tree_count::past_bound;
      break;
    }
    if (!S_ISDIR(info.st_mode)) continue;
    // A subfolder one level too deep is charged before the walk stops: with max_depth 0, any
    // folder in the top one gives too_deep.
    if (depth + 1 > max_depth) {
      result = vesk_tree_count::too_deep;
      break;
    }
    const int below = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* folder = below >= 0 ? fdopendir(below) : nullptr;
    if (!folder) {
      if (below >= 0) close(below);
      result = vesk_tree_count::unreadable;
      break;
    }
    open_folders[++depth] = folder;
  }
  while (depth >= 0) closedir(open_folders[depth--]);
  return result;
}

namespace {

// Removes name in the folder open as folder_fd, with everything below it down to
// depth_left more folders.
bool remove_below(int folder_fd, const char* name, int depth_left) {
  struct stat info;
  if (fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) return unlinkat(folder_fd, name, 0) == 0 || errno == ENOENT;
  if (depth_left <= 0) {
    errno = ELOOP;
    return false;
  }
  const int fd = openat(folder_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* folder = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!folder) {
    if (fd >= 0) close(fd);
    return false;
  }
  bool emptied = true;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(folder);
    if (!entry) {
      // A null entry is the end of the listing when errno stayed 0, and a read error otherwise.
      emptied = errno == 0;
      break;
    }
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    // The first entry that cannot be removed stops the whole removal; what went before stays gone.
    if (!remove_below(dirfd(folder), entry->d_name, depth_left - 1)) {
      emptied = false;
      break;
    }
  }
  const int error = errno;
  closedir(folder);
  if (!emptied) {
    errno = error;
    return false;
  }
  // Only a folder goes here: whatever took its place since is left alone.
  return unlinkat(folder_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace

bool vesk_remove_tree(int folder_fd, const char* name) {
  return remove_below(folder_fd, name, vesk_count_tree_max_depth);
}

bool vesk_unlock_file(int fd) {
  if (fd < 0) return false;
  // lockf acts from the current offset, so rewinding to 0 releases the whole-file range
  // vesk_lock_file took.
  bool unlocked = lseek(fd, 0, SEEK_SET) == 0 && lockf(fd, F_ULOCK, 0) == 0;
  close(fd);
  return unlocked;
}

bool vesk_filename_get_file_info(const char* path, vesk_file_info* info) {
  if (!info) {
    vesk_log_message("Error in vesk_filename_get_file_info(), NULL dest.", VESK_LOG_MISUSE,
                     VESK_MODULE_STRINGS);
    return false;
  }
  struct stat st;
  // A null path fails quietly, unlike a null info, which is logged as misuse.
  if (!path || stat(path, &st) != 0) return false;
  info->size = int64_t(st.st_size);
  info->mtime = int64_t(st.st_mtime);
  info->is_file = S_ISREG(st.st_mode) ? 1 : 0;
  info->is_dir = S_ISDIR(st.st_mode) ? 1 : 0;
  return true;
}

bool vesk_file_exists(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0;
}

bool vesk_is_directory(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool vesk_is_regular_file(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

char* vesk_getcwd(char* buffer, size_t size) { return getcwd(buffer, size); }
int vesk_chdir(const char* path) { return chdir(path); }
int vesk_unlink(const char* path) { return unlink(path); }
