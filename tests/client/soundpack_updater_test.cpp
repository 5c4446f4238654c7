// The soundpack updater thread against the local web server on 127.0.0.1: its cycle of
// waits (recorded by an injected sleep that holds the thread until the test lets it go),
// the update into the configuration directory's soundpack, the lock "download.lck" held by
// another process or planted as a link (replaced), failed attempts, the progress lines, a
// manifest that cannot be saved ending the updates while the program runs on, what an
// earlier version left at the updater's own names removed, a file the client may not
// write failing the attempt, the temporary files of a killed attempt (its downloads and its
// manifest saves) swept by the next one, a manifest that is a link or too long begun anew,
// an exclude list kept as a link read through it, one that cannot be read whole replacing
// no file that stands and left as it was, and the program's end recording the files an
// attempt under way has placed; names inside folders named after the updater's own files
// refused over two starts.
#include "client/soundpack_updater.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/config_dir.h"
#include "foundation/log.h"
#include "foundation/logfile.h"
#include "tests/support/as_player.h"
#include "tests/support/driven_client.h"
#include "tests/support/test_support.h"
#include "tests/support/web_server_process.h"

namespace {

using test_support::read_file;
using test_support::write_file;

// The waits a thread asked for; each holds the thread until released. The thread keeps it
// alive: it stays parked in its last wait when the test ends.
struct sleep_log {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> waits;
  size_t released = 0;

  void sleep(int ms) {
    std::unique_lock<std::mutex> lock(mutex);
    waits.push_back(ms);
    const size_t index = waits.size();
    changed.notify_all();
    changed.wait(lock, [&] { return released >= index; });
  }
  // The waits once there are count of them (or what there is after a minute).
  std::vector<int> until(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return waits.size() >= count; });
    return waits;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    ++released;
    changed.notify_all();
  }
};

