/*
 * These tests walk vesk_client_set_up_config_directory through its candidates in turn:
 * <home>/.<name>, then .<name> in the start-up directory (kept as a relative path), then
 * /tmp/<name>. For each one they check which folder is taken, its mode, that no probe file or
 * extra folder is left behind, and the exact log text. The ConfigDirectory fixture gives every
 * test its own HOME, its own working directory and a random base name, so /tmp/<name> is not
 * shared with other runs. Two parameterized suites list which existing folders each fallback
 * accepts. Further tests cover changing into the chosen folder, a second set-up and
 * vesk_client_check_config_directory.
 */
#include "foundation/config_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/log.h"
#include "foundation/logfile.h"
#include "foundation/random.h"
#include "tests/support/test_support.h"

namespace {

using test_support::count_entries;
using test_support::log_capture;
using test_support::temp_dir;

// lstat does not follow a link, so a link, a missing path or a non-directory all give 0. Only a
// real directory gives its permission bits, which lets 0700 be told apart from an absent folder.
mode_t directory_mode(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  return st.st_mode & 07777;
}

// The logged lines without the logfile's own opening line, which level 3 adds.
std::string traces(const log_capture& log) {
  std::string text = log.text();
  const std::string opened = "vesk_client_try_open_debug_logfile() opened logfile";
  // At level 3 the logfile's opening message may come first; erasing through its newline leaves
  // only the traces the tests compare.
  if (text.compare(0, opened.size(), opened) == 0) text.erase(0, text.find('\n') + 1);
  return text;
}

std::string current_directory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// A fresh home, a fresh start-up directory and a base name of its own, so the shared
// /tmp/<name> candidate belongs to this test alone.
class ConfigDirectory : public ::testing::Test {
protected:
  // The pid plus eight random base32 characters keep /tmp/<name> apart from other runs. HOME and
  // the working directory point at fresh temp_dirs, so the home and relative candidates are made
  // inside them.
  ConfigDirectory() {
    vesk_fixed_string suffix;
    vesk_random_base32_string(suffix, 8);
    name = "quendris-test-" + std::to_string(getpid()) + "-" + suffix.text();
    tmp_candidate = "/tmp/" + name;
    setenv("HOME", home.path().c_str(), 1);
    EXPECT_EQ(chdir(work.path().c_str()), 0);
  }
  // The destructor body runs before the temp_dir members are destroyed, so the process leaves
  // their directories first. /tmp/<name> belongs to no temp_dir and is removed here.
  ~ConfigDirectory() override {
    EXPECT_EQ(chdir("/"), 0);
    test_support::remove_tree(tmp_candidate);
  }

  // Makes every candidate but /tmp/<name> unusable: HOME below a regular file and a
  // start-up directory that no longer exists (nothing can be created in it, even by root).
  void spoil_home_and_startup_directory() {
    test_support::write_file(home.file("file"), "x");
    // A path through a regular file, so nothing can be made under it and the error is ENOTDIR.
    setenv("HOME", home.file("file/sub").c_str(), 1);
    // The process stays inside the removed directory, so any relative mkdir there fails.
    ASSERT_EQ(rmdir(work.path().c_str()), 0);
  }

  // Hands the folder to a user other than the one the test runs as (uid 65534, or 65533
  // for a test run as 65534); false, with the reason in why, when this user cannot.
  bool given_away(const std::string& path) {
    const uid_t other = geteuid() == 65534 ? 65533 : 65534;
    // Without privilege chown fails; the reason is kept in why and the case is skipped rather than
    // failed.
    if (chown(path.c_str(), other, other) == 0) return true;
    why = "only root can give a folder to another user (" + std::string(strerror(errno)) + ")";
    return false;
  }

