#pragma once
// In-use marking, default clean-up and unloading of zone assets.

#include <cstdint>

struct XAssetEntry;

// Not built yet: walks the root's references with the mark bit; here the root has no references and only it is marked (when allowed).
void DB_MarkXAssetTree(XAssetEntry* root, uint8_t markBit, bool markDefaults);
// Not built yet: removes the listed zones' assets from the registry (restoring overridden copies or making defaults); here only entries without chains are unlinked and freed.
void DB_UnloadZoneAssets(const uint16_t* zones, int count, bool makeDefaults);
// Not built yet: frees the zone-0 defaults that nothing uses; here nothing is freed.
void DB_FreeUnusedDefaults();
// Not built yet: publishes the model residency bits for streaming.
void DB_PublishXModelResidency();
// Not built yet: resets the transient asset lists when a map or common zone unloads.
void DB_CheckTransientListZone(const char* zoneName);