// A python process holding an exclusive lock on a file (the same lockf lock the client
// takes) until kill_process lets it go.
pid_t hold_lock(const std::string& path) {
  std::string line;
  const pid_t pid = test_support::start_holding_process(
      {test_support::python(), "-c",
       std::string("import fcntl, sys\n"
                   "f = open(sys.argv[1], 'a')\n"
                   "fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                   "print('locked', flush=True)\n") +
           test_support::wait_for_release,
       path},
      line);
  return line == "locked" ? pid : -1;
}

// Whether another process can take the lock now.
bool lock_is_free(const std::string& path) {
  return test_support::run_process({test_support::python(), "-c",
                                    "import fcntl, sys\n"
                                    "fcntl.lockf(open(sys.argv[1], 'a'), "
                                    "fcntl.LOCK_EX | fcntl.LOCK_NB)\n",
                                    path})
             .exit_status == 0;
}

class SoundpackUpdater : public ::testing::Test {
protected:
  void SetUp() override {
    // The updater fetches from the game's web host: here the local server.
    setenv("QUENDRIS_WEB_HOST", "127.0.0.1", 1);
    setenv("HOME", home.path().c_str(), 1);
    ASSERT_TRUE(vesk_client_set_up_config_directory("Quendris"));
    ASSERT_TRUE(vesk_client_cd_to_config_directory());
    soundpack = home.file(".Quendris/soundpack");
    site = home.file("site");
    std::filesystem::create_directories(site + "/soundpack");
    server.reset(new test_support::web_server_process(site));
    ASSERT_GT(server->port, 0);
    vesk_debug_level = 3;
    vesk_soundpack::updater_setup = settings();
  }

  vesk_soundpack::updater_settings settings() {
    vesk_soundpack::updater_settings s;
    s.port = server->port;
    std::shared_ptr<sleep_log> log = waits;
    s.sleep = [log](int ms) { log->sleep(ms); };
    return s;
  }

  // Puts a file and a gzip-compressed list naming it on the site.
  void publish(const std::string& name, const std::string& content) {
    publish_all({{name, content}});
  }
  // The same for several files, listed in their order.
  void publish_all(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string lines;
    for (const auto& file : files) {
      const std::string path = site + "/soundpack/" + file.first;
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      write_file(path, file.second);
      lines += "0123456789abcdef0123 " + std::to_string(file.second.size()) + " " + file.first +
               "\n";
    }
    const std::string list = site + "/soundpack/file_manifest_audio.txt";
    write_file(list, lines);
    ASSERT_EQ(test_support::run_process({"gzip", "-f", "-n", list}).exit_status, 0);
  }

  // Runs work as a player's client does, file permissions binding it (as_player.h); the
  // log is opened here first, so what the work logs reaches it.
  void as_player(const std::function<void()>& work) {
    if (!vesk_client_debug_logfile_is_open()) vesk_client_try_open_debug_logfile();
    test_support::run_as_player(home.path(), work);
  }

  test_support::temp_dir home;
  test_support::log_capture log;
  std::string soundpack, site;
  std::unique_ptr<test_support::web_server_process> server;
  std::shared_ptr<sleep_log> waits = std::make_shared<sleep_log>();
};

TEST_F(SoundpackUpdater, UpdatesAfterThreeSecondsThenWaitsSixHours) {
  publish("door/creak.ogg", "creaking bytes");
  vesk_soundpack::start_updater();
  EXPECT_EQ(waits->until(1), std::vector<int>{3000});
  EXPECT_EQ(server->requests(), "");  // nothing before the first wait is over
  waits->release();
  EXPECT_EQ(waits->until(2), (std::vector<int>{3000, 21600000})) << log.text();
  EXPECT_EQ(read_file(soundpack + "/door/creak.ogg"), "creaking bytes");
  EXPECT_NE(read_file(soundpack + "/update_manifest.lst").find("door/creak.ogg"),
            std::string::npos);
  EXPECT_NE(log.text().find("1/1 files successfully updated.\n"
                            "Soundpack update success, sleeping six hours.\n"),
            std::string::npos)
      << log.text();
  EXPECT_TRUE(lock_is_free(soundpack + "/download.lck"));
  // The next cycle starts with the short wait again.
  waits->release();
  EXPECT_EQ(waits->until(3).back(), 3000);
}

TEST_F(SoundpackUpdater, ALockHeldByAnotherProcessPutsTheAttemptOffForTenMinutes) {
  publish("bell.ogg", "ding");
  std::filesystem::create_directories(soundpack);
  const pid_t locker = hold_lock(soundpack + "/download.lck");
  ASSERT_GT(locker, 0);
  vesk_soundpack::start_updater();
  waits->release();
  EXPECT_EQ(waits->until(2), (std::vector<int>{3000, 600000}));
  EXPECT_NE(log.text().find("Soundpack update already in progress, doing nothing.\n"),
            std::string::npos)
      << log.text();
  EXPECT_EQ(server->requests(), "");
  EXPECT_FALSE(std::filesystem::exists(soundpack + "/bell.ogg"));

  // Once the other process has let go, the next cycle updates.
  test_support::kill_process(locker);
  waits->release();
  waits->release();
  EXPECT_EQ(waits->until(4), (std::vector<int>{3000, 600000, 3000, 21600000})) << log.text();
  EXPECT_EQ(read_file(soundpack + "/bell.ogg"), "ding");
}

TEST_F(SoundpackUpdater, FailedAttemptsWaitTenMinutes) {
  // No list on the site.
  EXPECT_EQ(vesk_soundpack::update_once(settings()), 600000);
  EXPECT_NE(log.text().find("Soundpack update failed?  Trying again in ten minutes.\n"),
            std::string::npos)
      << log.text();
  EXPECT_TRUE(lock_is_free(soundpack + "/download.lck"));

  // A soundpack that cannot be a directory: nothing is locked or fetched.
  std::filesystem::remove_all(soundpack);
  write_file(soundpack, "in the way");
  const size_t before = log.text().size();
  const int requests_before = server->request_count("/soundpack/file_manifest_audio.txt.gz");
  EXPECT_EQ(vesk_soundpack::update_once(settings()), 600000);
  EXPECT_NE(log.text().find("Unable to create soundpack directory '" + soundpack + "/'.\n", before),
            std::string::npos)
      << log.text();
  EXPECT_EQ(server->request_count("/soundpack/file_manifest_audio.txt.gz"), requests_before);

  // A list whose file cannot be fetched: the attempt fails and is made again soon.
  std::filesystem::remove(soundpack);
  publish("gone.ogg", "not for long");
  std::filesystem::remove(site + "/soundpack/gone.ogg");
  EXPECT_EQ(vesk_soundpack::update_once(settings()), 600000);
  EXPECT_TRUE(lock_is_free(soundpack + "/download.lck"));
}

std::atomic<int64_t> fake_second{0};

TEST_F(SoundpackUpdater, ProgressIsReportedAtMostOnceASecond) {
  // The lines are spaced by a clock the test moves.
  fake_second = 1700000000;
  vesk_soundpack::set_progress_clock([] { return fake_second.load(); });
  vesk_soundpack::updater_progress_callback(nullptr, 1, 4);
  vesk_soundpack::updater_progress_callback(nullptr, 2, 4);
  ++fake_second;
  vesk_soundpack::updater_progress_callback(nullptr, 3, 0);
  const std::string text = log.text();
  EXPECT_EQ(text.substr(text.find("Soundpack")),
            "Soundpack  25.0% complete.\nSoundpack 300.0% complete.\n");
}

// A folder at the manifest's name that the player's client cannot remove (a folder in it
// it may not write into): the manifest could never be saved, so the updates end for this
// run of the program before anything is fetched, and the program runs on.
TEST_F(SoundpackUpdater, AManifestThatCannotBeSavedEndsTheUpdatesAndNothingElse) {
  if (const std::string why = test_support::player_cannot_reach_temp_dirs(); !why.empty())
    GTEST_SKIP() << why;
  publish("bell.ogg", "ding");
  const std::string kept = soundpack + "/update_manifest.lst/kept";
  std::filesystem::create_directories(kept);
  write_file(kept + "/old.ogg", "old");
  ASSERT_EQ(chmod(kept.c_str(), 0500), 0);
  // The thread's body, run here: it returns after the first attempt, with no wait after it.
  std::vector<int> waits_asked;
  vesk_soundpack::updater_settings s = settings();
  s.sleep = [&waits_asked](int ms) { waits_asked.push_back(ms); };
  as_player([&] { vesk_soundpack::updater_thread(new vesk_soundpack::updater_settings(s)); });
  EXPECT_EQ(waits_asked, std::vector<int>{3000});
  EXPECT_NE(log.text().find("Soundpack manifest '" + soundpack + "/update_manifest.lst' is not a "
                            "regular file and cannot be removed (Permission denied).\n"),
            std::string::npos)
      << log.text();
  EXPECT_NE(log.text().find("Soundpack manifest cannot be saved: no more soundpack updates "
                            "until the next start.\n"),
            std::string::npos)
      << log.text();
  EXPECT_EQ(server->request_count("/soundpack/bell.ogg"), 0);
  EXPECT_TRUE(lock_is_free(soundpack + "/download.lck"));
  chmod(kept.c_str(), 0700);
}

// What an earlier version left at the updater's own names, a folder holding files (a list
// could make one) or anything else that is no regular file and no link (here a FIFO, which
// a reader of the manifest would wait on for ever), is removed under the lock at the start
// of an attempt, with a log line: that start saves its manifest and takes its lock there,
// and the next start fetches nothing again.
TEST_F(SoundpackUpdater, WhatAnEarlierVersionLeftAtTheUpdatersOwnNamesIsRemoved) {
  const struct {
    const char* name;
    const char* what;  // in the log line
    bool folder;
  } rows[] = {
      {"update_manifest.lst", "manifest", true},
      {"update_manifest.lst", "manifest", false},
      {"download.lck", "lock file", true},
      {"download.lck", "lock file", false},
  };
  publish_all({{"bell.ogg", "ding"}, {"door/creak.ogg", "creak"}});
  for (const auto& row : rows) {
    const std::string label = std::string(row.name) + (row.folder ? " folder" : " FIFO");
    std::filesystem::remove_all(soundpack);
    std::filesystem::create_directories(soundpack);
    const std::string at = soundpack + "/" + row.name;
    if (row.folder) {
      std::filesystem::create_directories(at + "/door");
      write_file(at + "/door/old.ogg", "old");
      write_file(at + "/x.ogg", "x");
    } else {
      ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
    }
    const int before = server->request_count("/soundpack/bell.ogg");
    EXPECT_EQ(vesk_soundpack::update_once(settings()), 21600000) << label << log.text();
    EXPECT_NE(log.text().find("Soundpack " + std::string(row.what) + " '" + at +
                              "' was not a regular file; removed it with all it held.\n"),
              std::string::npos)
        << label;
    EXPECT_TRUE(std::filesystem::is_regular_file(at)) << label;
    EXPECT_NE(read_file(soundpack + "/update_manifest.lst").find(" door/creak.ogg\n"),
              std::string::npos)
        << label;
    EXPECT_EQ(read_file(soundpack + "/door/creak.ogg"), "creak") << label;
    EXPECT_TRUE(lock_is_free(soundpack + "/download.lck")) << label;
    // The next start finds everything recorded.
    EXPECT_EQ(vesk_soundpack::update_once(settings()), 21600000) << label;
    EXPECT_EQ(server->request_count("/soundpack/bell.ogg"), before + 1) << label;
  }
}

// A sub-folder the player's client may not write into: its file fails as a failed
// download does, not as a name the file system refuses, so the attempt fails and the next
// comes ten minutes later; once the folder may be written, the file arrives.
TEST_F(SoundpackUpdater, AFileItMayNotWriteFailsTheAttemptForTenMinutes) {
  if (const std::string why = test_support::player_cannot_reach_temp_dirs(); !why.empty())
    GTEST_SKIP() << why;
  publish_all({{"bell.ogg", "ding"}, {"door/creak.ogg", "creak"}});
  std::filesystem::create_directories(soundpack + "/door");
  ASSERT_EQ(chmod((soundpack + "/door").c_str(), 0500), 0);
  int wait = 0;
  as_player([&] { wait = vesk_soundpack::update_once(settings()); });
  EXPECT_EQ(wait, 600000) << log.text();
  EXPECT_NE(log.text().find("Unable to update file 'door/creak.ogg' - cannot create it "
                            "(Permission denied).\n"),
            std::string::npos)
      << log.text();
  EXPECT_NE(log.text().find("Soundpack update failed?  Trying again in ten minutes.\n"),
            std::string::npos);
  EXPECT_EQ(log.text().find("a name the file system refuses"), std::string::npos);
  EXPECT_EQ(read_file(soundpack + "/bell.ogg"), "ding");

  ASSERT_EQ(chmod((soundpack + "/door").c_str(), 0700), 0);
  as_player([&] { wait = vesk_soundpack::update_once(settings()); });
  EXPECT_EQ(wait, 21600000) << log.text();
  EXPECT_EQ(read_file(soundpack + "/door/creak.ogg"), "creak");
}

// A fresh soundpack, two starts, the list naming new files inside folders named after each
// of the updater's own files every start, beside a normal file: they are refused and
// nothing is made for them, so the manifest is saved after each start (no folder stands
// in its way), the lock stays a file, and the normal file arrives and then updates.
TEST_F(SoundpackUpdater, NamesInsideFoldersNamedAfterTheUpdatersOwnFilesAreRefused) {
  const char* const own[] = {"update_manifest.lst", "update_exclude.lst", "download.lck"};
  for (int start = 0; start < 2; ++start) {
    const std::string bell = start ? "a new ding" : "ding";
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* name : own)
      files.push_back({std::string(name) + "/r" + std::to_string(start) + ".ogg", "hidden"});
    files.push_back({"bell.ogg", bell});
    publish_all(files);
    EXPECT_EQ(vesk_soundpack::update_once(settings()), 21600000) << start << log.text();
    for (const char* name : own) {
      EXPECT_NE(log.text().find("Refusing file name '" + std::string(name) + "/r" +
                                std::to_string(start) +
                                ".ogg' - inside a folder named after one of the updater's own "
                                "files.\n"),
                std::string::npos)
          << name;
      EXPECT_FALSE(std::filesystem::is_directory(soundpack + "/" + name)) << name;
    }
    EXPECT_EQ(read_file(soundpack + "/bell.ogg"), bell);
    EXPECT_TRUE(std::filesystem::is_regular_file(soundpack + "/update_manifest.lst"));
    EXPECT_NE(read_file(soundpack + "/update_manifest.lst")
                  .find(" " + std::to_string(bell.size()) + " bell.ogg\n"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_regular_file(soundpack + "/download.lck"));
  }
  for (const char* name : own)
    EXPECT_EQ(server->requests().find(name), std::string::npos) << server->requests();
}

TEST_F(SoundpackUpdater, ALinkPlantedAtTheLockFileIsReplacedNotFollowed) {
  publish("bell.ogg", "ding");
  test_support::temp_dir outside;
  std::filesystem::create_directories(soundpack);
  ASSERT_EQ(symlink(outside.file("lock").c_str(), (soundpack + "/download.lck").c_str()), 0);
  EXPECT_EQ(vesk_soundpack::update_once(settings()), 21600000) << log.text();
  EXPECT_NE(log.text().find("Soundpack lock file '" + soundpack + "/download.lck' was a symbolic "
                            "link, refused and replaced with a fresh lock file.\n"),
            std::string::npos)
      << log.text();
  EXPECT_EQ(log.text().find("already in progress"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(outside.file("lock")));
  EXPECT_FALSE(std::filesystem::is_symlink(soundpack + "/download.lck"));
  EXPECT_EQ(read_file(soundpack + "/bell.ogg"), "ding");
  EXPECT_TRUE(lock_is_free(soundpack + "/download.lck"));
}

TEST_F(SoundpackUpdater, TemporaryFilesLeftByAKilledAttemptAreRemovedByTheNext) {
  publish("bell.ogg", "ding");
  test_support::temp_dir outside;
  const std::string tmp = soundpack + "/tmp/";
  std::filesystem::create_directories(tmp + "nested");
  const std::string leftovers[] = {"update.tmp-0a1b2c", "update.tmp-vvvvvv", "update.tmp-000000"};
  for (const std::string& name : leftovers) write_file(tmp + name, "half a download");
  // What is not the updater's own leftover stays: a link of that shape (and what it points
  // at), names of another shape, one in a folder below, and a folder of that shape.
  write_file(outside.file("target"), "keep");
  ASSERT_EQ(symlink(outside.file("target").c_str(), (tmp + "update.tmp-l1nk00").c_str()), 0);
  const std::string kept[] = {"update.tmp-l1nk00",  "notes.txt",
                              "update.tmp",         "update.tmp-abc",
                              "update.tmp-ABCDEF",  "update.tmp-0a1b2c3",
                              "update.tmp-wxyz00",  "xupdate.tmp-0a1b2c",
                              "nested/update.tmp-0a1b2c"};
  for (const std::string& name : kept)
    if (name != "update.tmp-l1nk00") write_file(tmp + name, "not ours");
  std::filesystem::create_directories(tmp + "update.tmp-d1r000");

  EXPECT_EQ(vesk_soundpack::update_once(settings()), 21600000) << log.text();
  EXPECT_EQ(read_file(soundpack + "/bell.ogg"), "ding");
  for (const std::string& name : leftovers)
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp + name))) << name;
  for (const std::string& name : kept)
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(tmp + name))) << name;
  EXPECT_TRUE(std::filesystem::is_symlink(tmp + "update.tmp-l1nk00"));
  EXPECT_EQ(read_file(outside.file("target")), "keep");
  EXPECT_TRUE(std::filesystem::is_directory(tmp + "update.tmp-d1r000"));
  // Nothing else is left in the folder: this attempt's own download went too.
  // (The nested file shows here as its folder; the other entry is update.tmp-d1r000.)
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp),
                          std::filesystem::directory_iterator()),
            static_cast<std::ptrdiff_t>(std::size(kept)) + 1);
  EXPECT_NE(log.text().find("Removed 3 temporary files left by an earlier update.\n"),
            std::string::npos)
      << log.text();
}

