#pragma once
// Attachment and furniture kits of custom weapons: the kit tables, an attachment kit expanded into
// attachments with per-weapon substitutions, and the furniture models of a weapon value, cached.

#include <cstdint>

struct AttachmentDef;
struct DObjModelEntry;
struct XModel;

constexpr int KIT_CACHE_ENTRIES = 64;
constexpr int KIT_CACHE_NAMES = 8;  // names one cached list keeps
constexpr int KIT_MAX_RECORD_NAMES = 16;
constexpr int KIT_MAX_ATTACHMENTS = 3;
constexpr int KIT_FURNITURE_NAME_SIZE = 64;

// Model sets: 0 "none", 1 "wet", 2 "vlobby".
constexpr int KIT_MODEL_SETS = 3;

// The lists of one kind of model, most recently used first.
struct KitModelCacheSlot {
  uint8_t count;
  const char* names[KIT_CACHE_NAMES];
};
struct KitModelCacheEntry {
  uint32_t weaponValue;
  int slot;
};
struct KitModelCache {
  int used;
  KitModelCacheEntry ring[KIT_CACHE_ENTRIES];
  KitModelCacheSlot slots[KIT_CACHE_ENTRIES];
};

// Start-up and the client code: the fixed tables, empty caches, model set 0.
void Kits_Init();
void Kits_SetModelSet(int set);
// "envmod" of the active map: "none", "wet" or "vlobby"; other values leave the set.
void Kits_SetModelSetFromMap();
int Kits_GetModelSet();

int AttachKit_GetId(const char* name);
const char* AttachKit_GetName(int id);
int FurnitureKit_GetId(const char* name);
const char* FurnitureKit_GetName(int id);
int AttachKit_GetAttachmentNames(int kitId, const char** names, int max);
// The weapon's substitutions of names in place.
void AttachOverrides_Apply(const char* weaponName, const char** names, int count);
// The kit's attachments on that weapon, at most capacity; a missing attachment is a drop error.
int AttachKit_GetAttachments(const char* kitName, const char* weaponName, const AttachmentDef** out, int capacity);

// A weapon's block of its furniture table; false when it has none.
struct FurnitureKitRows {
  const void* table;
  int first, baseEnd, last;
};
bool FurnitureKit_FindRows(uint32_t weaponValue, FurnitureKitRows* rows);
// Column A, B its fallback, F a filter column (-1 none).
int FurnitureKit_CollectModels(uint32_t weaponValue, const char** names, int max, int columnA, int columnB,
                               int columnF);
int FurnitureKit_CollectWorldModels(uint32_t weaponValue, const char** names, int max, bool second);
int FurnitureKit_CollectViewModels(uint32_t weaponValue, const char** names, int max);
int FurnitureKit_GetWorldModels(uint32_t weaponValue, const char** names, int max);
int FurnitureKit_GetWorldModels2(uint32_t weaponValue, const char** names, int max);
int FurnitureKit_GetViewModels(uint32_t weaponValue, const char** names, int max);
// Appends one attached-model record per name (the tag on the first); returns the next free index.
int Kits_AddModelRecords(DObjModelEntry* records, int first, int capacity, uint32_t tag, const char* const* names,
                         int count);
int FurnitureKit_AddWorldModelRecords(uint32_t weaponValue, DObjModelEntry* records, int first, int capacity,
                                      uint32_t tag);
int FurnitureKit_AddViewModelRecords(uint32_t weaponValue, DObjModelEntry* records, int first, int capacity,
                                     uint32_t tag);

// The shared rules' names for the same lookups.
int Kit_FindAttachmentKit(const char* name);
int Kit_FindFurnitureKit(const char* name);
int Kit_ExpandAttachments(const char* kitName, const char* furnitureName, const char* weaponBase,
                          const AttachmentDef** out, int capacity);

// Tests: a kit model lookup to count table reads.
int Kits_GetCollectCountForTest();
