#include "render/resources/r_utf8.h"

// Not built yet: only single-byte characters decode.
int R_DecodeUtf8Char(const char* text, int* length) {
  *length = 1;
  unsigned char c = static_cast<unsigned char>(*text);
  return c < 0x80 ? c : -1;
}