// Saves of the manifest killed before their rename left their temporary files beside it,
// three of 8 MiB that would count against the soundpack's bound for good: the next attempt
// removes them under the lock, and only them. A player's file of that name in custom/, a
// link of that shape (and what it points at) and names of another shape stay.
TEST_F(SoundpackUpdater, WhatKilledManifestSavesLeftIsRemovedByTheNextAttempt) {
  publish("bell.ogg", "ding");
  std::filesystem::create_directories(soundpack + "/custom");
  const std::string leftovers[] = {"update_manifest.lst.tmp-Ab3dE9",
                                   "update_manifest.lst.tmp-000000",
                                   "update_manifest.lst.tmp-zZzZzZ"};
  for (const std::string& name : leftovers) {
    write_file(soundpack + "/" + name, "");
    std::filesystem::resize_file(soundpack + "/" + name, 8 * 1024 * 1024);
  }
  write_file(soundpack + "/custom/update_manifest.lst.tmp-Ab3dE9", "the player's");
  write_file(soundpack + "/custom/horn.ogg", "horn");
  test_support::temp_dir outside;
  write_file(outside.file("target"), "keep");
  ASSERT_EQ(symlink(outside.file("target").c_str(),
                    (soundpack + "/update_manifest.lst.tmp-l1nk00").c_str()),
            0);
  const std::string kept[] = {"update_manifest.lst.tmp-l1nk00", "update_manifest.lst.tmp-abc",
                              "update_manifest.lst.tmp-abc1234", "update_manifest.lst.tmp-ab_d12",
                              "update_exclude.lst.tmp-Ab3dE9"};
  for (const std::string& name : kept)
    if (name != "update_manifest.lst.tmp-l1nk00") write_file(soundpack + "/" + name, "not ours");

  EXPECT_EQ(vesk_soundpack::update_once(settings()), 21600000) << log.text();
  EXPECT_EQ(read_file(soundpack + "/bell.ogg"), "ding");
  for (const std::string& name : leftovers)
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(soundpack + "/" + name)))
        << name;
  for (const std::string& name : kept)
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(soundpack + "/" + name)))
        << name;
  EXPECT_EQ(read_file(outside.file("target")), "keep");
  EXPECT_EQ(read_file(soundpack + "/custom/update_manifest.lst.tmp-Ab3dE9"), "the player's");
  EXPECT_EQ(read_file(soundpack + "/custom/horn.ogg"), "horn");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(soundpack + "/custom"),
                          std::filesystem::directory_iterator()),
            2);
  EXPECT_NE(log.text().find("Removed 3 temporary files left by an earlier update.\n"),
            std::string::npos)
      << log.text();
}

