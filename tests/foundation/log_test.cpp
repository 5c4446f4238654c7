// The log sink: which messages each debug level prints, the suppress mask and switch,
// the printf-style entries, the text dump and the library's hook table.
#include "foundation/log.h"

#include <gtest/gtest.h>

#include "foundation/library_hooks.h"
#include "foundation/logfile.h"
#include "tests/support/test_support.h"

namespace {

// Each case opens a fresh capture, sets the level, logs one message and checks whether it was
// printed. The level goes back to 1 after each case, so the next case and later tests start at
// level 1.
TEST(LogSink, FlagsByLevel) {
  struct {
    int level;
    int flags;
    // Whether "message\n" is expected in the capture at this level with these flags.
    bool printed;
  } cases[] = {
      {1, VESK_LOG_ERROR, true},     {1, VESK_LOG_VERBOSE, false},
      {2, 0x102, false},             {3, 0x102, true},
      {3, VESK_LOG_VERBOSE, true},   {3, 0, false},
      {0, VESK_LOG_CRITICAL, false}, {1, VESK_LOG_TRACE, true},
  };
  for (const auto& c : cases) {
    test_support::log_capture log;
    vesk_client_get_debug_logfile();  // open first: the open trace shows at level 3
    vesk_debug_level = c.level;
    vesk_log_message("message", c.flags, 1);
    EXPECT_EQ(log.text(), c.printed ? "message\n" : "") << c.level << " " << c.flags;
    vesk_debug_level = 1;
  }
}

TEST(LogSink, SuppressMaskAndSwitch) {
  test_support::log_capture log;
  vesk_log_set_suppress_mask(VESK_LOG_WARNING);
  vesk_log_message("hidden", VESK_LOG_WARNING, 1);
  vesk_log_message("shown", VESK_LOG_WARNING | VESK_LOG_ERROR, 1);
  vesk_log_set_suppress_mask(0);
  // Disabling silences even an error message; enabling again before the check leaves the sink on
  // for later tests.
  vesk_log_disable();
  vesk_log_message("off", VESK_LOG_ERROR, 1);
  vesk_log_enable();
  EXPECT_EQ(log.text(), "shown\n");
}

TEST(LogSink, DumpTextMasksUnprintables) {
  test_support::log_capture log;
  vesk_debug_level = 2;
  // At level 2 the five bytes are dumped with 0x01 and 0x7f shown as '.' and the newline kept. At
  // level 1 the "zz" dump prints nothing.
  vesk_log_dump_text("a\x01\n\x7f" "b", 5);
  vesk_debug_level = 1;
  vesk_log_dump_text("zz", 2);
  EXPECT_EQ(log.text(), "a.\n.b");
}

TEST(LogSink, PrintfEntriesFollowTheSameRules) {
  test_support::log_capture log;
  vesk_debug_level = 1;
  vesk_log_messagef(VESK_LOG_ERROR, 1, "error %d in '%s'", 7, "file");
  vesk_log_messagef(VESK_LOG_VERBOSE, 1, "verbose %d", 1);
  vesk_log_at_level(1, "level one %s\n", "shown");
  vesk_log_at_level(2, "level two %s\n", "hidden");
  vesk_log_set_suppress_mask(VESK_LOG_ERROR);
  vesk_log_messagef(VESK_LOG_ERROR, 1, "suppressed");
  vesk_log_set_suppress_mask(0);
  vesk_debug_level = 2;
  vesk_log_at_level(2, "level two %s\n", "shown");
  vesk_debug_level = 1;
  EXPECT_EQ(log.text(), "error 7 in 'file'\nlevel one shown\nlevel two shown\n");
}

// The hook lambda captures nothing, so it reaches its count only through this file-scope variable.
int file_errors = 0;

TEST(LibraryHooks, FileErrorCallsTheInstalledEntryOnly) {
  file_errors = 0;
  vesk_file_error_hook();  // nothing installed: does nothing
  vesk_library_hooks hooks;
  hooks.file_error = [] { ++file_errors; };
  vesk_install_library_hooks(hooks);
  vesk_file_error_hook();
  EXPECT_EQ(file_errors, 1);
  // A default-built hook table removes the entry, so the last call leaves the count at 1.
  vesk_install_library_hooks(vesk_library_hooks{});
  vesk_file_error_hook();
  EXPECT_EQ(file_errors, 1);
}

}  // namespace
