// vesk_output_pane: what the client's session needs of a text pane that server text can
// be sent to (the main display, or a popup's display while output is diverted to it).
// The session decides where text goes; the pane shows it. vesk_ansi_display implements it.
// Layer: display model (no toolkit). GUI thread only.
#pragma once

class vesk_output_pane {
public:
  virtual ~vesk_output_pane() = default;

  // Server text, through the pane's escape parser.
  virtual void display_socket_data(const char* bytes, int length) = 0;
  // Client text in the current colours, and the default colours back.
  virtual void write_text(const char* text) = 0;
  virtual void reset_color() = 0;
  // The escape parser back to plain text, dropping a sequence that was cut off.
  virtual void reset_stream() = 0;
  // After a batch of output: the text repainted, the scrollbar updated.
  virtual void refresh_display() = 0;
  // The frame and the text repainted.
  virtual void repaint_display() = 0;
  // The first line shown, and a move there.
  virtual int get_scroll_position() const = 0;
  virtual void set_scroll_position(int top_line) = 0;
  virtual void scroll_to_end() = 0;
  // A diversion: the pane stops drawing and forgets its text; drawing again from the
  // text collected since.
  virtual void suspend_updates() = 0;
  virtual void clear() = 0;
  virtual void resume_updates() = 0;
  // A colour flash of the background: "start target duration [target duration]..."
  // (colours as RRGGBB, durations in 20 ms ticks).
  virtual void start_colorflash(const char* text) = 0;
};