// What stands at the manifest's name and cannot be read as one: a link to the zero device
// (a reader would never reach its end) or a file longer than any manifest within the
// soundpack's bound (630 MB, sparse here: read whole it would fill memory, and counted it
// would leave no room for any file). It is removed with a log line, the list is asked for
// as on a fresh soundpack, the file arrives and a new manifest records it.
TEST_F(SoundpackUpdater, AManifestThatIsNoFileOrTooLongIsRemovedAndANewOneBegun) {
  publish("bell.ogg", "ding");
  const std::string at = soundpack + "/update_manifest.lst";
  const std::string list = "/soundpack/file_manifest_audio.txt.gz";
  const struct {
    const char* label;
    std::function<void()> plant;
    const char* trouble;  // in the log line
  } rows[] = {
      {"a link to the zero device",
       [&] { ASSERT_EQ(symlink("/dev/zero", at.c_str()), 0); },
       "is a symbolic link, never followed"},
      {"630 MB",
       [&] {
         write_file(at, "");
         std::filesystem::resize_file(at, 630000000);
       },
       "holds 630000000 bytes, more than the 134217728 a manifest can reach within the "
       "folder's limit"},
  };
  for (const auto& row : rows) {
    std::filesystem::remove_all(soundpack);
    std::filesystem::create_directories(soundpack);
    row.plant();
    const int lists_before = server->request_count(list);
    const int bells_before = server->request_count("/soundpack/bell.ogg");
    EXPECT_EQ(vesk_soundpack::update_once(settings()), 21600000) << row.label << log.text();
    EXPECT_EQ(server->request_count(list), lists_before + 1) << row.label;
    EXPECT_EQ(server->request_count("/soundpack/bell.ogg"), bells_before + 1) << row.label;
    EXPECT_NE(log.text().find("Warning in mzu_file_updater::load_manifest(), manifest '" + at +
                              "' " + row.trouble + "; removed it, a new one is begun.\n"),
              std::string::npos)
        << row.label << "\n" << log.text();
    EXPECT_EQ(read_file(soundpack + "/bell.ogg"), "ding") << row.label;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(at)))
        << row.label;
    EXPECT_LT(std::filesystem::file_size(at), 1000u) << row.label;
    EXPECT_NE(read_file(at).find(" bell.ogg\n"), std::string::npos) << row.label;
  }
}

