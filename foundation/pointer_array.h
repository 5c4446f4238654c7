// A growable array of pointers that keeps its first 64 entries inline.
// Layer: foundation (libc). No lock; one thread at a time.
#pragma once

class vesk_pointer_array {
public:
  static constexpr int inline_capacity = 64;

  vesk_pointer_array() = default;
  ~vesk_pointer_array();
  vesk_pointer_array(const vesk_pointer_array&) = delete;
  vesk_pointer_array& operator=(const vesk_pointer_array&) = delete;

  // Appends; an add that finds the array full first doubles the capacity and moves the
  // entries to a heap array. When the heap is exhausted after one retry, the process ends
  // with status 1.
  void add(void* pointer);
  // Removes the entry at index, moving the later ones down; a bad index is ignored.
  void remove_at(int index);

  int get_count() const { return count; }
  int get_capacity() const { return capacity; }
  void* operator[](int index) const { return items[index]; }
  bool is_inline() const { return items == inline_slots; }

private:
  void* inline_slots[inline_capacity] = {};
  void** items = inline_slots;
  int capacity = inline_capacity;
  int count = 0;
};
