/*
 * Passes asset queries to the database, or first copies the headers into a static list and runs
 * the caller's function once the enumeration has returned.
 */
#include "core/memory/com_assets.h"

struct ComAssetListGlobals {
  uint32_t count;
  XAssetHeader headers[COM_UNLOCKED_ASSET_LIST_SIZE];
};

static ComAssetListGlobals s_comAssets;

void Com_ForEachAssetOfType(uint32_t type, DBEnumCallback callback, void* userData,
                            bool includeOverrides) {
  DB_EnumXAssets(type, callback, userData, includeOverrides);
}

int Com_GetAssetsOfType(uint32_t type, XAssetHeader* headers, int capacity) {
  return DB_CollectXAssetsOfType(type, headers, capacity);
}

static void Com_CollectAsset(XAssetHeader header, void*) {
  // Headers past the capacity are dropped rather than written outside the array.
  if (s_comAssets.count < COM_UNLOCKED_ASSET_LIST_SIZE) s_comAssets.headers[s_comAssets.count++] = header;
}

void Com_ForEachAssetOfTypeUnlocked(uint32_t type, DBEnumCallback function, void* userData) {
  s_comAssets.count = 0;
  DB_EnumXAssets(type, Com_CollectAsset, nullptr, true);
  // A nested call from function would reset the count and overwrite the list this loop is reading.
  for (uint32_t i = 0; i < s_comAssets.count; i++) function(s_comAssets.headers[i], userData);
}
