#include "playerdata/player_data.h"

uint64_t PlayerData_ParseHex64(const char* text) {
  if (!text) return 0;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  uint64_t value = 0;
  for (; *text; text++) {
    const char c = *text;
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    // More than 16 digits does not fit: the largest id, never a wrapped one.
    if (value >> 60) return UINT64_MAX;
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  return value;
}
