// vesk_embedded_window: the base of every custom-drawn panel. A borderless child window that
// keeps its whole picture in a backing vesk_bitmap of its own size. On paint it lets the
// panel bring the bitmap up to date (draw) and copies to the screen only the area the
// toolkit asks for, less the parts its shown child windows cover; a hidden panel, or one
// whose asked-for area lies wholly under its children, draws nothing. Panels never lay themselves out:
// their owner places them with set_position_and_size or set_size, and the panel reacts in
// size_changed. State changes end in repaint(); drawing happens only in the paint handler.
// It also carries the animation-list membership and the border flash (display/animation.h).
// Layer: display (toolkit). GUI thread only.
#pragma once

#include <wx/window.h>

#include <memory>
#include <vector>

#include "display/animation.h"
#include "display/bitmap.h"
#include "display/toolkit_bitmap.h"

class vesk_embedded_window : public wxWindow, public vesk_animated {
public:
  // The bitmap gets the given size with each side raised to at least 1.
  vesk_embedded_window(wxWindow* parent, wxWindowID id, const wxString& name,
                       const wxPoint& position, const wxSize& size, long style);
  // Leaves the waiting list.
  ~vesk_embedded_window() override;

  // Called after the owner gave a position or size; new_bitmap tells whether the backing
  // bitmap was replaced (its old picture is gone).
  virtual void size_changed(bool new_bitmap) = 0;
  // Paints the whole panel into the target, which is always the backing bitmap.
  virtual void draw(vesk_bitmap& target) = 0;
  // What the draw calls since the last paint changed in the bitmap; panels that draw only
  // what changed say so, the others changed everything.
  virtual vesk_bitmap_damage take_damage() { return vesk_bitmap_damage(); }
  // Panels that animate override this; the base only logs the misuse and leaves the list.
  int animation_callback(int elapsed_ms) override;
  // Sides below 1 are raised to 1. The bitmap is replaced only when the size changes.
  virtual void set_position_and_size(int x, int y, int width, int height);
  virtual void set_size(int width, int height);
  // Lays the panel out again as if its picture were new.
  virtual void redo_layout();

  // A panel that is not on screen for long (a hidden popup) need not hold its picture:
  // release_pixels frees the backing bitmap (a 1 x 1 one stands in) and the copy on the
  // display's side, and until restore_pixels no new size makes a bitmap; restore_pixels
  // makes one of the panel's size and lays the panel out as after a new bitmap.
  void release_pixels();
  void restore_pixels();
  bool pixels_released() const { return released; }
  // Bytes of the backing bitmap.
  size_t pixel_bytes() const;

  void Refresh(bool erase_background = true, const wxRect* rect = nullptr) override;
  // A repaint of the whole panel without erasing the background. Requests made before the
  // panel is painted again add nothing, so a panel paints at most once per batch of them.
  // A paced panel asked again within paced_ticks ticks of its last repaint waits for the
  // tick that makes up the distance.
  void repaint() override;

  // Pacing, for the text panes that every batch of game text changes: while text keeps
  // coming, such a pane paints at most every other tick, however much arrived, and draws
  // only the lines that are still on screen by then; text arriving after a quiet tick is
  // shown at once. Panes are paced only while the ticks run (release_paced_repaints).
  static constexpr int paced_ticks = 2;
  void set_paced(bool on) { paced = on; }
  // A paced repaint is waiting for its tick.
  bool repaint_waiting() const { return waiting; }
  // A repaint is asked of the toolkit and not yet painted (further ones join it).
  bool repaint_asked() const { return repaint_pending; }
  // Once per tick, from the main window's tick: counts the tick and asks for the waiting
  // repaints that are due.
  static void release_paced_repaints();
  // The ticks stopped (their window went): the waiting repaints are asked for, and nothing
  // is paced until the ticks run again.
  static void end_pacing();

  // The part of the toolkit's update area this panel shows itself: less what its shown
  // child windows cover.
  wxRegion own_update_region() const;

  // Paint events that drew the panel, and repaints it asked of the toolkit (for measuring:
  // the toolkit also paints on its own, when a window is exposed).
  int paint_count() const { return paints; }
  int repaint_request_count() const { return requests; }

  std::unique_ptr<vesk_bitmap> backing_bitmap;

protected:
  // A waiting repaint was just asked for; panels bring along what waited with it.
  virtual void paced_repaint_released() {}

private:
  void paint_handler(wxPaintEvent& event);
  void erase_background_handler(wxEraseEvent& event);
  void size_handler(wxSizeEvent& event);
  // Replaces the bitmap when its size differs from the new one; true when it did.
  bool resize_bitmap(int width, int height);

  // Asks the toolkit for the repaint and notes the tick.
  void ask_for_repaint();
  // Asks for the repaints of panels taken off the waiting list.
  static void release(const std::vector<vesk_embedded_window*>& panels);

  vesk_screen_copy screen;
  bool released = false;
  bool repaint_pending = false;  // a whole-panel repaint is asked for and not yet painted
  bool paced = false;
  bool waiting = false;          // a paced repaint waits in the waiting list
  long long asked_tick = -paced_ticks;  // tick of the last repaint asked of the toolkit
  int paints = 0;
  int requests = 0;
};

// The same for every panel in a window and below it: parents before their children, so a
// restored parent lays out children that make their pictures after.
void release_panel_pixels(wxWindow& root);
void restore_panel_pixels(wxWindow& root);
size_t panel_pixel_bytes(const wxWindow& root);
