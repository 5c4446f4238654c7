// The display models' process-wide state: the ANSI colour table in use and the colour
// themes.
#include "display/ansi_colors.h"
#include "display/color_themes.h"
#include "tests/support/process_state.h"

namespace {

void reset_display_model_state() {
  vesk_select_ansi_color_table(ansi_table_default);
  reset_color_themes();
}

test_support::layer_reset display_model(test_support::layer::display_model,
                                        reset_display_model_state);

}  // namespace
