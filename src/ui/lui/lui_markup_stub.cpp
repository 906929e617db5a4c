#include "ui/lui/lui_markup.h"

#include <cstring>

// Not built yet: the plain escape without the rich-text runtime around it.
bool Com_EscapeMarkup(const char* text, char* output, int room, char** cursor) {
  int used = 0;
  *cursor = output;
  for (const char* p = text; *p && room - used >= 2; p++) {
    const char* piece = *p == '<' ? "&lt;" : *p == '>' ? "&gt;" : nullptr;
    const int length = piece ? 4 : 1;
    if (used + length + 1 > room) continue;
    if (piece) {
      memcpy(output + used, piece, 4);
    } else {
      output[used] = *p;
    }
    used += length;
    output[used] = '\0';
    *cursor = output + used;
  }
  return true;
}
