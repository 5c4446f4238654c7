// The toolkit side of the display's process-wide state: the application icon bundle that
// new frames take.
#include "display/frame.h"
#include "tests/support/process_state.h"

namespace {

void reset_display_state() { set_application_icons(wxIconBundle()); }

test_support::layer_reset display(test_support::layer::display, reset_display_state);

}  // namespace
