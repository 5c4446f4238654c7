// The directory updater against the local web server on the web host: a whole update from
// a compressed list, nothing fetched twice (a name listed twice included), names asked for
// percent-encoded, changed files fetched again, broken and hostile transfers leaving the
// old files while the others arrive, hostile names and planted links writing nothing
// outside the directory, names whose place cannot hold a file refused before their body
// is asked for, the bounds on files, the folder across runs (counted from the disk, deep
// names refused, empty files and folders counted too, every folder and the folder itself
// at its size on disk, what stands at the updater's own names), the run's time and its
// failures in a row (on an injected clock) and the list, the exclude list (one not read
// whole replacing no file that stands), bad lists, a failed rename, a manifest that
// cannot be saved stopping the run (and nothing else), a manifest that is no regular file
// or too long for the bound, at the open or as it is read, begun anew, and a stop from
// another thread recording what arrived.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/file_updater.h"
#include "tests/support/as_player.h"
#include "tests/support/test_support.h"
#include "tests/support/web_server_process.h"

namespace {

using test_support::read_file;
using test_support::web_host;
using test_support::write_file;

// deflate with window bits 31 (gzip) or 15 (zlib).
std::string compress(const std::string& text, bool gzip) {
  z_stream stream = {};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8,
               Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, uLong(text.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = uInt(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = uInt(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Every path below root (links not followed), relative to it; directories end in "/". No
// temporary file of the updater outlives its download, so none is ever listed.
std::set<std::string> tree(const std::string& root) {
  std::set<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string path = entry.path().string().substr(root.size() + 1);
    if (entry.is_directory() && !entry.is_symlink()) path += "/";
    paths.insert(path);
  }
  return paths;
}

class Updater : public ::testing::Test {
protected:
  void SetUp() override {
    site = dir.file("site");
    local = dir.file("soundpack");
    mkdir(site.c_str(), 0700);
    mkdir((site + "/soundpack").c_str(), 0700);
    server.reset(new test_support::web_server_process(site));
    ASSERT_GT(server->port, 0);
  }

  // Puts a file on the site and returns its list line.
  std::string publish(const std::string& name, const std::string& content,
                      const std::string& hash) {
    std::string path = site + "/soundpack/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, content);
    return hash + " " + std::to_string(content.size()) + " " + name + "\n";
  }
  void publish_list(const std::string& text, bool gzip = true) {
    write_file(site + "/soundpack/file_manifest_audio.txt.gz", compress(text, gzip));
  }

  // A fresh updater, set up the way the soundpack sets one up, run once.
  int run(bool verbose = false) {
    messages.clear();
    updater.reset(new mzu_file_updater);
    updater->port = server->port;
    updater->verbose = verbose;
    updater->user = this;
    updater->message_callback = [](void* user, const char* text) {
      static_cast<Updater*>(user)->messages.push_back(text);
    };
    if (notices_apart) {
      notices.clear();
      updater->notice_callback = [](void* user, const char* text) {
        static_cast<Updater*>(user)->notices.push_back(text);
      };
    }
    updater->read_timeout_ms = 200;
    updater->stall_limit_ms = stall_limit_ms;
    updater->deadline_base_ms = deadline_base_ms;
    updater->deadline_min_rate = INT32_MAX;  // the deadline is the base alone
    updater->min_free_bytes = min_free_bytes;
    updater->max_folder_bytes = max_folder_bytes;
    updater->max_run_ms = max_run_ms;
    updater->clock_ms = clock;
    updater->file_progress_callback = [](void* user, int32_t received, int32_t expected) {
      auto* self = static_cast<Updater*>(user);
      if (self->on_file_progress) self->on_file_progress(received, expected);
    };
    EXPECT_EQ(updater->set_destination_path(local.c_str()), 1);
    EXPECT_EQ(updater->set_temp_file((local + "/tmp/update.tmp").c_str()), 1);
    updater->load_manifest((local + "/update_manifest.lst").c_str());
    updater->load_exclude_list((local + "/update_exclude.lst").c_str());
    return updater->run(web_host(), "/soundpack", "file_manifest_audio.txt.gz");
  }

  bool said(const std::string& text) const {
    for (const auto& m : messages)
      if (m == text) return true;
    return false;
  }

  bool said_part(const std::string& text) const {
    for (const auto& m : messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }

  // After a run under an exclude list that was not read whole and names n0.ogg: the
  // player's own file `name` stands as it was and was never asked for, with the message
  // why; n0.ogg was skipped and the absent new.ogg arrived.
  void expect_the_players_file_stood(const std::string& name) const {
    EXPECT_TRUE(said("Leaving file '" + name +
                     "' as it stands - the exclude list was not read whole and may name it."));
    EXPECT_TRUE(said("Skipping file 'n0.ogg'."));
    EXPECT_EQ(read_file(local + "/" + name), "the player's own");
    EXPECT_EQ(read_file(local + "/new.ogg"), "new");
    EXPECT_FALSE(std::filesystem::exists(local + "/n0.ogg"));
    EXPECT_EQ(server->request_count("/soundpack/" + name), 0);
  }

  test_support::temp_dir dir;
  std::string site, local;
  std::unique_ptr<test_support::web_server_process> server;
  std::unique_ptr<mzu_file_updater> updater;
  std::vector<std::string> messages;
  // When set, the notices (an exclude list not read whole) go to notices, not messages.
  bool notices_apart = false;
  std::vector<std::string> notices;
  int deadline_base_ms = 30000;
  // No byte moving for this long ends a transfer: generous, as the server is a real
  // process on a loaded machine, unless a case meets a stall on purpose.
  int stall_limit_ms = test_support::event_bound_ms;
  int64_t min_free_bytes = 0;
  int64_t max_folder_bytes = int64_t(512) * 1024 * 1024;
  int64_t max_run_ms = 3600000;
  std::function<int64_t()> clock;  // the monotonic clock when empty
  std::function<void(int32_t received, int32_t expected)> on_file_progress;
};

const std::string hash_a = "0123456789abcdef0123";
const std::string hash_b = "abcdefabcdef00000000";
const std::string hash_c = "fedcba9876543210fedc";

TEST_F(Updater, FullUpdateThenNothingThenOnlyWhatChanged) {
  std::string big(100000, 'x');  // inflates past one 64 KB round from a single block
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i % 251);
  std::string list = "# the soundpack\n" + publish("a.ogg", "first file", hash_a) +
                     publish("dir/b c.ogg", big, hash_b) +
                     publish("dir/deeper/c.ogg", "third", hash_c);
  for (int i = 0; i < 4000; ++i) list += "# padding line " + std::to_string(i) + "\n";
  server->set_mode("/soundpack/dir/b%20c.ogg", "chunked");
  server->set_mode("/soundpack/dir/deeper/c.ogg", "close");
  publish_list(list);

  ASSERT_EQ(run(), 0);
  EXPECT_TRUE(said("3 files to update.")) << messages.size();
  EXPECT_EQ(read_file(local + "/a.ogg"), "first file");
  EXPECT_EQ(read_file(local + "/dir/b c.ogg"), big);
  EXPECT_EQ(read_file(local + "/dir/deeper/c.ogg"), "third");
  EXPECT_EQ(updater->files_to_update, 3);
  EXPECT_EQ(updater->files_updated, 3);
  EXPECT_EQ(updater->bytes_tried, updater->bytes_total);
  std::string manifest = read_file(local + "/update_manifest.lst");
  EXPECT_NE(manifest.find(hash_b + "     100000 dir/b c.ogg\n"), std::string::npos);

  // A second run downloads nothing.
  ASSERT_EQ(run(true), 0);
  EXPECT_TRUE(said("Everything appears to be up to date already."));
  EXPECT_EQ(server->request_count("/soundpack/a.ogg"), 1);
  EXPECT_EQ(server->request_count("/soundpack/file_manifest_audio.txt.gz"), 2);

  // A changed file is fetched again, and only that one; a file deleted locally too.
  std::string changed = publish("a.ogg", "second version", "1111111111aaaaaaaaaa") +
                        publish("dir/b c.ogg", big, hash_b) +
                        publish("dir/deeper/c.ogg", "third", hash_c);
  publish_list(changed, false);  // a zlib list this time
  unlink((local + "/dir/deeper/c.ogg").c_str());
  ASSERT_EQ(run(true), 0);
  EXPECT_TRUE(said("2 files to update."));
  EXPECT_TRUE(said("Expected       14, 1111111111aaaaaaaaaa Previous       10, " + hash_a +
                   " - file 'a.ogg'"));
  EXPECT_TRUE(said("File 'dir/deeper/c.ogg' missing, should update."));
  EXPECT_EQ(read_file(local + "/a.ogg"), "second version");
  EXPECT_EQ(server->request_count("/soundpack/a.ogg"), 2);
  EXPECT_EQ(server->request_count("/soundpack/dir/b%20c.ogg"), 1);
  EXPECT_EQ(server->request_count("/soundpack/dir/deeper/c.ogg"), 2);
  EXPECT_EQ(tree(local), (std::set<std::string>{"a.ogg", "dir/", "dir/b c.ogg", "dir/deeper/",
                                                 "dir/deeper/c.ogg", "tmp/",
                                                 "update_manifest.lst"}));
}

TEST_F(Updater, ListLineEndsAndTheLastLineWithoutLineFeed) {
  std::string list = publish("a.ogg", "aaa", hash_a) + publish("b.ogg", "bbbb", hash_b);
  std::string crlf;
  for (char c : list) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  crlf.pop_back();
  crlf.pop_back();  // no line end after the last record
  publish_list(crlf);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(read_file(local + "/a.ogg"), "aaa");
  EXPECT_EQ(read_file(local + "/b.ogg"), "bbbb");
}

TEST_F(Updater, BrokenTransfersLeaveTheOldFileAndItsRecord) {
  publish_list(publish("a.ogg", "old", hash_a));
  ASSERT_EQ(run(), 0);

  // The list now names a new version; every way of serving it wrongly keeps the old one.
  std::string list = publish("a.ogg", "the new version", hash_b);
  publish_list(list);
  struct row {
    const char* mode;
    const char* message;
  } rows[] = {
      {"truncate", "Unable to update file 'a.ogg' - download failed."},
      {"oversize", "Unable to update file 'a.ogg' - download failed."},
      {"stall", "Unable to update file 'a.ogg' - download failed."},
      {"404", "Unable to update file 'a.ogg' - download failed."},
  };
  for (const auto& row : rows) {
    server->set_mode("/soundpack/a.ogg", row.mode);
    // Only the stalled answer meets the stall limit, and it need not wait long for it.
    stall_limit_ms = std::string(row.mode) == "stall" ? 1500 : test_support::event_bound_ms;
    EXPECT_EQ(run(), mzu_file_updater::result_files_failed) << row.mode;
    EXPECT_TRUE(said(row.message)) << row.mode;
    EXPECT_EQ(read_file(local + "/a.ogg"), "old") << row.mode;
    EXPECT_NE(read_file(local + "/update_manifest.lst").find(hash_a + "          3 a.ogg"),
              std::string::npos)
        << row.mode;
  }
  // A whole body of another size than listed is not the listed file either.
  server->set_mode("/soundpack/a.ogg", "length");
  publish_list("0000000000aaaaaaaaaa 99 a.ogg\n");
  EXPECT_EQ(run(), mzu_file_updater::result_files_failed);
  EXPECT_TRUE(said("Unable to update file 'a.ogg' - received 15 bytes, expected 99."));
  EXPECT_EQ(read_file(local + "/a.ogg"), "old");
}

TEST_F(Updater, HostileNamesWriteNothingOutsideTheDirectory) {
  test_support::temp_dir outside;
  write_file(outside.file("target.ogg"), "precious");
  ASSERT_EQ(run(), 4);  // no list yet: sets the directory up
  ASSERT_EQ(symlink(outside.path().c_str(), (local + "/link").c_str()), 0);
  ASSERT_EQ(symlink(outside.file("target.ogg").c_str(), (local + "/leaf.ogg").c_str()), 0);

  const char* hostile[] = {"../escape.ogg",   "/abs.ogg",         "a/../../up.ogg",
                           "a//b.ogg",        "back\\slash.ogg",  "ctrl\x01.ogg",
                           "./dot.ogg",       "tmp/update.tmp",   "tmp/x.ogg",
                           "custom/mine.ogg", "update_manifest.lst", "download.lck",
                           "update_exclude.lst", "update_manifest.lst/x.ogg",
                           "update_exclude.lst/x.ogg", "download.lck/a/x.ogg"};
  std::string list;
  for (const char* name : hostile) list += hash_a + " 4 " + name + "\n";
  list += hash_a + " 4 link/evil.ogg\n";
  list += publish("leaf.ogg", "leaf", hash_b);
  list += publish("good.ogg", "good", hash_c);
  publish_list(list);
  // Refused names, and a name whose folder is a link, do not fail the attempt.
  ASSERT_EQ(run(), 0);

  EXPECT_TRUE(said("Refusing file name '../escape.ogg' - a \".\" or \"..\" component."));
  EXPECT_TRUE(said("Refusing file name 'ctrl\\x01.ogg' - a control character."));
  EXPECT_TRUE(said("Refusing file name 'custom/mine.ogg' - a reserved directory."));
  for (const char* own : {"update_manifest.lst", "update_exclude.lst"})
    EXPECT_TRUE(said("Refusing file name '" + std::string(own) +
                     "/x.ogg' - inside a folder named after one of the updater's own files."));
  EXPECT_TRUE(said("Refusing file name 'link/evil.ogg' - something that is no folder stands "
                   "where its folder belongs."));
  EXPECT_EQ(read_file(local + "/good.ogg"), "good");
  // The planted link to a file was replaced, its target left alone.
  EXPECT_EQ(read_file(local + "/leaf.ogg"), "leaf");
  EXPECT_FALSE(std::filesystem::is_symlink(local + "/leaf.ogg"));
  EXPECT_EQ(read_file(outside.file("target.ogg")), "precious");
  EXPECT_EQ(tree(outside.path()), std::set<std::string>{"target.ogg"});
  std::set<std::string> inside = {"good.ogg", "leaf.ogg", "link", "tmp/",
                                  "update_manifest.lst"};
  EXPECT_EQ(tree(local), inside);
  // The whole test directory: the site, the server's files and the soundpack, nothing else.
  std::set<std::string> everything = {"site/", "modes.json", "requests.log", "soundpack/"};
  for (const auto& path : tree(site)) everything.insert("site/" + path);
  for (const auto& path : inside) everything.insert("soundpack/" + path);
  EXPECT_EQ(tree(dir.path()), everything);
  EXPECT_FALSE(std::filesystem::exists("/abs.ogg"));
  // Only the list and the two allowed names were asked for.
  EXPECT_EQ(server->request_count("/soundpack/good.ogg"), 1);
  EXPECT_EQ(server->requests().find("escape"), std::string::npos);
}

TEST_F(Updater, ExcludedNamesAreNeverFetched) {
  mkdir(local.c_str(), 0700);
  write_file(local + "/update_exclude.lst", "# not wanted\n  big.ogg\n");
  publish_list(publish("big.ogg", "big", hash_a) + publish("small.ogg", "s", hash_b));
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(run(), 0);
    EXPECT_TRUE(said("Skipping file 'big.ogg'."));
  }
  EXPECT_FALSE(std::filesystem::exists(local + "/big.ogg"));
  EXPECT_EQ(server->request_count("/soundpack/big.ogg"), 0);
  EXPECT_EQ(server->request_count("/soundpack/small.ogg"), 1);
}

// An exclude list that stands but is not read whole (here 5,001 names, the last past the
// name bound; what else may stand there is in the exclude list's own tests) may name any
// file: no file that stands is replaced, each is left with a message and the run does not
// fail for it, while the names read still apply and an absent file arrives. A file that
// comes while its download runs is not replaced either. Once the list is read whole, the
// files it does not name are updated as usual.
TEST_F(Updater, AListNotReadWholeReplacesNoFileThatStands) {
  test_support::log_capture log;
  mkdir(local.c_str(), 0700);
  std::string names;
  for (int i = 0; i < 5000; ++i) names += "n" + std::to_string(i) + ".ogg\n";
  write_file(local + "/update_exclude.lst", names + "mine.ogg\n");
  write_file(local + "/mine.ogg", "the player's own");
  const std::string list = publish("n0.ogg", "excluded", hash_a) +
                           publish("mine.ogg", "the host's", hash_b) +
                           publish("new.ogg", "new", hash_c);
  publish_list(list);
  ASSERT_EQ(run(), 0);
  EXPECT_NE(log.text().find("exclude list '" + local + "/update_exclude.lst' names more than "
                            "5000 files; the names past them are not read."),
            std::string::npos)
      << log.text();
  expect_the_players_file_stood("mine.ogg");
  EXPECT_TRUE(said("One file to update."));

  // A file put there while its body arrives.
  publish_list(list + publish("late.ogg", "late", hash_a));
  on_file_progress = [this](int32_t received, int32_t expected) {
    if (expected == 4 && received == expected) write_file(local + "/late.ogg", "came meanwhile");
  };
  EXPECT_EQ(run(), mzu_file_updater::result_files_failed);
  EXPECT_TRUE(said("Leaving file 'late.ogg' as it stands - it came while it was fetched, and the "
                   "exclude list was not read whole and may name it."));
  EXPECT_EQ(read_file(local + "/late.ogg"), "came meanwhile");
  EXPECT_EQ(read_file(local + "/mine.ogg"), "the player's own");
  EXPECT_TRUE(std::filesystem::is_empty(local + "/tmp"));
  EXPECT_EQ(read_file(local + "/update_manifest.lst").find("late.ogg"), std::string::npos);

  on_file_progress = nullptr;
  write_file(local + "/update_exclude.lst", names);
  ASSERT_EQ(run(), 0);
  EXPECT_FALSE(said_part("not read whole"));
  EXPECT_EQ(read_file(local + "/mine.ogg"), "the host's");
  EXPECT_EQ(read_file(local + "/late.ogg"), "late");
  EXPECT_FALSE(std::filesystem::exists(local + "/n0.ogg"));
}

// Under a list not read whole, the notices name the first max_named_left files left as
// they stand, those that came while they were fetched counted with the others; the rest
// go with the routine messages, and a last notice gives how many were left in all. A run
// that leaves no more than the bound names each without the count.
TEST_F(Updater, TheFilesLeftNamedInNoticesAreBoundedAndCounted) {
  test_support::log_capture log;
  notices_apart = true;
  mkdir(local.c_str(), 0700);
  write_file(local + "/update_exclude.lst", std::string(1100, ' ') + "x.ogg\n");
  const int bound = mzu_file_updater::max_named_left;
  std::string list;
  std::vector<std::string> names;
  for (int i = 0; i < bound + 2; ++i) {
    names.push_back("f" + std::to_string(100 + i) + ".ogg");
    write_file(local + "/" + names.back(), "the player's own");
    list += publish(names.back(), "the host's", hash_a);
  }
  publish_list(list + publish("late.ogg", "late", hash_b));
  on_file_progress = [this](int32_t received, int32_t expected) {
    if (expected == 4 && received == expected) write_file(local + "/late.ogg", "came meanwhile");
  };
  EXPECT_EQ(run(), mzu_file_updater::result_files_failed);
  const auto left = [](const std::string& name, bool meanwhile) {
    return "Leaving file '" + name + "' as it stands - " +
           (meanwhile ? "it came while it was fetched, and the exclude list was not read whole "
                        "and may name it."
                      : "the exclude list was not read whole and may name it.");
  };
  std::vector<std::string> expected = {"The exclude list was not read whole: no file that "
                                       "stands in '" + local + "' is replaced in this update."};
  for (int i = 0; i < bound; ++i) expected.push_back(left(names[i], false));
  expected.push_back(std::to_string(bound + 3) + " files in all were left as they stand in "
                     "this update; the first " + std::to_string(bound) + " are named above.");
  EXPECT_EQ(notices, expected);
  EXPECT_TRUE(said(left(names[bound], false)));
  EXPECT_TRUE(said(left(names[bound + 1], false)));
  EXPECT_TRUE(said(left("late.ogg", true)));
  for (const std::string& name : names)
    EXPECT_EQ(read_file(local + "/" + name), "the player's own");
  EXPECT_EQ(read_file(local + "/late.ogg"), "came meanwhile");

  // At the bound: every file named, no count.
  on_file_progress = nullptr;
  std::filesystem::remove(local + "/late.ogg");
  std::filesystem::remove(local + "/" + names[bound]);
  std::filesystem::remove(local + "/" + names[bound + 1]);
  publish_list(list);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(notices.size(), size_t(bound + 1));
  EXPECT_EQ(notices.back(), left(names[bound - 1], false));
  EXPECT_EQ(read_file(local + "/" + names[bound]), "the host's");
}

// A line of the exclude list past its bound (1,100 blanks before "a.ogg") is not read, so
// the list is not read whole: the player's a.ogg stands and is kept, the names on the
// other lines are still skipped, and an absent file arrives.
TEST_F(Updater, AnExcludeListLineLongerThanItsBoundReplacesNoFileThatStands) {
  test_support::log_capture log;
  mkdir(local.c_str(), 0700);
  write_file(local + "/update_exclude.lst", std::string(1100, ' ') + "a.ogg\nn0.ogg\n");
  write_file(local + "/a.ogg", "the player's own");
  publish_list(publish("a.ogg", "the host's", hash_a) + publish("n0.ogg", "excluded", hash_b) +
               publish("new.ogg", "new", hash_c));
  ASSERT_EQ(run(), 0);
  EXPECT_NE(log.text().find("exclude list '" + local + "/update_exclude.lst': line 1 is longer "
                            "than 1023 bytes; the name on it is not read."),
            std::string::npos)
      << log.text();
  expect_the_players_file_stood("a.ogg");
}

// A list naming files more than once: each is asked for once, as its first record says
// (a later record of another size would fail), and the run counts files, not lines.
TEST_F(Updater, ANameListedTwiceIsAskedForOnceAsItsFirstRecordSays) {
  std::string list = publish("a.ogg", "first", hash_a) + publish("b.ogg", "bee", hash_b);
  for (int i = 0; i < 1000; ++i) list += hash_c + " 99 a.ogg\n" + hash_b + " 3 b.ogg\n";
  publish_list(list);
  ASSERT_EQ(run(), 0);
  EXPECT_TRUE(said("2 files to update.")) << messages.size();
  EXPECT_TRUE(said("2000 records name a file an earlier record of the list names; only the "
                   "first counts."));
  EXPECT_EQ(updater->files_to_update, 2);
  EXPECT_EQ(updater->files_updated, 2);
  EXPECT_EQ(server->request_count("/soundpack/a.ogg"), 1);
  EXPECT_EQ(server->request_count("/soundpack/b.ogg"), 1);
  EXPECT_EQ(read_file(local + "/a.ogg"), "first");
  const std::string manifest = read_file(local + "/update_manifest.lst");
  EXPECT_NE(manifest.find(hash_a + "          5 a.ogg\n"), std::string::npos) << manifest;
  EXPECT_EQ(manifest.find(hash_c), std::string::npos) << manifest;
  ASSERT_EQ(run(true), 0);
  EXPECT_TRUE(said("Everything appears to be up to date already."));
}

// "%", "?" and "#" in a name are percent-encoded like the bytes outside "!" to "~", so a
// server that reads "?" as a query, "#" as a fragment and "%" as an escape (as the local
// one does) serves the file of that very name.
TEST_F(Updater, NamesWithPercentQuestionMarkAndHashAreAskedForEncoded) {
  const struct {
    const char* name;
    const char* path;  // as asked for
  } rows[] = {
      {"100%.ogg", "/soundpack/100%25.ogg"},
      {"what?.ogg", "/soundpack/what%3f.ogg"},
      {"a#b.ogg", "/soundpack/a%23b.ogg"},
      {"x%41 y?z=1#w.ogg", "/soundpack/x%2541%20y%3fz=1%23w.ogg"},
  };
  std::string list;
  for (const auto& row : rows) list += publish(row.name, std::string("is ") + row.name, hash_a);
  publish_list(list);
  ASSERT_EQ(run(), 0);
  for (const auto& row : rows) {
    EXPECT_EQ(server->request_count(row.path), 1) << row.name << "\n" << server->requests();
    EXPECT_EQ(read_file(local + "/" + row.name), std::string("is ") + row.name);
  }
}

TEST_F(Updater, BadListsFailTheRunAndFetchNothing) {
  std::string good = publish("a.ogg", "aaa", hash_a);
  std::string huge = good;
  while (huge.size() <= size_t(mzu_file_updater::max_list_bytes))
    huge += "# " + std::string(1000, 'p') + "\n";
  struct row {
    const char* name;
    std::string body;  // written as it stands
  } rows[] = {
      {"malformed line", compress(good + "0123456789 12\n", true)},
      {"NUL in a line", compress(good + std::string("0123456789 1 x\0y\n", 17), true)},
      {"not compressed", good},
      {"compressed stream cut short", compress(good + good, true).substr(0, 20)},
      {"inflates beyond the cap", compress(huge, true)},
  };
  for (const auto& row : rows) {
    write_file(site + "/soundpack/file_manifest_audio.txt.gz", row.body);
    EXPECT_EQ(run(), 4) << row.name;
    EXPECT_TRUE(said("Error fetching update file '/soundpack/file_manifest_audio.txt.gz' from "
                     "remote server, aborting update."))
        << row.name;
  }
  publish_list(good);
  server->set_mode("/soundpack/file_manifest_audio.txt.gz", "truncate");
  EXPECT_EQ(run(), 4);
  EXPECT_EQ(server->request_count("/soundpack/a.ogg"), 0);
}

TEST_F(Updater, MissingSettingsAndUnwritablePlaces) {
  mzu_file_updater bare;
  std::vector<std::string> said_texts;
  bare.user = &said_texts;
  bare.message_callback = [](void* user, const char* text) {
    static_cast<std::vector<std::string>*>(user)->push_back(text);
  };
  EXPECT_EQ(bare.run(web_host(), "/soundpack", "list"), 3);
  EXPECT_EQ(bare.load_manifest(dir.file("none.lst").c_str()), 0);
  EXPECT_EQ(bare.run(web_host(), "/soundpack", "list"), 1);
  EXPECT_EQ(bare.set_temp_file(dir.file("t/update.tmp").c_str()), 1);
  EXPECT_EQ(bare.run(web_host(), "/soundpack", "list"), 2);
  EXPECT_EQ(said_texts, (std::vector<std::string>{
                            "No manifest filename set.", "No temporary download filename set.",
                            "No destination path set to store downloaded files."}));
  // A path through a regular file can hold neither.
  write_file(dir.file("plain"), "");
  EXPECT_EQ(bare.set_destination_path(dir.file("plain/sub").c_str()), 0);
  EXPECT_EQ(bare.set_temp_file(dir.file("plain/update.tmp").c_str()), 0);
}

// A manifest that cannot be saved (a directory holds its name) stops the run with its own
// result; the process goes on, and the file already moved into place stays.
TEST_F(Updater, ManifestThatCannotBeSavedStopsTheRun) {
  publish_list(publish("a.ogg", "aaa", hash_a) + publish("b.ogg", "bbb", hash_b));
  ASSERT_EQ(mkdir(local.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((local + "/update_manifest.lst").c_str(), 0700), 0);
  EXPECT_EQ(run(), mzu_file_updater::result_manifest_unsaved);
  EXPECT_TRUE(said("Error - unable to save manifest file.  Bailing out."));
  EXPECT_EQ(read_file(local + "/a.ogg"), "aaa");
  EXPECT_EQ(read_file(local + "/b.ogg"), "bbb");
  EXPECT_EQ(tree(local),
            (std::set<std::string>{"a.ogg", "b.ogg", "tmp/", "update_manifest.lst/"}));
}

// Every hostile way of answering fails that file alone, within the deadline (small here),
// leaves no temporary file, and the other entries still arrive.
TEST_F(Updater, HostileAnswersFailTheirFileAndTheOthersArrive) {
  const char* modes[] = {"drip",  "endless",  "head",  "cookies",
                         "reset", "truncate", "stall", "extensions"};
  std::string list;
  std::set<std::string> kept = {"tmp/", "update_manifest.lst"};
  for (const char* mode : modes) {
    list += publish(std::string(mode) + ".ogg", std::string(3000, 'm'), hash_a);
    server->set_mode("/soundpack/" + std::string(mode) + ".ogg", mode);
    // A good file after each, so the failures never come three in a row.
    list += publish(std::string("after-") + mode + ".ogg", mode, hash_b);
    kept.insert(std::string("after-") + mode + ".ogg");
  }
  publish_list(list);
  deadline_base_ms = 1000;
  ASSERT_EQ(run(), mzu_file_updater::result_files_failed);
  for (const char* mode : modes) {
    EXPECT_TRUE(said(std::string("Unable to update file '") + mode + ".ogg' - download failed."))
        << mode;
    EXPECT_EQ(read_file(local + "/after-" + mode + ".ogg"), mode);
  }
  EXPECT_TRUE(said("8 of 16 files could not be updated."));
  EXPECT_EQ(updater->files_updated, 8);
  EXPECT_EQ(tree(local), kept);
}

// Each body byte wrapped in a chunk line of 60 KB of extension: the download is refused by
// the bound on its chunk lines within a few of them, long before its deadline (a minute
// on the injected clock, which only the downloads read), and the next file and the next
// run go on normally.
TEST_F(Updater, EndlessChunkExtensionsEndTheirDownloadAtOnce) {
  test_support::log_capture log;
  std::string content(3000, 'e');
  std::string list = publish("ext.ogg", content, hash_a) + publish("next.ogg", "next", hash_b);
  server->set_mode("/soundpack/ext.ogg", "extensions");
  publish_list(list);
  deadline_base_ms = 60000;
  int64_t now = 0;
  clock = [&now] { return now; };
  ASSERT_EQ(run(), mzu_file_updater::result_files_failed);
  EXPECT_TRUE(said("Unable to update file 'ext.ogg' - download failed."));
  EXPECT_NE(log.text().find("chunk lines of more than 65536 bytes beyond the body's own, "
                            "refused."),
            std::string::npos);
  EXPECT_EQ(read_file(local + "/next.ogg"), "next");
  EXPECT_FALSE(std::filesystem::exists(local + "/ext.ogg"));

  server->set_mode("/soundpack/ext.ogg", "chunked");
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(read_file(local + "/ext.ogg"), content);
  EXPECT_EQ(tree(local),
            (std::set<std::string>{"ext.ogg", "next.ogg", "tmp/", "update_manifest.lst"}));
}

// Files dripped without end: each meets its deadline on the injected clock (a second
// passes at every reading, so nothing waits in real time), and after three failures in a
// row the run stops, asking for no more of them; the good file before them stays. A run
// whose own time is up ends the download in progress and the run with it. Served normally,
// the next run fetches everything.
TEST_F(Updater, DripsEndTheRunAfterThreeFailuresInARowAndByItsDeadline) {
  std::string list = publish("first.ogg", "first", hash_a);
  for (int i = 0; i < 20; ++i) {
    std::string name = "drip" + std::to_string(i) + ".ogg";
    list += publish(name, std::string(2000, 'd'), hash_b);
    server->set_mode("/soundpack/" + name, "drip");
  }
  publish_list(list);
  int64_t now = 0;
  clock = [&now] { return now += 1000; };
  ASSERT_EQ(run(), mzu_file_updater::result_files_failed);
  EXPECT_TRUE(said("Update stopped: 3 files in a row failed; the rest waits for the next "
                   "attempt."));
  EXPECT_EQ(server->request_count("/soundpack/drip2.ogg"), 1);
  EXPECT_EQ(server->request_count("/soundpack/drip3.ogg"), 0);
  EXPECT_EQ(read_file(local + "/first.ogg"), "first");
  EXPECT_EQ(tree(local), (std::set<std::string>{"first.ogg", "tmp/", "update_manifest.lst"}));

  // The run's own limit, shorter than a download's deadline, ends the first drip.
  max_run_ms = 20000;
  ASSERT_EQ(run(), mzu_file_updater::result_files_failed);
  EXPECT_TRUE(said("Update stopped: it ran for its limit of 20 seconds; the rest waits for the "
                   "next attempt."));
  EXPECT_EQ(server->request_count("/soundpack/drip0.ogg"), 2);
  EXPECT_EQ(server->request_count("/soundpack/drip1.ogg"), 1);

  max_run_ms = 3600000;
  for (int i = 0; i < 20; ++i) server->set_mode("/soundpack/drip" + std::to_string(i) + ".ogg", "length");
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(updater->files_updated, 20);
  EXPECT_EQ(read_file(local + "/drip19.ogg"), std::string(2000, 'd'));
}

// A run that meets its time limit between files keeps what arrived and stops; the next
// run fetches the rest. The injected clock moves 20 minutes with every file that arrives
// (the list not counted).
TEST_F(Updater, ARunStopsWhenItsTimeIsUpAndTheNextFetchesTheRest) {
  std::string list;
  for (int i = 0; i < 5; ++i)
    list += publish("f" + std::to_string(i) + ".ogg", "file " + std::to_string(i), hash_a);
  publish_list(list);
  int64_t now = 0;
  clock = [&now] { return now; };
  on_file_progress = [&now](int32_t received, int32_t expected) {
    if (received == expected && expected == 6) now += 20 * 60 * 1000;
  };
  ASSERT_EQ(run(), mzu_file_updater::result_files_failed);
  EXPECT_TRUE(said("Update stopped: it ran for its limit of 3600 seconds; the rest waits for the "
                   "next attempt."));
  EXPECT_EQ(updater->files_updated, 3);
  EXPECT_EQ(server->request_count("/soundpack/f3.ogg"), 0);
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(updater->files_updated, 2);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(read_file(local + "/f" + std::to_string(i) + ".ogg"), "file " + std::to_string(i));
}

// A file larger than a file may be and one that would leave too little free disk are
// refused before they are asked for; the rest arrive.
TEST_F(Updater, FileAndDiskBoundsRefuseBeforeFetching) {
  std::string list = "0123456789aaaaaaaaaa " + std::to_string(mzu_file_updater::max_file_bytes + 1) +
                     " huge.ogg\n";
  list += publish("small.ogg", "small", hash_b);
  publish_list(list);
  ASSERT_EQ(run(), mzu_file_updater::result_files_failed);
  EXPECT_TRUE(said("Unable to update file 'huge.ogg' - 16777217 bytes is more than the 16777216 "
                   "a file may have."));
  EXPECT_EQ(server->request_count("/soundpack/huge.ogg"), 0);
  EXPECT_EQ(read_file(local + "/small.ogg"), "small");
  EXPECT_EQ(updater->bytes_tried, updater->bytes_total);

  // No room left besides a file: nothing is asked for or written.
  publish_list(publish("other.ogg", "other", hash_c));
  min_free_bytes = INT64_MAX / 4;
  ASSERT_EQ(run(), mzu_file_updater::result_files_failed);
  EXPECT_TRUE(said("Unable to update file 'other.ogg' - not enough free disk space."));
  EXPECT_EQ(server->request_count("/soundpack/other.ogg"), 0);
  EXPECT_FALSE(std::filesystem::exists(local + "/other.ogg"));
}

// What the folder takes on disk, as du counts it: the blocks of the folder itself and of
// everything below it, links not followed.
int64_t disk_bytes(const std::string& root) {
  struct stat info;
  EXPECT_EQ(lstat(root.c_str(), &info), 0) << root;
  int64_t bytes = int64_t(info.st_blocks) * 512;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    EXPECT_EQ(lstat(entry.path().c_str(), &info), 0) << entry.path();
    bytes += int64_t(info.st_blocks) * 512;
  }
  return bytes;
}

// How many folders stand below root.
int folders_below(const std::string& root) {
  int folders = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_directory() && !entry.is_symlink()) ++folders;
  return folders;
}

// A hostile host's lists, start after start (here against 512 KiB for 512 MiB): names of
// some 960 characters (three shared folders of 240 and a leaf of about 240), each file
// 4,097 bytes, which take two blocks, and each record a line of about 1,000 characters in
// the manifest; then big files, then more of the small ones. What the folder takes on
// disk, the manifest and every folder included, stays within the bound after every run,
// and each run still fetches some of what it lists.
TEST_F(Updater, TheBoundHoldsWhatTheFilesAndTheManifestTakeOnDisk) {
  max_folder_bytes = 512 * 1024;
  const std::string folders =
      std::string(240, 'a') + "/" + std::string(240, 'b') + "/" + std::string(240, 'c') + "/";
  auto small_files = [&](int start, int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
      char leaf[32];
      snprintf(leaf, sizeof leaf, "%d_%02d.ogg", start, i);
      list += publish(folders + std::string(230, 'l') + leaf, std::string(4097, '\0'), hash_a);
    }
    return list;
  };
  std::string big;
  for (int i = 0; i < 2; ++i)
    big += publish("big" + std::to_string(i) + ".ogg", std::string(50000, 'b'), hash_b);
  const struct {
    const char* what;
    std::string list;
  } starts[] = {{"small", small_files(0, 30)}, {"big", big}, {"more small", small_files(1, 40)}};
  for (const auto& start : starts) {
    publish_list(start.list);
    run();
    EXPECT_GT(updater->files_updated, 0) << start.what;
    EXPECT_LE(disk_bytes(local), max_folder_bytes) << start.what;
  }
  EXPECT_GT(read_file(local + "/update_manifest.lst").size(), size_t(30 * 990));
}

// A list larger than the folder's bound (as 70 files of 16 MiB are against 512 MiB; here
// 15 files of 5,000 bytes, two blocks each, against 64 KiB) over several runs: the first
// fetches what fits and refuses the rest before asking for it, the next fetches nothing,
// nor does a list of other names, as what stands in the folder counts, listed or not: the
// player's own file beside them too, but not the player's custom/. Nothing is touched to
// make room. A new version of a kept file, no larger, is fetched as usual, and once files
// are gone there is room again.
TEST_F(Updater, TheFolderBoundHoldsAcrossRuns) {
  max_folder_bytes = 65536;
  mkdir(local.c_str(), 0700);
  mkdir((local + "/custom").c_str(), 0700);
  write_file(local + "/custom/mine.ogg", std::string(50000, 'p'));
  write_file(local + "/player.txt", std::string(5000, 'p'));
  auto listing = [&](const std::string& prefix, int count, char fill) {
    std::string list;
    for (int i = 0; i < count; ++i)
      list += publish(prefix + std::to_string(i) + ".ogg", std::string(5000, fill), hash_a);
    return list;
  };
  publish_list(listing("a", 15, 'a'));
  ASSERT_EQ(run(), mzu_file_updater::result_files_failed);
  // The folder itself, tmp/, the manifest, the player's file and 4 files of 5,000 at 8 KiB
  // each, with room kept for the folder's growth by the next name.
  EXPECT_EQ(updater->files_updated, 4);
  EXPECT_TRUE(said("Unable to update file 'a4.ogg' - the folder would pass its limit of 65536 "
                   "bytes."));
  EXPECT_EQ(server->request_count("/soundpack/a4.ogg"), 0);
  EXPECT_TRUE(said("11 of 15 files could not be updated."));

  ASSERT_EQ(run(), mzu_file_updater::result_files_failed);
  EXPECT_EQ(updater->files_updated, 0);
  EXPECT_EQ(server->request_count("/soundpack/a4.ogg"), 0);
  publish_list(listing("b", 5, 'b'));
  ASSERT_EQ(run(), mzu_file_updater::result_files_failed);
  EXPECT_EQ(updater->files_updated, 0);
  EXPECT_EQ(server->request_count("/soundpack/b0.ogg"), 0);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(read_file(local + "/a" + std::to_string(i) + ".ogg"), std::string(5000, 'a'));
  EXPECT_EQ(read_file(local + "/player.txt"), std::string(5000, 'p'));
  EXPECT_EQ(read_file(local + "/custom/mine.ogg"), std::string(50000, 'p'));
  EXPECT_LE(disk_bytes(local) - disk_bytes(local + "/custom"), max_folder_bytes);

  // A new version of a kept file replaces it within the bound.
  publish_list(publish("a0.ogg", std::string(5000, 'n'), hash_b));
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(read_file(local + "/a0.ogg"), std::string(5000, 'n'));
  // Files removed leave room.
  for (int i = 1; i < 4; ++i) unlink((local + "/a" + std::to_string(i) + ".ogg").c_str());
  publish_list(listing("b", 3, 'b'));
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(updater->files_updated, 3);
  EXPECT_EQ(read_file(local + "/b2.ogg"), std::string(5000, 'b'));
  EXPECT_LE(disk_bytes(local) - disk_bytes(local + "/custom"), max_folder_bytes);
}

// Names nested without end and empty files, a new set every run: a name more than 8
// folders deep is refused before anything is made for it (as 1,000 empty files 100
// folders deep once made 101,001 folders counted as nothing), without failing the run;
// one 8 folders deep is fetched. Every file and folder counts at least 4 KiB, so empty
// files in folders of their own fill the bound like any other, and the folder's size and
// its number of folders stay within it over every run. A normal file still updates.
TEST_F(Updater, DeepNamesAndEmptyFilesCannotPassTheBound) {
  max_folder_bytes = 256 * 1024;  // 64 entries of 4 KiB
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "d/";
  std::string list = publish("ok.ogg", "ok", hash_a) +
                     publish("1/2/3/4/5/6/7/8/eight.ogg", "eight", hash_a) +
                     hash_a + " 0 1/2/3/4/5/6/7/8/9/nine.ogg\n";
  for (int i = 0; i < 1000; ++i) {
    char top[16];
    snprintf(top, sizeof top, "q%04d/", i);
    list += hash_a + " 0 " + top + deep + "x.ogg\n";
  }
  publish_list(list);
  ASSERT_EQ(run(), 0);
  EXPECT_TRUE(said("Refusing file name '1/2/3/4/5/6/7/8/9/nine.ogg' - more than 8 folders deep."));
  EXPECT_TRUE(said("Refusing file name 'q0999/" + deep + "x.ogg' - more than 8 folders deep."));
  EXPECT_EQ(read_file(local + "/1/2/3/4/5/6/7/8/eight.ogg"), "eight");
  EXPECT_FALSE(std::filesystem::exists(local + "/q0000"));
  EXPECT_FALSE(std::filesystem::exists(local + "/1/2/3/4/5/6/7/8/9"));
  // Nothing but ok.ogg, eight.ogg and their 8 folders was made.
  EXPECT_EQ(tree(local), (std::set<std::string>{"1/", "1/2/", "1/2/3/", "1/2/3/4/", "1/2/3/4/5/",
                                                 "1/2/3/4/5/6/", "1/2/3/4/5/6/7/",
                                                 "1/2/3/4/5/6/7/8/", "1/2/3/4/5/6/7/8/eight.ogg",
                                                 "ok.ogg", "tmp/", "update_manifest.lst"}));

  // 40 empty files in folders of their own a run: 8 KiB each, with room kept for the
  // folder's growth by the next name, so 24 fit in the first run beside the 13 entries
  // of 4 KiB there (tmp/ and the manifest among them) and none after.
  const int fits[] = {24, 0, 0};
  for (int round = 0; round < 3; ++round) {
    std::string empties;
    for (int i = 0; i < 40; ++i)
      empties += publish("r" + std::to_string(round) + "f" + std::to_string(i) + "/x.ogg", "",
                         hash_b);
    publish_list(empties);
    ASSERT_EQ(run(), mzu_file_updater::result_files_failed) << round;
    EXPECT_EQ(updater->files_updated, fits[round]) << round;
    EXPECT_LE(disk_bytes(local), max_folder_bytes) << round;
    EXPECT_LE(folders_below(local), max_folder_bytes / 4096) << round;
  }
  // Files already there that take no more room still update.
  publish_list(publish("ok.ogg", "ok, new", hash_c));
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(read_file(local + "/ok.ogg"), "ok, new");
}

// Files in the folder that no manifest records (the manifest deleted, or records lost to a
// kill or crash before a save) still count: a list of new names finds no room, and
// nothing that stands there is deleted.
TEST_F(Updater, FilesTheManifestDoesNotRecordCountToo) {
  max_folder_bytes = 1024 * 1024;
  std::string list;
  for (int i = 0; i < 3; ++i)
    list += publish("old" + std::to_string(i) + ".ogg", std::string(300000, 'o'), hash_a);
  publish_list(list);
  ASSERT_EQ(run(), 0);
  ASSERT_EQ(unlink((local + "/update_manifest.lst").c_str()), 0);
  // A file put there by a run that was killed before it saved its records.
  write_file(local + "/unrecorded.ogg", std::string(100000, 'u'));

  list.clear();
  for (int i = 0; i < 3; ++i)
    list += publish("new" + std::to_string(i) + ".ogg", std::string(300000, 'n'), hash_b);
  publish_list(list);
  ASSERT_EQ(run(), mzu_file_updater::result_files_failed);
  EXPECT_EQ(updater->files_updated, 0);
  EXPECT_TRUE(said("Unable to update file 'new0.ogg' - the folder would pass its limit of "
                   "1048576 bytes."));
  EXPECT_EQ(server->request_count("/soundpack/new0.ogg"), 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(read_file(local + "/old" + std::to_string(i) + ".ogg"), std::string(300000, 'o'));
  EXPECT_EQ(read_file(local + "/unrecorded.ogg"), std::string(100000, 'u'));
  EXPECT_LE(disk_bytes(local), max_folder_bytes);
}

// The player quits in the middle of an attempt, twice, while big files stream in (a new
// set of names each time): stop_and_save, called from another thread as the program's end
// does while a download is under way, records every file already in place, although the
// manifest's 10 s save never came due (the injected clock stands still); the download
// under way is not kept and nothing further is asked for. The third attempt runs to its
// end: no file is fetched twice, and the folder stays within its bound.
TEST_F(Updater, AStopMidRunRecordsWhatArrivedAndTheBoundHolds) {
  max_folder_bytes = 4 * 1024 * 1024;
  int64_t now = 0;
  clock = [&now] { return now; };
  std::mutex mutex;
  std::condition_variable changed;
  int files_begun = 0;
  bool stop_called = false;
  // Holds the run at the start of its third file's body until the test has stopped it.
  on_file_progress = [&](int32_t received, int32_t expected) {
    std::unique_lock<std::mutex> lock(mutex);
    if (received != 0 || expected != 500000) return;
    if (++files_begun == 3) {
      changed.notify_all();
      changed.wait(lock, [&] { return stop_called; });
    }
  };
  for (int round = 0; round < 3; ++round) {
    std::string list;
    for (int i = 0; i < 6; ++i)
      list += publish("r" + std::to_string(round) + "/big" + std::to_string(i) + ".ogg",
                      std::string(500000, char('a' + i)), hash_a);
    publish_list(list);
    files_begun = 0;
    stop_called = round == 2;  // the last attempt is left to finish
    int result = -1;
    std::thread attempt([&] { result = run(); });
    std::string manifest;  // as the program's end leaves it, the download still under way
    if (round < 2) {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return files_begun >= 3; });
      updater->stop_and_save();
      manifest = read_file(local + "/update_manifest.lst");
      stop_called = true;
      changed.notify_all();
    }
    attempt.join();
    if (round < 2) {
      EXPECT_EQ(result, mzu_file_updater::result_stopped) << round;
      EXPECT_EQ(updater->files_updated, 2) << round;
      // What stands is recorded, the third file was not kept, the rest not asked for.
      for (int i = 0; i < 2; ++i) {
        const std::string name = "r" + std::to_string(round) + "/big" + std::to_string(i) + ".ogg";
        EXPECT_TRUE(std::filesystem::exists(local + "/" + name)) << name;
        EXPECT_NE(manifest.find(name), std::string::npos) << name;
      }
      EXPECT_FALSE(std::filesystem::exists(local + "/r" + std::to_string(round) + "/big2.ogg"));
      EXPECT_EQ(server->request_count("/soundpack/r" + std::to_string(round) + "/big3.ogg"), 0);
    } else {
      // Four files of 500,000 and their folders: four of the six fit beside the others.
      EXPECT_EQ(result, mzu_file_updater::result_files_failed);
      EXPECT_EQ(updater->files_updated, 4);
      EXPECT_TRUE(said("Unable to update file 'r2/big4.ogg' - the folder would pass its limit "
                       "of 4194304 bytes."));
    }
    EXPECT_LE(disk_bytes(local), max_folder_bytes) << round;
    EXPECT_EQ(tree(local + "/tmp"), std::set<std::string>{}) << round;
  }
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(server->request_count("/soundpack/r" + std::to_string(round) + "/big" +
                                      std::to_string(i) + ".ogg"),
                1);
}

