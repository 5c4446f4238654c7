// The networking library's process-wide state: the process frame.
#include "net/server_main.h"
#include "tests/support/process_state.h"

namespace {

void reset_net_state() { vesk_server_main_reset(); }

test_support::layer_reset net(reset_net_state);

}  // namespace
