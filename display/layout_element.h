// vesk_layout_element: a non-window element that places a group of child buttons inside a
// rectangle of its parent window (the channel window, the direction pad, the function-key
// bar, the hint buttons, the popup manager). It owns nothing visible; its child buttons
// live in the parent window and go with it.
// Layer: display (toolkit types only through the parent pointer). GUI thread only.
#pragma once

class wxWindow;

class vesk_layout_element {
public:
  explicit vesk_layout_element(wxWindow* parent) : parent(parent) {}
  vesk_layout_element(const vesk_layout_element&) = delete;
  vesk_layout_element& operator=(const vesk_layout_element&) = delete;
  // Child buttons are not deleted here: they belong to the parent window.
  virtual ~vesk_layout_element() = default;

  // Shows or hides every child window.
  virtual void show(bool visible) = 0;
  // Places the child windows inside the rectangle.
  virtual void layout(int x, int y, int width, int height) = 0;
  // Renders the child buttons again after a theme or font change.
  virtual void redraw() = 0;

  // Stores the rectangle, then lays out in it.
  void set_geometry(int new_x, int new_y, int new_width, int new_height) {
    x = new_x;
    y = new_y;
    width = new_width;
    height = new_height;
    layout(x, y, width, height);
  }
  // Stores the flag, then shows or hides.
  void set_visible(bool shown) {
    visible = shown;
    show(shown);
  }

  int x = 0;
  int y = 0;
  int width = 10;
  int height = 10;
  int visible = 1;
  wxWindow* parent;
};
