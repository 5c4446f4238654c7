// Every test program runs its cases in one process as well as one case per process (ctest),
// in any order. The programs' main (test_main.cpp) therefore puts back, before every case,
// what an earlier case may have changed: the environment, the working directory, the
// file-creation mask, the file-size and descriptor limits and the signal actions as they
// were at start, and the libraries' process-wide state through reset_process_state().
#pragma once

namespace test_support {

// The layers above foundation that have process-wide state, from the top down. Their
// resets run in this order: what a layer holds may use the layers below while it goes (a
// window closes its link, a link its socket).
enum class layer { client, client_core, display, display_model, sound, net };

// Registers the reset of one library layer's process-wide state. Each layer above
// foundation has a state file (support/<layer>_state.cpp) holding one of these; a program
// compiles the state files of the layers it links (STATE in tests/CMakeLists.txt).
struct layer_reset {
  layer_reset(layer which, void (*reset)());
};

// Runs the registered resets, then returns foundation's state (log sink, library hooks,
// debug logfile, configuration directory, locale) to its start-up values.
void reset_process_state();

}  // namespace test_support