// The player keeps the exclude list elsewhere and links to it from the soundpack, and has
// edited a listed file there: the list is read through the link, so that file stays byte
// for byte and is never asked for, while the other files arrive; the link and the list
// stay as they were.
TEST_F(SoundpackUpdater, AnExcludeListKeptAsALinkIsReadThroughIt) {
  publish_all({{"a.ogg", "the host's a"}, {"b.ogg", "the host's b"}});
  std::filesystem::create_directories(soundpack);
  write_file(home.file("my_exclude.lst"), "# mine\na.ogg\n");
  ASSERT_EQ(symlink(home.file("my_exclude.lst").c_str(),
                    (soundpack + "/update_exclude.lst").c_str()),
            0);
  const std::string mine = std::string("my own a\0\xff\r\n", 13);
  write_file(soundpack + "/a.ogg", mine);
  EXPECT_EQ(vesk_soundpack::update_once(settings()), 21600000) << log.text();
  EXPECT_EQ(read_file(soundpack + "/a.ogg"), mine);
  EXPECT_EQ(read_file(soundpack + "/b.ogg"), "the host's b");
  EXPECT_EQ(server->request_count("/soundpack/a.ogg"), 0);
  EXPECT_NE(log.text().find("Skipping file 'a.ogg'.\n"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("1/1 files successfully updated.\n"), std::string::npos)
      << log.text();
  EXPECT_EQ(log.text().find("exclude list"), std::string::npos) << log.text();
  EXPECT_TRUE(std::filesystem::is_symlink(soundpack + "/update_exclude.lst"));
  EXPECT_EQ(read_file(home.file("my_exclude.lst")), "# mine\na.ogg\n");
}

// What stands at the exclude list's name and cannot be read whole: a FIFO (its open would
// wait, the lock held, for a writer that never comes), a link to the zero device (a reader
// would never reach its end) or a link to nothing. The attempt does not wait on it and
// leaves it as it was. The names it was meant to hold are unknown, so the player's own
// version of a listed file stays byte for byte and is never asked for, with a line in the
// debug log saying why, while a file that is absent arrives, and the attempt succeeds.
TEST_F(SoundpackUpdater, AnExcludeListNotReadWholeReplacesNoFileThatStands) {
  // Every line below shows at the default level.
  vesk_debug_level = 1;
  publish_all({{"bell.ogg", "ding"}, {"horn.ogg", "toot"}});
  const std::string at = soundpack + "/update_exclude.lst";
  const std::string no_file = "is no regular file, nor a link to one";
  const struct {
    const char* label;
    std::function<void()> plant;
    std::string trouble;  // in the log line
    mode_t kind;          // what stays at the name
  } rows[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, no_file, S_IFIFO},
      {"a link to the zero device", [&] { ASSERT_EQ(symlink("/dev/zero", at.c_str()), 0); },
       no_file, S_IFLNK},
      {"a link to nothing",
       [&] { ASSERT_EQ(symlink(home.file("missing").c_str(), at.c_str()), 0); },
       "is a symbolic link that leads to no file", S_IFLNK},
  };
  for (const auto& row : rows) {
    std::filesystem::remove_all(soundpack);
    std::filesystem::create_directories(soundpack);
    write_file(soundpack + "/bell.ogg", "my own bell");
    row.plant();
    const int horn = server->request_count("/soundpack/horn.ogg");
    int next = 0;
    EXPECT_TRUE(test_support::returns_without_waiting_on(
        at, [&] { next = vesk_soundpack::update_once(settings()); }))
        << row.label;
    EXPECT_EQ(next, 21600000) << row.label << log.text();
    EXPECT_EQ(read_file(soundpack + "/bell.ogg"), "my own bell") << row.label;
    EXPECT_EQ(server->request_count("/soundpack/bell.ogg"), 0) << row.label;
    EXPECT_EQ(read_file(soundpack + "/horn.ogg"), "toot") << row.label;
    EXPECT_EQ(server->request_count("/soundpack/horn.ogg"), horn + 1) << row.label;
    EXPECT_NE(log.text().find("Warning in mzu_exclude_list::load_file(), exclude list '" + at +
                              "' " + row.trouble + "; not read, left in place.\n"),
              std::string::npos)
        << row.label << "\n" << log.text();
    EXPECT_NE(log.text().find("Leaving file 'bell.ogg' as it stands - the exclude list was not "
                              "read whole and may name it.\n"),
              std::string::npos)
        << row.label << "\n" << log.text();
    struct stat info;
    ASSERT_EQ(lstat(at.c_str(), &info), 0) << row.label;
    EXPECT_EQ(info.st_mode & S_IFMT, row.kind) << row.label;
    EXPECT_TRUE(lock_is_free(soundpack + "/download.lck")) << row.label;
  }
}

