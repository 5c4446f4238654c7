// The XML reader and writer of the configuration files: a small dialect of elements that
// hold either text or other elements, the entities "&lt;", "&gt;" and "&amp;", numeric
// references "&#NNN;" for bytes outside 32..126, CDATA holding raw bytes as hexadecimal
// rows, and an optional header line.
// Layer: foundation (libc only). Diagnostics go to vesk_log_message with module 6.
//
// The reader pulls one tag or one element text at a time and keeps a stack of the open
// tags; the caller decides what each tag means. Malformed input never stops it: every
// failure is a false result and a log line, and the caller decides whether to go on.
// The writer indents two spaces per open tag and escapes what it writes, so it never
// writes a file that the reader refuses. Both work on a caller's standard-I/O file that
// the caller opens and closes (atomic_file.h gives a safe save).
//
// Threads: an object belongs to the thread that uses it; there is no shared state.
#pragma once

#include <cstdio>

// Open tags nested deeper than this are refused, bounding what a hostile file can make
// the reader hold.
constexpr int vesk_xml_max_depth = 256;

class vesk_xml_reader {
public:
  vesk_xml_reader() = default;
  vesk_xml_reader(const vesk_xml_reader&) = delete;
  vesk_xml_reader& operator=(const vesk_xml_reader&) = delete;

  // The next byte of the source as 0..255, or -1 at the end.
  virtual int get_char() = 0;
  virtual ~vesk_xml_reader();

  // Checks a header line (read by the caller with fget_line): "<?xml", then "version" and
  // "encoding" with quoted values in either order, up to "?>". Warns and gives false for
  // anything else.
  static bool check_xml_header_string(const char* line);

  // Skips to the next tag and reads it into dest. An opening tag (anything not starting
  // with "/", comments and declarations included) is pushed and gives true; a closing tag
  // is popped and gives false; the end of the source gives false.
  bool read_tag(char* dest, int size);
  // Reads the element text (cut to size-1 bytes, entities decoded), then reads and pops
  // the closing tag. False when the text held a byte outside 32..126 or the source ended;
  // the closing tag is then left unread.
  bool read_data(char* dest, int size);
  // The same for a decimal number; false with a warning for text that is no int.
  bool read_data(int* out);
  // Skips everything up to and including the closing tag of the innermost open element.
  void skip_data();
  // Reads a CDATA section of hexadecimal pairs into at most size bytes, then skips to the
  // end of the innermost open element. Returns the number of bytes.
  int read_cdata(unsigned char* dest, int size);
  // Reads up to the next "<" or ">" (consumed), keeping at most size-1 bytes. False at
  // the end of the source or when a kept byte lies outside 32..126 (then not decoded).
  bool read_block(char* dest, int size, bool is_tag);
  // Reads up to the next "<" (true) or the end (false).
  bool skip_chunk();
  // Decodes the entities in place; an unknown "&" stays as it is, with a warning.
  static void compact_string(char* text);
  // Closes the innermost open tag; warns when text is not its closing tag.
  void pop_stack_entry(const char* text);
  // Number of open tags.
  int depth() const { return open_count; }

private:
  enum class block_result { ok, end_of_source, bad_bytes };
  struct tag_node;
  block_result read_block_checked(char* dest, int size, bool is_tag);
  bool push_stack_entry(const char* text);
  int next_char();  // get_char after a byte put back
  tag_node* stack = nullptr;
  int open_count = 0;
  int pushed_back = -1;
};

// Reads a standard-I/O file it does not own. A null file behaves as an empty source.
class vesk_xml_file_reader : public vesk_xml_reader {
public:
  explicit vesk_xml_file_reader(FILE* file);
  int get_char() override;

private:
  FILE* file;
};

class vesk_xml_writer {
public:
  vesk_xml_writer() = default;
  vesk_xml_writer(const vesk_xml_writer&) = delete;
  vesk_xml_writer& operator=(const vesk_xml_writer&) = delete;

  // Writes text unchanged; false when it could not be written.
  virtual bool write_raw(const char* text) = 0;
  virtual ~vesk_xml_writer();

  // Every call returns false when something it wrote failed; failed() stays true after
  // the first failure, so a saver may check once at the end.
  bool write_header();  // <?xml version="1.0" encoding="ISO-8859-1"?> and "\n"
  // Indentation, "<", the escaped tag, " " and the attributes when given, then ">\n" for
  // a block or ">" for a text element; the tag is pushed. Attributes are written as
  // given, except that "<", ">" and bytes outside 32..126 become numeric references.
  bool write_tag(const char* tag, bool is_block, const char* attributes = nullptr);
  // "<", ">", "&" and bytes outside 32..126 escaped, every other byte unchanged.
  bool write_string(const char* text);
  // Closes the innermost open tag (its name is written; a different tag given is a
  // warning), indented when asked.
  bool end_tag(const char* tag, bool indent);
  bool write_empty_tag(const char* tag, const char* attributes = nullptr);  // " />\n"
  // "<![CDATA[\n", rows of 32 bytes as lowercase hexadecimal pairs, "]]>\n".
  bool write_cdata(const unsigned char* bytes, int count);
  bool write_indent();
  bool write_newline();

  bool failed() const { return write_failed; }
  int depth() const { return open_count; }

private:
  struct tag_node;
  bool put(const char* text);
  bool put_escaped(const char* text, bool keep_ampersand);
  // Indentation, "<", the escaped tag and the attributes after a " " when given.
  bool put_opening(const char* tag, const char* attributes);
  tag_node* stack = nullptr;
  int open_count = 0;
  bool write_failed = false;
};

// Writes to a standard-I/O file it does not own. With a null file nothing is written and
// every call fails.
class vesk_xml_file_writer : public vesk_xml_writer {
public:
  explicit vesk_xml_file_writer(FILE* file);
  bool write_raw(const char* text) override;
  // errno of the first write that failed, 0 while none did (or when it set none).
  int write_error() const { return error; }

private:
  FILE* file;
  int error = 0;
};
