// Custom-drawn panels never keep the keyboard focus: a panel that receives it hands it
// back to the input line through its host.
// Layer: display (toolkit). GUI thread only.
#pragma once

class panel_host;
class wxWindow;

// Walks from w through its parents. A top-level window floating on its parent (a popup)
// keeps the focus: 0 (the map's frame and the popups hand the keys typed there to their
// parent, display/frame.h). Reaching the host's own window (a window that is the host)
// hands the focus back to the input line through the host: 1. A window outside the host's
// window gives the focus to w's parent (1), or to nobody when w has none (0). A null w is
// logged and gives 0; a null host is nobody's window.
int transfer_focus_main(wxWindow* w, panel_host* host);