// An exclude list whose first line passes its bound, and twelve files of the player's that
// the web host's list would replace: at the default level the log says which line was not
// read, that no file that stands is replaced, names the first ten files left, in the
// list's order, and gives how many were left in all. However many the list names, the
// lines stay that few; the files stay the player's, and an absent one arrives.
TEST_F(SoundpackUpdater, AtTheDefaultLevelTheFilesLeftAreNamedUpToABoundAndCounted) {
  vesk_debug_level = 1;
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 12; ++i) files.push_back({"f" + std::to_string(100 + i) + ".ogg", "host's"});
  files.push_back({"new.ogg", "new"});
  publish_all(files);
  std::filesystem::create_directories(soundpack);
  for (int i = 0; i < 12; ++i) write_file(soundpack + "/" + files[i].first, "mine");
  const std::string list = soundpack + "/update_exclude.lst";
  write_file(list, std::string(1100, ' ') + "f100.ogg\n");
  EXPECT_EQ(vesk_soundpack::update_once(settings()), 21600000) << log.text();

  const std::string text = log.text();
  for (const std::string& line :
       {"Warning in mzu_exclude_list::load_file(), exclude list '" + list +
            "': line 1 is longer than 1023 bytes; the name on it is not read.\n",
        "The exclude list was not read whole: no file that stands in '" + soundpack +
            "/' is replaced in this update.\n",
        std::string("12 files in all were left as they stand in this update; the first 10 are "
                    "named above.\n")})
    EXPECT_EQ(test_support::occurrences(text, line), 1u) << line << "\n" << text;
  for (int i = 0; i < 12; ++i) {
    const std::string left = "Leaving file '" + files[i].first +
                             "' as it stands - the exclude list was not read whole and may "
                             "name it.\n";
    EXPECT_EQ(test_support::occurrences(text, left), i < 10 ? 1u : 0u) << left << text;
    EXPECT_EQ(read_file(soundpack + "/" + files[i].first), "mine");
  }
  EXPECT_EQ(test_support::occurrences(text, "Leaving file"), 10u) << text;
  EXPECT_EQ(read_file(soundpack + "/new.ogg"), "new");
}

