// Byte searches for the text paths that look at every received byte: where a stretch of
// ordinary text ends. They test 16 bytes at a time where the processor offers SSE2 and one
// at a time otherwise, with the same results.
// Layer: foundation (no dependencies). Pure functions, any thread.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Index of the first of the n bytes equal to a, b, c or d; n when there is none.
inline int vesk_find_first_of4(const char* bytes, int n, unsigned char a, unsigned char b,
                               unsigned char c, unsigned char d) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8((char)a), vb = _mm_set1_epi8((char)b);
  const __m128i vc = _mm_set1_epi8((char)c), vd = _mm_set1_epi8((char)d);
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128((const __m128i*)(bytes + i));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                               _mm_or_si128(_mm_cmpeq_epi8(v, vc), _mm_cmpeq_epi8(v, vd)));
    int mask = _mm_movemask_epi8(hit);
    if (mask) return i + __builtin_ctz((unsigned)mask);
  }
#endif
  for (; i < n; ++i) {
    unsigned char x = (unsigned char)bytes[i];
    if (x == a || x == b || x == c || x == d) return i;
  }
  return n;
}

// Index of the last of the n bytes equal to a or b; -1 when there is none.
inline int vesk_find_last_of2(const char* bytes, int n, unsigned char a, unsigned char b) {
  int end = n;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8((char)a), vb = _mm_set1_epi8((char)b);
  for (; end >= 16; end -= 16) {
    __m128i v = _mm_loadu_si128((const __m128i*)(bytes + end - 16));
    int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)));
    if (mask) return end - 16 + 31 - __builtin_clz((unsigned)mask);
  }
#endif
  while (end > 0) {
    unsigned char x = (unsigned char)bytes[--end];
    if (x == a || x == b) return end;
  }
  return -1;
}

// Length of the leading stretch of the n bytes that lie in low..high or equal extra.
inline int vesk_span_in_range(const char* bytes, int n, unsigned char low, unsigned char high,
                              unsigned char extra) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i vlow = _mm_set1_epi8((char)low);
  const __m128i vspan = _mm_set1_epi8((char)(unsigned char)(high - low));
  const __m128i vextra = _mm_set1_epi8((char)extra);
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128((const __m128i*)(bytes + i));
    // x - low, unsigned, is at most high - low exactly for the bytes in the range.
    __m128i shifted = _mm_sub_epi8(v, vlow);
    __m128i in_range = _mm_cmpeq_epi8(_mm_min_epu8(shifted, vspan), shifted);
    __m128i kept = _mm_or_si128(in_range, _mm_cmpeq_epi8(v, vextra));
    int mask = ~_mm_movemask_epi8(kept) & 0xffff;
    if (mask) return i + __builtin_ctz((unsigned)mask);
  }
#endif
  for (; i < n; ++i) {
    unsigned char x = (unsigned char)bytes[i];
    if ((x < low || x > high) && x != extra) return i;
  }
  return n;
}
