// The sound library's process-wide state: the soundpack's effects and the loads in flight.
#include "sound/soundpack.h"
#include "tests/support/process_state.h"

namespace {

test_support::layer_reset sound(test_support::layer::sound, vesk_soundpack::reset);

}  // namespace
