// Bounded files: only a regular file is opened, through a link at the name or never as the
// caller says, never waiting, and reads end at the bound however the file grows after the
// open.
#include "foundation/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using test_support::temp_dir;
using test_support::write_file;

void append(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  close(fd);
}

// What stands at the name decides, before anything is opened: a FIFO, or a link to one,
// never holds the open, and a device is never opened. Under either link rule; refused, a
// link is never followed whatever it points at; followed, a link to a regular file is
// read, and one that leads to anything else, or to nothing, is told apart from a name
// where nothing stands.
TEST(BoundedFile, OpensOnlyARegularFileThroughALinkOrNeverAsTheCallerSaysAndNeverWaits) {
  temp_dir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  write_file(dir.file("file"), "text");
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
  for (const auto& link : {std::pair<const char*, const char*>{"file", "to_file"},
                           {"fifo", "to_fifo"},
                           {"/dev/zero", "to_zero"},
                           {"folder", "to_folder"},
                           {"missing", "dangling"},
                           {"loop_b", "loop_a"},
                           {"loop_a", "loop_b"}})
    ASSERT_EQ(symlink(link.first, dir.file(link.second).c_str()), 0);
  using status = vesk_bounded_file::status;
  const struct {
    const char* folder;  // null: the test's folder
    const char* leaf;
    status refused;   // with vesk_links::refuse
    status followed;  // with vesk_links::follow
  } rows[] = {
      {nullptr, "file", status::opened, status::opened},
      {nullptr, "missing", status::missing, status::missing},
      {nullptr, "fifo", status::not_a_file, status::not_a_file},
      {nullptr, "folder", status::not_a_file, status::not_a_file},
      {"/dev", "null", status::not_a_file, status::not_a_file},
      {nullptr, "to_file", status::link, status::opened},
      {nullptr, "to_fifo", status::link, status::not_a_file},
      {nullptr, "to_zero", status::link, status::not_a_file},
      {nullptr, "to_folder", status::link, status::not_a_file},
      {nullptr, "dangling", status::link, status::link},
      {nullptr, "loop_a", status::link, status::link},
  };
  for (const auto& row : rows) {
    for (const vesk_links links : {vesk_links::refuse, vesk_links::follow}) {
      const bool follow = links == vesk_links::follow;
      const std::string label = std::string(row.leaf) + (follow ? " followed" : " refused");
      const std::string folder_path = row.folder ? row.folder : dir.path();
      const int folder = open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(folder, 0);
      vesk_bounded_file file;
      status got = status::unopened;
      EXPECT_TRUE(test_support::returns_without_waiting_on(
          fifo, [&] { got = file.open(folder, row.leaf, 100, links); }))
          << label;
      close(folder);
      const status expected = follow ? row.followed : row.refused;
      EXPECT_EQ(int(got), int(expected)) << label;
      EXPECT_EQ(file.stream() != nullptr, expected == status::opened) << label;
      if (expected == status::opened) {
        char text[8] = {};
        EXPECT_EQ(fread(text, 1, sizeof text, file.stream()), 4u) << label;
        EXPECT_STREQ(text, "text") << label;
      }
    }
  }
  struct stat info;
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// The stream hands over at most the bound. A file that goes on past it, as it was opened
// or grown after the open, fails the read that meets the bound, so its last line cannot
// pass for a whole one; a file that ends at the bound or within it ends as usual. A bound
// beyond the stream's own buffer holds as well.
TEST(BoundedFile, ReadsEndAtTheBoundHoweverTheFileGrowsAfterTheOpen) {
  temp_dir dir;
  const struct {
    const char* label;
    std::string at_open;
    std::string grown;  // appended once the file is open
    int64_t bound;
    bool passed;
  } rows[] = {
      {"shorter", "abc", "", 4, false},
      {"at the bound", "abcd", "", 4, false},
      {"longer at the open", "abcdef", "", 4, true},
      {"grown within the bound", "ab", "c", 4, false},
      {"grown to the bound", "ab", "cd", 4, false},
      {"grown past the bound", "ab", "cde", 4, true},
      {"grown past a bound beyond the buffer", std::string(10, 'x'), std::string(300000, 'y'),
       100000, true},
  };
  const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (const auto& row : rows) {
    write_file(dir.file("grows"), row.at_open);
    vesk_bounded_file file;
    ASSERT_EQ(int(file.open(folder, "grows", row.bound, vesk_links::refuse)),
              int(vesk_bounded_file::status::opened))
        << row.label;
    EXPECT_EQ(file.passed_bound(), row.at_open.size() > size_t(row.bound)) << row.label;
    append(dir.file("grows"), row.grown);
    std::string got;
    char buffer[4096];
    errno = 0;
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, file.stream())) > 0;)
      got.append(buffer, n);
    const int error = errno;
    const std::string whole = row.at_open + row.grown;
    const std::string expected = whole.substr(0, size_t(row.bound));
    EXPECT_EQ(got.size(), expected.size()) << row.label;
    EXPECT_TRUE(got == expected) << row.label;
    EXPECT_EQ(file.passed_bound(), row.passed) << row.label;
    EXPECT_EQ(ferror(file.stream()) != 0, row.passed) << row.label;
    if (row.passed) {
      EXPECT_EQ(error, EFBIG) << row.label;
    }
    EXPECT_EQ(file.size(), int64_t(whole.size())) << row.label;
  }
  close(folder);
}

}  // namespace