// The program's end in the middle of an attempt (files served slowly): stop_updater
// records every file already in place before it returns, although the manifest's 10 s
// save has not come due, so nothing the next start finds there is fetched again; the
// attempt places nothing further and the thread ends without another wait, and no
// attempt starts after it.
TEST_F(SoundpackUpdater, TheProgramsEndRecordsWhatTheAttemptUnderWayPlaced) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 20; ++i) {
    files.push_back({"f" + std::to_string(100 + i) + ".ogg", std::string(2000, char('a' + i))});
    server->set_mode("/soundpack/" + files.back().first, "split");
  }
  publish_all(files);
  std::filesystem::create_directories(soundpack);  // for the watch on it
  vesk_soundpack::start_updater();
  waits->release();
  ASSERT_TRUE(test_support::wait_for_file(soundpack + "/f101.ogg",
                                          [](const std::string& text) { return !text.empty(); }))
      << log.text();
  vesk_soundpack::stop_updater();
  const std::string manifest = read_file(soundpack + "/update_manifest.lst");
  std::vector<std::string> placed;
  for (const auto& file : files)
    if (std::filesystem::exists(soundpack + "/" + file.first)) placed.push_back(file.first);
  EXPECT_GE(placed.size(), 2u);
  EXPECT_LT(placed.size(), files.size());
  for (const std::string& name : placed)
    EXPECT_NE(manifest.find(" " + name + "\n"), std::string::npos) << name << "\n" << manifest;

  ASSERT_TRUE(test_support::wait_until([&] {
    return log.text().find("Soundpack update stopped: the program is ending.\n") !=
           std::string::npos;
  })) << log.text();
  EXPECT_EQ(waits->until(1), std::vector<int>{3000});
  for (const auto& file : files)
    EXPECT_EQ(std::filesystem::exists(soundpack + "/" + file.first),
              std::find(placed.begin(), placed.end(), file.first) != placed.end())
        << file.first;
  const std::string requests = server->requests();
  EXPECT_EQ(vesk_soundpack::update_once(settings()), vesk_soundpack::stop_updating);
  EXPECT_EQ(server->requests(), requests);
}

}  // namespace
