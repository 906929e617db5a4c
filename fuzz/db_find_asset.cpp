// Asset lookups and zone-name expansion with names and type numbers from outside.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_registry.h"

// Adds three small assets to zone 1 once at start-up, then runs each input's type and name through
// the lookups and the zone-name expansion. It traps on a bucket index outside the table or a
// queued zone name without room for its terminator.
static char s_names[3][32] = {"mp/a.csv", "maps\\mp\\b.gsc", "C"};
alignas(16) static uint8_t s_headers[3][32];  // the largest of the three records

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DB_InitThread();
  ZoneRecord* zone = DB_GetZoneRecord(1);
  std::strcpy(zone->name, "fuzz_mp");
  zone->flags = 0x4;
  g_dbLoad.currentZone = 1;
  const uint32_t types[3] = {ASSET_TYPE_STRINGTABLE, ASSET_TYPE_RAWFILE, ASSET_TYPE_CLUT};
  for (int i = 0; i < 3; ++i) {
    XAssetHeader slot = s_headers[i];
    XAsset asset = {types[i], slot};
    // The record and name arrays are static, so the pointers handed over here stay valid for all
    // later inputs.
    DB_SetXAssetName(&asset, s_names[i]);
    DB_AddXAsset(types[i], &slot);
  }
  g_dbLoad.currentZone = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Byte 0 picks the type and is also the argument pair of the expansion. For example, 82 gives
  // type 2, and 0xF5 gives 0xFFFFFFF5.
  if (size < 1) return 0;
  // Types past the table and far out of range.
  uint32_t type = data[0] < 0xF0 ? data[0] % 80u : 0xFFFFFF00u | data[0];
  static char name[4096];
  size_t length = size - 1 < sizeof(name) - 1 ? size - 1 : sizeof(name) - 1;
  std::memcpy(name, data + 1, length);
  name[length] = 0;

  DB_FindXAssetHeader(type, name, 0);
  DB_XAssetExists(type, name);
  DB_IsXAssetDefault(type, name);
  DB_IsXAssetPendingTransient(type, name);
  if (DB_HashXAssetName(type, name) >= XASSET_BUCKET_COUNT) __builtin_trap();

  DBQueueBuilder queue = {};
  DB_ExpandZoneName(&queue, name, data[0], data[0] & 1);
  for (int i = 0; i < queue.count; ++i) {
    if (std::strlen(queue.records[i].name) >= DB_ZONE_NAME_SIZE) __builtin_trap();
  }
  DB_IsLocalizedZoneName(name);
  DB_IsPatchZoneName(name);
  return 0;
}
