/*
 * Opens a regular file with vesk_open_regular_file and wraps its descriptor in a glibc fopencookie
 * stream whose read function hands over no more than a byte budget. The object and the stream
 * share counted_reader: left counts down as bytes are read, and passed is set once a byte is found
 * past the bound. close() frees either the stream, which closes the descriptor through
 * close_counted, or the bare descriptor, then resets every field so open can be called again.
 */
#include "foundation/bounded_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A read that a signal interrupts is tried again, so the interruption is never passed on as an
// error.
ssize_t read_retrying(int fd, char* buffer, size_t size) {
  ssize_t got;
  do got = read(fd, buffer, size);
  while (got < 0 && errno == EINTR);
  return got;
}

ssize_t read_counted(void* cookie, char* buffer, size_t size) {
  auto* reader = static_cast<vesk_bounded_file::counted_reader*>(cookie);
  if (reader->left == 0) {
    if (!reader->passed) {
      // One byte more tells a file that ends at the bound from one that goes on.
      char probe;
      const ssize_t got = read_retrying(reader->fd, &probe, 1);
      // At the bound, a probe that finds nothing is a clean end of file (0); a read error is
      // passed on as it is.
      if (got <= 0) return got;
      reader->passed = true;
    }
    // Example: with a bound of 10 and an 11-byte file, ten bytes are handed over, the probe finds
    // the eleventh and sets passed, and this call and every later one fail with EFBIG.
    errno = EFBIG;
    return -1;
  }
  // A request is cut to the bytes left, so no read takes anything past the bound.
  if (int64_t(size) > reader->left) size = size_t(reader->left);
  const ssize_t got = read_retrying(reader->fd, buffer, size);
  if (got > 0) reader->left -= got;
  return got;
}

int close_counted(void* cookie) {
  auto* reader = static_cast<vesk_bounded_file::counted_reader*>(cookie);
  const int result = ::close(reader->fd);
  // Marking the descriptor closed makes size() give -1 afterwards.
  reader->fd = -1;
  return result;
}

}  // namespace

vesk_bounded_file::~vesk_bounded_file() { close(); }

void vesk_bounded_file::close() {
  // While the stream exists it owns the descriptor, so only fclose closes it; the bare close is
  // for a descriptor whose stream was never made.
  if (file)
    fclose(file);
  else if (reader.fd >= 0)
    ::close(reader.fd);
  file = nullptr;
  reader = {-1, 0, false};
  longer_at_open = false;
}

vesk_bounded_file::status vesk_bounded_file::open(int folder_fd, const char* leaf,
                                                  int64_t max_bytes, vesk_links links) {
  close();
  status opened = status::unopened;
  const int fd = vesk_open_regular_file(folder_fd, leaf, links, O_RDONLY, 0, &opened);
  if (fd < 0) return opened;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return status::unopened;
  }
  // A bound of 0 or below gives a budget of 0, so the first read goes straight to the probe.
  reader = {fd, max_bytes > 0 ? max_bytes : 0, false};
  file = fopencookie(&reader, "r", cookie_io_functions_t{read_counted, nullptr, nullptr,
                                                         close_counted});
  if (!file) {
    const int error = errno;
    close();
    errno = error;
    return status::unopened;
  }
  longer_at_open = info.st_size > max_bytes;
  return status::opened;
}

int64_t vesk_bounded_file::size() const {
  struct stat info;
  if (reader.fd < 0 || fstat(reader.fd, &info) != 0) return -1;
  return int64_t(info.st_size);
}
