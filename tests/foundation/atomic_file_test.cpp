#include "foundation/atomic_file.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/record_file.h"
#include "foundation/text.h"
#include "foundation/xml.h"
#include "tests/support/test_support.h"

namespace {

using test_support::log_capture;
using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  DIR* d = opendir(directory.c_str());
  if (!d) return names;
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

TEST(AtomicFile, CommitReplacesTheFileAndKeepsItsMode) {
  temp_dir dir;
  std::string path = dir.file("quendris.cfg");
  write_file(path, "old");
  chmod(path.c_str(), 0640);
  vesk_atomic_file save;
  ASSERT_TRUE(save.open(path.c_str()));
  EXPECT_EQ(std::string(save.temporary_path()).rfind(path + ".tmp-", 0), 0u);
  fputs("new content", save.file());
  EXPECT_EQ(read_file(path), "old");  // untouched until the commit
  EXPECT_TRUE(save.commit());
  EXPECT_EQ(save.file(), nullptr);
  EXPECT_EQ(read_file(path), "new content");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"quendris.cfg"});
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  // A new file is private to its user.
  std::string fresh = dir.file("fresh.cfg");
  vesk_atomic_file second;
  ASSERT_TRUE(second.open(fresh.c_str()));
  EXPECT_TRUE(second.commit());
  ASSERT_EQ(stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(fresh), "");
}

// The save keeps the old file's mode, but never takes from its owner the reading and
// writing of what was saved: a file of mode 000 (or one a sudo made 0400) would otherwise
// pass that mode on to every save after it, and nothing saved would ever be read back.
TEST(AtomicFile, TheOwnerAlwaysKeepsReadAndWrite) {
  temp_dir dir;
  const struct {
    mode_t old_mode, new_mode;
  } rows[] = {{0000, 0600}, {0400, 0600}, {0044, 0644}, {0200, 0600}, {0750, 0750}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.old_mode);
    const std::string path = dir.file("manifest.lst");
    write_file(path, "old");
    ASSERT_EQ(chmod(path.c_str(), row.old_mode), 0);
    vesk_atomic_file save;
    ASSERT_TRUE(save.open(path.c_str()));
    fputs("new", save.file());
    ASSERT_TRUE(save.commit());
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, row.new_mode);
    unlink(path.c_str());
  }
}

