/*
 * Checks the status line built from the current configuration, once with the defaults and audio
 * off and once with audio on and several fields set outside their usual ranges, each compared to
 * the whole expected string.
 */
#include "client/client_status.h"

#include <gtest/gtest.h>

#include "client/config.h"

namespace {

TEST(ClientStatus, DefaultRecordWithSoundOff) {
  // Reset first, because the configuration is process-wide state that an earlier test may have
  // changed.
  OConfig::setup_default_config(nullptr);
  OConfig::SetSystemAudio(0);
  vesk_fixed_string line;
  build_client_status_line(line, 1);  // voting reminders are on by default
  EXPECT_STREQ(line.text(), "qvlstatus 01011111111121101101  1  2  3");
}

TEST(ClientStatus, OutOfRangeValuesAndVoting) {
  OConfig::setup_default_config(nullptr);
  OConfig::SetSystemAudio(1);
  OConfig::current()->group_status_display = 5;
  OConfig::current()->current_layout = 0;
  OConfig::current()->font_colors_setting = 7;
  OConfig::current()->current_theme = 12;
  vesk_fixed_string line;
  build_client_status_line(line, 1);
  EXPECT_STREQ(line.text(), "qvlstatus 11011111111001101191 12  2  3");
}

}  // namespace
