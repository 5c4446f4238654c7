// Small file-system layer: recursive directory creation, the writeability probe, advisory
// lock files and file information.
// Layer: foundation (libc, POSIX). Diagnostics go to vesk_log_message with module 1.
//
// Threads: these functions keep no state of their own and are called from the GUI thread
// and the soundpack updater thread; the probe name draws from the process-wide random
// generator, which is safe to share.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "foundation/fixed_string.h"

struct vesk_file_info {
  int is_dir = 0;      // 1 for a directory
  int is_file = 0;     // 1 for a regular file
  int64_t size = 0;    // bytes
  int64_t mtime = 0;   // last modification, whole seconds since the epoch
};

// Adds group write and all of others' bits to the process's file-creation mask (umask) and
// takes nothing from it, so no file or folder made from then on is writable by the group or
// open to others, and what the player's own mask keeps back stays kept back. The client
// calls it before it makes anything, its debug logfile included.
void vesk_keep_new_files_private();

// Creates every directory named by a separator-terminated prefix of path ("/" and "\"
// both separate; empty components are skipped), so "a/b/c" creates a and a/b, "a/b/c/"
// all three. An existing directory counts as created. On failure the failing prefix is
// appended to failed_path (when given) and false is returned.
bool vesk_recursive_mkdir(const char* path, int mode, vesk_fixed_string* failed_path = nullptr);

// Creates the directory path with mode 0700 (the mode argument is not used) and proves it
// writeable by creating and removing a probe file "xx" + six random characters + ".qqq"
// in it. An empty path probes the working directory. On failure the failing prefix or the
// probe's path is appended to failed_path (when given).
bool vesk_create_and_check_writeable_directory(const char* path, int mode,
                                               vesk_fixed_string* failed_path = nullptr);

// Whether an open of "only a regular file" goes through a symbolic link at the name: the
// player's own files (the settings, the exclude list, the debug log) may be links to a
// regular file kept elsewhere and are read and written through them; the program's own
// files and what others may have put in its folders (the manifest, the sounds) are never
// reached through one. Links in the folders on the way are followed in both.
enum class vesk_links { follow, refuse };

// What vesk_open_regular_file found at the name.
enum class vesk_open_status {
  opened,      // a regular file, open
  missing,     // nothing stands there
  link,        // a link that is refused, or that leads to no file (a dangling link, a loop)
  not_a_file,  // a FIFO, socket, device or folder, or a link to one
  unopened,    // it could not be opened or looked at; errno says why
};

// Opens name (relative to the folder open as folder_fd, or to the working directory for
// AT_FDCWD; an absolute name as it stands) with open's flags, and mode when they hold
// O_CREAT, only when a regular file stands there or is created there; a link at the name
// is followed or refused as links says. What stands at the name is looked at first, so no
// device is ever opened, and the open never waits: O_NONBLOCK keeps a FIFO put there in
// between from holding it, and the check after the open refuses it. The descriptor (still
// O_NONBLOCK, which a regular file ignores), or -1 with the reason in *status (when
// given). Calls only what a signal handler may.
int vesk_open_regular_file(int folder_fd, const char* name, vesk_links links, int flags,
                           mode_t mode = 0, vesk_open_status* status = nullptr);
// What stood at the name, for a refusal (link or not_a_file) under the rule links, in a
// few words for a log line ("is a symbolic link, never followed").
const char* vesk_open_refusal(vesk_open_status status, vesk_links links);

// Why vesk_lock_file gave -1.
enum vesk_lock_failure : int {
  vesk_lock_held = 1,        // another process holds the lock
  vesk_lock_link = 2,        // a symbolic link stands at the name; it is never followed
  vesk_lock_not_a_file = 3,  // a directory or another kind of file stands there
  vesk_lock_error = 4,       // it could not be made, opened or locked
};

