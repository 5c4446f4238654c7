// Custom-drawn panels never keep the keyboard focus: a panel that receives it hands it
// back to the input line through its host.
// Layer: display (toolkit). GUI thread only.
#pragma once

class panel_host;
class wxWindow;

// Walks from w through its parents: a window whose style has the bit 8 (for a frame, the
// toolkit's float-on-parent style) keeps the focus (0); reaching the top-level window
// gives the input line the focus through the host (1); a window without a top-level
// parent hands the focus to its own parent (1, or 0 without one). A null w is logged
// and gives 0.
int transfer_focus_main(wxWindow* w, panel_host& host);
