#pragma once
// Static-model draw surfaces: the sub-lists an emitter writes instanced draw surfaces into. A
// draw surface is a 64-bit key and up to 16 instance words; consecutive instances of one key
// share it. Surfaces that must wait for their place in key order are delayed, sorted and
// appended later, so that each sub-list comes out ordered by key.

#include <cstdint>

constexpr uint64_t GFX_SMODEL_NO_KEY = ~0ull;
constexpr uint32_t GFX_SMODEL_SURF_INSTANCES = 16;
constexpr int GFX_SMODEL_INSTANCE_SHIFT = 39;  // bits 39-42: instances - 1
constexpr uint64_t GFX_SMODEL_INSTANCE_BITS = 0xFull << GFX_SMODEL_INSTANCE_SHIFT;
constexpr int GFX_SMODEL_SORT_INDEX_SHIFT = 26;  // bits 26-38: the material's sort index
constexpr uint64_t GFX_SMODEL_SORT_INDEX_BITS = 0x1FFFull << GFX_SMODEL_SORT_INDEX_SHIFT;
constexpr int GFX_SMODEL_SORT_FIELD_SHIFT = 43;  // bits 43-58
constexpr uint64_t GFX_SMODEL_SORT_FIELD_BITS = 0xFFFFull << GFX_SMODEL_SORT_FIELD_SHIFT;
constexpr int GFX_SMODEL_CATEGORY_SUBLISTS = 4;

struct GfxStaticModelDelayed {
  uint32_t zero;
  uint32_t instanceWord;
  uint64_t key;
};
static_assert(sizeof(GfxStaticModelDelayed) == 16);

struct GfxStaticModelSubList {
  uint64_t currentKey;  // GFX_SMODEL_NO_KEY: none
  uint8_t* currentKeyAt;
  uint32_t instanceCount;
  uint8_t* start;
  uint8_t* write;
  uint8_t* end;
  uint64_t smallestDelayedKey;
  GfxStaticModelDelayed* delayed;
  uint32_t delayedCount;
  uint32_t delayedCapacity;
};

// What the back end reads of a closed sub-list.
struct GfxStaticModelListOutput {
  uint32_t length;  // bytes of draw surfaces
  const uint8_t* start;
  const uint8_t* instanceBase;
};

void R_InitStaticModelSubList(GfxStaticModelSubList* sub, uint8_t* window, uint32_t size, GfxStaticModelDelayed* delayed,
                              uint32_t delayedCapacity);
// Keys in the order the sub-lists keep: bits 43-58 first, then the whole key.
bool R_StaticModelKeyAbove(uint64_t a, uint64_t b);
// Extends the current draw surface or starts one; a full sub-list drops the instance with
// warning 19.
void R_AppendStaticModelDrawSurf(GfxStaticModelSubList* sub, uint64_t key, uint32_t instanceWord);
// A full delayed array drops the entry with warning 20.
void R_DelayStaticModelDrawSurf(GfxStaticModelSubList* sub, uint64_t key, uint32_t instanceWord);
// Appends, in key order, the delayed entries of the category's four sub-lists that are not
// above the pass key with the reference sort index; the rest stay delayed.
void R_FlushDelayedBelowKey(GfxStaticModelSubList* category, uint64_t passKey, uint32_t referenceSortIndex);
// Ascending by key (as compared above), then by instance word.
void R_SortDelayedStaticModelSurfs(GfxStaticModelDelayed* delayed, uint32_t first, uint32_t end);
// Sorts and appends every sub-list's delayed entries.
void R_FlushDelayedStaticModelSurfs(GfxStaticModelSubList* subs, int count);
// Closes the current draw surface and writes the output record.
void R_CloseStaticModelSubList(GfxStaticModelSubList* sub, const uint8_t* instanceBase, GfxStaticModelListOutput* out);