// An exclusive advisory lock (lockf) on the whole file, created with mode 0600 when
// missing; fails at once when another process holds it, when path is a symbolic link or
// anything but a regular file, and when the file was replaced while it was being locked.
// The descriptor, or -1 with the reason in *failure (when given).
int vesk_lock_file(const char* path, int* failure = nullptr);
// Removes the symbolic link at path (never what it points at), and only where that is
// safe: in a real directory of this user that neither group nor others may write, so that
// no one else can have planted the link or can put a lock of theirs in its place. True
// when a link was removed.
bool vesk_remove_planted_link(const char* path);
// Opens the folder that holds path's last component, without following a link in its
// place, and points *leaf at that component; -1 when it cannot be opened or the name is
// too long. The folder's name goes to folder when given.
int vesk_open_parent_folder(const char* path, const char** leaf,
                            vesk_fixed_string* folder = nullptr);
// Removes the regular files directly in the folder open at `folder` whose names `made`
// accepts for pattern and, when modified_before is above 0, that were last modified before
// it (seconds since the epoch); links and anything else of such a name stay, as do names
// in folders below. The number removed, or -1 when the folder cannot be read.
int vesk_remove_files_named(int folder, const char* pattern,
                            bool (*made)(const char* name, const char* pattern),
                            int64_t modified_before = 0);
// The space an entry is charged against a cap on what a folder may hold: the space it
// takes on disk, the larger of the blocks allocated to it and its length rounded up to the
// file system's block (a file of 4,097 bytes takes two blocks of 4 KiB; a folder grows with
// the names it holds and does not shrink when they go), and at least `least`, so empty
// files and folders count too.
struct vesk_space_charge {
  int64_t block = 4096;  // the file system's block
  int64_t least = 4096;

  // The charge for the file system of the folder open as fd (its fundamental block; 4096
  // when it cannot be read).
  static vesk_space_charge for_folder(int fd, int64_t least);
  // An entry from its lstat information (a link or device by its own blocks and length).
  int64_t of(const struct stat& info) const;
  // A file still to come, of length bytes.
  int64_t of_length(int64_t length) const;
};

// What a folder holds, counted against a cap on what may be put there: the folder itself
// and every entry below it, each at charge.of.
// Links are never followed: each folder is opened relative to its parent with O_NOFOLLOW.
// The walk is bounded whatever the tree holds: it stops as soon as the count passes bound,
// so it reads at most bound / charge.least + 1 entries, and it goes at most max_depth (at
// most vesk_count_tree_max_depth) folders deep, holding one descriptor per level.
// Entries directly in the folder for which leave_out (when given; it gets the name and the
// lstat information) is true are neither counted nor entered. The count so far goes to
// *bytes in every case.
enum class vesk_tree_count { counted, past_bound, too_deep, unreadable };
constexpr int vesk_count_tree_max_depth = 64;
vesk_tree_count vesk_count_tree(int folder_fd, int64_t bound, const vesk_space_charge& charge,
                                int max_depth,
                                bool (*leave_out)(const char* name, const struct stat& info),
                                int64_t* bytes);
// Removes what stands at name in the folder open as folder_fd: a folder with everything
// below it (at most vesk_count_tree_max_depth folders deep), or anything else; a link is
// removed, never followed. True when nothing stands there any more; otherwise errno says
// why.
bool vesk_remove_tree(int folder_fd, const char* name);

// Releases the lock and closes the descriptor; true when the unlock succeeded.
bool vesk_unlock_file(int fd);

// Stats path (following symlinks). False, and info unchanged, when stat fails.
bool vesk_filename_get_file_info(const char* path, vesk_file_info* info);
bool vesk_file_exists(const char* path);
bool vesk_is_directory(const char* path);
bool vesk_is_regular_file(const char* path);

// Thin wrappers of the system calls of the same name.
char* vesk_getcwd(char* buffer, size_t size);
int vesk_chdir(const char* path);
int vesk_unlink(const char* path);
