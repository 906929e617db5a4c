#pragma once
// Small helpers of the drawing code: a variable's changed mark taken once, the shader pre-upload
// switch pair, and the image-size divisor of the material constants.

#include <cstdint>

#include "render/frontend/r_light_lists.h"

struct Dvar;

// True once for each change: clears the variable's changed mark when it was set. Null: false.
bool Dvar_TakeModified(Dvar* dvar);
// Either of the two material pre-upload switches is on.
bool R_EitherSettingOn();
// The divisor of image dimensions in the material constants; the image code owns the value
// (g_textureSizeDivisor) and keeps it positive, 1 leaving sizes as they are.
uint32_t R_GetTextureSizeDivisor();
extern uint32_t g_textureSizeDivisor;

// World surface order. The loaded world's surface records move in material order together with
// their bounds records; index lists that name surfaces follow them.

constexpr uint32_t GFX_WORLD_SURFACE_RECORD_MAX = 256;  // bytes of a surface or bounds record

// Compared field by field: the material's sort byte, the light-set index, the material's 13-bit
// sort index.
struct GfxSurfaceOrderKey {
  uint8_t sortByte;
  uint32_t lightSet;
  uint16_t sortIndex;
};

// a orders after b.
bool R_SurfaceOrderKeyAbove(const GfxSurfaceOrderKey& a, const GfxSurfaceOrderKey& b);

struct GfxWorldSurfaceRange {
  uint32_t first;
  uint16_t count;
};

// The per-surface entry the stream builders sort by distance.
struct GfxSurfaceSortEntry {
  uint16_t distanceKey;
  uint32_t surfaceIndex;
};

// The world's arrays as the ordering reads and moves them, set by the world loader.
struct GfxWorldSurfaceOrder {
  uint32_t count;
  uint8_t* surfaces;
  uint32_t surfaceSize;
  uint8_t* bounds;
  uint32_t boundsSize;
  GfxSurfaceOrderKey (*key)(const uint8_t* surface);
  const GfxWorldSurfaceRange* ranges;  // range 0 is the whole array
  uint32_t rangeCount;
  uint32_t* surfaceIndices;  // the world's surface index list
  uint32_t surfaceIndexCount;
  uint32_t* const* spotLists;  // per spot light
  const uint32_t* spotListCounts;
  uint32_t spotListCount;
  GfxSurfaceSortEntry* sortArray;  // one per surface
  // Material keys and static caster masks, rebuilt after the order changes.
  void (*materialKey)(const uint8_t* surface, uint64_t* key);  // [0] the low word, [1] the high
  uint32_t (*lightSetIndex)(const uint8_t* surface);
  uint8_t (*casterByte)(const uint8_t* surface);
  uint64_t (*materialKeys)[2];  // one per surface, written here
  uint32_t casterCount;  // surfaces below it may cast
  uint32_t* defaultCasterMask;  // ((count - 1) / 32 + 1) words
  uint32_t* alternateCasterMasks;  // alternateMaskCount masks of alternateMaskStride words
  uint32_t alternateMaskCount;
  uint32_t alternateMaskStride;
  // The per-light surface lists the caster lights are built into (spotLists name the same
  // lists); a surface record and its bounds as the light lists test them.
  GfxLightListWorld* lights;
  GfxLightListObject (*lightObject)(const uint8_t* surface);
  MathBox (*surfaceBox)(const uint8_t* bounds);
};

// Caster bits of a material key's low word.
constexpr uint64_t GFX_MATERIAL_KEY_CASTER_BITS = 0x00003E0000000000ull;
// A world surface's key: its material's, with the surface's light set in bits 6-23 of the high
// word (the material's tessellation type in bits 0-2 stays).
constexpr uint64_t GFX_MATERIAL_KEY_LIGHT_SET_BITS = 0x0000000000FFFFC0ull;
inline void R_SetKeyLightSet(uint64_t* key, uint32_t lightSet) {
  key[1] = (key[1] & ~GFX_MATERIAL_KEY_LIGHT_SET_BITS) | ((uint64_t{lightSet} * 64) & GFX_MATERIAL_KEY_LIGHT_SET_BITS);
}

// Null: no world loaded; the ordering calls do nothing.
void R_SetWorldSurfaceOrder(GfxWorldSurfaceOrder* world);
// At the frame start when the world's renderer data is to be refreshed: keepOrder 0 puts the
// surfaces in material order first; the sort array is reset in every case.
void R_OrderWorldSurfaces(int keepOrder);
// Stable; remaps the surface index list and the spot-light lists. True when anything moved.
bool R_SortWorldSurfaces();
void R_SortWorldSurfaceRange(int range);
// Per surface: the material's key with the surface's light-set index in bits 6-23 of the high
// word; the default and alternate caster masks from the casting surfaces' caster bytes.
void R_BuildWorldMaterialKeys();
// Empties every light's surface list and adds each casting surface to the lights that touch it.
void R_RebuildCasterLightLists();
// Rotates [first, last) so that the record at middle comes first.
void R_RotateWorldSurfaces(uint32_t first, uint32_t middle, uint32_t last);