  temp_dir home;
  temp_dir work;
  std::string name;
  std::string tmp_candidate;
  std::string why;  // why a case cannot be prepared on this machine, when it says
};

TEST_F(ConfigDirectory, FreshHomeIsChosenPrivateAndClean) {
  vesk_debug_level = 3;
  log_capture log;
  ASSERT_TRUE(vesk_client_set_up_config_directory(name.c_str()));
  std::string expected = home.path() + "/." + name;
  ASSERT_NE(vesk_client_get_config_directory(), nullptr);
  EXPECT_EQ(vesk_client_get_config_directory(), expected);
  EXPECT_EQ(directory_mode(expected), 0700u);
  EXPECT_EQ(count_entries(expected), 0);      // the probe file is gone
  EXPECT_EQ(count_entries(work.path()), 0);   // no other candidate was made
  // Exactly one check is traced, for the home candidate, followed by the final choice, so no
  // fallback was tried.
  EXPECT_EQ(traces(log), "Checking config directory: " + expected +
                            "\nvesk_client_set_up_config_directory() - got final config "
                            "directory '" + expected + "'\n");
  // No refusal is recorded when the home candidate itself was taken.
  EXPECT_EQ(vesk_client_config_directory_refusal(), nullptr);
}

TEST_F(ConfigDirectory, HomeUnsetFailsAtOnce) {
  unsetenv("HOME");
  log_capture log;
  EXPECT_FALSE(vesk_client_set_up_config_directory(name.c_str()));
  EXPECT_EQ(vesk_client_get_config_directory(), nullptr);
  EXPECT_EQ(log.text(),
            "Error in vesk_client_set_up_config_directory(), unable to fetch home directory - "
            "please set HOME environment variable and restart.\n");
  // The start-up directory would have served, but nothing else was tried.
  EXPECT_EQ(count_entries(work.path()), 0);
  EXPECT_EQ(directory_mode(tmp_candidate), 0u);
  // With no directory chosen, changing into it fails as well.
  EXPECT_FALSE(vesk_client_cd_to_config_directory());
}

TEST_F(ConfigDirectory, UnusableHomeFallsBackToTheStartupDirectory) {
  test_support::write_file(home.file("file"), "x");
  std::string bad_home = home.file("file/sub");
  setenv("HOME", bad_home.c_str(), 1);
  vesk_debug_level = 3;
  log_capture log;
  ASSERT_TRUE(vesk_client_set_up_config_directory(name.c_str()));
  EXPECT_EQ(std::string(vesk_client_get_config_directory()), "." + name);  // kept relative
  // The relative candidate is created in the start-up directory with mode 0700.
  EXPECT_EQ(directory_mode(work.file("." + name)), 0700u);
  EXPECT_NE(log.text().find("Checking config directory: " + bad_home + "/." + name + " [FAIL]\n"),
            std::string::npos)
      << log.text();
  // Why the player's own folder was refused, for the client to say.
  ASSERT_NE(vesk_client_config_directory_refusal(), nullptr);
  // The refusal quotes the HOME value itself, not <home>/.<name>, together with the ENOTDIR text
  // from running through a regular file.
  EXPECT_EQ(std::string(vesk_client_config_directory_refusal()),
            "'" + bad_home + "': " + strerror(ENOTDIR));

  // The stored path is relative, so cd resolves it from the start-up directory, which is still
  // current.
  ASSERT_TRUE(vesk_client_cd_to_config_directory());
  EXPECT_EQ(current_directory(), work.file("." + name));
}

TEST_F(ConfigDirectory, NoUsableCandidateGivesUp) {
  spoil_home_and_startup_directory();
  // A regular file at /tmp/<name> spoils the last candidate too, so all three fail.
  test_support::write_file(tmp_candidate, "not a directory");
  log_capture log;
  EXPECT_FALSE(vesk_client_set_up_config_directory(name.c_str()));
  EXPECT_EQ(vesk_client_get_config_directory(), nullptr);
  EXPECT_NE(log.text().find("vesk_client_set_up_config_directory() - Giving up.  Cannot create "
                            "config directory.\n"),
            std::string::npos)
      << log.text();
}

// What is found at /tmp/<name> when the home and start-up candidates are unusable.
struct tmp_case {
  // label picks the setup in prepare and names the test instance; accepted is whether set-up
  // should take the folder found there. Both parameterized suites use this struct.
  const char* label;
  bool accepted;
};

// gtest prints only the label when it reports a parameter.
void PrintTo(const tmp_case& c, std::ostream* out) { *out << c.label; }

class TmpCandidate : public ConfigDirectory, public ::testing::WithParamInterface<tmp_case> {
protected:
  // Returns false when this machine cannot set the case up.
  bool prepare(const std::string& label) {
    if (label == "absent") return true;
    // mkdir's mode is masked by the umask, so the open modes are set with a separate chmod
    // afterwards.
    if (label == "private") return mkdir(tmp_candidate.c_str(), 0700) == 0;
    if (label == "open_to_others") {
      return mkdir(tmp_candidate.c_str(), 0700) == 0 && chmod(tmp_candidate.c_str(), 0755) == 0;
    }
    if (label == "group_writable") {
      return mkdir(tmp_candidate.c_str(), 0700) == 0 && chmod(tmp_candidate.c_str(), 0770) == 0;
    }
    if (label == "symlink_to_private") {
      // The target itself is private, so only the link at the name can make this case a refusal.
      return chmod(target.path().c_str(), 0700) == 0 &&
             symlink(target.path().c_str(), tmp_candidate.c_str()) == 0;
    }
    if (label == "owned_by_another_user") {
      return mkdir(tmp_candidate.c_str(), 0700) == 0 && given_away(tmp_candidate);
    }
    // An unknown label counts as unpreparable, so that case is skipped.
    return false;
  }
  temp_dir target;
};

TEST_P(TmpCandidate, OnlyOurOwnPrivateDirectoryIsTaken) {
  // Home and start-up candidates are spoiled, so /tmp/<name> alone decides the outcome.
  spoil_home_and_startup_directory();
  if (!prepare(GetParam().label))
    GTEST_SKIP() << "cannot prepare " << GetParam().label << (why.empty() ? "" : ": " + why);
  log_capture log;
  EXPECT_EQ(vesk_client_set_up_config_directory(name.c_str()), GetParam().accepted) << log.text();
  if (GetParam().accepted) {
    EXPECT_EQ(std::string(vesk_client_get_config_directory()), tmp_candidate);
    EXPECT_EQ(directory_mode(tmp_candidate), 0700u);
    // When accepted, an absent folder was created at 0700 and a private one left at 0700, with no
    // probe file remaining and nothing logged.
    EXPECT_EQ(count_entries(tmp_candidate), 0);
    EXPECT_EQ(log.text(), "");
  } else {
    EXPECT_EQ(vesk_client_get_config_directory(), nullptr);
    EXPECT_EQ(count_entries(target.path()), 0);  // no probe went through a symlink
    EXPECT_NE(log.text().find("Warning in vesk_client_set_up_config_directory(), '" +
                              tmp_candidate +
                              "' is not a private directory of this user, skipped.\n"),
              std::string::npos)
        << log.text();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TmpCandidate,
    ::testing::Values(tmp_case{"absent", true}, tmp_case{"private", true},
                      tmp_case{"open_to_others", false}, tmp_case{"group_writable", false},
                      tmp_case{"symlink_to_private", false},
                      tmp_case{"owned_by_another_user", false}),
    [](const ::testing::TestParamInfo<tmp_case>& info) { return std::string(info.param.label); });

// What is found at ./.<name> in the start-up directory when the home candidate is
// unusable; a refused one leaves the choice to /tmp/<name>.
class StartupCandidate : public ConfigDirectory, public ::testing::WithParamInterface<tmp_case> {
protected:
  // Returns false when this machine cannot set the case up.
  bool prepare(const std::string& label) {
    std::string path = work.file("." + name);
    auto made = [&](mode_t mode) {
      return mkdir(path.c_str(), 0700) == 0 && chmod(path.c_str(), mode) == 0;
    };
    if (label == "absent") return true;
    if (label == "private") return made(0700);
    // Unlike /tmp/<name>, a 0755 folder is accepted here; this rule refuses only writes by others.
    if (label == "readable_by_others") return made(0755);
    if (label == "writable_by_all") return made(0777);
    if (label == "group_writable") return made(0770);
    if (label == "symlink_to_private") return symlink(target.path().c_str(), path.c_str()) == 0;
    if (label == "owned_by_another_user") return made(0700) && given_away(path);
    // Another user's folder is refused even at 0777, where this user could still write to it.
    if (label == "owned_by_another_user_open_to_all") return made(0777) && given_away(path);
    return false;
  }
  temp_dir target;
};

TEST_P(StartupCandidate, OnlyOurOwnDirectoryClosedToOthersIsTaken) {
  // Only the home candidate is spoiled, so /tmp/<name> remains as a fallback and set-up must
  // succeed in every case.
  test_support::write_file(home.file("file"), "x");
  setenv("HOME", home.file("file/sub").c_str(), 1);
  if (!prepare(GetParam().label))
    GTEST_SKIP() << "cannot prepare " << GetParam().label << (why.empty() ? "" : ": " + why);
  log_capture log;
  ASSERT_TRUE(vesk_client_set_up_config_directory(name.c_str())) << log.text();
  std::string relative = "." + name;
  if (GetParam().accepted) {
    EXPECT_EQ(std::string(vesk_client_get_config_directory()), relative);
    EXPECT_EQ(log.text(), "");
  } else {
    // A refused start-up candidate hands the choice to /tmp/<name>, an absolute path.
    EXPECT_EQ(std::string(vesk_client_get_config_directory()), tmp_candidate);
    EXPECT_EQ(count_entries(target.path()), 0);  // no probe went through a symlink
    EXPECT_NE(log.text().find("Warning in vesk_client_set_up_config_directory(), '" + relative +
                              "' is not a directory of this user closed to others' writes, "
                              "skipped.\n"),
              std::string::npos)
        << log.text();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupCandidate,
    ::testing::Values(tmp_case{"absent", true}, tmp_case{"private", true},
                      tmp_case{"readable_by_others", true}, tmp_case{"writable_by_all", false},
                      tmp_case{"group_writable", false}, tmp_case{"symlink_to_private", false},
                      tmp_case{"owned_by_another_user", false},
                      tmp_case{"owned_by_another_user_open_to_all", false}),
    [](const ::testing::TestParamInfo<tmp_case>& info) { return std::string(info.param.label); });

TEST_F(ConfigDirectory, CdKeepsTheStartupDirectoryAndTheLogfileFollows) {
  EXPECT_FALSE(vesk_client_cd_to_config_directory());  // nothing set up yet
  ASSERT_TRUE(vesk_client_set_up_config_directory(name.c_str()));
  // The start-up directory is recorded as the absolute working path at the time of set-up.
  std::string startup = vesk_client_get_startup_directory();
  EXPECT_EQ(startup, work.path());
  ASSERT_TRUE(vesk_client_cd_to_config_directory());
  EXPECT_EQ(current_directory(), home.path() + "/." + name);
  // Changing into the config directory leaves the recorded start-up directory unchanged.
  EXPECT_EQ(std::string(vesk_client_get_startup_directory()), startup);

  // The client's logfile name is relative, so it lands in the configuration directory.
  vesk_client_set_debug_logfile_name("ovrelin_log.txt");
  vesk_client_debug_printf("boot line\n");
  // Closing the logfile makes the line readable from the file below.
  vesk_client_debug_logfile_close();
  EXPECT_EQ(test_support::read_file(home.path() + "/." + name + "/ovrelin_log.txt"), "boot line\n");
}

TEST_F(ConfigDirectory, CdFailuresAreNamed) {
  ASSERT_TRUE(vesk_client_set_up_config_directory(name.c_str()));
  std::string path = vesk_client_get_config_directory();
  // Removing the chosen folder produces the does-not-exist message. Putting a file in its place
  // then produces the not-a-directory message.
  ASSERT_EQ(rmdir(path.c_str()), 0);
  {
    log_capture log;
    EXPECT_FALSE(vesk_client_cd_to_config_directory());
    EXPECT_EQ(log.text(),
              "Error in vesk_client_cd_to_config_directory(), target path does not exist.\n");
  }
  test_support::write_file(path, "x");
  {
    log_capture log;
    EXPECT_FALSE(vesk_client_cd_to_config_directory());
    EXPECT_EQ(log.text(),
              "Error in vesk_client_cd_to_config_directory(), target path is not a directory.\n");
  }
  // Neither failed attempt moved the working directory.
  EXPECT_EQ(current_directory(), work.path());
}

TEST_F(ConfigDirectory, ASecondSetUpIsReportedAndReplacesThePath) {
  ASSERT_TRUE(vesk_client_set_up_config_directory(name.c_str()));
  vesk_debug_level = 3;
  log_capture log;
  std::string other = name + "-other";
  ASSERT_TRUE(vesk_client_set_up_config_directory(other.c_str()));
  EXPECT_EQ(std::string(vesk_client_get_config_directory()), home.path() + "/." + other);
  // rfind with position 0 matches only at the start, so the error with the old path and the new
  // base name must be the first trace, and the new path is still taken.
  EXPECT_EQ(traces(log).rfind("Error in vesk_client_set_up_config_directory(), attempt to change "
                             "config directory path after initial configuration.\nOld path '" +
                                 home.path() + "/." + name + "', new base name '" + other + "'\n",
                             0),
            0u)
      << log.text();

  log_capture quiet;
  // A null base name fails without logging anything.
  EXPECT_FALSE(vesk_client_set_up_config_directory(nullptr));
  EXPECT_EQ(quiet.text(), "");
}

TEST_F(ConfigDirectory, CheckTracesFailures) {
  vesk_debug_level = 3;
  log_capture log;
  test_support::write_file(work.file("file"), "x");
  // A relative name is created in the current directory at 0700. A name under a regular file fails
  // and is traced with [FAIL].
  EXPECT_TRUE(vesk_client_check_config_directory("char_configs"));
  EXPECT_FALSE(vesk_client_check_config_directory("file/char_configs"));
  EXPECT_EQ(traces(log),
            "Checking config directory: char_configs\n"
            "Checking config directory: file/char_configs [FAIL]\n");
  EXPECT_EQ(directory_mode(work.file("char_configs")), 0700u);
}

}  // namespace
