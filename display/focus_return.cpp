#include "display/focus_return.h"

#include <wx/window.h>

#include "client/log_sink.h"
#include "display/panel_host.h"

int transfer_focus_main(wxWindow* w, panel_host& host) {
  if (!w) {
    vesk_log_at_level(2, "Error in transfer_focus_main() - null w?\n");
    return 0;
  }
  for (wxWindow* p = w; p; p = p->GetParent()) {
    if (p->GetWindowStyleFlag() & 8) return 0;
    if (p->IsTopLevel()) {
      host.focus_input_line();
      return 1;
    }
  }
  wxWindow* parent = w->GetParent();
  if (!parent) return 0;
  parent->SetFocus();
  return 1;
}
