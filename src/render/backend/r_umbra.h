#pragma once
// The occlusion-culling wrapper of the static world. The runtime behind it marks every object
// visible: a view's query splits over worker parts, and a failed or switched-off query marks the
// view's bit sets all visible.

#include <atomic>
#include <cstdint>

struct StringTable;

constexpr int R_UMBRA_MAX_BAD_PLACES = 128;
constexpr int R_UMBRA_QUERY_CONTEXTS = 4;
constexpr const char* R_UMBRA_BAD_PLACES_TABLE = "mp/umbraBadPlaces.csv";

constexpr uint32_t R_DVAR_HASH_UMBRA_MODE = 0xDC526277;
constexpr uint32_t R_DVAR_HASH_UMBRA_PARTS = 0x7BDA67D9;
constexpr uint32_t R_DVAR_HASH_UMBRA_FAR_PLANE = 0x06B809E9;
constexpr uint32_t R_DVAR_HASH_UMBRA_BAD_PLACES = 0x45E98C83;

enum GfxUmbraMode : int { R_UMBRA_OFF, R_UMBRA_GAMEPLAY_ONLY, R_UMBRA_ALWAYS_ON };

struct GfxUmbraBadPlace {
  float centre[3];
  float halfSize[3];
};

// A view's visibility as the front end's culling reads it: one bit per static model and per
// world surface, most significant bit first.
struct GfxUmbraViewBits {
  uint32_t* staticModels;
  uint32_t staticModelWords;
  uint32_t* surfaces;
  uint32_t surfaceWords;
};

struct GfxUmbraView {
  float origin[3];
  GfxUmbraViewBits bits;
  std::atomic<uint32_t> completedParts;
  uint32_t partCount;
};

void R_UmbraRegisterDvars();
void R_UmbraShutdown();
// Null data gives no visibility object: every query marks all visible.
void R_UmbraInitQueries(const void* visibilityData, uint32_t size);
void R_UmbraLoadBadPlaces(const char* mapName);
// The rows of that map whose six numbers are all present; at most R_UMBRA_MAX_BAD_PLACES.
void R_UmbraLoadBadPlacesFromTable(const StringTable* table, const char* mapName);
void R_UmbraClearBadPlaces();
int R_UmbraGetBadPlaceCount();
const GfxUmbraBadPlace* R_UmbraGetBadPlace(int index);
// clientViewMode: the client's view mode (3 always skips culling in "gameplay only").
bool R_UmbraIsCullingDisabled(const float* viewOrigin, int clientViewMode);
void R_UmbraMarkAllVisible(const GfxUmbraViewBits* bits);
// Splits the view's query over the parts setting's worker parts (one part for views other
// than 0) and runs them; the last part to finish marks the extra views all visible.
void R_UmbraStartStaticCull(GfxUmbraView* view, int viewIndex, int clientViewMode, GfxUmbraView* extraViews,
                            int extraViewCount);
struct GfxUmbraCullJob {
  GfxUmbraView* view;
  int viewIndex;
  int part;  // its query context is viewIndex + part
  bool cullingDisabled;
  GfxUmbraView* extraViews;
  int extraViewCount;
};
// One part of a view's query; the part that completes the view's count finishes it.
void R_UmbraStaticCullJob(const GfxUmbraCullJob* job);
// How many queries reached the runtime since the last R_UmbraInitQueries.
uint32_t R_UmbraGetQueryCount();
