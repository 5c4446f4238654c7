#include "foundation/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/log.h"

namespace {

// What a save's temporary name adds to the file's name; mkstemp fills the X's with letters
// and digits.
constexpr char temporary_suffix[] = ".tmp-";
constexpr char temporary_template[] = ".tmp-XXXXXX";
constexpr int temporary_random = 6;

// The directory part of path ("." for a bare name), so the rename can be made durable.
void sync_directory(const char* path) {
  vesk_fixed_string directory;
  const char* slash = strrchr(path, '/');
  if (!slash) directory.append(".");
  else if (slash == path) directory.append("/");
  else
    for (const char* p = path; p < slash; ++p) directory.append(*p);
  int fd = ::open(directory.text(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The file that path finally names: symbolic links are followed (a relative target counts
// from the link's own directory), at most 16 deep, so a save replaces the target and keeps
// the link. A path that is no link, or a dangling or looping one, stays as far as it got.
void resolve_links(vesk_fixed_string& path) {
  for (int depth = 0; depth < 16; ++depth) {
    struct stat st;
    if (lstat(path.text(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
    char target[vesk_fixed_string::capacity];
    ssize_t length = readlink(path.text(), target, sizeof target - 1);
    if (length <= 0) return;
    target[length] = '\0';
    vesk_fixed_string next;
    const char* slash = strrchr(path.text(), '/');
    if (target[0] != '/' && slash)
      for (const char* p = path.text(); p <= slash; ++p) next.append(*p);
    next.append(target);
    if (next.is_cut()) return;
    path.clear();
    path.append(next.text());
  }
}

}  // namespace

vesk_atomic_file::~vesk_atomic_file() { abandon(); }

void vesk_atomic_file::report(const char* method, const char* what, const char* path,
                              int error) {
  cause.clear();
  cause.append(what);
  if (path) {
    cause.append(" '");
    cause.append(path);
    cause.append("'");
  }
  if (error) {
    cause.append(": ");
    cause.append(strerror(error));
  }
  if (logging == failure_log::caller) return;
  vesk_fixed_string message("Error in vesk_atomic_file::");
  message.append(method);
  message.append("(), ");
  message.append(cause.text());
  message.append(".");
  vesk_log_message(message.text(), VESK_LOG_ERROR, VESK_MODULE_STRINGS);
}

bool vesk_atomic_file::open(const char* path, link_rule links) {
  cause.clear();
  // A caller's mistake is logged whoever logs failures.
  if (!path || !*path) {
    cause.append("no path");
    vesk_log_message("Error in vesk_atomic_file::open(), NULL path.", VESK_LOG_MISUSE,
                     VESK_MODULE_STRINGS);
    return false;
  }
  if (stream) {
    cause.append("a save is already open");
    vesk_log_message("Error in vesk_atomic_file::open(), a save is already open.",
                     VESK_LOG_MISUSE, VESK_MODULE_STRINGS);
    return false;
  }
  final_path.clear();
  final_path.append(path);
  if (links == link_rule::follow) resolve_links(final_path);
  path = final_path.text();
  temp_path.clear();
  temp_path.append(path);
  temp_path.append(temporary_template);
  if (temp_path.is_cut()) {
    temp_path.clear();
    report("open", "path too long", nullptr, 0);
    return false;
  }
  // mkstemp needs a writable copy of the template.
  char name[vesk_fixed_string::capacity];
  memcpy(name, temp_path.text(), size_t(temp_path.length()) + 1);
  int fd = mkstemp(name);
  if (fd < 0) {
    report("open", "unable to create a temporary file for", path, errno);
    temp_path.clear();
    return false;
  }
  temp_path.clear();
  temp_path.append(name);
  // A link's own mode says nothing about the file: the new one keeps 0600 then. The owner
  // always keeps reading and writing: a copied mode of 000 (or a file that was another
  // user's) would make everything saved from now on unreadable to the one who saved it.
  struct stat old_file;
  if (lstat(path, &old_file) == 0 && S_ISREG(old_file.st_mode))
    fchmod(fd, (old_file.st_mode & 07777) | S_IRUSR | S_IWUSR);
  stream = fdopen(fd, "w");
  if (!stream) {
    int error = errno;
    close(fd);
    unlink(temp_path.text());
    temp_path.clear();
    report("open", "unable to open a stream for", path, error);
    return false;
  }
  return true;
}

bool vesk_atomic_file::open_as_created(const char* path) {
  if (!path || !*path || stream) return open(path);
  struct stat before;
  const bool existed = stat(path, &before) == 0;
  int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    report("open_as_created", "unable to open", path, errno);
    return false;
  }
  close(fd);
  if (!open(path)) {
    if (!existed) unlink(final_path.text());
    return false;
  }
  remove_final = !existed;
  return true;
}

bool vesk_atomic_file::fail(const char* what, int error) {
  report("commit", what, final_path.text(), error);
  abandon();
  return false;
}

bool vesk_atomic_file::commit() {
  if (!stream) {
    cause.clear();
    cause.append("no save is open");
    vesk_log_message("Error in vesk_atomic_file::commit(), no save is open.", VESK_LOG_MISUSE,
                     VESK_MODULE_STRINGS);
    return false;
  }
  // The cause of a write that failed earlier is gone with its errno.
  if (ferror(stream)) return fail("a write failed while saving", 0);
  if (fflush(stream) != 0) return fail("unable to write", errno);
  if (fsync(fileno(stream)) != 0) return fail("unable to sync", errno);
  FILE* closing = stream;
  stream = nullptr;
  if (fclose(closing) != 0) return fail("unable to close", errno);
  if (rename(temp_path.text(), final_path.text()) != 0) return fail("unable to replace", errno);
  temp_path.clear();
  remove_final = false;
  sync_directory(final_path.text());
  return true;
}

void vesk_atomic_file::abandon() {
  if (stream) {
    fclose(stream);
    stream = nullptr;
  }
  if (temp_path.length() > 0) {
    unlink(temp_path.text());
    temp_path.clear();
  }
  if (remove_final) {
    unlink(final_path.text());
    remove_final = false;
  }
}

namespace {

// Where the name's ".tmp-" and six letters or digits a save adds begin, or null when it
// does not end so.
const char* save_suffix(const char* name) {
  static_assert(sizeof temporary_template == sizeof temporary_suffix + temporary_random,
                "the template is the suffix and the random characters");
  const size_t length = strlen(name);
  const size_t added = sizeof temporary_template - 1;
  if (length < added) return nullptr;
  const char* suffix = name + length - added;
  if (strncmp(suffix, temporary_suffix, sizeof temporary_suffix - 1) != 0) return nullptr;
  for (const char* c = suffix + sizeof temporary_suffix - 1; *c; ++c)
    if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')))
      return nullptr;
  return suffix;
}

}  // namespace

bool vesk_atomic_file::is_temporary_name(const char* name, const char* leaf) {
  const char* suffix = save_suffix(name);
  const size_t leaf_length = strlen(leaf);
  return suffix && size_t(suffix - name) == leaf_length && strncmp(name, leaf, leaf_length) == 0;
}

size_t vesk_atomic_file::temporary_name_leaf_length(const char* name) {
  const char* suffix = save_suffix(name);
  return suffix ? size_t(suffix - name) : 0;
}
