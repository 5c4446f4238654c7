// vesk_automap: the automap without the toolkit. It decodes the server's "map" payloads
// into the 23 by 23 grid of rooms, edges and corners around the player, draws the grid
// once per payload into map_bitmap (rooms with their sector colours and speckles, walls,
// doors, diagonal passages, roads and trails, markers), runs the slide, bump and ring
// animations with their queue of waiting payloads, and paints the panel: the map image at
// its slide offset, the player's diamond and the compass whose arrows send movement words.
// The panel (display/automap_renderer.h) only shows the picture and forwards the mouse.
//
// Grid: x grows east, y south; (11, 11) is the player's room. Odd x and odd y: a room
// (sector, flags, seed, spare; seed 0 means no room); odd x, even y: a north-south edge;
// even x, odd y: an east-west edge (value in slot 4); both even: a corner with the first
// diagonal in bits 0-5 and the second in bits 16-21 of slot 4. Reads outside the grid give 0.
// Layer: display model (no toolkit). GUI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "display/bitmap.h"
#include "display/connection_phase.h"

class tag_router;
class vesk_glyph_set;

// The three colours of a sector type.
struct vesk_sector_colors {
  vesk_color dark, base, light;
};

// Mouse events the panel forwards.
enum class automap_mouse { enter, leave, left_down, other };

class vesk_automap {
public:
  static constexpr int grid = 23;
  static constexpr int min_cell_size = 5;
  // Larger cells would make a map bitmap of hundreds of megabytes.
  static constexpr int max_cell_size = 61;
  // A waiting payload keeps at most this many bytes.
  static constexpr int max_pending_payload = 4079;
  // Bytes of payload the queue holds at most; beyond, the oldest maps are dropped.
  static constexpr size_t max_pending_bytes = 64 * 1024;

  // cell_size from the configured size, raised to 5 (not made odd).
  explicit vesk_automap(int configured_cell_size);

  // "map" tag: decoded at once when nothing animates and nothing waits, else queued.
  void handle_socket_data(const char* text, int length);
  void queue_socket_data(const char* text, int length);
  // Decodes one payload, redraws the map and starts its slide and ring.
  void display_socket_data(const char* text, int length);
  // "walkfail" tag: true when the bump started (the caller beeps).
  bool walk_fail(const char* text);
  // The model's tags with the router, "map" and "walkfail"; changed hears of each map and
  // of each bump that started (bumped: the owner also beeps).
  void add_tags(tag_router& tags, std::function<void(bool bumped)> changed);
  // One 20 ms step; true when the picture changed (the caller repaints).
  bool tick();
  // Back to the empty map: slides, ring, cells, queue and catch-up cleared.
  void reset();

  void update_sizes();
  void set_cell_size(int n);  // made odd, within 5..max_cell_size
  void zoom_in();
  void zoom_out();

  // The map picture from the grid (all five layers while playing).
  void rebuild_map();
  void draw_rooms();
  void draw_walls();
  void draw_paths();
  void draw_markers();
  void draw_edge_marks();
  static vesk_sector_colors sector_color(int sector);
  // One random step of a path's wiggle state.
  static int vary_path_offset(int state, uint32_t& rng);

  // The panel's picture: target is frame_size square. font draws the compass labels (may
  // be null: no labels).
  void draw(vesk_bitmap& target, const vesk_glyph_set* font) const;
  // Direction number under panel point (px, py): 0 none, 1 east ... 8 northeast, 9 down,
  // 10 up.
  int direction_at(int px, int py) const;
  // A mouse event at panel point (px, py). Returns the movement word to send with echo
  // (null for none); *repaint tells whether the picture changed.
  const char* mouse(automap_mouse kind, int px, int py, bool* repaint);

  // Cell value i (0..4) of grid cell (x, y); 0 outside the grid.
  int32_t value(int x, int y, int i) const;
  bool room_present(int x, int y) const { return value(x, y, 2) != 0; }
  // The room's base colour, black for an absent room.
  vesk_color room_color(int x, int y) const;

  // Where the player's connection stands; unset counts as logged out.
  std::function<connection_phase()> phase;
  // Roll of 1..n for the slide step (the process-wide generator unless replaced).
  std::function<int(int)> roll;

  int catch_up = 0;
  int cell_size = 9;
  int frame_size = 0;
  int map_size = 0;
  int animating = 0;
  int slide_x = 0, slide_y = 0;
  int exits = 0;
  int compass_shown = 0;
  int hover_direction = 0;
  int ring_mode = 0;
  int ring = 0;
  int32_t cells[grid][grid][5] = {};
  std::unique_ptr<vesk_bitmap> map_bitmap;
  std::deque<std::string> pending;  // oldest first
  size_t pending_bytes = 0;

private:
  bool playing() const { return phase && phase() == connection_phase::playing; }
  void draw_compass(vesk_bitmap& target, const vesk_glyph_set* font) const;
};

// The movement word of direction number n (1..10); null otherwise.
const char* automap_direction_word(int n);
