#include "display/key_event_state.h"

#include <gtk/gtk.h>

// The state is the X core protocol's mask, whose bits GDK keeps.
static_assert(GDK_SHIFT_MASK == 1 << 0 && GDK_CONTROL_MASK == 1 << 2 && GDK_MOD1_MASK == 1 << 3 &&
                  GDK_MOD5_MASK == 1 << 7,
              "GDK's modifier bits differ from the X server's");

namespace {

long keysym_at(GdkKeymap* keymap, int hardware_code, GdkModifierType state, int group) {
  guint keyval = 0;
  if (!gdk_keymap_translate_keyboard_state(keymap, guint(hardware_code), state, group,
                                           &keyval, nullptr, nullptr, nullptr)) {
    return 0;
  }
  return long(keyval);
}

}  // namespace

key_event_state current_key_event_state(int hardware_code) {
  key_event_state found;
  GdkEvent* event = gtk_get_current_event();
  if (!event) return found;
  // A key handed on from a popup is handled while its own event is the current one.
  if ((event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) &&
      event->key.hardware_keycode == hardware_code && event->key.window) {
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->key.window));
    found.known = true;
    found.modifiers = event->key.state;
    found.unshifted_keysym = keysym_at(keymap, hardware_code, GdkModifierType(0),
                                       event->key.group);
    found.shifted_keysym = keysym_at(keymap, hardware_code, GDK_SHIFT_MASK, event->key.group);
  }
  gdk_event_free(event);
  return found;
}
