#pragma once
// Spot-light shadows: each shadowed spot light of the frame gets a strip of a shadow atlas, a
// perspective view from the light and the matrix that looks the shadow up; the world's spot
// lights keep their strip across frames in a small cache while nothing about them changes.

#include <cstdint>

#include "render/backend/r_backend_data.h"

struct GfxLight;
struct GfxSceneView;

constexpr int R_SPOT_SHADOW_CACHE_ENTRIES = 16;
constexpr int R_SPOT_SHADOW_LIGHT_TABLE = 2052;
constexpr uint32_t R_SPOT_SHADOW_NO_LIGHT = 2051;
constexpr uint32_t R_SPOT_SHADOW_NEW_VERSION = 303;
constexpr int R_SPOT_SHADOWS_PER_VIEW = 2;

// What the scene set-up decides for the frame's spot shadows.
struct GfxSpotShadowFrameParms {
  uint8_t highQuality;       // slots 0-2 in the large map
  uint32_t cacheMode;        // 0 off; 2 and 4 rebuild every strip
  uint32_t largeTileSize, smallTileSize;
  float filter;              // the spot filter setting
  const uint32_t* uncached;  // primary lights that may not keep a strip, most significant bit first
  const uint32_t* shadowed;  // the frame's shadowed-light bits, least significant first
  uint32_t primaryLightCount;
  uint32_t version;  // the records' version value
};
void R_SetSpotShadowFrameParms(const GfxSpotShadowFrameParms* parms);
// The frame's start: no records yet.
void R_BeginSpotShadowFrame(GfxBackEndData* frame);

struct GfxSpotShadowCacheEntry {
  uint32_t index;
  uint32_t light;  // R_SPOT_SHADOW_NO_LIGHT: none
  uint32_t version;
  uint8_t redrawPending;
  GfxSpotShadowCacheEntry* prev;
  GfxSpotShadowCacheEntry* next;
};

// Creates the next record for the light; -1 when the frame (4) or the view (2) has no room.
int R_AddSpotShadow(const GfxSceneView* view, GfxLight* light, uint32_t lightIndex, float parameter);
// The view's spot-shadow mode for the back end: the cache's mode setting while the cache's maps
// exist, else 0 (no cached strips).
uint32_t R_SpotShadowCacheViewMode();
void R_SetupSpotShadowView(const GfxLight* light, bool primary, GfxSpotShadow* spot);
void R_SetupSpotShadowLookup(const GfxLight* light, GfxSpotShadow* spot);
void R_LookupSpotShadowCache(const GfxSceneView* view, uint32_t slot, GfxSpotShadow* spot);
void R_SetupSpotShadows(const GfxSceneView* view);
// Worker command 11: one animated model tested against one record's cone.
struct GfxSpotShadowEntCmd {
  uint32_t spot;
  uint32_t dobj;
  uint32_t unused[2];  // the queue's records are 16 bytes
};
static_assert(sizeof(GfxSpotShadowEntCmd) == 16);
void R_SpotShadowEntityJob(const void* record);
void R_BindSpotShadowEntityJob();
void R_InitSpotShadowCache();
const GfxSpotShadowCacheEntry* R_GetSpotShadowCacheEntry(uint32_t index);
