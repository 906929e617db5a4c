/*
 * Copies text into a sized buffer, turning angle brackets into four-byte entities.
 */
#include "core/text/html_escape.h"

#include <cstring>

void LUI_EscapeHtml(const char* text, char* out, int size, char** end) {
  int used = 0;
  *end = out;
  for (const char* p = text; *p && size - used >= 2; ++p) {
    const char* entity = *p == '<' ? "&lt;" : *p == '>' ? "&gt;" : nullptr;
    const int length = entity ? 4 : 1;
    // Skips only this character; a shorter one later may still fit.
    if (used + length + 1 > size) continue;
    memcpy(out + used, entity ? entity : p, static_cast<size_t>(length));
    used += length;
    out[used] = '\0';
    *end = out + used;
  }
}
