#include "foundation/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using test_support::log_capture;
using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

bool is_dir(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> entries(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RecursiveMkdir, CreatesEverySeparatorTerminatedPrefix) {
  struct {
    const char* path;
    std::vector<std::string> created;
    std::vector<std::string> absent;
  } cases[] = {
      {"a/b/c", {"a", "a/b"}, {"a/b/c"}},
      {"d/e/f/", {"d", "d/e", "d/e/f"}, {}},
      {"g//h/", {"g", "g/h"}, {}},
      {"p\\q\\", {"p", "p/q"}, {}},
      {"last", {}, {"last"}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    temp_dir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    vesk_fixed_string failed;
    EXPECT_TRUE(vesk_recursive_mkdir(c.path, 0700, &failed)) << c.path;
    EXPECT_STREQ(failed.text(), "");
    for (const std::string& d : c.created) EXPECT_TRUE(is_dir(dir.file(d))) << c.path << ": " << d;
    for (const std::string& d : c.absent) EXPECT_FALSE(is_dir(dir.file(d))) << c.path << ": " << d;
    ASSERT_EQ(chdir("/"), 0);
  }
}

TEST(RecursiveMkdir, AbsoluteBackslashPathsAndExistingDirectories) {
  temp_dir dir;
  std::string path = dir.path() + "/m/n/";
  std::replace(path.begin(), path.end(), '/', '\\');
  EXPECT_TRUE(vesk_recursive_mkdir(path.c_str(), 0700));
  EXPECT_TRUE(is_dir(dir.file("m/n")));

  // An existing directory passes and keeps its mode.
  ASSERT_EQ(chmod(dir.file("m").c_str(), 0750), 0);
  EXPECT_TRUE(vesk_recursive_mkdir((dir.file("m") + "/").c_str(), 0700));
  struct stat st;
  ASSERT_EQ(stat(dir.file("m").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
}

TEST(RecursiveMkdir, FailuresNameTheFailingPrefix) {
  temp_dir dir;
  test_support::write_file(dir.file("file"), "x");
  vesk_fixed_string failed;
  EXPECT_FALSE(vesk_recursive_mkdir((dir.file("file") + "/x/y/").c_str(), 0700, &failed));
  EXPECT_EQ(std::string(failed.text()), dir.file("file") + "/x");
  EXPECT_FALSE(vesk_recursive_mkdir((dir.file("file") + "/x/").c_str(), 0700));

  log_capture log;
  EXPECT_FALSE(vesk_recursive_mkdir(nullptr, 0700, &failed));
  EXPECT_EQ(log.text(), "Error in vesk_recursive_mkdir(), NULL path.\n");
}

TEST(WriteableDirectory, CreatesAPrivateDirectoryAndRemovesTheProbe) {
  temp_dir dir;
  std::string path = dir.file("one/two");
  EXPECT_TRUE(vesk_create_and_check_writeable_directory(path.c_str(), 0777));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // whatever mode was asked for
  EXPECT_TRUE(entries(path).empty());
  // Again on the existing directory, and on the working directory for an empty path.
  EXPECT_TRUE(vesk_create_and_check_writeable_directory(path.c_str(), 0700));
  ASSERT_EQ(chdir(path.c_str()), 0);
  EXPECT_TRUE(vesk_create_and_check_writeable_directory("", 0700));
  EXPECT_TRUE(entries(path).empty());
}

TEST(WriteableDirectory, Failures) {
  temp_dir dir;
  test_support::write_file(dir.file("file"), "x");
  vesk_fixed_string failed;
  EXPECT_FALSE(vesk_create_and_check_writeable_directory(dir.file("file/sub").c_str(), 0700,
                                                         &failed));
  EXPECT_EQ(std::string(failed.text()), dir.file("file/sub"));

  // /proc/self exists but takes no new files, not even from root: the probe fails.
  failed.clear();
  EXPECT_FALSE(vesk_create_and_check_writeable_directory("/proc/self", 0700, &failed));
  std::string probe = failed.text();
  ASSERT_EQ(probe.size(), std::string("/proc/self/xx123456.qqq").size()) << probe;
  EXPECT_EQ(probe.substr(0, 13), "/proc/self/xx");
  EXPECT_EQ(probe.substr(13, 6).find_first_not_of("0123456789abcdefghijklmnopqrstuv"),
            std::string::npos);
  EXPECT_EQ(probe.substr(19), ".qqq");

  log_capture log;
  EXPECT_FALSE(vesk_create_and_check_writeable_directory(nullptr, 0700));
  EXPECT_EQ(log.text(), "Error in vesk_create_and_check_writeable_directory(), NULL path.\n");
}

TEST(LockFile, HeldByAnotherProcessFailsAtOnce) {
  temp_dir dir;
  std::string path = dir.file("download.lck");
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(release[1]);
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    char byte = (fd >= 0 && lockf(fd, F_LOCK, 0) == 0) ? 'y' : 'n';
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    if (read(release[0], &byte, 1) < 0) _exit(3);  // returns when the parent closes its end
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');

  int failure = 0;
  EXPECT_EQ(vesk_lock_file(path.c_str(), &failure), -1);
  EXPECT_EQ(failure, vesk_lock_held);

  close(release[1]);
  int status = 0;
  waitpid(child, &status, 0);
  int fd = vesk_lock_file(path.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(vesk_unlock_file(fd));
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed
  EXPECT_FALSE(vesk_unlock_file(-1));
  EXPECT_FALSE(vesk_unlock_file(-5));
}

TEST(LockFile, CreatesAPrivateFileAndFailsOnAMissingDirectory) {
  temp_dir dir;
  int fd = vesk_lock_file(dir.file("new.lck").c_str());
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(stat(dir.file("new.lck").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(vesk_unlock_file(fd));
  EXPECT_EQ(vesk_lock_file(dir.file("missing/new.lck").c_str()), -1);
}

// What stands at the lock's name and why the lock was refused; a planted link is removed
// (never what it points at) only from a folder no one else may write, and then a fresh
// lock is taken.
TEST(LockFile, RefusalsSayWhyAndAPlantedLinkIsReplacedWhereSafe) {
  temp_dir dir;
  temp_dir outside;
  const std::string link = dir.file("link.lck");
  ASSERT_EQ(symlink(outside.file("target").c_str(), link.c_str()), 0);
  ASSERT_EQ(mkdir(dir.file("dir.lck").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo.lck").c_str(), 0600), 0);
  struct {
    std::string path;
    int failure;
  } rows[] = {{link, vesk_lock_link},
              {dir.file("dir.lck"), vesk_lock_not_a_file},
              {dir.file("fifo.lck"), vesk_lock_not_a_file},
              {dir.file("missing/x.lck"), vesk_lock_error}};
  for (const auto& row : rows) {
    int failure = 0;
    EXPECT_EQ(vesk_lock_file(row.path.c_str(), &failure), -1) << row.path;
    EXPECT_EQ(failure, row.failure) << row.path;
  }
  EXPECT_FALSE(std::filesystem::exists(outside.file("target")));

  // Not from a folder that group or others may write, nor anything but a link.
  chmod(dir.path().c_str(), 0770);
  EXPECT_FALSE(vesk_remove_planted_link(link.c_str()));
  chmod(dir.path().c_str(), 0700);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_FALSE(vesk_remove_planted_link(dir.file("dir.lck").c_str()));
  EXPECT_FALSE(vesk_remove_planted_link(dir.file("fifo.lck").c_str()));
  EXPECT_FALSE(vesk_remove_planted_link(dir.file("none.lck").c_str()));

  write_file(outside.file("target"), "theirs");
  EXPECT_TRUE(vesk_remove_planted_link(link.c_str()));
  int failure = -1;
  int fd = vesk_lock_file(link.c_str(), &failure);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(failure, 0);
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(outside.file("target")), "theirs");
  EXPECT_TRUE(vesk_unlock_file(fd));
}

// The space an entry is charged: the larger of its blocks and its length rounded up to
// the block, at least the least; a file still to come at its length rounded up.
TEST(SpaceCharge, BlocksOrLengthRoundedUpAndAtLeastTheLeast) {
  const vesk_space_charge four_k{4096, 4096};
  const vesk_space_charge one_k{1024, 4096};
  struct row {
    int64_t size, blocks;  // st_size, st_blocks of 512 bytes
    int64_t four_k, one_k;
  } rows[] = {
      {0, 0, 4096, 4096},              // an empty file
      {4097, 16, 8192, 8192},          // two blocks of 4 KiB
      {5000, 0, 8192, 5120},           // blocks not yet allocated: its length
      {10000, 400, 204800, 204800},    // more blocks than its length needs
      {1000000, 8, 1003520, 1000448},  // sparse: its length
  };
  for (const auto& r : rows) {
    struct stat info = {};
    info.st_mode = S_IFREG;
    info.st_size = r.size;
    info.st_blocks = r.blocks;
    EXPECT_EQ(four_k.of(info), r.four_k) << r.size;
    EXPECT_EQ(one_k.of(info), r.one_k) << r.size;
  }
  EXPECT_EQ(four_k.of_length(0), 4096);
  EXPECT_EQ(four_k.of_length(4096), 4096);
  EXPECT_EQ(four_k.of_length(4097), 8192);
  EXPECT_EQ(one_k.of_length(5000), 5120);
}

// A tree counted for a cap: the folder itself and everything below it at the space it
// takes (a folder grown by many long names, a file of 10,000 bytes in three blocks), each
// at least the minimum; links counted as themselves and never followed; the left-out top
// entries skipped by name and kind (a folder standing at a name left out only as a regular
// file counts, with what it holds); the bound and the depth end the walk early, saying
// which.
TEST(CountTree, EachEntryCountsTheSpaceItTakesAndLinksAreNotFollowed) {
  temp_dir dir;
  temp_dir outside;
  write_file(outside.file("huge"), std::string(100000, 'h'));
  const std::string top = dir.file("top");
  std::filesystem::create_directories(top + "/sub");
  std::filesystem::create_directories(top + "/tmp");
  std::filesystem::create_directories(top + "/own");
  write_file(top + "/big", std::string(10000, 'b'));
  write_file(top + "/empty", "");
  write_file(top + "/sub/small", "s");
  write_file(top + "/tmp/left out", std::string(100000, 't'));
  write_file(top + "/own/inside", std::string(50000, 'o'));
  for (int i = 0; i < 60; ++i) {
    write_file(top + "/" + std::string(200, 'n') + std::to_string(i), "");
    write_file(top + "/sub/" + std::string(200, 'n') + std::to_string(i), "");
  }
  ASSERT_EQ(symlink(outside.path().c_str(), (top + "/out").c_str()), 0);
  const int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  auto leave_out = [](const char* name, const struct stat& info) {
    return std::string(name) == "tmp" || (std::string(name) == "own" && S_ISREG(info.st_mode));
  };
  const vesk_space_charge rule{4096, 4096};
  auto on_disk = [&rule](const std::string& path) {
    struct stat info;
    EXPECT_EQ(lstat(path.c_str(), &info), 0);
    return rule.of(info);
  };
  EXPECT_GT(on_disk(top), 4096);
  EXPECT_GT(on_disk(top + "/sub"), 4096);
  EXPECT_GE(on_disk(top + "/big"), 12288);
  // The folders, big, own/inside, and at 4096 each: empty, sub/small, the 120 empty files
  // with long names and the link.
  const int64_t folders = on_disk(top) + on_disk(top + "/sub") + on_disk(top + "/own");
  const int64_t counted =
      folders + on_disk(top + "/big") + on_disk(top + "/own/inside") + 123 * 4096;
  int64_t bytes = -1;
  EXPECT_EQ(vesk_count_tree(fd, INT64_MAX, rule, 8, leave_out, &bytes), vesk_tree_count::counted);
  EXPECT_EQ(bytes, counted);
  EXPECT_EQ(vesk_count_tree(fd, 20000, rule, 8, leave_out, &bytes), vesk_tree_count::past_bound);
  EXPECT_GT(bytes, 20000);
  EXPECT_EQ(vesk_count_tree(fd, INT64_MAX, rule, 8, nullptr, &bytes), vesk_tree_count::counted);
  EXPECT_EQ(bytes, counted + on_disk(top + "/tmp") + on_disk(top + "/tmp/left out"));
  // A regular file at that name is left out.
  const int64_t own_folder = on_disk(top + "/own") + on_disk(top + "/own/inside");
  std::filesystem::remove_all(top + "/own");
  write_file(top + "/own", std::string(50000, 'o'));
  EXPECT_EQ(vesk_count_tree(fd, INT64_MAX, rule, 8, leave_out, &bytes), vesk_tree_count::counted);
  EXPECT_EQ(bytes, counted - own_folder);

  const int64_t top_before = on_disk(top);
  std::filesystem::create_directories(top + "/d1/d2/d3");
  EXPECT_EQ(vesk_count_tree(fd, INT64_MAX, rule, 2, leave_out, &bytes), vesk_tree_count::too_deep);
  EXPECT_EQ(vesk_count_tree(fd, INT64_MAX, rule, 3, leave_out, &bytes), vesk_tree_count::counted);
  EXPECT_EQ(bytes, counted - own_folder + 3 * 4096 + on_disk(top) - top_before);
  close(fd);
}

// What stands at a name is removed whatever it is: a tree with a link to the outside in it
// (the link goes, what it points at stays), a FIFO, a file, nothing at all; a tree deeper
// than the walk's limit is not, and says why.
TEST(RemoveTree, RemovesWhatStandsThereAndNeverFollowsALink) {
  temp_dir dir;
  temp_dir outside;
  write_file(outside.file("kept"), "kept");
  const std::string top = dir.file("top");
  std::filesystem::create_directories(top + "/tree/a/b");
  write_file(top + "/tree/a/b/file", "x");
  write_file(top + "/tree/file", "y");
  ASSERT_EQ(symlink(outside.path().c_str(), (top + "/tree/a/out").c_str()), 0);
  ASSERT_EQ(mkfifo((top + "/fifo").c_str(), 0600), 0);
  write_file(top + "/file", "z");
  std::string deep = top + "/deep";
  for (int i = 0; i <= vesk_count_tree_max_depth; ++i) deep += "/d";
  std::filesystem::create_directories(deep);
  const int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (const char* name : {"tree", "fifo", "file", "missing"}) {
    EXPECT_TRUE(vesk_remove_tree(fd, name)) << name;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(top + "/" + name)))
        << name;
  }
  EXPECT_EQ(read_file(outside.file("kept")), "kept");
  EXPECT_FALSE(vesk_remove_tree(fd, "deep"));
  EXPECT_EQ(errno, ELOOP);
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  close(fd);
}

TEST(FileInfo, FilesDirectoriesAndMissingPaths) {
  temp_dir dir;
  test_support::write_file(dir.file("data"), "12345");
  struct timeval times[2] = {{1420470245, 0}, {1420470245, 0}};
  ASSERT_EQ(utimes(dir.file("data").c_str(), times), 0);

  vesk_file_info info;
  ASSERT_TRUE(vesk_filename_get_file_info(dir.file("data").c_str(), &info));
  EXPECT_EQ(info.is_file, 1);
  EXPECT_EQ(info.is_dir, 0);
  EXPECT_EQ(info.size, 5);
  EXPECT_EQ(info.mtime, 1420470245);

  ASSERT_TRUE(vesk_filename_get_file_info(dir.path().c_str(), &info));
  EXPECT_EQ(info.is_file, 0);
  EXPECT_EQ(info.is_dir, 1);

  ASSERT_TRUE(vesk_filename_get_file_info("/dev/null", &info));
  EXPECT_EQ(info.is_file, 0);
  EXPECT_EQ(info.is_dir, 0);

  vesk_file_info untouched;
  untouched.size = 77;
  EXPECT_FALSE(vesk_filename_get_file_info(dir.file("missing").c_str(), &untouched));
  EXPECT_EQ(untouched.size, 77);

  log_capture log;
  EXPECT_FALSE(vesk_filename_get_file_info(dir.file("data").c_str(), nullptr));
  EXPECT_EQ(log.text(), "Error in vesk_filename_get_file_info(), NULL dest.\n");

  struct {
    std::string path;
    bool exists, directory, regular;
  } cases[] = {
      {dir.file("data"), true, false, true},
      {dir.path(), true, true, false},
      {"/dev/null", true, false, false},
      {dir.file("missing"), false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vesk_file_exists(c.path.c_str()), c.exists) << c.path;
    EXPECT_EQ(vesk_is_directory(c.path.c_str()), c.directory) << c.path;
    EXPECT_EQ(vesk_is_regular_file(c.path.c_str()), c.regular) << c.path;
  }
  EXPECT_FALSE(vesk_file_exists(nullptr));
}

}  // namespace
