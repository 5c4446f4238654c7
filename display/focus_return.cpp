#include "display/focus_return.h"

#include <wx/frame.h>

#include "display/panel_host.h"
#include "foundation/log.h"

int transfer_focus_main(wxWindow* w, panel_host* host) {
  if (!w) {
    vesk_log_at_level(2, "Error in transfer_focus_main() - null w?\n");
    return 0;
  }
  for (wxWindow* at = w; at; at = at->GetParent()) {
    // Only top-level windows are asked: in other windows the same bit means something
    // else (a vertical scrollbar's style has it).
    if (at->IsTopLevel() && (at->GetWindowStyleFlag() & wxFRAME_FLOAT_ON_PARENT)) return 0;
    if (host && dynamic_cast<panel_host*>(at) == host) {
      host->return_focus_to_input();
      return 1;
    }
  }
  wxWindow* parent = w->GetParent();
  if (!parent) return 0;
  parent->SetFocus();
  return 1;
}
