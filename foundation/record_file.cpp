/*
 * Reads and writes a line-based text format on a caller's FILE, one character at a time through
 * getc and ungetc. The field readers fill caller buffers, and fget_block and fget_dblock parse up
 * to twelve numbers of one line through read_block. Records of type extra_desc come from one bulk
 * pool behind a mutex and hold their texts as heap copies. fget_extra_list and
 * fget_name_value_list build linked lists of them from "#" tags, and fput_extra_list writes them
 * back ending with "#end". Number arrays go out as numbered rows of ten and come back one row at a
 * time.
 */
#include "foundation/record_file.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "foundation/fixed_string.h"
#include "foundation/library_hooks.h"
#include "foundation/log.h"
#include "foundation/pool.h"
#include "foundation/text.h"

namespace {

void log_error(const char* text) { vesk_log_message(text, VESK_LOG_ERROR, VESK_MODULE_STRINGS); }
void log_misuse(const char* text) {
  vesk_log_message(text, VESK_LOG_MISUSE, VESK_MODULE_STRINGS);
}

// Checks the arguments every buffer reader shares; names the function in the complaint.
bool buffer_arguments_ok(const char* function, FILE* file, char* buffer, int size) {
  // The checks run in order, so with a null file and a null buffer only the file is named in the
  // log line.
  const char* complaint = nullptr;
  if (!file) complaint = "NULL file";
  else if (!buffer) complaint = "NULL buffer";
  else if (size < 1) complaint = "buffer too small";
  if (!complaint) return true;
  vesk_fixed_string message("Error in ");
  message.append(function);
  message.append("(), ");
  message.append(complaint);
  message.append(".");
  log_misuse(message.text());
  // A buffer that is usable is emptied even though another argument was bad, so a caller that
  // ignores the 0 result reads an empty string rather than stale text.
  if (buffer && size >= 1) buffer[0] = '\0';
  return false;
}

// The overflow warning: the complaint, then the kept text as a message of its own.
void warn_overflow(const char* function, const char* text) {
  vesk_fixed_string message("Warning in ");
  message.append(function);
  message.append("(), string overflow.  String was:");
  log_error(message.text());
  log_error(text);
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

enum class number_result { ok, no_number, end_of_file };

// A "%20d" conversion that cannot overflow: blanks (line ends included) are skipped, then
// at most 20 characters of sign and digits are taken; the value is clamped to int.
number_result read_int_field(FILE* file, int* value) {
  // Skipping blanks includes line ends, so a field may start on a following line; read_block stops
  // a block only when a line end comes directly where a field would start.
  int c = getc(file);
  while (c != EOF && is_blank(c)) c = getc(file);
  if (c == EOF) return number_result::end_of_file;
  char field[24];
  int length = 0;
  if (c == '+' || c == '-') {
    field[length++] = char(c);
    c = getc(file);
  }
  while (c != EOF && is_digit(c) && length < 20) {
    field[length++] = char(c);
    c = getc(file);
  }
  if (c != EOF) ungetc(c, file);
  field[length] = '\0';
  // A lone sign or an empty field is no number; the character that stopped the scan has been
  // pushed back, but a lone sign stays consumed.
  if (length == 0 || !is_digit(field[length - 1])) return number_result::no_number;
  errno = 0;
  long long parsed = strtoll(field, nullptr, 10);
  // Twenty digits can exceed long long, which strtoll reports as ERANGE; either way the value is
  // clamped by the field's sign. Example: "3000000000" becomes INT_MAX and "-3000000000" becomes
  // INT_MIN, each with one warning.
  if (errno == ERANGE || parsed > INT_MAX || parsed < INT_MIN) {
    log_error("Warning in fget_block(), number out of range, clamped.");
    parsed = field[0] == '-' ? INT_MIN : INT_MAX;
  }
  *value = int(parsed);
  return number_result::ok;
}

number_result read_double_field(FILE* file, double* value) {
  int c = getc(file);
  while (c != EOF && is_blank(c)) c = getc(file);
  if (c == EOF) return number_result::end_of_file;
  // The first non-blank character is pushed back so fscanf sees the whole field, and the width 20
  // bounds how much it takes.
  ungetc(c, file);
  double parsed = 0;
  if (fscanf(file, "%20lf", &parsed) != 1) return number_result::no_number;
  // An infinity or NaN that fscanf produced from the text is replaced by 0 rather than passed on.
  if (!std::isfinite(parsed)) {
    log_error("Warning in fget_dblock(), number out of range, set to 0.");
    parsed = 0;
  }
  *value = parsed;
  return number_result::ok;
}

// Fields are read until twelve are in, a line end appears where a field would start, or a field
// fails. Every slot from count on is then zeroed, so values is fully set even for a null file.
// Example: the line "4 7\n" gives count 2 and values 4, 7, then ten zeros.
template <typename T>
int read_block(FILE* file, T values[12], number_result (*read_field)(FILE*, T*),
               const char* eof_message) {
  int count = 0;
  bool ended = false;
  if (!file) {
    log_misuse("Error in fget_block(), NULL file.");
    ended = true;
  }
  while (!ended && count < 12) {
    int c = getc(file);
    // The line end is consumed here, so the next read starts on the following line.
    if (c == '\r' || c == '\n') break;
    if (c != EOF) ungetc(c, file);
    number_result result = read_field(file, &values[count]);
    // Only end of file is logged; a field that is no number ends the block without a message.
    if (result == number_result::end_of_file) log_error(eof_message);
    if (result != number_result::ok) break;
    ++count;
  }
  for (int i = count; i < 12; ++i) values[i] = 0;
  // With all twelve read, the rest of the line up to LF or NUL is skipped, so extra numbers do not
  // become the next read's input.
  if (count == 12) {
    int c = getc(file);
    while (c != EOF && c != '\n' && c != '\0') c = getc(file);
  }
  return count;
}

// The record pool. Records may be made by any thread, so the pool sits behind a lock.
std::mutex pool_mutex;
vesk_bulk_pool extra_desc_pool("struct extra_desc", int(sizeof(extra_desc)), 65536);

extra_desc* pool_take() {
  // The lock covers only the pool; the record handed out belongs to the caller alone.
  std::lock_guard<std::mutex> lock(pool_mutex);
  return static_cast<extra_desc*>(extra_desc_pool.take());
}

void pool_give(extra_desc* record) {
  std::lock_guard<std::mutex> lock(pool_mutex);
  extra_desc_pool.give_back(record);
}

void set_text(char** field, const char* text) {
  // Any earlier copy of the text is freed first, so replacing a field does not leak it.
  vesk_free_and_null(field);
  *field = vesk_strdup(text);
}

// Writes "<label><text><suffix>\n", the text cut at the first character of stops.
bool put_text_line(FILE* file, const char* label, const char* text, const char* stops,
                   const char* suffix) {
  // keep is the length up to the first stop character. Writing only that much keeps an embedded
  // line end or ";" from being read back as a new tag or an early end of the "#L" text.
  size_t keep = strcspn(text, stops);
  if (text[keep] != '\0') {
    vesk_fixed_string message("Warning in fput_extra_list(), text cut at a character the "
                              "format cannot hold, tag ");
    message.append(label);
    log_error(message.text());
  }
  return fputs(label, file) >= 0 && fwrite(text, 1, keep, file) == keep &&
         fputs(suffix, file) >= 0 && fputc('\n', file) != EOF;
}

// The row number of an array row as the first index it holds, or -1 when unusable.
int row_start_index(const char* row_text, const char* function) {
  int row = 0;
  // Rows above INT_MAX / 10 are refused so that row * 10 cannot overflow. Example: row text "3"
  // gives start index 30, the row holding values 30 to 39.
  if (!text_to_int(row_text, &row) || row < 0 || row > INT_MAX / 10) {
    vesk_fixed_string message("Warning in ");
    message.append(function);
    message.append("(), bad row number.");
    log_error(message.text());
    return -1;
  }
  return row * 10;
}

template <typename T>
bool put_array(FILE* file, const char* prefix, const T* values, int count) {
  // A null values array is accepted only with count 0 or less, which writes just the closing empty
  // line.
  if (!file || !prefix || (!values && count > 0)) {
    log_misuse("Error in fput_int_array(), NULL argument.");
    return false;
  }
  bool ok = true;
  // Example: count 23 writes rows 0, 1 and 2 holding 10, 10 and 3 values. Each value is printed as
  // an int, so signed bytes appear as numbers.
  for (int row = 0; row * 10 < count; ++row) {
    // Write errors are collected in ok rather than ending the loop, so the rest of the array is
    // still written.
    ok = fprintf(file, "%s%d", prefix, row) >= 0 && ok;
    for (int i = row * 10; i < count && i < row * 10 + 10; ++i)
      ok = fprintf(file, " %d", int(values[i])) >= 0 && ok;
    ok = fputc('\n', file) != EOF && ok;
  }
  return fputc('\n', file) != EOF && ok;
}

template <typename T>
bool get_array_row(FILE* file, const char* row_text, T* values, int count,
                   const char* function) {
  int block[12];
  int start = row_start_index(row_text, function);
  // The row's numbers are read before the arguments are judged, so even a refused row is consumed
  // and the next read starts on the following line.
  fget_block(file, block);
  if (!values || start < 0 || start >= count) return false;
  // Values past count are dropped. Example: start 20 with count 23 stores block[0] to block[2]
  // into values[20] to values[22].
  for (int i = 0; i < 10 && start + i < count; ++i) values[start + i] = T(block[i]);
  return true;
}

}  // namespace

int fget_line(FILE* file, char* buffer, int size) {
  if (!buffer_arguments_ok("fget_line", file, buffer, size)) return 0;
  int c = getc(file);
  buffer[0] = '\0';
  // Only end of file at the very first character returns 0; an empty line returns 1, so the two
  // can be told apart.
  if (c == EOF) return 0;
  int length = 0;
  // The stop character is consumed, so a CRLF line leaves its LF as the first character of the
  // next read.
  while (c != EOF && c != '\0' && c != '\n' && c != '\r') {
    // Characters beyond size - 1 are read and dropped, so the whole line is consumed even when it
    // does not fit. Example: size 5 and the line "abcdefg" keep "abcd", log the overflow and
    // return 5.
    if (length < size - 1) buffer[length++] = char(c);
    c = getc(file);
  }
  buffer[length] = '\0';
  if (length == size - 1 && length > 0) warn_overflow("fget_line", buffer);
  return length + 1;
}

int fget_tag(FILE* file, char* buffer, int size) {
  if (!buffer_arguments_ok("fget_tag", file, buffer, size)) return 0;
  buffer[0] = '\0';
  int c = getc(file);
  while (c != EOF && c != '#') c = getc(file);
  if (c == EOF) return 0;
  int length = 0;
  c = getc(file);
  // The tag ends at the first blank or line end, which is consumed; the rest of the line is left
  // for the caller's next reader.
  while (c != EOF && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
    if (length < size - 1) buffer[length++] = char(c);
    c = getc(file);
  }
  buffer[length] = '\0';
  if (length == size - 1 && length > 0) warn_overflow("fget_tag", buffer);
  return length + 1;
}

int fget_hash_line(FILE* file, char* buffer, int size) {
  if (!buffer_arguments_ok("fget_hash_line", file, buffer, size)) return 0;
  buffer[0] = '\0';
  int c = getc(file);
  while (c != EOF && c != '#') c = getc(file);
  if (c == EOF) return 0;
  int length = 0;
  // Unlike fget_line, reading stops once the buffer is full and leaves the rest of the line in the
  // file, and no overflow is logged.
  while (length < size - 1) {
    c = getc(file);
    if (c == EOF || c == '\r' || c == '\n') break;
    buffer[length++] = char(c);
  }
  buffer[length] = '\0';
  return length + 1;
}

int fget_tilde_string(FILE* file, char* buffer, int size) {
  if (!buffer_arguments_ok("fget_tilde_string", file, buffer, size)) return 0;
  int length = 0;
  // The buffer keeps room for a colour code's two characters.
  while (length < size - 3) {
    int c = getc(file);
    if (c == EOF) break;
    // A "~" followed by another "~" or a capital letter is kept as a two-character code; anything
    // else closes the string. Example: "ab~Rcd~\n" yields "ab~Rcd", and the LF after the closing
    // "~" is read and dropped.
    if (c == '~') {
      int next = getc(file);
      if (next != '~' && !(next >= 'A' && next <= 'Z')) break;  // closing "~", next dropped
      buffer[length++] = '~';
      if (length < size - 3) buffer[length++] = char(next);
      continue;
    }
    buffer[length++] = char(c);
  }
  buffer[length] = '\0';
  return length + 1;
}

int fget_long(FILE* file, char* buffer, int size) {
  if (!buffer_arguments_ok("fget_long", file, buffer, size)) return 0;
  buffer[0] = '\0';
  int c = getc(file);
  if (c == EOF) return 0;
  int length = 0;
  // The text may span lines; only ";", NUL or end of file ends it.
  while (c != EOF && c != ';' && c != '\0') {
    if (length < size - 1) buffer[length++] = char(c);
    c = getc(file);
  }
  if (c != EOF) getc(file);  // the character after ";", normally the line end
  buffer[length] = '\0';
  if (length == size - 1 && length > 0) warn_overflow("fget_long", buffer);
  return length + 1;
}

int fget_semicolon_string(FILE* file, char* buffer, int size) {
  if (!buffer_arguments_ok("fget_semicolon_string", file, buffer, size)) return 0;
  int length = 0;
  int c = getc(file);  // the separator before the text
  if (c != EOF) c = getc(file);
  // Unlike fget_long, a NUL does not end the text and no overflow is logged. The character after
  // ";" is consumed as well.
  while (c != EOF && c != ';') {
    if (length < size - 1) buffer[length++] = char(c);
    c = getc(file);
  }
  if (c != EOF) getc(file);
  buffer[length] = '\0';
  return length + 1;
}

int fget_block(FILE* file, int values[12]) {
  return read_block<int>(file, values, read_int_field, "Error in fget_block(), EOF encountered.");
}

int fget_dblock(FILE* file, double values[12]) {
  return read_block<double>(file, values, read_double_field,
                            "Error in fget_dblock(), EOF encountered.");
}

bool fget_line_equals(FILE* file, const char* text) {
  if (!text) return false;
  // A longer line is cut to 2047 characters with an overflow warning from fget_line, and only the
  // kept part is compared as a prefix test.
  char line[2048];
  if (fget_line(file, line, sizeof line) == 0) return false;
  return vesk_str_equal(line, text);
}

bool vesk_str_equal(const char* a, const char* b) {
  if (!a || !b) return false;
  // Comparing only strlen(b) characters makes this a prefix test: "#ending" equals "#end", and an
  // empty b matches any a.
  return strncmp(a, b, strlen(b)) == 0;
}

extra_desc* vesk_extra_desc_alloc() {
  extra_desc* record = pool_take();
  // Every field is set here rather than relied on from the pool.
  record->e1 = record->e2 = record->e3 = record->e4 = 0;
  record->S = record->L = record->A = nullptr;
  record->next = nullptr;
  return record;
}

void vesk_extra_desc_free(extra_desc* record) {
  if (!record) return;
  vesk_free_and_null(&record->S);
  vesk_free_and_null(&record->L);
  vesk_free_and_null(&record->A);
  // The texts are freed first; once given back, the record may be handed out again.
  pool_give(record);
}

void vesk_extra_desc_free_list(extra_desc** list) {
  if (!list) return;
  extra_desc* record = *list;
  while (record) {
    // next is saved before the free, because the record may be handed to another thread as soon as
    // it is back in the pool.
    extra_desc* next = record->next;
    vesk_extra_desc_free(record);
    record = next;
  }
  *list = nullptr;
}

extra_desc* vesk_extra_desc_copy_list(extra_desc** destination, const extra_desc* source) {
  if (!destination) return nullptr;
  // The destination is emptied first, so source must not be the list that destination points to.
  vesk_extra_desc_free_list(destination);
  extra_desc** tail = destination;
  for (; source; source = source->next) {
    extra_desc* copy = vesk_extra_desc_alloc();
    copy->e1 = source->e1;
    copy->e2 = source->e2;
    copy->e3 = source->e3;
    copy->e4 = source->e4;
    copy->S = vesk_strdup(source->S);
    copy->L = vesk_strdup(source->L);
    copy->A = vesk_strdup(source->A);
    *tail = copy;
    tail = &copy->next;
  }
  return *destination;
}

void vesk_extra_desc_append(extra_desc** list, extra_desc* record) {
  // A null list or record is ignored. The record's own next is kept, so appending a chain appends
  // all of it.
  if (!list || !record) return;
  while (*list) list = &(*list)->next;
  *list = record;
}

bool fput_extra_list(FILE* file, const extra_desc* list) {
  if (!file) {
    log_misuse("Error in fput_extra_list(), NULL file.");
    return false;
  }
  bool ok = true;
  for (const extra_desc* r = list; r; r = r->next) {
    bool no_text = !r->A && !r->S && !r->L;
    // An "#E" line is written when a number is set or the record has no text at all, so every
    // record leaves at least one tag and reads back as its own record.
    if (no_text || r->e1 || r->e2 || r->e3 || r->e4) {
      int written;
      // Trailing zero numbers are left out: e1 5, e2 0, e3 7, e4 0 writes "#E 5 0 7", and the
      // reader zeroes the missing ones.
      if (r->e4) written = fprintf(file, "#E %d %d %d %d\n", r->e1, r->e2, r->e3, r->e4);
      else if (r->e3) written = fprintf(file, "#E %d %d %d\n", r->e1, r->e2, r->e3);
      else if (r->e2) written = fprintf(file, "#E %d %d\n", r->e1, r->e2);
      else written = fprintf(file, "#E %d\n", r->e1);
      ok = written >= 0 && ok;
    }
    // Tags go out in the order A, S, L that fget_extra_list reads as one record, and L is closed
    // by ";" to match fget_long.
    if (r->A) ok = put_text_line(file, "#A ", r->A, "\r\n", "") && ok;
    if (r->S) ok = put_text_line(file, "#S ", r->S, "\r\n", "") && ok;
    if (r->L) ok = put_text_line(file, "#L ", r->L, ";", ";") && ok;
  }
  ok = fputs("#end\n", file) >= 0 && ok;
  if (!ok) log_error("Error in fput_extra_list(), write failed.");
  return ok;
}

int fget_extra_list(FILE* file, extra_desc** list) {
  if (!list) {
    log_misuse("Error in fget_extra_list(), NULL list.");
    return 0;
  }
  vesk_extra_desc_free_list(list);
  if (!file) {
    log_misuse("Error in fget_extra_list(), NULL file.");
    return 0;
  }
  static const int text_size = 16384;
  char* tag = static_cast<char*>(malloc(text_size));
  char* text = static_cast<char*>(malloc(text_size));
  int count = 0;
  if (!tag || !text) {
    vesk_log_message("Error in fget_extra_list(), out of memory.", VESK_LOG_CRITICAL,
                     VESK_MODULE_STRINGS);
    free(tag);
    free(text);
    return 0;
  }
  char last = 'n';  // the last tag seen: 'n' for none, else E, A, S or L
  extra_desc* current = nullptr;
  // Tags of one record come in the order E, A, S, L; anything earlier starts a new one.
  auto record_for = [&](const char* same_record_after) {
    // A new record starts when there is none yet or the last tag is not one that may come before
    // this one in the same record. Example: "#E 1", "#S x", "#A y" gives two records, since an
    // "#A" after an "#S" starts a new record.
    if (!current || !strchr(same_record_after, last)) {
      current = vesk_extra_desc_alloc();
      vesk_extra_desc_append(list, current);
      ++count;
    }
    return current;
  };
  // Reading ends at end of file or at a tag that word_equal matches to "end"; the count of records
  // made is returned either way.
  while (fget_tag(file, tag, text_size) != 0 && !word_equal(tag, "end")) {
    if (strcmp(tag, "E") == 0) {
      // Clearing current makes every "#E" open a new record.
      current = nullptr;
      extra_desc* r = record_for("");
      int values[12];
      fget_block(file, values);
      r->e1 = values[0];
      r->e2 = values[1];
      r->e3 = values[2];
      r->e4 = values[3];
    } else if (strcmp(tag, "A") == 0) {
      extra_desc* r = record_for("E");
      // A and S take the rest of the line, while L takes the text up to ";" and may span lines.
      fget_line(file, text, text_size);
      set_text(&r->A, text);
    } else if (strcmp(tag, "S") == 0) {
      extra_desc* r = record_for("EA");
      fget_line(file, text, text_size);
      set_text(&r->S, text);
    } else if (strcmp(tag, "L") == 0) {
      extra_desc* r = record_for("EAS");
      fget_long(file, text, text_size);
      set_text(&r->L, text);
    } else {
      vesk_fixed_string message("Error in fget_extra_list(), invalid tag '");
      message.append(tag);
      message.append("' found.");
      log_error(message.text());
      vesk_file_error_hook();
      break;
    }
    // Only the tag's first character is kept, which is all record_for compares.
    last = tag[0];
  }
  free(tag);
  free(text);
  return count;
}

int fget_name_value_list(FILE* file, extra_desc** list) {
  if (!list) {
    log_misuse("Error in fget_name_value_list(), NULL list.");
    return 0;
  }
  vesk_extra_desc_free_list(list);
  if (!file) {
    log_misuse("Error in fget_name_value_list(), NULL file.");
    return 0;
  }
  static const int text_size = 16384;
  char* name = static_cast<char*>(malloc(text_size));
  char* value = static_cast<char*>(malloc(text_size));
  int count = 0;
  if (name && value) {
    // Each "#name" line is followed by its value closed by "~"; a name that word_equal matches to
    // "END" ends the list.
    while (fget_hash_line(file, name, text_size) != 0 && !word_equal(name, "END")) {
      fget_tilde_string(file, value, text_size);
      extra_desc* record = vesk_extra_desc_alloc();
      // The name goes to S and the value to L, both copied so that the buffers can be freed.
      record->S = vesk_strdup(name);
      record->L = vesk_strdup(value);
      vesk_extra_desc_append(list, record);
      ++count;
    }
  } else {
    vesk_log_message("Error in fget_name_value_list(), out of memory.", VESK_LOG_CRITICAL,
                     VESK_MODULE_STRINGS);
  }
  free(name);
  free(value);
  return count;
}

bool fput_int_array(FILE* file, const char* prefix, const int* values, int count) {
  return put_array(file, prefix, values, count);
}

bool fput_byte_array(FILE* file, const char* prefix, const signed char* values, int count) {
  return put_array(file, prefix, values, count);
}

bool fget_int_array_row(FILE* file, const char* row_text, int* values, int count) {
  return get_array_row(file, row_text, values, count, "fget_int_array_row");
}

bool fget_byte_array_row(FILE* file, const char* row_text, signed char* values, int count) {
  return get_array_row(file, row_text, values, count, "fget_byte_array_row");
}
