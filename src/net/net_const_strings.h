#pragma once
// Network constant strings: per-category lists of entries that server and client number alike.

#include <cstdint>

// One list of a category; its entries are texts or, for the configuration-variable categories,
// the variables' records.
struct NetConstStringList {
  const char* name;
  uint32_t category;
  uint32_t kind;
  uint32_t count;
  const void* const* entries;
};

// Not built yet: links the list into its category; false when the category would overflow.
bool NetConstStrings_AddList(const NetConstStringList* list);
// Not built yet: entry index of the category's lists in order; false and null when out of range.
bool NetConstStrings_GetString(uint32_t category, uint32_t index, const void** entry);
// Not built yet: attaches the category tables to the server's slots.
void NetConstStrings_Attach();
// Not built yet: loads the constant strings of a zone.
void NetConstStrings_LoadZone(const char* zoneName);
// Not built yet: whether a configstring belongs to a constant-string category, whether its
// constant may be overridden, and the constant's text (null when none).
bool NetConstStrings_IsConfigstringConst(int index);
bool NetConstStrings_IsConfigstringOverridable(int index);
const char* NetConstStrings_GetConfigstringConst(int index);