TEST(AtomicFile, AbandonedSaveKeepsTheOldFile) {
  temp_dir dir;
  std::string path = dir.file("a.cfg");
  write_file(path, "old");
  {
    vesk_atomic_file save;
    ASSERT_TRUE(save.open(path.c_str()));
    fputs("half", save.file());
  }
  EXPECT_EQ(read_file(path), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.cfg"});

  vesk_atomic_file save;
  ASSERT_TRUE(save.open(path.c_str()));
  save.abandon();
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.cfg"});
}

TEST(AtomicFile, RefusedOpens) {
  log_capture log;
  temp_dir dir;
  vesk_atomic_file save;
  EXPECT_FALSE(save.open(dir.file("missing/x.cfg").c_str()));
  EXPECT_FALSE(save.open(nullptr));
  EXPECT_FALSE(save.open(std::string(6000, 'p').c_str()));
  EXPECT_FALSE(save.commit());
  std::string text = log.text();
  EXPECT_NE(text.find("Error in vesk_atomic_file::open(), unable to create a temporary file for '" +
                      dir.file("missing/x.cfg") + "': No such file or directory."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Error in vesk_atomic_file::open(), path too long."), std::string::npos);
  EXPECT_NE(text.find("Error in vesk_atomic_file::commit(), no save is open."), std::string::npos);

  ASSERT_TRUE(save.open(dir.file("x.cfg").c_str()));
  EXPECT_FALSE(save.open(dir.file("y.cfg").c_str()));
}

// A write failure (the file-size limit stands in for a full disk) keeps the old file and
// leaves no temporary file behind, whether it shows while writing or at the final flush.
TEST(AtomicFile, WriteFailureKeepsTheOldFile) {
  struct {
    int elements;
    const char* logged;
  } cases[] = {
      {100, "a write failed while saving '"},
      {30, "unable to write '"},
  };
  signal(SIGXFSZ, SIG_IGN);
  for (const auto& c : cases) {
    log_capture log;
    temp_dir dir;
    std::string path = dir.file("quendris.cfg");
    write_file(path, "old content");

    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit limit = saved;
    limit.rlim_cur = 1024;  // room for the log line, not for the file
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    vesk_atomic_file save;
    bool opened = save.open(path.c_str());
    bool committed = false;
    if (opened) {
      vesk_xml_file_writer writer(save.file());
      writer.write_header();
      writer.write_tag("system_config_list", true);
      for (int i = 0; i < c.elements; ++i) {
        writer.write_tag("uuid", false);
        writer.write_string("0123456789abcdef0123456789abcdef");
        writer.end_tag("uuid", false);
      }
      writer.end_tag("system_config_list", true);
      committed = save.commit();
    }
    setrlimit(RLIMIT_FSIZE, &saved);

    ASSERT_TRUE(opened);
    EXPECT_FALSE(committed) << c.elements;
    EXPECT_EQ(read_file(path), "old content");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"quendris.cfg"});
    EXPECT_NE(log.text().find(std::string("Error in vesk_atomic_file::commit(), ") + c.logged +
                              path + "'"),
              std::string::npos)
        << log.text();
  }
}

// The directory vanishes under a save: the commit fails and says so.
TEST(AtomicFile, VanishedDirectoryFailsTheCommit) {
  log_capture log;
  temp_dir dir;
  std::string sub = dir.file("char_configs");
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  std::string path = sub + "/Bob.cfg";
  vesk_atomic_file save;
  ASSERT_TRUE(save.open(path.c_str()));
  fputs("<single_config>\n</single_config>\n", save.file());
  ASSERT_EQ(unlink(save.temporary_path()), 0);
  ASSERT_EQ(rmdir(sub.c_str()), 0);
  EXPECT_FALSE(save.commit());
  EXPECT_NE(log.text().find("Error in vesk_atomic_file::commit(), unable to replace '" + path +
                            "': No such file or directory."),
            std::string::npos)
      << log.text();
}

// A record list saved through the helper reads back whole.
TEST(AtomicFile, RecordListSave) {
  temp_dir dir;
  std::string path = dir.file("list.txt");
  extra_desc* list = vesk_extra_desc_alloc();
  list->e1 = 3;
  list->S = vesk_strdup("name");
  vesk_atomic_file save;
  ASSERT_TRUE(save.open(path.c_str()));
  EXPECT_TRUE(fput_extra_list(save.file(), list));
  EXPECT_TRUE(save.commit());
  EXPECT_EQ(read_file(path), "#E 3\n#S name\n#end\n");
  vesk_extra_desc_free_list(&list);
}

TEST(AtomicFile, SaveThroughASymlinkReplacesTheTargetAndKeepsTheLink) {
  temp_dir dir;
  ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0700), 0);
  write_file(dir.file("elsewhere/real.cfg"), "old");
  ASSERT_EQ(symlink("elsewhere/real.cfg", dir.file("link.cfg").c_str()), 0);
  ASSERT_EQ(symlink("link.cfg", dir.file("chain.cfg").c_str()), 0);  // a link to a link
  vesk_atomic_file save;
  ASSERT_TRUE(save.open(dir.file("chain.cfg").c_str()));
  fputs("new", save.file());
  ASSERT_TRUE(save.commit());
  struct stat st;
  ASSERT_EQ(lstat(dir.file("chain.cfg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat(dir.file("link.cfg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(dir.file("elsewhere/real.cfg")), "new");
  EXPECT_EQ(names_in(dir.file("elsewhere")), std::vector<std::string>{"real.cfg"});
}

// A save that must not be redirected puts a real file in the link's place and leaves the
// target, and its mode, alone.
TEST(AtomicFile, SaveThatReplacesLinksNeverWritesThroughOne) {
  temp_dir dir;
  ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0700), 0);
  write_file(dir.file("elsewhere/real.cfg"), "precious");
  ASSERT_EQ(chmod(dir.file("elsewhere/real.cfg").c_str(), 0644), 0);
  ASSERT_EQ(symlink("elsewhere/real.cfg", dir.file("link.cfg").c_str()), 0);
  vesk_atomic_file save;
  ASSERT_TRUE(save.open(dir.file("link.cfg").c_str(), vesk_atomic_file::link_rule::replace));
  fputs("new", save.file());
  ASSERT_TRUE(save.commit());
  struct stat st;
  ASSERT_EQ(lstat(dir.file("link.cfg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(dir.file("link.cfg")), "new");
  EXPECT_EQ(read_file(dir.file("elsewhere/real.cfg")), "precious");
  EXPECT_EQ(names_in(dir.file("elsewhere")), std::vector<std::string>{"real.cfg"});
}

// A name the user chose: opened as a plain create opens it first. A file that this made
// goes again with a save that is not committed; one that was there stays as it was.
TEST(AtomicFile, OpenAsCreatedMakesTheFileOnlyForACommittedSave) {
  temp_dir dir;
  const std::string fresh = dir.file("log.txt");
  {
    vesk_atomic_file save;
    ASSERT_TRUE(save.open_as_created(fresh.c_str()));
    fputs("half", save.file());
  }
  EXPECT_TRUE(names_in(dir.path()).empty());
  write_file(dir.file("old.txt"), "old");
  ASSERT_EQ(symlink("old.txt", dir.file("mine.txt").c_str()), 0);
  {
    vesk_atomic_file save;
    ASSERT_TRUE(save.open_as_created(dir.file("mine.txt").c_str()));
  }
  EXPECT_EQ(read_file(dir.file("old.txt")), "old");
  vesk_atomic_file save;
  ASSERT_TRUE(save.open_as_created(dir.file("mine.txt").c_str()));
  fputs("new", save.file());
  ASSERT_TRUE(save.commit());
  EXPECT_EQ(read_file(dir.file("old.txt")), "new");
  struct stat st;
  ASSERT_EQ(lstat(dir.file("mine.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Another user's link in a shared sticky folder (as /tmp is) is refused by the kernel when
// its protection is on; a save by hand-followed links would write through it.
TEST(AtomicFile, OpenAsCreatedRefusesAnotherUsersLinkInAStickyFolder) {
  if (read_file("/proc/sys/fs/protected_symlinks") != "1\n")
    GTEST_SKIP() << "the kernel's protection of links in sticky folders is off";
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  temp_dir dir;
  const std::string shared = dir.file("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  write_file(dir.file("victim.txt"), "kept");
  const std::string planted = shared + "/log.txt";
  ASSERT_EQ(symlink(dir.file("victim.txt").c_str(), planted.c_str()), 0);
  ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);
  log_capture log;
  vesk_atomic_file save;
  EXPECT_FALSE(save.open_as_created(planted.c_str()));
  EXPECT_EQ(read_file(dir.file("victim.txt")), "kept");
  EXPECT_NE(log.text().find("Error in vesk_atomic_file::open_as_created(), unable to open '" +
                            planted + "'"),
            std::string::npos)
      << log.text();
}

}  // namespace
