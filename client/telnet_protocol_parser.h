// The stream parser that every byte of game text passes through before it is shown.
// It strips the telnet commands the server uses (IAC with a command and an option),
// turns BEL into a bell, drops NUL bytes, and on the packet link cuts the ";"-escaped
// tags out of the text:
//   ";;"                              a literal ";"
//   ";t" name ";"                     a tag without data
//   ";s" name ";" data ";e" name ";"  a tag with data (the data ends at its first ";")
// Plain text, tags, echo changes and bells go out, in stream order, through a
// telnet_parser_sink that the game session implements. The parser keeps its state between
// calls, so a command or a tag may be split across any number of chunks; text never waits
// in it between calls. Names are capped at 63 characters and tag data at 14999, so a tag
// that never ends cannot grow memory.
// Layer: client_core (no toolkit). GUI thread only, like the connection that feeds it.
#pragma once

// What the parser produces. Every call of process_tagged_rx_text or process_rx_text is
// bracketed by begin_server_output and end_server_output, so the displays repaint once
// per received chunk.
class telnet_parser_sink {
public:
  virtual ~telnet_parser_sink() = default;
  virtual void begin_server_output() = 0;
  // One run of plain text, 1 to 10000 bytes, valid only during the call.
  virtual void server_output(const char* bytes, int count) = 0;
  // One complete tag: its name and its data (both NUL-terminated; a bare tag has the
  // data "" and the length 0). The length counts the data's bytes after carriage
  // returns were removed.
  virtual void process_tagged_data(const char* tag, const char* data, int length) = 0;
  virtual void hide_input() = 0;  // IAC DONT ECHO: the server asks for a password
  virtual void show_input() = 0;  // IAC DO ECHO
  virtual void ring_bell() = 0;   // BEL in the text
  virtual void end_server_output() = 0;
};

class telnet_protocol_parser {
public:
  static constexpr int max_name_length = 63;    // a longer tag name is rejected
  static constexpr int max_data_length = 14999;  // longer tag data is discarded
  static constexpr int max_run_length = 10000;   // plain text is handed on in runs this long

  // The sink must outlive the parser.
  explicit telnet_protocol_parser(telnet_parser_sink* sink);

  // Back to plain text with no tag open; before every new connection.
  void reset();

  // The packet link: telnet commands, BEL and tags.
  void process_tagged_rx_text(const char* bytes, int length);

  // The TLS text link: telnet commands and BEL only; ";" is an ordinary character.
  void process_rx_text(const char* bytes, int length);

  // 1 text, 10 after IAC, 11 telnet option, 20 after ";", 21 start-tag name,
  // 22 end-tag name, 23 tag data, 30 bare-tag name.
  int state() const { return parser_state; }

private:
  class text_run;

  void process(const char* bytes, int length, bool tagged);
  // at: the byte after a ";" in the chunk being parsed.
  void after_semicolon(const char* at, text_run& run, const char* chunk, int chunk_length);
  // Adds a byte to a tag name being read; a name grown past max_name_length is logged as
  // too long (kind "qvs", "qve" or "qvt"), dropped, and the parser goes back to text.
  void add_name_byte(char* name, int& length, unsigned char b, const char* kind);
  void start_tag_name_byte(unsigned char b);
  void end_tag_name_byte(unsigned char b);
  void tag_data_byte(unsigned char b);
  void bare_tag_name_byte(unsigned char b);
  void begin_tag();

  telnet_parser_sink* sink;
  int parser_state = 1;
  unsigned char verb = 0;             // the telnet command byte that followed IAC
  // Names and data are kept with their lengths and a NUL after them; a name may hold a
  // NUL byte from the stream, so emptiness is a length of 0.
  char start_tag[max_name_length + 2];  // name of the open tag
  int start_tag_length = 0;
  char end_tag[max_name_length + 2];    // name of the closing tag being read
  int end_tag_length = 0;
  char tag_data[max_data_length + 2];   // data of the open tag
  int data_length = 0;
};
