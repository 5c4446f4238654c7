// Atomic save: a file is written under a temporary name in its own directory and renamed
// over the old one only when every write, the flush and the fsync succeeded, so a failed
// save keeps the old file whole. A path that is a symbolic link is saved in the link's
// target (beside it, then renamed over it), and the link stays; or, for files whose links
// nobody may redirect (link_rule::replace), the new file takes the link's place and the
// link's target is never written. A link whose target cannot be written (its folder is
// not there) fails the save like any other cause, and stays as it is.
// Layer: foundation (libc, POSIX). Diagnostics go to vesk_log_message with module 1,
// except failures that the caller logs itself (failure_log::caller).
//
// Use: open(path), write to file(), then commit(). A save that is not committed (the
// object is destroyed or abandon() is called) removes its temporary file. Temporary names
// are the path plus ".tmp-" and six random letters or digits, so no reader that opens
// files by their own names ever loads one that a crash left behind; is_temporary_name
// tells them, for the owner of a file to clear what killed saves left.
//
// Threads: an object belongs to the thread that uses it.
#pragma once

#include <cstdio>

#include "foundation/fixed_string.h"

class vesk_atomic_file {
public:
  // Who logs a failed open or commit: the object, with a line that names the file and the
  // cause, or its caller, which reads failure() and says in its own line which of its files
  // was not saved.
  enum class failure_log { here, caller };
  explicit vesk_atomic_file(failure_log logging = failure_log::here) : logging(logging) {}
  ~vesk_atomic_file();
  vesk_atomic_file(const vesk_atomic_file&) = delete;
  vesk_atomic_file& operator=(const vesk_atomic_file&) = delete;

  enum class link_rule { follow, replace };

  // Creates the temporary file beside path (keeping the old file's permissions with at
  // least the owner's read and write, else 0600). False, with a log line, when it cannot be created or a save is already open.
  bool open(const char* path, link_rule links = link_rule::follow);
  // As open, for a name the user chose anywhere: the path is first opened for writing as a
  // plain create opens it (made empty when missing), so the kernel's rules apply and
  // another user's link in a shared sticky folder, or a file the user may not write, is
  // refused. A save of a file that this made and that is not committed removes it again.
  bool open_as_created(const char* path);
  // The stream to write to; null when no save is open.
  FILE* file() const { return stream; }
  const char* temporary_path() const { return temp_path.text(); }
  // Checks the stream's error state, flushes, fsyncs, closes and renames the temporary
  // file over path. On any failure the old file stays, the temporary file is removed
  // and the error is logged; false.
  bool commit();
  // Drops the save: closes and removes the temporary file.
  void abandon();
  // What made the last open or commit fail, with the file it wrote and errno's text where
  // there was one ("unable to create a temporary file for 'x.cfg': Permission denied");
  // empty when none failed.
  const char* failure() const { return cause.text(); }

  // Whether name, in the folder of a file named leaf, is one that open makes for a save of
  // that file: leaf + ".tmp-" + six letters or digits.
  static bool is_temporary_name(const char* name, const char* leaf);
  // When name is one that open makes for a save of some file in its folder (that file's
  // name + ".tmp-" + six letters or digits), the length of that file's name; 0 otherwise.
  static size_t temporary_name_leaf_length(const char* name);

private:
  bool fail(const char* what, int error);
  // Keeps the cause of a failure (what, the path when given, errno's text when error is
  // not 0) and, unless the caller logs, logs it for method.
  void report(const char* method, const char* what, const char* path, int error);
  failure_log logging;
  vesk_fixed_string cause;
  FILE* stream = nullptr;
  bool remove_final = false;  // open_as_created made the file at final_path
  vesk_fixed_string final_path;
  vesk_fixed_string temp_path;
};
