/*
 * Turns UTF-8 text into 7-bit ASCII in three steps. vesk_utf8_decode takes one code point at a
 * time. ascii_for sends codes below 128 through the control map and looks up codes from 128 on in
 * the sorted table. The two entry points then append the result to a vesk_fixed_string or copy it
 * into a caller's buffer. A code point from 128 on without table text becomes "."; a code below
 * 128 that the control map rejects is dropped. Nothing is kept between calls.
 */
#include "foundation/transliterate.h"

#include <cstring>

namespace {

// Sixteen code points from base on; null where a code point has no entry.
struct table_row {
  // The first code point of the row. Lookup clears the low four bits of a code point before
  // comparing, so a row's base must be a multiple of 16. Rows must stay in ascending base order
  // for the binary search in vesk_transliterate_code_point.
  uint32_t base;
  // Indexed by the low four bits of the code point; a null entry makes lookup return null, which
  // ascii_for turns into ".".
  const char* text[16];
};

// clang-format off
const table_row table[] = {
    {0x0080, {"EU", " ", ",", "f", ",,", "...", ".", ".", "^", "%.", "S", "<", "OE", " ", "Z", " "}},
    {0x0090, {" ", "'", "'", "\"", "\"", "*", "-", "-", "~", "TM", "S", ">", "oe", " ", "z", "Y"}},
    {0x00A0, {" ", "i", "c", "L", "$", "YEN", "|", "S", "-", "(C)", "a", "<<", "!", " ", "(R)", "-"}},
    {0x00B0, {".", "+-", "^2", "^3", "'", "u", "P", ".", ",", "^1", ".", ">>", "1/4", "1/2", "3/4", "?"}},
    {0x00C0, {"A", "A", "A", "A", "Ae", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I"}},
    {0x00D0, {"D", "N", "O", "O", "O", "O", "Oe", "x", "O", "U", "U", "U", "Ue", "Y", "P", "ss"}},
    {0x00E0, {"a", "a", "a", "a", "ae", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i"}},
    {0x00F0, {"o", "n", "o", "o", "o", "o", "oe", "/", "o", "u", "u", "u", "ue", "y", "p", "y"}},
    {0x0100, {"A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d"}},
    {0x0110, {"D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g"}},
    {0x0120, {"G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i"}},
    {0x0130, {"I", "i", "IJ", "ij", "J", "j", "K", "k", "K", "L", "l", "L", "l", "L", "l", "L"}},
    {0x0140, {"l", "L", "l", "N", "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o"}},
    {0x0150, {"O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s"}},
    {0x0160, {"S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u"}},
    {0x0170, {"U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "f"}},
    {0x0180, {"b", "B", "b", "b", "b", "b", "C", "C", "c", "D", "D", "d", "d", "g", "E", "e"}},
    {0x0190, {"e", "F", "f", "G", "V", "hj", "l", "I", "K", "k", "l", "la", "m", "N", "n", "O-"}},
    {0x01A0, {"O", "o", "Q", "q", "P", "p", "R", "S", "s", "E", nullptr, "t", "T", "t", "T", "U"}},
    {0x01B0, {"u", "U", "V", "Y", "y", "Z", "z", "3", "3", "3", "3", "2", "5", "5", "ts", "v"}},
    {0x01C0, {"|", "||", nullptr, "!", "DZ", "Dz", "dz", "LJ", "Lj", "lj", "NJ", "Nj", "nj", "A", "a", "I"}},
    {0x01D0, {"i", "O", "o", "U", "u", "U", "u", "U", "u", "U", "u", "U", "u", "e", "A", "a"}},
    {0x01E0, {"A", "a", "AE", "ae", "G", "g", "G", "g", "K", "k", "O", "o", "O", "o", "3", "3"}},
    {0x01F0, {"j", "DZ", "Dz", "dz", "G", "g", "Hu", "Y", "N", "n", "A", "a", "AE", "ae", "O/", "o/"}},
    {0x0200, {"A", "a", "A", "a", "E", "e", "E", "e", "I", "i", "I", "i", "O", "o", "O", "o"}},
    {0x0210, {"R", "r", "R", "r", "U", "u", "U", "u", "S", "s", "T", "t", "3", "3", "H", "h"}},
    {0x0220, {"n", "d", "8", "8", "Z", "z", "A", "a", "E", "e", "O", "o", "O", "o", "O", "o"}},
    {0x0230, {"O", "o", "Y", "y", "l", "n", "t", "j", "db", "qp", "A", "C", "c", "L", "T", "s"}},
    {0x02B0, {"h", "h", "j", "r", "r", nullptr, "r", "w", "y", "'", "\"", "'", "'", "'", ")", "("}},
    {0x02C0, {"?", "?", "<", ">", "^", "^", "^", "^", "'", "-", "'", "'", ".", "_", ",", ","}},
    {0x02D0, {":", "*", ")", "(", "*", "*", "+", "-", "^", "*", "*", ",", "~", "\"", "~", "x"}},
    {0x02E0, {"Y", "l", "s", "x", "?", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "=", "\"", nullptr}},
    {0x02F0, {"^", "<", ">", "*", "'", "\"", "\"", "~", ":", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {0x0300, {"'", "'", "^", "~", "-", "-", "^", ".", "..", ")", "*", "\"", "^", "'", "\"", "\""}},
    {0x0310, {"^", "^", "'", "'", "'", "'", ",", ",", nullptr, nullptr, nullptr, "'", ",", nullptr, nullptr, "+"}},
    {0x0320, {"_", nullptr, nullptr, ".", "..", ".", ",", ",", ",", ",", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {0x0330, {"~", "_", "_", "=", "~", "-", "-", "/", "/", ",", nullptr, nullptr, nullptr, "*", nullptr, "="}},
    {0x0340, {"'", "'", "~", "'", nullptr, nullptr, nullptr, "=", "\"", nullptr, "~", "~", "~", nullptr, ".", " "}},
    {0x0350, {">", "(", nullptr, "x", "<", ">", ">", ")", "*", "*", "(inf)", nullptr, nullptr, nullptr, "-", "_"}},
    {0x0370, {nullptr, nullptr, nullptr, nullptr, "'", ",", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ";", nullptr}},
    {0x0380, {nullptr, nullptr, nullptr, nullptr, "'", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {0x04D0, {"A", "a", "A", "a", "AE", "ae", "E", "e", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {0x04E0, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "O", "o", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {0x2010, {"-", "-", "-", "-", "-", "-", "||", "=", "'", "'", ",", "'", "\"", "\"", "\"", "\""}},
    {0x2020, {".", ".", "*", nullptr, ".", "..", "...", ".", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {0x2030, {"%.", nullptr, "'", "\"", "\"", "'", "\"", "\"", nullptr, "<", ">", nullptr, "!!", "?", "-", nullptr}},
    {0x2040, {nullptr, "/", nullptr, nullptr, "/", nullptr, nullptr, "??", "?!", "!?", nullptr, nullptr, nullptr, nullptr, "*", ";"}},
    {0x2050, {nullptr, nullptr, "%", "~", nullptr, "*", "\"", nullptr, nullptr, nullptr, ":", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {0x20A0, {nullptr, nullptr, nullptr, nullptr, "L", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "EU", nullptr, nullptr, nullptr}},
    {0x2120, {nullptr, nullptr, "TM", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
};
// clang-format on

constexpr uint32_t table_first = 0x80;
// The last code point of the highest row (0x2120 + 15). With table_first it refuses out-of-range
// code points before any search, so both must follow the table when rows are added at either end.
constexpr uint32_t table_last = 0x212F;

// Continuation bytes have the form 10xxxxxx, so masking off all but the top two bits must leave
// 0x80. The NUL and any lead byte fail this test, which is what stops a sequence that is cut
// short.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

const char* vesk_utf8_decode(const char* position, uint32_t* code_point) {
  if (!position) return nullptr;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(position);
  unsigned char lead = p[0];
  // A NUL lead ends the text; returning null here is what ends the while loops of both converters.
  if (lead == 0) return nullptr;
  if (lead < 0x80) {
    *code_point = lead;
    return position + 1;
  }
  int length;
  uint32_t value;
  uint32_t smallest;
  // The lead byte sets the length and its payload bits: 110xxxxx gives two bytes and 5 bits,
  // 1110xxxx three and 4, 11110xxx four and 3. smallest is the lowest value that needs this
  // length, so anything below it is an overlong form.
  if (lead >= 0xC0 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    length = 4;
    value = lead & 0x07;
    smallest = 0x10000;
  } else {
    // A stray continuation byte or one of 0xF8..0xFF.
    *code_point = vesk_utf8_invalid;
    return position + 1;
  }
  for (int i = 1; i < length; ++i) {
    // The NUL is no continuation byte, so a cut sequence stops at the end of the text.
    if (!is_continuation(p[i])) {
      *code_point = vesk_utf8_invalid;
      // Returns at the byte that does not continue the sequence, so the next call decodes that
      // byte again: E2 41 gives vesk_utf8_invalid, then 'A'.
      return position + i;
    }
    // Each continuation byte adds six bits. For C3 A9, value starts at 0x03, then becomes 0x03 <<
    // 6 | 0x29 = 0xE9.
    value = value << 6 | (p[i] & 0x3F);
  }
  // Refuses overlong forms (C0 80 decodes to 0, below 0x80), values above U+10FFFF (reachable from
  // F4..F7 leads) and surrogate halves. The full length is still consumed.
  bool valid = value >= smallest && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
  *code_point = valid ? value : vesk_utf8_invalid;
  return position + length;
}

char vesk_control_char_to_ascii(uint32_t code) {
  switch (code) {
    case 9:
    case 10:
    case 13:
      return char(code);
    case 17:
      return '-';
    case 18:
    case 19:
      return '"';
    case 20:
    case 21:
      return '\'';
    default:
      // Also catches 127 and every value from 128 on. ascii_for only passes codes below 128, so
      // there a 0 means the character is dropped.
      return code >= 32 && code < 127 ? char(code) : '\0';
  }
}

const char* vesk_transliterate_code_point(uint32_t code_point) {
  if (code_point < table_first || code_point > table_last) return nullptr;
  // Rows cover aligned blocks of 16, so the key is the code point with its low four bits cleared.
  // U+00E9 looks for base 0x00E0 and takes column 9 of that row.
  uint32_t base = code_point & ~uint32_t(15);
  size_t low = 0;
  size_t high = sizeof table / sizeof table[0];
  // Lower-bound search: low ends at the first row whose base is not below the wanted one, or at
  // the row count when there is none.
  while (low < high) {
    size_t middle = (low + high) / 2;
    if (table[middle].base < base) low = middle + 1;
    else high = middle;
  }
  // A code point in a gap between rows lands on the next row up, whose base differs. U+0240 (no
  // row between 0x0230 and 0x02B0) therefore returns null.
  if (low == sizeof table / sizeof table[0] || table[low].base != base) return nullptr;
  return table[low].text[code_point & 15];
}

namespace {

// The ASCII text of one code point, written into small (at least 2 bytes) when it is a
// single character; null when the code point is dropped.
const char* ascii_for(uint32_t code_point, char* small) {
  if (code_point < 128) {
    char c = vesk_control_char_to_ascii(code_point);
    if (!c) return nullptr;
    small[0] = c;
    small[1] = '\0';
    return small;
  }
  const char* text = vesk_transliterate_code_point(code_point);
  // Every code point from 128 on without table text becomes one ".". This includes
  // vesk_utf8_invalid (0xFFFD), which lies above table_last.
  return text ? text : ".";
}

}  // namespace

void vesk_utf8_to_ascii(const char* text, vesk_fixed_string& out) {
  uint32_t code_point;
  char small[2];
  // vesk_utf8_decode returns null at the NUL, which ends the loop; text is then null but is not
  // used again.
  while ((text = vesk_utf8_decode(text, &code_point))) {
    const char* ascii = ascii_for(code_point, small);
    if (!ascii) continue;
    // Single characters go through the character append and table texts through the string append,
    // which is where the two limits in the header come from.
    if (ascii == small) out.append(small[0]);
    else out.append(ascii);
  }
}

int vesk_utf8_to_ascii_buffer(const char* text, char* buffer, int size) {
  // Without room for even the terminator nothing can be written, so 0 is returned and buffer is
  // not touched.
  if (!buffer || size < 1) return 0;
  int length = 0;
  uint32_t code_point;
  char small[2];
  // The outer test stops decoding once only the terminator's byte is left. The inner copy can stop
  // inside a table text: "..." with two free bytes leaves "..". length never passes size - 1.
  while (length < size - 1 && (text = vesk_utf8_decode(text, &code_point))) {
    const char* ascii = ascii_for(code_point, small);
    if (!ascii) continue;
    while (*ascii && length < size - 1) buffer[length++] = *ascii++;
  }
  buffer[length] = '\0';
  return length;
}
