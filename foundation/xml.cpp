/*
 * Implements a streaming XML reader and writer, each keeping a stack of open tags. The reader
 * pulls characters through get_char (getc on a FILE in vesk_xml_file_reader) with a one-character
 * push-back. read_tag skips to the next "<", reads up to ">", and pushes an opening tag or pops a
 * closing one; read_data reads an element's text and then its closing tag. The writer sends every
 * piece through put, which calls write_raw and records any failure. Its write_tag and end_tag push
 * and pop the same kind of stack, so closing tags repeat the opened names.
 */
#include "foundation/xml.h"

#include <cerrno>

#include <cstring>
#include <new>

#include "foundation/fixed_string.h"
#include "foundation/log.h"
#include "foundation/text.h"

namespace {

// Longer tag names are cut on the stacks, and closings are compared over the same length, so a cut
// name still matches. The reader's 1000-byte closing and skip buffers hold exactly this many
// characters plus the NUL.
constexpr int tag_keep = 999;  // characters of a tag kept on the stacks

void log_warning(const char* text) { vesk_log_message(text, VESK_LOG_WARNING, VESK_MODULE_XML); }
void log_misuse(const char* text) { vesk_log_message(text, VESK_LOG_MISUSE, VESK_MODULE_XML); }
void log_notice(const char* text) { vesk_log_message(text, VESK_LOG_NOTICE, VESK_MODULE_XML); }

bool printable(unsigned char c) { return c >= 32 && c <= 126; }

// File text quoted in a log line: at most 200 bytes, anything unprintable as ".".
void append_quoted(vesk_fixed_string& message, const char* text) {
  for (int i = 0; text[i] && i < 200; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    message.append(printable(c) ? char(c) : '.');
  }
}

void warn_with_text(const char* before, const char* text, const char* after) {
  vesk_fixed_string message(before);
  append_quoted(message, text);
  message.append(after);
  log_warning(message.text());
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
const char* skip_blanks(const char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

// One "name = 'value'" attribute of the header line. Returns the text after it, or null
// after a warning naming what was missing.
const char* header_attribute(const char* p, const char* name) {
  // p starts at the attribute name. Skipping the name and any blanks must reach "=", then a quote
  // of either kind closed by the same kind: version = '1.0' and encoding="x" both pass.
  p = skip_blanks(p + strlen(name));
  vesk_fixed_string message("Warning in vesk_xml_reader::check_xml_header_string(), '");
  message.append(name);
  message.append("' tag found, but no ");
  if (*p != '=') {
    message.append(name);
    message.append(".");
    log_notice(message.text());
    return nullptr;
  }
  p = skip_blanks(p + 1);
  if (*p != '"' && *p != '\'') {
    message.append("opening ");
    message.append(name);
    message.append(" quote.");
    log_notice(message.text());
    return nullptr;
  }
  // strchr looks for the opening quote character itself, so a double-quoted value may contain
  // apostrophes.
  const char* close = strchr(p + 1, *p);
  if (!close) {
    message.append("closing ");
    message.append(name);
    message.append(" quote.");
    log_notice(message.text());
    return nullptr;
  }
  return skip_blanks(close + 1);
}

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decoded byte of an entity at text (which starts with "&") and its length, or 0.
int decode_entity(const char* text, char* decoded) {
  static const struct {
    const char* name;
    char value;
  } named[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
  for (const auto& entity : named) {
    size_t length = strlen(entity.name);
    if (strncmp(text, entity.name, length) == 0) {
      *decoded = entity.value;
      return int(length);
    }
  }
  // "&#NNN;": one to three decimal digits for a byte 1..255.
  if (text[1] != '#') return 0;
  // "&#65;" reads two digits, value 65, and returns 3 + 2 = 5. "&#0;" returns 0, and so does
  // "&#1000;", where the fourth digit stands where ";" must be.
  int value = 0;
  int digits = 0;
  while (digits < 3 && text[2 + digits] >= '0' && text[2 + digits] <= '9')
    value = value * 10 + (text[2 + digits++] - '0');
  if (digits == 0 || text[2 + digits] != ';' || value < 1 || value > 255) return 0;
  *decoded = char(value);
  return 3 + digits;
}

}  // namespace

struct vesk_xml_reader::tag_node {
  char tag[tag_keep + 1];
  tag_node* next;
};

struct vesk_xml_writer::tag_node {
  char tag[tag_keep + 1];
  tag_node* next;
};

namespace {

// The reader's and the writer's stacks of open tags work alike: a node takes the tag's
// first tag_keep characters and goes on top.
template <typename node_type>
void push_tag(node_type*& stack, node_type* node, const char* tag) {
  // strncpy leaves no terminator when the source is tag_keep or more characters long, so the last
  // byte is set explicitly.
  strncpy(node->tag, tag, tag_keep);
  node->tag[tag_keep] = '\0';
  node->next = stack;
  stack = node;
}

template <typename node_type>
void free_tags(node_type*& stack) {
  while (stack) {
    node_type* next = stack->next;
    delete stack;
    stack = next;
  }
}

}  // namespace

// ---- reader ----

int vesk_xml_reader::next_char() {
  // A pushed_back of -1 means empty. The slot holds a single character, and only
  // read_block_checked and read_cdata fill it, each with a "<" they stopped at.
  if (pushed_back < 0) return get_char();
  int c = pushed_back;
  pushed_back = -1;
  return c;
}

vesk_xml_reader::~vesk_xml_reader() {
  free_tags(stack);
}

bool vesk_xml_reader::check_xml_header_string(const char* line) {
  if (!line || !word_equal(line, "<?xml")) {
    log_notice("Warning in vesk_xml_reader::check_xml_header_string(), missing opening '<?xml' "
               "tag.");
    return false;
  }
  bool got_version = false;
  bool got_encoding = false;
  const char* p = next_arg(line);
  // Attributes are read until the text ends or "?>" is reached. Any name other than version and
  // encoding refuses the whole line, and a repeated one is simply read again.
  while (p && *(p = skip_blanks(p)) && strncmp(p, "?>", 2) != 0) {
    if (strncmp(p, "version", 7) == 0) {
      p = header_attribute(p, "version");
      got_version = true;
    } else if (strncmp(p, "encoding", 8) == 0) {
      p = header_attribute(p, "encoding");
      got_encoding = true;
    } else {
      log_notice("Warning in vesk_xml_reader::check_xml_header_string(), unknown tag found.");
      return false;
    }
    if (!p) return false;
  }
  // Both attributes must be present; their values are not checked.
  if (got_version && got_encoding) return true;
  if (!got_version && !got_encoding)
    log_notice("Warning in vesk_xml_reader::check_xml_header_string(), didn't get either "
               "version or encoding.");
  else if (!got_version)
    log_notice("Warning in vesk_xml_reader::check_xml_header_string(), didn't get version.");
  else
    log_notice("Warning in vesk_xml_reader::check_xml_header_string(), didn't get encoding.");
  return false;
}

bool vesk_xml_reader::push_stack_entry(const char* text) {
  // vesk_xml_max_depth bounds the stack, so deeply nested input cannot grow it without end.
  if (open_count >= vesk_xml_max_depth) {
    log_warning("Warning in vesk_xml_reader::read_tag(), file corruption - tags nested too "
                "deep.");
    return false;
  }
  tag_node* node = new (std::nothrow) tag_node;
  if (!node) {
    vesk_log_message("Error in vesk_xml_reader::read_tag(), out of memory.", VESK_LOG_CRITICAL,
                     VESK_MODULE_XML);
    return false;
  }
  push_tag(stack, node, text);
  ++open_count;
  return true;
}

void vesk_xml_reader::pop_stack_entry(const char* text) {
  if (!text) text = "";
  const char* name = text;
  // A text without the leading "/" is warned about but still pops, and is then compared in full.
  if (*name == '/') ++name;
  else warn_with_text("Warning in vesk_xml_reader::pop_stack_entry() - got bad closing tag '", text,
                      "'?");
  if (!stack) {
    warn_with_text("Warning in vesk_xml_reader::pop_stack_entry() - closing tag '", text,
                   "' with no open tag, ignored.");
    return;
  }
  // The top node is removed whether or not the names match; a mismatch is only logged.
  tag_node* node = stack;
  stack = node->next;
  --open_count;
  if (strncmp(name, node->tag, tag_keep) != 0) {
    vesk_fixed_string message("Warning in vesk_xml_reader::pop_stack_entry() - popped tag '");
    append_quoted(message, name);
    message.append("' did not match expected tag '");
    append_quoted(message, node->tag);
    message.append("'.");
    log_warning(message.text());
  }
  delete node;
}

vesk_xml_reader::block_result vesk_xml_reader::read_block_checked(char* dest, int size,
                                                                  bool is_tag) {
  int length = 0;
  int unprintable = 0;
  int c = next_char();
  // Reads up to the next bracket or the end of the source. Characters past size - 1 are consumed
  // and dropped, so an overlong block is cut without a warning.
  while (c != -1 && c != '<' && c != '>') {
    if (length < size - 1) {
      dest[length++] = char(c);
      // Only the characters kept in dest are checked for bytes outside 32..126.
      if (!printable(static_cast<unsigned char>(c))) ++unprintable;
    }
    c = next_char();
  }
  dest[length] = '\0';
  if (c == -1) {
    log_warning("Warning in vesk_xml_reader::read_block(), file corruption - got EOF before "
                "trailing bracket.");
    return block_result::end_of_source;
  }
  if (is_tag && c == '<')
    log_warning("Warning in vesk_xml_reader::read_block(), got second open bracket?");
  if (!is_tag && c == '>')
    log_warning("Warning in vesk_xml_reader::read_block(), got second closing bracket?");
  // A block with bad bytes is left as read, without entity decoding.
  if (unprintable) {
    // The "<" of the closing tag is put back, so the next read_tag closes this element.
    if (!is_tag && c == '<') pushed_back = c;
    return block_result::bad_bytes;
  }
  compact_string(dest);
  return block_result::ok;
}

bool vesk_xml_reader::read_block(char* dest, int size, bool is_tag) {
  if (!dest) {
    log_misuse("Error in vesk_xml_reader::read_block(), NULL dest?");
    return false;
  }
  if (size < 1) {
    log_misuse("Error in vesk_xml_reader::read_block(), dest is too small?");
    return false;
  }
  block_result result = read_block_checked(dest, size, is_tag);
  if (result == block_result::bad_bytes)
    log_warning("Warning in vesk_xml_reader::read_block(), file corruption - got a byte outside "
                "32..126.");
  return result == block_result::ok;
}

bool vesk_xml_reader::skip_chunk() {
  // Consumes everything up to and including the next "<", so the following read_block begins at
  // the tag name. Any text between tags is discarded.
  for (int c = next_char(); c != -1; c = next_char()) {
    if (c == '<') return true;
    if (c == '>') log_warning("Warning in vesk_xml_reader::skip_chunk(), got closing bracket?");
  }
  return false;
}

bool vesk_xml_reader::read_tag(char* dest, int size) {
  if (!dest) {
    log_misuse("Error in vesk_xml_reader::read_tag(), NULL dest?");
    return false;
  }
  if (size < 1) {
    log_misuse("Error in vesk_xml_reader::read_tag(), dest is too small?");
    return false;
  }
  dest[0] = '\0';
  if (!skip_chunk()) return false;
  if (!read_block(dest, size, true)) return false;
  // A closing tag pops its entry and returns false, so a loop reading child tags ends at the
  // parent's closing tag. On "<a><b>1</b></a>": true for "a", true for "b", read_data takes "1"
  // and "/b", and the next read_tag pops "a" and returns false.
  if (dest[0] == '/') {
    pop_stack_entry(dest);
    return false;
  }
  return push_stack_entry(dest);
}

bool vesk_xml_reader::read_data(char* dest, int size) {
  if (!dest) {
    log_misuse("Error in vesk_xml_reader::read_data(char[]), NULL dest?");
    return false;
  }
  if (size < 1) {
    log_misuse("Error in vesk_xml_reader::read_data(char[]), dest is too small?");
    return false;
  }
  // read_block already consumed the "<" that ended the data, so the closing tag is read at once,
  // without skip_chunk.
  if (!read_block(dest, size, false)) return false;
  char closing[1000];
  // Its result is not checked: whatever was read is popped, so the element leaves the stack.
  read_block(closing, sizeof closing, true);
  pop_stack_entry(closing);
  return true;
}

bool vesk_xml_reader::read_data(int* out) {
  if (!out) {
    log_misuse("Error in vesk_xml_reader::read_data(int), NULL dest?");
    return false;
  }
  // At most 99 characters of the element's text reach text_to_int.
  char text[100];
  if (!read_data(text, sizeof text)) return false;
  if (!text_to_int(text, out)) {
    warn_with_text("Warning in vesk_xml_reader::read_data(int) - got non-number'", text, "'.");
    return false;
  }
  return true;
}

void vesk_xml_reader::skip_data() {
  if (!stack) {
    log_misuse("Error in vesk_xml_reader::skip_data() - you must read at least the opening tag "
               "before skipping data.");
    return;
  }
  // The top entry is the element whose rest is skipped, and the loop ends when a closing tag pops
  // it. After read_tag gave "a", the rest "<b>x</b></a>" pushes b, pops b, then pops a and
  // returns.
  const tag_node* remembered = stack;
  char block[1000];
  for (;;) {
    if (!skip_chunk()) {
      log_warning("Warning in vesk_xml_reader::skip_data() - unable to read chunk?");
      return;
    }
    block_result result = read_block_checked(block, sizeof block, true);
    // Comments and CDATA may span lines, so their bytes are not checked.
    if (block[0] == '!' && result != block_result::end_of_source) continue;
    if (result != block_result::ok) {
      log_warning("Warning in vesk_xml_reader::skip_data() - unable to read block?");
      return;
    }
    if (block[0] == '/') {
      // Checked before popping, because the pop deletes the node that remembered points to.
      bool done = stack == remembered;
      pop_stack_entry(block);
      if (done || !stack) return;
    } else if (!push_stack_entry(block)) {
      return;
    }
  }
}

int vesk_xml_reader::read_cdata(unsigned char* dest, int size) {
  if (!dest) {
    log_misuse("Error in vesk_xml_reader::read_cdata(), NULL dest?");
    return 0;
  }
  if (size < 1) {
    log_misuse("Error in vesk_xml_reader::read_cdata(), dest is too small?");
    return 0;
  }
  static const char header[] = "![CDATA[";
  // The header must follow the "<" directly, byte for byte, with no blanks.
  bool header_ok = skip_chunk();
  for (int i = 0; header_ok && header[i]; ++i) header_ok = next_char() == header[i];
  if (!header_ok) {
    log_warning("Warning in vesk_xml_reader::read_cdata(), did not get ![CDATA[ header.");
    return 0;
  }
  int count = 0;
  int high = -1;  // the first digit of a pair, while waiting for the second
  bool cut = false;
  int c = next_char();
  for (; c != -1 && c != '<' && c != '>'; c = next_char()) {
    // Bytes that are not hex digits, such as the newlines write_cdata puts in, are skipped, and
    // both letter cases count.
    int digit = hex_value(c);
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      // Each pair gives one byte, high digit first, so "3f" gives 0x3f. Bytes past size are
      // flagged as cut and not stored, so count never exceeds size.
      if (count < size) dest[count++] = static_cast<unsigned char>(high * 16 + digit);
      else cut = true;
      high = -1;
    }
  }
  if (c == -1) log_warning("Warning in vesk_xml_reader::read_cdata(), unterminated CDATA.");
  if (high >= 0)
    log_warning("Warning in vesk_xml_reader::read_cdata(), odd number of hexadecimal digits, "
                "last one dropped.");
  if (cut) log_warning("Warning in vesk_xml_reader::read_cdata(), data cut to fit the buffer.");
  // A "<" that ended the data starts the next tag; put it back for skip_data.
  if (c == '<') pushed_back = c;
  // Consumes the rest of the element, including its closing tag, using the stack entry read_tag
  // pushed before this call.
  skip_data();
  return count;
}

void vesk_xml_reader::compact_string(char* text) {
  if (!text) return;
  // Rewrites the text in place. out never overtakes in, because every decoded entity is at least
  // four characters long and becomes one.
  char* out = text;
  for (const char* in = text; *in;) {
    if (*in != '&') {
      *out++ = *in++;
      continue;
    }
    char decoded;
    int length = decode_entity(in, &decoded);
    if (length == 0) {
      // An unknown "&" sequence is copied as it stands.
      log_warning("Warning in vesk_xml_reader::compact_string(), unknown '&' conversion found?");
      *out++ = *in++;
      continue;
    }
    *out++ = decoded;
    in += length;
  }
  *out = '\0';
}

vesk_xml_file_reader::vesk_xml_file_reader(FILE* file) : file(file) {
  if (!file)
    vesk_log_message("Error in vesk_xml_file_reader::vesk_xml_file_reader(), NULL file handle.",
                     VESK_LOG_CRITICAL, VESK_MODULE_XML);
}

int vesk_xml_file_reader::get_char() {
  // A null file reads as an immediate end of source, so every read stops at once.
  if (!file) return -1;
  int c = getc(file);
  return c == EOF ? -1 : c;
}

// ---- writer ----

vesk_xml_writer::~vesk_xml_writer() {
  free_tags(stack);
}

bool vesk_xml_writer::put(const char* text) {
  if (write_raw(text)) return true;
  // write_failed is never cleared here, so a single failed write marks the whole output.
  write_failed = true;
  return false;
}

bool vesk_xml_writer::put_escaped(const char* text, bool keep_ampersand) {
  // Escaped in pieces so any length of text needs no allocation.
  char piece[512];
  int length = 0;
  bool ok = true;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    // Flushes before the piece could overflow. The longest addition, "&#255;" plus snprintf's NUL,
    // takes 7 bytes, and a flush happens once length passes 504.
    if (length > int(sizeof piece) - 8) {
      piece[length] = '\0';
      // put comes before && ok, so later pieces are still written after a failed one.
      ok = put(piece) && ok;
      length = 0;
    }
    const char* entity = nullptr;
    if (*p == '<') entity = "&lt;";
    else if (*p == '>') entity = "&gt;";
    else if (*p == '&' && !keep_ampersand) entity = "&amp;";
    if (entity) {
      memcpy(piece + length, entity, strlen(entity));
      length += int(strlen(entity));
    } else if (printable(*p)) {
      piece[length++] = char(*p);
    } else {
      // Bytes outside 32..126 become decimal entities, "&#9;" for a tab, which compact_string
      // decodes back to the same byte.
      length += snprintf(piece + length, 8, "&#%d;", int(*p));
    }
  }
  piece[length] = '\0';
  return (length == 0 || put(piece)) && ok;
}

bool vesk_xml_writer::write_indent() {
  bool ok = true;
  // Two spaces per open tag.
  for (int i = 0; i < open_count; ++i) ok = put("  ") && ok;
  return ok;
}

bool vesk_xml_writer::write_newline() { return put("\n"); }

bool vesk_xml_writer::write_header() {
  return put("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n");
}

bool vesk_xml_writer::put_opening(const char* tag, const char* attributes) {
  bool ok = write_indent();
  ok = put("<") && ok;
  ok = put_escaped(tag, false) && ok;
  if (attributes) {
    ok = put(" ") && ok;
    ok = put_escaped(attributes, true) && ok;
  }
  return ok;
}

bool vesk_xml_writer::write_tag(const char* tag, bool is_block, const char* attributes) {
  if (!tag) {
    log_misuse("Error in vesk_xml_writer::write_tag(), NULL tag.");
    return false;
  }
  // The node is allocated before anything is written, so an out-of-memory refusal writes nothing.
  tag_node* node = new (std::nothrow) tag_node;
  if (!node) {
    vesk_log_message("Error in vesk_xml_writer::write_tag(), out of memory.", VESK_LOG_CRITICAL,
                     VESK_MODULE_XML);
    write_failed = true;
    return false;
  }
  bool ok = put_opening(tag, attributes);
  ok = put(is_block ? ">\n" : ">") && ok;
  // Pushed even when a write failed, so the stack follows the caller's calls and end_tag still has
  // a name to close.
  push_tag(stack, node, tag);
  ++open_count;
  return ok;
}

bool vesk_xml_writer::write_string(const char* text) {
  if (!text) {
    log_misuse("Error in vesk_xml_writer::write_string(), NULL data.");
    return false;
  }
  return put_escaped(text, false);
}

bool vesk_xml_writer::end_tag(const char* tag, bool indent) {
  // Decremented first, so the closing tag gets the same indent as its opening.
  if (open_count > 0) --open_count;
  bool ok = true;
  if (indent) ok = write_indent();
  ok = put("</") && ok;
  if (!stack) {
    log_misuse("Error in vesk_xml_writer::end_tag(), tag stack empty.");
    // With no open tag, a placeholder name is written so the output shows the unmatched close.
    ok = put("_BOGUS_ENDING_TAG_") && ok;
  } else {
    tag_node* node = stack;
    stack = node->next;
    if (tag && strncmp(tag, node->tag, tag_keep) != 0)
      log_warning("Warning in vesk_xml_writer::end_tag(), tried to close wrong tag.");
    // The name written comes from the stack, not from tag. tag is only compared, and a mismatch is
    // logged while the stack's element is still the one closed.
    ok = put_escaped(node->tag, false) && ok;
    delete node;
  }
  return put(">\n") && ok;
}

bool vesk_xml_writer::write_empty_tag(const char* tag, const char* attributes) {
  if (!tag) {
    log_misuse("Error in vesk_xml_writer::write_empty_tag(), NULL tag.");
    return false;
  }
  bool ok = put_opening(tag, attributes);
  // No node is pushed, since the element is already closed.
  return put(" />\n") && ok;
}

bool vesk_xml_writer::write_cdata(const unsigned char* bytes, int count) {
  if (count < 0 || (!bytes && count > 0)) {
    log_misuse("Error in vesk_xml_writer::write_cdata(), NULL data.");
    return false;
  }
  static const char digits[] = "0123456789abcdef";
  bool ok = put("<![CDATA[\n");
  // Room for 32 bytes as 64 hex digits, the newline and the NUL. Bytes {0x3f, 0xa0} give the
  // single row "3fa0", and a count of 0 writes only the opening and closing lines.
  char row[32 * 2 + 2];
  for (int start = 0; start < count; start += 32) {
    int length = 0;
    for (int i = start; i < count && i < start + 32; ++i) {
      row[length++] = digits[bytes[i] >> 4];
      row[length++] = digits[bytes[i] & 15];
    }
    row[length++] = '\n';
    row[length] = '\0';
    ok = put(row) && ok;
  }
  return put("]]>\n") && ok;
}

vesk_xml_file_writer::vesk_xml_file_writer(FILE* file) : file(file) {
  if (!file)
    vesk_log_message("Error in vesk_xml_file_writer::vesk_xml_file_writer(), NULL file handle.",
                     VESK_LOG_CRITICAL, VESK_MODULE_XML);
}

bool vesk_xml_file_writer::write_raw(const char* text) {
  if (!file || !text) return false;
  // errno is cleared so the stored cause comes from this fputs, which returns a non-negative value
  // on success and EOF on error.
  errno = 0;
  if (fputs(text, file) >= 0) return true;
  // Only the first cause is kept: later writes fail on the stream's error flag alone.
  if (!error) error = errno;
  return false;
}
