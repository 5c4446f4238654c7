/*
 * Encodes bytes into base64 text appended to a fixed string, and decodes base64 text back into a
 * buffer or a string. Encoding packs each three input bytes into a 24-bit group and writes four
 * six-bit characters, with "=" for the places a short last group cannot fill. Decoding runs the
 * other way through a bit accumulator and stops at the first "=" or NUL. alphabet and value_of are
 * inverses, shared by both directions and by the single-character helpers.
 */
#include "foundation/base64.h"

#include <cstring>

#include "foundation/log.h"

namespace {

// A character's index here is its six-bit value; value_of gives the same mapping back without a
// search.
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 for a character outside the alphabet.
int value_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

bool vesk_base64_encode(vesk_fixed_string& out, const void* bytes, int length) {
  if (!bytes) {
    vesk_log_message("Error in vesk_base64_encode(), NULL bytes.", VESK_LOG_MISUSE,
                     VESK_MODULE_STRINGS);
    return false;
  }
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  for (int i = 0; i < length; i += 3) {
    int left = length - i;
    // Example: "Ma" (0x4D 0x61) gives left 2 and group 0x4D6100, whose six-bit parts are 19, 22, 4
    // and 0; so "TWE" is written, then "=" because there is no third byte.
    unsigned group = unsigned(p[i]) << 16;
    if (left > 1) group |= unsigned(p[i + 1]) << 8;
    if (left > 2) group |= p[i + 2];
    out.append(alphabet[(group >> 18) & 63]);
    out.append(alphabet[(group >> 12) & 63]);
    out.append(left > 1 ? alphabet[(group >> 6) & 63] : '=');
    out.append(left > 2 ? alphabet[group & 63] : '=');
  }
  return out.length() < vesk_fixed_string::max_length;
}

bool vesk_base64_encode_string(vesk_fixed_string& out, const char* text) {
  if (!text) {
    vesk_log_message("Error in vesk_base64_encode_string(), NULL text.", VESK_LOG_MISUSE,
                     VESK_MODULE_STRINGS);
    return false;
  }
  return vesk_base64_encode(out, text, int(strlen(text)));
}

int vesk_base64_decode(void* buffer, int size, const char* text) {
  if (!text || !*text || *text == '=') return 0;
  if (!buffer) {
    vesk_log_message("Error in vesk_base64_decode(), NULL buffer.", VESK_LOG_MISUSE,
                     VESK_MODULE_STRINGS);
    return 0;
  }
  unsigned char* out = static_cast<unsigned char*>(buffer);
  int count = 0;
  unsigned bits = 0;
  int bit_count = 0;
  for (const char* p = text; *p && *p != '='; ++p) {
    int value = value_of(*p);
    if (value < 0) {
      vesk_log_message("Warning in vesk_base64_decode(), character outside the alphabet.",
                       VESK_LOG_WARNING, VESK_MODULE_STRINGS);
      return 0;
    }
    // At most 13 bits are ever pending (under 8 after a byte is taken, plus 6), so the 24-bit mask
    // drops only bits that already went out.
    bits = (bits << 6 | unsigned(value)) & 0xffffff;
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      if (count >= size) {
        vesk_log_message("Error in vesk_base64_decode(), decoded bytes do not fit.",
                         VESK_LOG_ERROR, VESK_MODULE_STRINGS);
        return 0;
      }
      // Example: "TWE" gives 19, then 19<<6|22 = 1238 with 12 bits, so 1238>>4 = 0x4D 'M'; then 4
      // more gives 0x4D61 'a' after the shift by 2, and the 2 bits left over are dropped.
      out[count++] = (unsigned char)(bits >> bit_count);
    }
  }
  return count;
}

bool vesk_base64_decode_to_string(vesk_fixed_string& out, const char* text) {
  // An empty text appends nothing and counts as success, as long as the string still has room.
  if (!text || !*text || *text == '=') return out.length() < vesk_fixed_string::max_length;
  unsigned char bytes[vesk_fixed_string::capacity];
  // The buffer is as large as the string's capacity, so a text that decodes to more bytes fails in
  // vesk_base64_decode before anything is appended.
  int count = vesk_base64_decode(bytes, int(sizeof bytes), text);
  // A text too short to give one byte, such as "Q", also lands here and is refused.
  if (count == 0) return false;
  if (memchr(bytes, 0, size_t(count))) {
    vesk_log_message("Warning in vesk_base64_decode_to_string(), decoded text holds a NUL.",
                     VESK_LOG_WARNING, VESK_MODULE_STRINGS);
    return false;
  }
  // The length is checked before appending, so a text that is too long leaves out unchanged.
  if (out.length() + count >= vesk_fixed_string::max_length) {
    vesk_log_message("Error in vesk_base64_decode_to_string(), decoded text too long.",
                     VESK_LOG_ERROR, VESK_MODULE_STRINGS);
    return false;
  }
  for (int i = 0; i < count; ++i) out.append(char(bytes[i]));
  return true;
}

int vesk_base64_char_value(char c) {
  int value = value_of(c);
  return value < 0 ? 0 : value;
}

char vesk_base64_char(int value) { return value >= 0 && value < 64 ? alphabet[value] : '='; }
