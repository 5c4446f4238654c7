#include "tests/support/process_state.h"

#include <algorithm>
#include <clocale>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "foundation/config_dir.h"
#include "foundation/library_hooks.h"
#include "foundation/logfile.h"

namespace test_support {

namespace {

// Built on first use: the registrations run as static constructors of other files.
std::vector<std::pair<layer, void (*)()>>& layer_resets() {
  static std::vector<std::pair<layer, void (*)()>> resets;
  return resets;
}

}  // namespace

layer_reset::layer_reset(layer which, void (*reset)()) {
  auto& resets = layer_resets();
  resets.emplace_back(which, reset);
  std::stable_sort(resets.begin(), resets.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

void reset_process_state() {
  for (const auto& entry : layer_resets()) entry.second();
  // Foundation last: the layers above may log while they let go of their state.
  setlocale(LC_ALL, "C");
  vesk_debug_level = 1;
  vesk_log_enable();
  vesk_log_set_suppress_mask(0);
  vesk_install_library_hooks(vesk_library_hooks{});
  if (vesk_client_debug_logfile_is_open()) vesk_client_debug_logfile_close();
  vesk_client_set_debug_logfile_name(nullptr);
  vesk_client_set_debug_logfile_size_limit(16LL * 1024 * 1024);
  vesk_client_reset_config_directory();
}

}  // namespace test_support
