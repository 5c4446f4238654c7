// What the player is told when the client keeps its files outside ~/.Quendris: one line in
// the debug log with the reason, one message in the main display with the folder in use.
#include "client/config_folder_notice.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "client/message_host.h"
#include "foundation/config_dir.h"
#include "tests/support/test_support.h"

namespace {

struct noted_messages : message_host {
  std::string text;
  int repaints = 0;
  void begin_local_message() override { text += "\n"; }
  void print_local(const char* piece) override { text += piece; }
  void repaint_main_output() override { ++repaints; }
};

// HOME lies below a regular file, so ~/.Quendris cannot be made (as on a read-only file
// system, which a test cannot have): the client keeps its files in .Quendris in the folder
// it was started from, which the log and the message name as an absolute path. With the
// player's own folder in use neither says anything.
TEST(ConfigFolderNotice, FilesKeptElsewhereAreLoggedWithTheReasonAndShownWithTheFolder) {
  test_support::temp_dir home;
  test_support::temp_dir work;
  test_support::write_file(home.file("file"), "x");
  const std::string own = home.file("file/.Quendris");
  const std::string kept = work.file(".Quendris");
  setenv("HOME", home.file("file").c_str(), 1);
  ASSERT_EQ(chdir(work.path().c_str()), 0);
  ASSERT_TRUE(vesk_client_set_up_config_directory("Quendris"));
  ASSERT_TRUE(vesk_client_cd_to_config_directory());
  {
    test_support::log_capture log;
    noted_messages messages;
    log_config_folder_refusal();
    show_config_folder_in_use(messages);
    EXPECT_EQ(log.text(), "Warning in OnInit(), the folder '" + own + "' could not be used ('" +
                              own + "': " + strerror(ENOTDIR) + "); the settings, this log "
                              "and the soundpack are kept in '" + kept + "' in this run.\n");
    EXPECT_EQ(messages.text, "\n\x1b[1;33mThis run keeps its settings in '" + kept + "': '" +
                                 own + "' could not be used, and the settings there are not "
                                 "read. The debug log ovrelin_log.txt in that folder says "
                                 "why.\x1b[0m\n");
    EXPECT_EQ(messages.repaints, 1);
  }

  ASSERT_EQ(chdir("/"), 0);
  vesk_client_reset_config_directory();
  setenv("HOME", home.path().c_str(), 1);
  ASSERT_TRUE(vesk_client_set_up_config_directory("Quendris"));
  test_support::log_capture log;
  noted_messages messages;
  log_config_folder_refusal();
  show_config_folder_in_use(messages);
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(messages.text, "");
  EXPECT_EQ(messages.repaints, 0);
}

}  // namespace
