#pragma once
// Marks (decals) drawn from the frame's mark mesh buffer: runs of one state key, consecutive
// index ranges merged into one draw, mode-1 marks with their own role textures and constants.

#include <cstdint>

struct GfxBackEndData;
struct GfxDrawSurfContext;
struct GfxImage;

constexpr int GFX_MARK_ROLE_COUNT = 8;
constexpr int GFX_MARK_RECORD_COUNT = 1536 * 4;  // one per world-mark surface

struct GfxMarkRole {
  const GfxImage* texture;  // null: the mark's role-0 texture, else none
  uint32_t constants[4];
  uint32_t pad;
};

struct GfxMarkRecord {
  GfxMarkRole roles[GFX_MARK_ROLE_COUNT];
  float tessOrigin[3];
  float tessScale;
};

struct GfxMarkEntry {
  uint64_t record;
  uint64_t stateKey;
  uint64_t firstIndex;  // address of the first index in the mark buffer's index data
  uint16_t triCount;
  uint8_t mode;
  uint8_t byte27;
  uint8_t stateSelector;
  uint8_t stencil;
  uint16_t lightProbe;
};
static_assert(sizeof(GfxMarkEntry) == 32);

// The frame's mark records, one per world-mark surface by its position when added.
GfxMarkRecord* R_GetFrameMarkRecords(const GfxBackEndData* frame);
// The frame's world and model mark lists as the mark stream's entries, with their records.
void R_BuildFrameMarkEntries(GfxBackEndData* frame);
void R_SetMarkTextureOverrides(const GfxMarkEntry* entry, GfxDrawSurfContext* context);