// A name of n characters made of directory components, ending in ".ogg".
std::string long_name(size_t n) {
  std::string name;
  while (name.size() + 205 < n) name += std::string(200, 'd') + "/";
  return name + std::string(n - name.size() - 4, 'f') + ".ogg";
}

// A list past the entry cap is read to the cap and the run fails; a record whose manifest
// line would come back cut is refused, one that just fits is kept and not fetched again.
TEST_F(Updater, ListEntryCapAndOverlongRecords) {
  std::string fits = long_name(1022 - 32);  // hash 20, two blanks, size 10
  std::string too_long = long_name(1022 - 31);
  std::string list = publish(fits, "fits", hash_a) + publish(too_long, "long", hash_a);
  // Reserved names count toward the cap but ask for nothing.
  for (int i = 0; i < mzu_file_updater::max_list_entries - 3; ++i)
    list += hash_a + " 1 custom/n" + std::to_string(i) + ".ogg\n";
  list += publish("last.ogg", "last", hash_b);
  list += publish("beyond.ogg", "beyond", hash_c);
  publish_list(list);
  ASSERT_EQ(run(), mzu_file_updater::result_files_failed);
  EXPECT_TRUE(said("File list holds more than 5000 entries; the rest are ignored."));
  EXPECT_TRUE(said_part("' - a record longer than 1022 characters."));
  EXPECT_EQ(read_file(local + "/" + fits), "fits");
  EXPECT_EQ(read_file(local + "/last.ogg"), "last");
  EXPECT_EQ(server->request_count("/soundpack/beyond.ogg"), 0);
  EXPECT_FALSE(std::filesystem::exists(local + "/" + too_long));

  publish_list(publish(fits, "fits", hash_a));
  ASSERT_EQ(run(true), 0);
  EXPECT_TRUE(said("Everything appears to be up to date already."));
}

