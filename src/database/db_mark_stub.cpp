#include "database/db_mark.h"

#include "database/db_local.h"

// Not built yet: no references are walked; the root alone is marked.
void DB_MarkXAssetTree(XAssetEntry* root, uint8_t markBit, bool markDefaults) {
  if (root->zoneIndex != 0 || markDefaults) root->flags |= markBit;
}

// Not built yet: no restore of override chains and no defaults; the zone's active entries go.
void DB_UnloadZoneAssets(const uint16_t* zones, int count, bool) {
  for (uint32_t bucket = 0; bucket < XASSET_BUCKET_COUNT; ++bucket) {
    uint32_t prev = 0;
    uint32_t index = DB_GetBucketHead(bucket);
    while (index) {
      XAssetEntry* entry = DB_GetXAssetEntry(index);
      uint32_t next = entry->nextHash;
      bool listed = false;
      for (int i = 0; i < count; ++i) listed |= entry->zoneIndex != 0 && entry->zoneIndex == zones[i];
      if (listed && !entry->nextOverride) {
        if (prev) {
          DB_GetXAssetEntry(prev)->nextHash = next;
        } else {
          DB_SetBucketHead(bucket, next);
        }
        DB_FreeXAssetEntry(entry);
      } else {
        prev = index;
      }
      index = next;
    }
  }
}

// Not built yet: nothing is freed.
void DB_FreeUnusedDefaults() {}
// Not built yet: no streaming to publish to.
void DB_PublishXModelResidency() {}
// Not built yet: no transient asset lists.
void DB_CheckTransientListZone(const char*) {}
