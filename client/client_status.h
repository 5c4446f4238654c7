// The client status report: "qvlstatus " and one digit per display option, then the
// three theme numbers. The server uses it to know what the player sees.
// Layer: client, toolkit-free.
#pragma once

#include "foundation/fixed_string.h"

// Builds the report from the current character configuration into out (cleared first).
// voting_reminders comes from the system configuration.
void build_client_status_line(vesk_fixed_string& out, int voting_reminders);
