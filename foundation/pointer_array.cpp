/*
 * Grows vesk_pointer_array by doubling, moving the entries from the inline slots to the heap on
 * the first overflow, and shifts later entries down on removal so order is kept.
 */
#include "foundation/pointer_array.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/log.h"

vesk_pointer_array::~vesk_pointer_array() {
  // Only a heap array is freed; the inline slots belong to the object.
  if (items != inline_slots) free(items);
}

void vesk_pointer_array::add(void* pointer) {
  if (count == capacity) {
    // On the 65th add, capacity goes from 64 to 128.
    size_t bytes = sizeof(void*) * static_cast<size_t>(capacity) * 2;
    void** grown = static_cast<void**>(malloc(bytes));
    // One retry before the process exits.
    if (!grown) grown = static_cast<void**>(malloc(bytes));
    if (!grown) {
      vesk_log_messagef(VESK_LOG_CRITICAL, VESK_MODULE_STRINGS,
                        "Error in vesk_pointer_array::add(), unable to grow to %d entries.  "
                        "Exiting.", capacity * 2);
      exit(1);
    }
    memcpy(grown, items, sizeof(void*) * static_cast<size_t>(count));
    if (items != inline_slots) free(items);
    items = grown;
    capacity *= 2;
  }
  items[count++] = pointer;
}

void vesk_pointer_array::remove_at(int index) {
  if (index < 0 || index >= count) return;
  memmove(items + index, items + index + 1, sizeof(void*) * static_cast<size_t>(count - index - 1));
  --count;
}
