/*
 * Keeps an intrusive singly linked list of animated panels headed by animation_list;
 * tick_animations walks it once per tick and unlinks each panel whose callback returns 0. Also
 * runs the border flash, a countdown of half-periods that a panel's animation_callback advances
 * through advance_flash or flash_step, drawing colours from flash_frame_color.
 */
#include "display/animation.h"

vesk_animated* animation_list = nullptr;

namespace {

constexpr int flash_half_periods = 16;
constexpr int flash_half_period_ms = 200;

}  // namespace

vesk_animated::~vesk_animated() { stop_animation(); }

bool vesk_animated::is_animated() const {
  // start_animation relies on this search to avoid linking a panel twice, which would close the
  // list into a cycle.
  for (const vesk_animated* p = animation_list; p; p = p->next_animated) {
    if (p == this) return true;
  }
  return false;
}

void vesk_animated::start_animation() {
  if (is_animated()) return;
  next_animated = animation_list;
  animation_list = this;
}

void vesk_animated::stop_animation() {
  // Walking the link pointers instead of the nodes unlinks the head and inner nodes alike.
  for (vesk_animated** link = &animation_list; *link; link = &(*link)->next_animated) {
    if (*link == this) {
      *link = next_animated;
      break;
    }
  }
  next_animated = nullptr;
}

void tick_animations(int elapsed_ms) {
  vesk_animated* panel = animation_list;
  while (panel) {
    // The successor is read first because stop_animation clears next_animated.
    vesk_animated* successor = panel->next_animated;
    if (panel->animation_callback(elapsed_ms) == 0) panel->stop_animation();
    panel = successor;
  }
}

void vesk_animated::start_flash() {
  flash_drawn = 0;
  flash_count = flash_half_periods;
  flash_elapsed = 0;
  flash_half_period = flash_half_period_ms;
  start_animation();
  // With the count just set to 16 and drawn to 0 this always holds, so the first black frame is
  // requested at once.
  if (flash_count != flash_drawn) {
    flash_drawn = flash_count;
    repaint();
  }
}

bool vesk_animated::advance_flash(int elapsed_ms) {
  flash_elapsed += elapsed_ms;
  if (flash_elapsed >= flash_half_period) {
    // One tick never advances more than one half-period.
    flash_elapsed = elapsed_ms < flash_half_period ? flash_elapsed - flash_half_period : 0;
    --flash_count;
  }
  if (flash_count == flash_drawn) return false;
  flash_drawn = flash_count;
  return true;
}

int vesk_animated::flash_step(int elapsed_ms) {
  if (advance_flash(elapsed_ms)) repaint();
  return flash_count > 0;
}

const vesk_color& vesk_animated::flash_frame_color(const vesk_color& normal) const {
  if (flash_count <= 0) return normal;
  return (flash_count & 1) ? vesk_color_white : vesk_color_black;
}
