/*
 * Decodes one UTF-8 character: the lead byte gives the length and the top bits, the continuation
 * bytes add six bits each, and the value is then checked. On failure the length stays 1, so a
 * caller can step on by one byte.
 */
#include "render/resources/r_utf8.h"

#include <cstdint>

namespace {

// Only 10xxxxxx bytes continue a sequence: a malformed lead never swallows the characters,
// line breaks or terminator after it.
bool R_TakeContinuation(const unsigned char* p, int count, int* value) {
  for (int i = 1; i <= count; i++) {
    if ((p[i] & 0xC0) != 0x80) return false;
    *value = (*value << 6) | (p[i] & 0x7F);
  }
  return true;
}

}  // namespace

int R_DecodeUtf8Char(const char* text, int* length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  *length = 1;
  const unsigned char lead = p[0];
  if (lead < 0x80) return lead;
  int value = 0;
  int count = 0;
  int lowest = 0;
  if ((lead & 0xE0) == 0xC0) {
    value = lead & 0x1F;
    count = 1;
    lowest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    value = lead & 0x0F;
    count = 2;
    lowest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    value = lead & 0x07;
    count = 3;
    lowest = 0x10000;
  } else {
    return -1;
  }
  // For E2 82 AC the lead leaves 2, the next byte makes 0x82 and the last 0x20AC.
  if (!R_TakeContinuation(p, count, &value)) return -1;
  // C0 80 gives 0, below the 0x80 that two bytes start at.
  if (value < lowest) return -1;
  if (count == 2 && value >= 0xD800 && value < 0xE000) return -1;
  if (count == 3 && value > 0x10FFFE) return -1;
  *length = count + 1;
  return value;
}