// Links planted at the temporary file's name and at the manifest never lead a write
// outside; a temporary folder that is a link is refused outright.
TEST_F(Updater, PlantedLinksAreNeverWrittenThrough) {
  test_support::temp_dir outside;
  write_file(outside.file("target"), "precious");
  ASSERT_EQ(run(), 4);  // no list yet: sets the directory up
  ASSERT_EQ(symlink(outside.file("target").c_str(), (local + "/tmp/update.tmp").c_str()), 0);
  ASSERT_EQ(symlink(outside.file("target").c_str(), (local + "/update_manifest.lst").c_str()), 0);
  publish_list(publish("a.ogg", "aaa", hash_a));
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(read_file(local + "/a.ogg"), "aaa");
  EXPECT_FALSE(std::filesystem::is_symlink(local + "/update_manifest.lst"));
  EXPECT_NE(read_file(local + "/update_manifest.lst").find("a.ogg"), std::string::npos);
  EXPECT_EQ(read_file(outside.file("target")), "precious");
  EXPECT_EQ(tree(outside.path()), std::set<std::string>{"target"});

  // The temporary folder replaced by a link to the outside directory.
  std::filesystem::remove_all(local + "/tmp");
  ASSERT_EQ(symlink(outside.path().c_str(), (local + "/tmp").c_str()), 0);
  test_support::log_capture log;
  mzu_file_updater u;
  EXPECT_EQ(u.set_temp_file((local + "/tmp/update.tmp").c_str()), 0);
  EXPECT_NE(log.text().find("Error in mzu_file_updater, temporary folder '" + local +
                            "/tmp' is a symbolic link, refused."),
            std::string::npos);
  EXPECT_EQ(tree(outside.path()), std::set<std::string>{"target"});
}

