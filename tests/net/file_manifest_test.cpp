// The file manifest and exclude list (line syntax, load, save, prune, a line cut by the
// bound of a read, what may stand at the exclude list's name, a link to a list read through,
// and its bounds) and the rule
// for names that come from outside.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/file_manifest.h"
#include "foundation/bounded_file.h"
#include "foundation/logfile.h"
#include "foundation/relative_names.h"
#include "foundation/update_names.h"
#include "tests/support/as_player.h"
#include "tests/support/test_support.h"

namespace {

const std::string header =
    "# This is an automatically generated file - do not modify\n"
    "# It contains a list of the files currently managed by the\n"
    "# updater.  Changing or deleting it may cause your next\n"
    "# update to download far more things than it needs.\n"
    "\n";

TEST(FileManifest, LineSyntaxTable) {
  test_support::log_capture log;
  struct row {
    const char* line;
    int result;
    const char* hash;  // null: no entry
    int size;
    const char* name;
  } rows[] = {
      {"", 1, nullptr, 0, nullptr},
      {"     ", 1, nullptr, 0, nullptr},
      {"\t# comment", 1, nullptr, 0, nullptr},
      {"0123456789 12 a.ogg", 1, "0123456789", 12, "a.ogg"},
      {"  0123456789abcdef0123 +7   dir/with spaces.ogg ", 1, "0123456789abcdef0123", 7,
       "dir/with spaces.ogg "},
      {"0123456789 12 crlf.ogg\r", 1, "0123456789", 12, "crlf.ogg"},
      {"0123456789 12abc x", 1, "0123456789", 12, "x"},
      {"0123456789 -3 neg", 1, "0123456789", -3, "neg"},
      {"012345678 12 short-hash", 0, nullptr, 0, nullptr},
      {"01234567A9 12 upper-case", 0, nullptr, 0, nullptr},
      {"0123456789\x01z 12 control-in-hash", 0, nullptr, 0, nullptr},
      {"0123456789 x12 no-size", 0, nullptr, 0, nullptr},
      {"0123456789 + no-digit", 0, nullptr, 0, nullptr},
      {"0123456789 99999999999 overflow", 0, nullptr, 0, nullptr},
      {"0123456789 12", 0, nullptr, 0, nullptr},
      {"0123456789 12   \r", 0, nullptr, 0, nullptr},
  };
  for (const auto& row : rows) {
    mzu_file_manifest_entry* entry = nullptr;
    EXPECT_EQ(mzu_file_manifest::parse_line("file manifest", row.line, &entry), row.result)
        << row.line;
    if (!row.hash) {
      EXPECT_EQ(entry, nullptr) << row.line;
      continue;
    }
    ASSERT_NE(entry, nullptr) << row.line;
    EXPECT_STREQ(entry->hash, row.hash);
    EXPECT_EQ(entry->size, row.size);
    EXPECT_STREQ(entry->name, row.name);
    mzu_free_manifest_entry(entry);
  }
  std::string text = log.text();
  EXPECT_NE(text.find("Syntax error in file manifest - bad or missing hash field for line:\n"
                      "012345678 12 short-hash\n"),
            std::string::npos);
  EXPECT_NE(text.find("Syntax error in file manifest - bad or missing file size for line:\n"),
            std::string::npos);
  EXPECT_NE(text.find("Syntax error in file manifest - missing file name for line:\n"),
            std::string::npos);
}

TEST(FileManifest, SaveLoadSetAndSyntaxErrors) {
  test_support::temp_dir dir;
  test_support::log_capture log;
  std::string path = dir.file("update_manifest.lst");
  test_support::write_file(path, header +
                                     "0123456789abcdef0123 10 b.ogg\r\n"
                                     "0123456789 123 a b.ogg\n"
                                     "abcdefabcdef0000000000000 5 c/d.ogg");
  mzu_file_manifest manifest;
  ASSERT_EQ(manifest.load_file(path.c_str()), 3);
  manifest.set("a b.ogg", "ffffffffffffffffffff1", 9);  // keeps its place
  manifest.set("new.ogg", "eeeeeeeeeeeeeeeeeeee", 1);   // goes first
  EXPECT_EQ(manifest.find("a b.ogg")->size, 9);
  EXPECT_EQ(manifest.find("a b"), nullptr);
  ASSERT_EQ(manifest.save_file(path.c_str()), 1);
  EXPECT_EQ(test_support::read_file(path),
            header +
                "eeeeeeeeeeeeeeeeeeee          1 new.ogg\n"
                "0123456789abcdef0123         10 b.ogg\n"
                "ffffffffffffffffffff1          9 a b.ogg\n"
                "abcdefabcdef0000000000000          5 c/d.ogg\n");
  EXPECT_EQ(log.text().find("short hash"), std::string::npos);

  // A short hash is saved all the same, with a warning.
  mzu_file_manifest small;
  small.set("x", "0123456789", 123);
  ASSERT_EQ(small.save_file(path.c_str()), 1);
  EXPECT_EQ(test_support::read_file(path), header + "0123456789        123 x\n");
  EXPECT_NE(log.text().find("Error in mzu_file_manifest::save_file(), file 'x' had short hash "
                            "len of 10."),
            std::string::npos);

  // A syntax error fails the load; the entries before it stay.
  test_support::write_file(path, "0123456789 1 first\n0123456789 2 second\nbroken\n"
                                 "0123456789 3 third\n");
  mzu_file_manifest partial;
  EXPECT_EQ(partial.load_file(path.c_str()), -1);
  EXPECT_EQ(partial.get_count(), 2);
  EXPECT_NE(partial.find("second"), nullptr);
  EXPECT_EQ(partial.find("third"), nullptr);

  // Nothing is read from a missing file, a link (to a good manifest, or to the zero
  // device, which never ends), a FIFO (which would hold the open), or past the bound.
  test_support::temp_dir others;
  ASSERT_EQ(symlink(path.c_str(), others.file("link").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", others.file("zero").c_str()), 0);
  ASSERT_EQ(mkfifo(others.file("fifo").c_str(), 0600), 0);
  for (const char* name : {"missing", "link", "zero", "fifo"}) {
    mzu_file_manifest none;
    EXPECT_EQ(none.load_file(others.file(name).c_str()), -1) << name;
    EXPECT_EQ(none.get_count(), 0) << name;
  }
  mzu_file_manifest bounded;
  EXPECT_EQ(bounded.load_file(path.c_str(), 20), -1);
  EXPECT_EQ(bounded.get_count(), 0);

  // A save that cannot be made reports failure and leaves nothing behind.
  EXPECT_EQ(small.save_file(dir.file("no/such/dir/m.lst").c_str()), 0);
  EXPECT_NE(log.text().find("Error in mzu_file_manifest::save_file() - unable to save file '" +
                            dir.file("no/such/dir/m.lst") + "'."),
            std::string::npos);
  EXPECT_EQ(test_support::count_entries(dir.path()), 1);
}

TEST(FileManifest, PruneKeepsOnlyRegularFilesOfTheRecordedSize) {
  test_support::temp_dir dir;
  test_support::write_file(dir.file("right.ogg"), "12345");
  test_support::write_file(dir.file("wrong.ogg"), "1234");
  mkdir(dir.file("folder.ogg").c_str(), 0700);
  mzu_file_manifest manifest;
  for (const char* name : {"right.ogg", "wrong.ogg", "folder.ogg", "missing.ogg"})
    manifest.set(name, "0123456789", 5);
  EXPECT_EQ(manifest.prune(dir.path().c_str()), 1);
  EXPECT_NE(manifest.find("right.ogg"), nullptr);
  EXPECT_EQ(manifest.find("wrong.ogg"), nullptr);
  EXPECT_EQ(manifest.find("folder.ogg"), nullptr);
  EXPECT_EQ(manifest.first()->next, nullptr);
}

TEST(ExcludeList, NamesCommentsAndBlanks) {
  test_support::temp_dir dir;
  test_support::write_file(dir.file("update_exclude.lst"),
                           "# mine\n  \t big.ogg\n\n   # indented comment\nkeep trailing  \r\n"
                           "dir/x.ogg");
  mzu_exclude_list list;
  EXPECT_EQ(list.load_file(dir.file("update_exclude.lst").c_str()), 3);
  EXPECT_TRUE(list.is_excluded("big.ogg"));
  EXPECT_TRUE(list.is_excluded("keep trailing  "));
  EXPECT_FALSE(list.is_excluded("keep trailing"));
  EXPECT_TRUE(list.is_excluded("dir/x.ogg"));
  EXPECT_FALSE(list.is_excluded("# mine"));
  EXPECT_EQ(list.load_file(dir.file("missing").c_str()), -1);
}

// Through a stream that ends at its bound (foundation/bounded_file.h), on a file that grew
// past it after the open: a line the bound cuts is neither a record nor a name, so a cut
// name ("b.ogg" of "b.ogg.bak") cannot stand for another, and a line whose line feed lies
// past the bound counts as cut too, since no read can tell it whole. A last line that ends
// at the bound is whole.
TEST(BoundedRead, ALineTheBoundCutsIsNeitherARecordNorAName) {
  test_support::temp_dir dir;
  const std::string first = "0123456789 5 a.ogg\n";
  const std::string second = "0123456789 5 b.ogg.bak";
  const std::string text = first + second + "\n";
  const struct {
    const char* label;
    size_t bound;
    bool second_whole;
  } rows[] = {
      {"cut in the name", first.size() + second.size() - 4, false},
      {"its line feed past the bound", text.size() - 1, false},
      {"ending at the bound", text.size(), true},
      {"within the bound", text.size() + 100, true},
  };
  const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (const auto& row : rows) {
    mzu_file_manifest manifest;
    mzu_exclude_list list;
    for (const bool as_manifest : {true, false}) {
      test_support::write_file(dir.file("list"), first);
      vesk_bounded_file file;
      ASSERT_EQ(int(file.open(folder, "list", int64_t(row.bound), vesk_links::refuse)),
                int(vesk_bounded_file::status::opened));
      test_support::write_file(dir.file("list"), text);  // the same file, grown
      if (as_manifest)
        EXPECT_EQ(manifest.read_from(file.stream()), row.second_whole ? 2 : -1) << row.label;
      else
        EXPECT_EQ(list.read_from(file.stream()), row.second_whole ? 2 : 1) << row.label;
      EXPECT_EQ(file.passed_bound(), !row.second_whole) << row.label;
    }
    EXPECT_NE(manifest.find("a.ogg"), nullptr) << row.label;
    EXPECT_EQ(manifest.find("b.ogg.bak") != nullptr, row.second_whole) << row.label;
    EXPECT_EQ(manifest.find("b.ogg"), nullptr) << row.label;
    EXPECT_TRUE(list.is_excluded(first.substr(0, first.size() - 1).c_str())) << row.label;
    EXPECT_EQ(list.is_excluded(second.c_str()), row.second_whole) << row.label;
    EXPECT_FALSE(list.is_excluded(second.substr(0, second.size() - 4).c_str())) << row.label;
  }
  close(folder);
}

// The exclude list is the player's file, read as the settings files are: a link to a list
// kept elsewhere is read through. Anything else that stands at its name and is not read
// whole (no regular file at the end of a link: a FIFO, which would hold the open, the zero
// device, which never ends, a folder, nothing at all; a file that cannot be opened; one
// whose read fails) is logged at once and left as it was, and the list says it was not
// read whole: the names it was meant to hold are unknown. No list at all is no such list.
TEST(ExcludeList, AListThatIsNotReadWholeSaysSoAndIsLeftInPlace) {
  test_support::temp_dir outside;
  test_support::write_file(outside.file("list"), "big.ogg\n");
  ASSERT_EQ(mkfifo(outside.file("fifo").c_str(), 0600), 0);
  auto link_to = [](const std::string& target) {
    return [target](const std::string& at) { ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0); };
  };
  const std::string not_read = "; not read, left in place.\n";
  const std::string no_file = "is no regular file, nor a link to one" + not_read;
  const struct {
    const char* label;
    std::function<void(const std::string& at)> plant;
    int read;
    bool whole;
    std::string logged;  // after "exclude list '<at>' "; empty: no log line
    mode_t kind;         // what stays at the name; 0: nothing
    bool as_player;      // read as a player's client, file permissions binding it
  } rows[] = {
      {"no list", [](const std::string&) {}, -1, true, "", 0, false},
      {"a link to a list", link_to(outside.file("list")), 1, true, "", S_IFLNK, false},
      {"a FIFO", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, -1,
       false, no_file, S_IFIFO, false},
      {"a folder", [](const std::string& at) { ASSERT_EQ(mkdir(at.c_str(), 0700), 0); }, -1,
       false, no_file, S_IFDIR, false},
      {"a link to a FIFO", link_to(outside.file("fifo")), -1, false, no_file, S_IFLNK, false},
      {"a link to the zero device", link_to("/dev/zero"), -1, false, no_file, S_IFLNK, false},
      {"a link to nothing", link_to(outside.file("missing")), -1, false,
       "is a symbolic link that leads to no file" + not_read, S_IFLNK, false},
      {"a file that cannot be opened",
       [](const std::string& at) {
         test_support::write_file(at, "big.ogg\n");
         ASSERT_EQ(chmod(at.c_str(), 0), 0);
       },
       -1, false, "cannot be opened (Permission denied); not read.\n", S_IFREG, true},
      // A regular file whose every read fails.
      {"a link to a file whose read fails", link_to("/proc/self/mem"), 0, false,
       "could not be read to its end (Input/output error); the names past the failed read "
       "are not read.\n",
       S_IFLNK, false},
  };
  // The player's row needs a folder the player can reach; the other rows run all the same.
  const std::string player_cannot_reach = test_support::player_cannot_reach_temp_dirs();
  for (const auto& row : rows) {
    if (row.as_player && !player_cannot_reach.empty()) continue;
    test_support::temp_dir dir;
    const std::string at = dir.file("update_exclude.lst");
    row.plant(at);
    test_support::log_capture log;
    mzu_exclude_list list;
    int read = 0;
    auto load = [&] {
      EXPECT_TRUE(test_support::returns_without_waiting_on(
          outside.file("fifo"), [&] { read = list.load_file(at.c_str()); }))
          << row.label;
    };
    if (row.as_player) {
      // Opened here, so what the player's thread logs reaches it.
      vesk_client_try_open_debug_logfile();
      test_support::run_as_player(dir.path(), load);
    } else {
      load();
    }
    EXPECT_EQ(read, row.read) << row.label;
    EXPECT_EQ(list.read_whole(), row.whole) << row.label;
    EXPECT_EQ(list.is_excluded("big.ogg"), row.read == 1) << row.label;
    if (row.logged.empty())
      EXPECT_EQ(log.text().find("mzu_exclude_list"), std::string::npos) << row.label;
    else
      EXPECT_NE(log.text().find("Warning in mzu_exclude_list::load_file(), exclude list '" + at +
                                "' " + row.logged),
                std::string::npos)
          << row.label << "\n" << log.text();
    struct stat info;
    EXPECT_EQ(lstat(at.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0, row.kind) << row.label;
    list.clear();
    EXPECT_TRUE(list.read_whole()) << row.label;
  }
  EXPECT_EQ(test_support::read_file(outside.file("list")), "big.ogg\n");
  if (!player_cannot_reach.empty())
    GTEST_SKIP() << "the rows read as the player did not run: " << player_cannot_reach;
}

// A list read from a file of its own that holds text: load_file reads `read` names, of
// which the list excludes those of `excluded` and not those of `passed`; the list logs the
// warning `logged`, what follows "exclude list '<file>'" in its line (null: no log line,
// and the list is read whole); the file is left as it was.
struct list_reading {
  const char* label;
  std::string text;
  int read;
  std::vector<std::string> excluded, passed;
  const char* logged;
};

void expect_reading(const list_reading& row) {
  test_support::temp_dir dir;
  const std::string at = dir.file("update_exclude.lst");
  test_support::write_file(at, row.text);
  test_support::log_capture log;
  mzu_exclude_list list;
  EXPECT_EQ(list.load_file(at.c_str()), row.read) << row.label;
  EXPECT_EQ(list.read_whole(), row.logged == nullptr) << row.label;
  for (const auto& name : row.excluded)
    EXPECT_TRUE(list.is_excluded(name.c_str())) << row.label << ": " << name;
  for (const auto& name : row.passed)
    EXPECT_FALSE(list.is_excluded(name.c_str())) << row.label << ": " << name;
  if (row.logged)
    EXPECT_NE(log.text().find("Warning in mzu_exclude_list::load_file(), exclude list '" + at +
                              "'" + row.logged),
              std::string::npos)
        << row.label << "\n" << log.text();
  else
    EXPECT_EQ(log.text().find("mzu_exclude_list"), std::string::npos) << log.text();
  EXPECT_EQ(test_support::read_file(at), row.text) << row.label;
}

// At most the list's first MiB and its first 5,000 names are read: a list at both bounds
// is read whole, its last line (without a line feed) ending at the byte bound; a name the
// byte bound cuts and the names past either bound are not read, with a log line, and the
// list says it was not read whole; the names before the bound apply.
TEST(ExcludeList, ReadingStopsAtTheByteAndNameBounds) {
  const size_t bound = size_t(mzu_exclude_list::max_file_bytes);
  std::string names_4999;
  for (int i = 0; i < 4999; ++i) names_4999 += "n" + std::to_string(i) + "\n";
  const std::string last = "last.ogg";
  const std::string across = "sounds/door.ogg";
  const std::string head = "first.ogg\n";
  const std::string cut_at = head + test_support::comment_lines(bound - head.size() - 9);
  const list_reading rows[] = {
      {"at both bounds",
       names_4999 + test_support::comment_lines(bound - names_4999.size() - last.size()) + last,
       5000, {"n0", "n4998", last}, {}, nullptr},
      {"a name across the byte bound", cut_at + across + "\nafter.ogg\n", 1, {"first.ogg"},
       {across, across.substr(0, 9), "after.ogg"},
       " is longer than 1048576 bytes; the names past them are not read.\n"},
      {"a name past the name bound", names_4999 + "n4999\nn5000\n", 5000, {"n0", "n4999"},
       {"n5000"}, " names more than 5000 files; the names past them are not read.\n"},
  };
  for (const auto& row : rows) expect_reading(row);
}

// A line holds at most 1,023 bytes, its line end not counted. A longer one (1,100 blanks
// before its name, say) is not read: cutting it would leave a name that is not the one
// written, here a blank line, so the name on it would go unheeded. The lines around it
// still apply, the log says which line, and the list is not read whole.
TEST(ExcludeList, ALineLongerThanItsBoundIsNotReadAndTheListNotWhole) {
  const size_t bound = size_t(mzu_exclude_list::max_line_bytes);
  const std::string at_bound = std::string(bound - 5, ' ') + "b.ogg";
  const std::string past = std::string(bound - 4, ' ') + "c.ogg";
  // Each name a line holds that is read is excluded.
  const list_reading rows[] = {
      {"1,100 blanks, then the name", "x.ogg\n" + std::string(1100, ' ') + "a.ogg\ny.ogg\n", 2,
       {"x.ogg", "y.ogg"}, {"a.ogg"},
       ": line 2 is longer than 1023 bytes; the name on it is not read."},
      {"a line at the bound", at_bound + "\nz.ogg\r\n", 2, {"b.ogg", "z.ogg"}, {}, nullptr},
      {"a last line past the bound, without a line feed", "x.ogg\n" + past, 1, {"x.ogg"},
       {"c.ogg", "c.og"}, ": line 2 is longer than 1023 bytes"},
      {"a long comment, and CRs that end no counted line",
       "x.ogg\r\n#" + past + "\r\ny.ogg\n" + past + "\n", 2, {"x.ogg", "y.ogg"}, {"c.ogg"},
       ": 2 lines, the first line 2, are longer than 1023 bytes; the names on them are not "
       "read."},
  };
  for (const auto& row : rows) expect_reading(row);
}

TEST(UpdateNames, RuleTable) {
  struct row {
    const char* name;
    bool safe;     // shape rule
    bool allowed;  // the updater may write it
  } rows[] = {
      {"a.ogg", true, true},
      {"dir/sub/a b.ogg", true, true},
      {"..a/b..", true, true},
      {"tmpfile.ogg", true, true},
      {"custom.ogg", true, true},
      {"sub/update_manifest.lst", true, true},
      {"caf\xc3\xa9.ogg", true, true},
      {"", false, false},
      {"/etc/passwd", false, false},
      {"../x", false, false},
      {"a/../../x", false, false},
      {"a/..", false, false},
      {"./a", false, false},
      {"a//b", false, false},
      {"a/", false, false},
      {"a\\..\\b", false, false},
      {"a\rb", false, false},
      {"a\x7f", false, false},
      {"a\tb", false, false},
      {"tmp/update.tmp", true, false},
      {"tmp", true, false},
      {"custom/mine.ogg", true, false},
      {"update_manifest.lst", true, false},
      {"update_exclude.lst", true, false},
      {"download.lck", true, false},
      // Nor inside a folder named after one of them; the names elsewhere are the host's.
      {"update_manifest.lst/x.ogg", true, false},
      {"update_exclude.lst/a/x.ogg", true, false},
      {"download.lck/x.ogg", true, false},
      {"a/update_manifest.lst/x.ogg", true, true},
      {"update_manifest.lst.d/x.ogg", true, true},
      // At most 8 folders deep.
      {"1/2/3/4/5/6/7/8/x.ogg", true, true},
      {"1/2/3/4/5/6/7/8/9/x.ogg", true, false},
  };
  for (const auto& row : rows) {
    const char* reason = nullptr;
    EXPECT_EQ(vesk_relative_name_is_safe(row.name, &reason), row.safe) << row.name;
    EXPECT_EQ(vesk_update_name_is_allowed(row.name, &reason), row.allowed) << row.name;
    if (!row.allowed) {
      EXPECT_NE(reason, nullptr) << row.name;
    }
  }
  EXPECT_FALSE(vesk_relative_name_is_safe(nullptr));
}

TEST(UpdateNames, ParentDirectoryWalkNeverFollowsLinks) {
  test_support::temp_dir dir;
  test_support::temp_dir outside;
  std::string base = dir.file("tree");
  mkdir(base.c_str(), 0700);
  int base_fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(base_fd, 0);

  const char* leaf = nullptr;
  int fd = vesk_open_parent_directory(base_fd, "a/b/c.ogg", true, &leaf);
  ASSERT_GE(fd, 0);
  EXPECT_STREQ(leaf, "c.ogg");
  close(fd);
  struct stat info;
  EXPECT_EQ(stat((base + "/a/b").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(vesk_open_parent_directory(base_fd, "x/y.ogg", false, &leaf), -1);

  // A link planted in the tree is not walked through, with or without creating.
  ASSERT_EQ(symlink(outside.path().c_str(), (base + "/link").c_str()), 0);
  EXPECT_EQ(vesk_open_parent_directory(base_fd, "link/z.ogg", true, &leaf), -1);
  EXPECT_EQ(vesk_open_parent_directory(base_fd, "link/deeper/z.ogg", true, &leaf), -1);
  EXPECT_EQ(test_support::count_entries(outside.path()), 0);

  fd = vesk_open_parent_directory(base_fd, "top.ogg", false, &leaf);
  ASSERT_GE(fd, 0);
  EXPECT_STREQ(leaf, "top.ogg");
  close(fd);
  close(base_fd);
}

// One walk of a name's components holds every one of them, the last too, to the longest
// name the file system takes (255 bytes here): a longer one stops the walk with
// ENAMETOOLONG before anything is made below it, and a folder not there yet is passed
// over with its name still checked.
TEST(UpdateNames, TheNameWalkHoldsEveryComponentToOneLimit) {
  test_support::temp_dir dir;
  const std::string base = dir.file("tree");
  mkdir(base.c_str(), 0700);
  const int base_fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(base_fd, 0);
  const std::string longest(255, 'l');
  const std::string too_long(256, 't');
  const char* leaf = nullptr;
  int fd = vesk_open_parent_directory(base_fd, ("a/" + longest + "/x.ogg").c_str(), true, &leaf);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
  struct {
    std::string name;
    const char* made;  // the folder the walk may make before it stops, if any
  } refused[] = {{"b/" + too_long + "/x.ogg", "b"}, {too_long + "/x.ogg", nullptr},
                 {"c/" + too_long, "c"}};
  for (const auto& row : refused) {
    errno = 0;
    EXPECT_EQ(vesk_open_parent_directory(base_fd, row.name.c_str(), true, &leaf), -1);
    EXPECT_EQ(errno, ENAMETOOLONG) << row.name.size();
    EXPECT_EQ(test_support::count_entries(base), row.made ? 2 : 1) << row.name.size();
    if (row.made) rmdir((base + "/" + row.made).c_str());
  }
  // Folders not there yet are passed over, their names held to the same limit.
  const std::string unmade = "new/" + longest + "/" + too_long;
  vesk_name_walk walk(base_fd, unmade.c_str());
  ASSERT_STREQ(walk.component(), "new");
  EXPECT_TRUE(walk.pass());
  EXPECT_EQ(walk.component(), longest);
  EXPECT_FALSE(walk.pass());
  EXPECT_EQ(walk.error(), ENAMETOOLONG);
  EXPECT_EQ(test_support::count_entries(base), 1);
  close(base_fd);
}

}  // namespace
