#pragma once
// Enumeration of the assets of one type, for callers of the common module: two entries that
// forward to the asset database, and one that calls its function after the database's lock is
// released, so that the function may use the database itself.

#include <cstdint>

#include "database/db_registry.h"

// Holds every asset of any one type: the database has no more entries than this.
constexpr uint32_t COM_UNLOCKED_ASSET_LIST_SIZE = XASSET_ENTRY_POOL_SIZE;

void Com_ForEachAssetOfType(uint32_t type, DBEnumCallback callback, void* userData,
                            bool includeOverrides);
// The count of assets of the type (more than capacity when the headers did not all fit).
int Com_GetAssetsOfType(uint32_t type, XAssetHeader* headers, int capacity);
// Overrides included. One call at a time: the list is static.
void Com_ForEachAssetOfTypeUnlocked(uint32_t type, DBEnumCallback function, void* userData);
