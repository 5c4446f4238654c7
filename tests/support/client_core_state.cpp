// The client core's process-wide state: the configuration records, the system values, the
// crash reports' section texts, the clock of the soundpack updater's progress lines and its
// stop.
#include "client/config.h"
#include "client/config_files.h"
#include "client/frame_hooks.h"
#include "client/soundpack_updater.h"
#include "tests/support/process_state.h"

namespace {

void reset_client_core_state() {
  OConfig::reset();
  reset_system_values();
  section_text = nullptr;
  last_section_text = nullptr;
  vesk_soundpack::set_progress_clock(nullptr);
  vesk_soundpack::reset_updater_stop();
}

test_support::layer_reset client_core(test_support::layer::client_core, reset_client_core_state);

}  // namespace
