// Reading a file that anyone may have put at a name the program reads (the player's own
// lists, the updater's manifest): only a regular file is opened, through a link at the
// name or never as the caller says (foundation/files.h), never waiting on the open, and no
// read goes past a byte bound, however long the file is when it is opened or grows while
// it is read.
// Layer: foundation (libc, POSIX).
// Threads: an object belongs to the thread that uses it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/files.h"

class vesk_bounded_file {
public:
  using status = vesk_open_status;

  vesk_bounded_file() = default;
  ~vesk_bounded_file();
  vesk_bounded_file(const vesk_bounded_file&) = delete;
  vesk_bounded_file& operator=(const vesk_bounded_file&) = delete;

  // Opens leaf in the folder open as folder_fd for reading, at most max_bytes of it, with
  // vesk_open_regular_file: nothing but a regular file is opened (no device), a link at the
  // name is followed or refused as links says, and the open never waits.
  status open(int folder_fd, const char* leaf, int64_t max_bytes, vesk_links links);
  // The stream, null unless open gave opened. Its reads end at the bound: when the file
  // goes on past it, the read that meets the bound fails (ferror, errno EFBIG) rather than
  // reaching an end, so a reader can tell a line cut there from the file's last line.
  FILE* stream() const { return file; }
  // Whether the file held more than max_bytes when it was opened, or a read found it had
  // grown past them.
  bool passed_bound() const { return longer_at_open || reader.passed; }
  // The file's length now; -1 when it is not open or cannot be looked at.
  int64_t size() const;

  // The stream's state, for its read and close functions.
  struct counted_reader {
    int fd;
    int64_t left;  // bytes still to be handed over
    bool passed;   // a byte lay past the bound
  };

private:
  void close();

  counted_reader reader = {-1, 0, false};
  FILE* file = nullptr;
  bool longer_at_open = false;
};
