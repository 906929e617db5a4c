#include "net/net_const_strings.h"

// Not built yet: every list is accepted and no entry is ever found.
bool NetConstStrings_AddList(const NetConstStringList*) { return true; }

bool NetConstStrings_GetString(uint32_t, uint32_t, const void** entry) {
  if (entry) {
    *entry = nullptr;
  }
  return false;
}

// Not built yet: no configstring belongs to a category.
void NetConstStrings_Attach() {}
void NetConstStrings_LoadZone(const char*) {}
bool NetConstStrings_IsConfigstringConst(int) { return false; }
bool NetConstStrings_IsConfigstringOverridable(int) { return false; }
const char* NetConstStrings_GetConfigstringConst(int) { return nullptr; }