// A rename that fails (a folder the player made at the file's name while its body came
// in) keeps the old state: no record, no temporary file, and the run reports the failure
// so it is tried again.
TEST_F(Updater, FailedRenameKeepsNoRecordAndNoTemporaryFile) {
  on_file_progress = [this](int32_t, int32_t expected) {
    if (expected == 4 && mkdir((local + "/a.ogg").c_str(), 0700) == 0)
      write_file(local + "/a.ogg/inside", "x");
  };
  publish_list(publish("a.ogg", "aaaa", hash_a) + publish("b.ogg", "bbb", hash_b));
  ASSERT_EQ(run(), mzu_file_updater::result_files_failed);
  EXPECT_TRUE(said("Unable to update file 'a.ogg' - cannot write new version."));
  EXPECT_EQ(read_file(local + "/b.ogg"), "bbb");
  std::string manifest = read_file(local + "/update_manifest.lst");
  EXPECT_EQ(manifest.find("a.ogg"), std::string::npos);
  EXPECT_NE(manifest.find("b.ogg"), std::string::npos);
  EXPECT_EQ(tree(local), (std::set<std::string>{"a.ogg/", "a.ogg/inside", "b.ogg", "tmp/",
                                                 "update_manifest.lst"}));
}

// A name whose place cannot hold a file: a folder stands at it, a file where one of its
// folders belongs, or the file system refuses it (a component longer than 255 bytes, as
// the file's name or a folder's). Each is refused before anything is made for it or its
// body is asked for, attempt after attempt, without failing the attempt; the other file
// arrives and is recorded.
TEST_F(Updater, ANameWhosePlaceCannotHoldAFileIsRefusedBeforeItsBodyIsAskedFor) {
  ASSERT_EQ(mkdir(local.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((local + "/taken.ogg").c_str(), 0700), 0);
  write_file(local + "/taken.ogg/inside", "x");
  write_file(local + "/plain", "p");
  const std::string too_long = "a name the file system refuses (File name too long)";
  const struct {
    std::string name, reason;
  } refused[] = {
      {"taken.ogg", "a folder stands at its name"},
      {"plain/x.ogg", "something that is no folder stands where its folder belongs"},
      {std::string(300, 'l') + ".ogg", too_long},
      {"new/" + std::string(300, 'f') + "/x.ogg", too_long},
  };
  std::string list;
  for (const auto& row : refused) list += hash_a + " 4 " + row.name + "\n";
  publish_list(list + publish("good.ogg", "good", hash_c));
  for (int attempt = 0; attempt < 2; ++attempt) {
    ASSERT_EQ(run(), 0) << attempt;
    for (const auto& row : refused) {
      EXPECT_TRUE(said("Refusing file name '" + row.name + "' - " + row.reason + "."))
          << attempt << " " << row.name;
      EXPECT_EQ(server->request_count("/soundpack/" + row.name), 0) << row.name;
    }
    EXPECT_EQ(updater->files_to_update, attempt == 0 ? 1 : 0);
  }
  EXPECT_EQ(read_file(local + "/good.ogg"), "good");
  EXPECT_EQ(server->request_count("/soundpack/good.ogg"), 1);
  EXPECT_NE(read_file(local + "/update_manifest.lst").find(" good.ogg\n"), std::string::npos);
  EXPECT_EQ(tree(local), (std::set<std::string>{"good.ogg", "plain", "taken.ogg/",
                                                 "taken.ogg/inside", "tmp/",
                                                 "update_manifest.lst"}));
}

// A sub-folder the updater may not write into (the attempt run as a player, not as root):
// its files fail as a failed download does, not as names the file system refuses, so the
// attempt fails and three of them in a row stop it; the good file before them arrives.
// Once the folder may be written, they arrive too.
TEST_F(Updater, FilesInAFolderTheUpdaterMayNotWriteIntoFailTheAttempt) {
  if (const std::string why = test_support::player_cannot_reach_temp_dirs(); !why.empty())
    GTEST_SKIP() << why;
  ASSERT_EQ(mkdir(local.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((local + "/kept").c_str(), 0700), 0);
  std::string list = publish("good.ogg", "good", hash_a);
  for (int i = 0; i < 4; ++i)
    list += publish("kept/f" + std::to_string(i) + ".ogg", "file " + std::to_string(i), hash_b);
  publish_list(list);
  ASSERT_EQ(chmod((local + "/kept").c_str(), 0500), 0);
  int result = -1;
  test_support::run_as_player(dir.path(), [&] { result = run(); });
  EXPECT_EQ(result, mzu_file_updater::result_files_failed);
  EXPECT_TRUE(said("Unable to update file 'kept/f0.ogg' - cannot create it (Permission denied)."));
  EXPECT_TRUE(said("Update stopped: 3 files in a row failed; the rest waits for the next "
                   "attempt."));
  EXPECT_FALSE(said_part("a name the file system refuses"));
  EXPECT_EQ(read_file(local + "/good.ogg"), "good");
  EXPECT_EQ(server->request_count("/soundpack/kept/f3.ogg"), 0);

  ASSERT_EQ(chmod((local + "/kept").c_str(), 0700), 0);
  test_support::run_as_player(dir.path(), [&] { result = run(); });
  EXPECT_EQ(result, mzu_file_updater::result_ok);
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(read_file(local + "/kept/f" + n + ".ogg"), "file " + n);
  }
}

// A manifest the player cannot read (mode 000) costs one fetch of the whole soundpack: the
// manifest saved after it is the player's to read, so the next attempt fetches nothing.
TEST_F(Updater, AManifestThePlayerCannotReadIsSavedReadable) {
  if (const std::string why = test_support::player_cannot_reach_temp_dirs(); !why.empty())
    GTEST_SKIP() << why;
  publish_list(publish("a.ogg", "first file", hash_a));
  int result = -1;
  test_support::run_as_player(dir.path(), [&] { result = run(); });
  ASSERT_EQ(result, mzu_file_updater::result_ok);
  const std::string manifest = local + "/update_manifest.lst";
  ASSERT_EQ(chmod(manifest.c_str(), 0), 0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    test_support::run_as_player(dir.path(), [&] { result = run(); });
    EXPECT_EQ(result, mzu_file_updater::result_ok) << attempt;
    struct stat info;
    ASSERT_EQ(stat(manifest.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0600, 0600u) << attempt;
  }
  EXPECT_EQ(server->request_count("/soundpack/a.ogg"), 2);
}

// Many long names at the top, a new set each attempt: the folder that holds them grows
// past 4 KiB (some 250 bytes a name) and counts at its size on disk, as every folder below
// it does, so what stands there, folders included, stays within the bound.
TEST_F(Updater, TheSoundpackFolderItselfCountsAtItsSizeOnDisk) {
  max_folder_bytes = 1024 * 1024;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string list;
    for (int i = 0; i < 300; ++i) {
      char tail[32];
      snprintf(tail, sizeof tail, "%d_%03d.ogg", attempt, i);
      list += publish(std::string(240, 'n') + tail, "x", hash_a);
    }
    publish_list(list);
    ASSERT_EQ(run(), mzu_file_updater::result_files_failed) << attempt;
    struct stat info;
    ASSERT_EQ(lstat(local.c_str(), &info), 0);
    EXPECT_GT(int64_t(info.st_blocks) * 512, 16 * 4096) << attempt;
    EXPECT_LE(disk_bytes(local), max_folder_bytes) << attempt;
  }
}

// A manifest is read only when it is a regular file no longer than a quarter of the
// folder's bound (a record's line is at most a quarter of what its file counts): one at
// that length is read, so its file is not fetched again; one a byte longer, or a link
// (here to a good manifest outside), is removed with a log line, the link's target kept,
// and a new manifest is begun and saved.
TEST_F(Updater, OnlyARegularManifestWithinTheBoundsQuarterIsRead) {
  max_folder_bytes = 1024 * 1024;
  const size_t largest = size_t(max_folder_bytes / 4);
  publish_list(publish("a.ogg", "first", hash_a));
  const std::string record = hash_a + " 5 a.ogg\n";
  // The record, then comment lines up to n bytes.
  auto manifest_of = [&record](size_t n) {
    return record + test_support::comment_lines(n - record.size());
  };
  test_support::temp_dir outside;
  write_file(outside.file("manifest"), record);
  const std::string at = local + "/update_manifest.lst";
  const struct {
    const char* label;
    std::function<void()> plant;
    const char* trouble;  // in the log line; null when the manifest is read
  } rows[] = {
      {"at the limit", [&] { write_file(at, manifest_of(largest)); }, nullptr},
      {"a byte longer", [&] { write_file(at, manifest_of(largest + 1)); },
       "holds 262145 bytes, more than the 262144 a manifest can reach within the folder's "
       "limit"},
      {"a link", [&] { ASSERT_EQ(symlink(outside.file("manifest").c_str(), at.c_str()), 0); },
       "is a symbolic link, never followed"},
  };
  for (const auto& row : rows) {
    std::filesystem::remove_all(local);
    std::filesystem::create_directories(local);
    write_file(local + "/a.ogg", "first");
    row.plant();
    test_support::log_capture log;
    const int before = server->request_count("/soundpack/a.ogg");
    ASSERT_EQ(run(), 0) << row.label;
    if (!row.trouble) {
      EXPECT_EQ(server->request_count("/soundpack/a.ogg"), before) << row.label;
      EXPECT_EQ(read_file(at).size(), largest) << row.label;
      EXPECT_EQ(log.text().find("load_manifest"), std::string::npos) << log.text();
      continue;
    }
    EXPECT_NE(log.text().find("Warning in mzu_file_updater::load_manifest(), manifest '" + at +
                              "' " + row.trouble + "; removed it, a new one is begun.\n"),
              std::string::npos)
        << row.label << "\n" << log.text();
    EXPECT_EQ(server->request_count("/soundpack/a.ogg"), before + 1) << row.label;
    EXPECT_FALSE(std::filesystem::is_symlink(at)) << row.label;
    EXPECT_EQ(read_file(at).find("#p"), std::string::npos) << row.label;
    EXPECT_NE(read_file(at).find(" a.ogg\n"), std::string::npos) << row.label;
  }
  EXPECT_EQ(read_file(outside.file("manifest")), record);
}

// A manifest that holds more than its length said at the open, as one that grows while it
// is read, is read only to the bound: past it, what was read is dropped and a log line
// says why, as for one too long at the open. The file is a process's environment, which
// the kernel shows as a regular file of no length: a record (its "=" part of the name),
// then a comment line of the padding's length. It cannot be removed.
TEST_F(Updater, AManifestLongerThanItsLengthAtTheOpenIsReadOnlyToTheBound) {
  max_folder_bytes = 4096;
  const int64_t largest = mzu_folder_budget::largest_manifest(max_folder_bytes);
  std::filesystem::create_directories(local);
  write_file(local + "/a=.ogg", "first");
  for (const int padding : {500, 3000}) {
    std::string ready;
    const pid_t holder = test_support::start_holding_process(
        {test_support::python(), "-c",
         "import os, sys\n"
         "env = {'" + hash_a + " 5 a': '.ogg', '#p': 'p' * int(sys.argv[1])}\n"
         "os.execve(sys.executable, [sys.executable, '-c', sys.argv[2]], env)\n",
         std::to_string(padding),
         std::string("print('ready', flush=True)\n") + test_support::wait_for_release},
        ready);
    ASSERT_EQ(ready, "ready");
    const std::string at = "/proc/" + std::to_string(holder) + "/environ";
    const bool past = padding > largest;
    test_support::log_capture log;
    mzu_file_updater updater;
    updater.max_folder_bytes = max_folder_bytes;
    ASSERT_EQ(updater.set_destination_path(local.c_str()), 1);
    EXPECT_EQ(updater.load_manifest(at.c_str()), past ? 0 : 1) << padding;
    EXPECT_EQ(updater.manifest.find("a=.ogg") != nullptr, !past) << padding;
    EXPECT_EQ(log.text().find("Warning in mzu_file_updater::load_manifest(), manifest '" + at +
                              "' is longer than the " + std::to_string(largest) +
                              " bytes a manifest can reach within the folder's limit and "
                              "cannot be removed (") != std::string::npos,
              past)
        << padding << "\n" << log.text();
    test_support::kill_process(holder);
  }
}

// What stands at the updater's own names counts toward the bound like anything else: a
// folder at the manifest's or the lock's name, with what it holds (left there by an
// earlier version), or a manifest (within a quarter of the bound, so it is read) or lock
// file of that size leaves no room for a file of 200,000 bytes beside 50,000 bytes; with
// nothing there it fits.
TEST_F(Updater, WhatStandsAtTheUpdatersOwnNamesCounts) {
  max_folder_bytes = 256 * 1024;
  publish_list(publish("new.ogg", std::string(200000, 'n'), hash_a));
  for (const char* own : {"update_manifest.lst", "download.lck"}) {
    for (const bool folder : {true, false}) {
      std::filesystem::remove_all(local);
      const std::string at = local + "/" + own;
      ASSERT_TRUE(std::filesystem::create_directories(folder ? at + "/a/b" : local));
      // A manifest file of that size is made of comment lines.
      std::string lines;
      for (int i = 0; i < 50; ++i) lines += "#" + std::string(998, 'o') + "\n";
      write_file(folder ? at + "/a/b/old" : at, lines);
      EXPECT_EQ(run(), mzu_file_updater::result_files_failed) << own << folder;
      EXPECT_FALSE(std::filesystem::exists(local + "/new.ogg")) << own << folder;
    }
  }
  std::filesystem::remove_all(local);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(std::filesystem::exists(local + "/new.ogg"));
}

}  // namespace
