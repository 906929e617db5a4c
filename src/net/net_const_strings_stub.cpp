#include "net/net_const_strings.h"

// Not built yet: every list is accepted and no entry is ever found.
bool NetConstStrings_AddList(const NetConstStringList*) { return true; }

bool NetConstStrings_GetString(uint32_t, uint32_t, const void** entry) {
  if (entry) {
    *entry = nullptr;
  }
  return false;
}
