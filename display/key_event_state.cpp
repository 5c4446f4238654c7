#include "display/key_event_state.h"

#include <gtk/gtk.h>

#include <cstring>

#include <gdk/gdkx.h>
#include <X11/XKBlib.h>

// The state is the X core protocol's mask, whose bits GDK keeps.
static_assert(GDK_SHIFT_MASK == 1 << 0 && GDK_CONTROL_MASK == 1 << 2 && GDK_MOD1_MASK == 1 << 3 &&
                  GDK_MOD5_MASK == 1 << 7,
              "GDK's modifier bits differ from the X server's");

key_event_state current_key_event_state(int hardware_code) {
  key_event_state found;
  GdkEvent* event = gtk_get_current_event();
  if (!event) return found;
  // A key handed on from a popup is handled while its own event is the current one.
  if ((event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) &&
      event->key.hardware_keycode == hardware_code && event->key.window) {
    found.known = true;
    found.modifiers = event->key.state;
  }
  gdk_event_free(event);
  return found;
}

bool key_place_name(int hardware_code, char* name) {
  name[0] = '\0';
  GdkDisplay* display = gdk_display_get_default();
  // X key codes run from 8 to 255.
  if (!display || !GDK_IS_X11_DISPLAY(display) || hardware_code < 8 || hardware_code > 255) {
    return false;
  }
  gdk_x11_display_error_trap_push(display);
  Display* x_display = GDK_DISPLAY_XDISPLAY(display);
  // The map without its parts gives the key code range the names are read for.
  XkbDescPtr keyboard = XkbGetMap(x_display, 0, XkbUseCoreKbd);
  if (keyboard && XkbGetNames(x_display, XkbKeyNamesMask, keyboard) == Success &&
      keyboard->names && keyboard->names->keys &&
      hardware_code >= keyboard->min_key_code && hardware_code <= keyboard->max_key_code) {
    // A name fills its XkbKeyNameLength bytes without a NUL when it is that long.
    memcpy(name, keyboard->names->keys[hardware_code].name, XkbKeyNameLength);
    name[XkbKeyNameLength] = '\0';
  }
  if (keyboard) XkbFreeKeyboard(keyboard, 0, True);
  gdk_x11_display_error_trap_pop_ignored(display);
  return name[0] != '\0';
}
