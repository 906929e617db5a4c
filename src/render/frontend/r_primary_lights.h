#pragma once
// The world's primary lights as models and views use them: the per-client choice of the spot
// lights that get a shadow, carried from frame to frame with a fade; the score that orders
// them; a model light's contribution at a point; and the axes of a cube-map face.

#include <cstdint>

#include "render/frontend/r_light.h"

struct GfxKDop;

constexpr int GFX_MAX_SHADOW_SELECTION = 4;
constexpr int GFX_PRIMARY_LIGHT_MASK_WORDS = 65;  // 2080 bits, least significant first
constexpr float GFX_SHADOW_FADE_MIN = 0.01f;
constexpr float GFX_SHADOW_CULL_RADIUS = 1048576.0f;
constexpr float GFX_LIGHT_SCORE_MAX = 3.3028235e38f;

struct GfxShadowSelectEntry {
  uint16_t light;
  uint8_t seen;
  float score;
  float fade;
};

// One local client's choice, carried across frames.
struct GfxShadowSelection {
  uint32_t previousVisible[GFX_PRIMARY_LIGHT_MASK_WORDS];
  GfxShadowSelectEntry entries[GFX_MAX_SHADOW_SELECTION];
  uint32_t count;
  int32_t lastTime;  // ms
};

struct GfxShadowSelectSettings {
  float minScore;
  float preferredBoost;
  float reachExponent;
  float fadeTime;        // seconds
  uint32_t maxShadows;   // at most GFX_MAX_SHADOW_SELECTION
  bool cullByViewPoint;  // the primary-light culling switch
};

// What the choice reads of a view and writes back.
struct GfxSceneView;

struct GfxShadowSelectView {
  uint32_t localClient;
  int32_t time;  // ms
  float origin[3];
  float forward[3];
  uint8_t sunMode;  // 0 keep the sun lights' visible bits, 1 set them, others clear them
  float sunDirection[3];
  float cullRadiusFactor;
  uint32_t maxShadows;  // the view's own limit
  float scoreDistance;  // the frame's factor g
  float scoreBackOff;   // the frame's factor f
  // The scene view whose spot shadows the choice creates; none: the choice alone.
  const GfxSceneView* sceneView;
  // The view's light list: index i is primary light i below the world's count.
  GfxLight* lights;
  uint32_t lightCount;
  uint32_t sunLightCount;      // lights 1 .. S are the world's sun lights
  uint32_t primaryLightCount;  // N
  // Per primary light: its bounding volumes (a count of 0: none).
  const GfxKDop* const* volumes;
  const uint32_t* volumeCounts;
  // Out: the sun lights along the sun direction and the shadowed lights (bits OR-ed in), and
  // the spot shadows to create, by falling score.
  uint32_t* sunLikeMask;
  uint32_t* shadowedMask;
  GfxShadowSelectEntry shadows[GFX_MAX_SHADOW_SELECTION];
  uint32_t shadowCount;
};

float R_LightScore(const GfxShadowSelectView* view, const GfxLight* light, float reachExponent);
void R_SelectShadowedLights(const uint32_t* visibleBits, const uint32_t* preferredBits, GfxShadowSelectView* view,
                            const GfxShadowSelectSettings* settings);
void R_ResetShadowSelection(uint32_t localClient);
// The scene set-up's choice for a view: its visible and shadowed-light sets, the frame's copies of
// the world's lights, the world's volumes and the selection settings; the chosen spot lights get
// their shadows and the frame's light mask the sun-like and shadowed lights.
struct GfxBackEndData;
void R_SelectSceneViewShadowedLights(const GfxSceneView* view, int32_t time, GfxBackEndData* frame);
void R_RegisterShadowSelectionDvars();
const GfxShadowSelection* R_GetShadowSelection(uint32_t localClient);

constexpr int GFX_MODEL_LIGHT_NONE = 0;
constexpr int GFX_MODEL_LIGHT_LIT = 2;
constexpr int GFX_MODEL_LIGHT_AT_LIGHT = 3;
// outDirection is the unit vector towards the light; both outputs are written only when lit.
int R_ModelLightAtPoint(const GfxLight* light, const float* point, float* outDirection, float* outColour);

struct GfxCubeFaceAxes {
  uint16_t size[2];
  float scale[2];
  uint32_t zero[2];
  float axes[3][3];
};
static_assert(sizeof(GfxCubeFaceAxes) == 56);
void R_SetCubeFaceAxes(GfxCubeFaceAxes* record, int face, int width, int border);

// The world's primary lights as the light-set searches read them.
struct GfxPrimaryLightWorld {
  const GfxLight* lights;
  uint32_t count;     // N: lights 1 .. N - 1, index 0 holds none
  uint32_t sunCount;  // S: lights 1 .. S are sun lights and never enter a set
  const uint8_t* lightingStates;  // per light, 0: every state; null: all 0
  const GfxKDop* const* volumes;  // per light, relative to its origin
  const uint32_t* volumeCounts;
  uint32_t activeLightingState;
};
void R_SetPrimaryLightWorld(const GfxPrimaryLightWorld* world);
bool R_IsPrimaryLightIndex(uint32_t index);
// The light set of the (at most four) lights that reach the box, sphere or point; 0: none.
uint32_t R_GetPrimaryLightsForBox(const float* centre, const float* halfSize);
uint32_t R_GetPrimaryLightsForSphere(const float* centre, float radius);
uint32_t R_GetPrimaryLightsForPointStrict(const float* point);

// Which non-sun primary lights touch each tracked object: bit j of a row is light S + 1 + j.
// Entities by entity number; the map's dynamic models and brushes by their list index.
enum GfxLightRowKind : uint32_t {
  GFX_LIGHT_ROW_ENTITY,
  GFX_LIGHT_ROW_DYN_BRUSH,
  GFX_LIGHT_ROW_ITEM,
  GFX_LIGHT_ROW_DYN_MODEL,
  GFX_LIGHT_ROW_KINDS
};
// A row is as wide as the world's non-sun lights (in words); each kind's rows share one pool, so a
// world of few lights holds rows for many objects.
constexpr uint32_t GFX_LIGHT_ROW_WORDS = (GFX_MAX_PRIMARY_LIGHTS + 31) / 32;  // the widest row
constexpr uint32_t GFX_LIGHT_ROW_POOL_WORDS = 2048 * GFX_LIGHT_ROW_WORDS;      // per kind
// The current world's row width in words, and how many objects of a kind have a row.
uint32_t R_LightRowWords();
uint32_t R_LightRowCapacity();
constexpr uint32_t GFX_VIEW_MODEL_ROWS = 4;  // per local client
// Recompute the row for a box or a sphere; lights of another lighting state are cleared.
void R_UpdateLightRowForBox(uint32_t kind, uint32_t number, const float* centre, const float* halfSize);
void R_UpdateLightRowForSphere(uint32_t kind, uint32_t number, const float* centre, float radius);
// An entity's row for a sphere about its
// position; the local client is the renderer's one entity kind a process.
void R_UpdateEntityLighting(int localClient, int entityNum, const float* position, float radius);
// The same for a box; with pickSet also stores the set of the first four lights set (or of
// fewer, down to the first alone, when the registry has none).
const uint32_t* R_UpdateLightRowAndSet(uint32_t kind, uint32_t number, const float* centre, const float* halfSize,
                                       bool pickSet);
uint16_t R_GetObjectLightSet(uint32_t kind, uint32_t number);
void R_ClearLightRow(uint32_t kind, uint32_t number);
void R_ClearViewModelLightRow(uint32_t localClient, uint32_t number);
bool R_LightRowBit(uint32_t kind, uint32_t number, uint32_t light);
// The light list of the view being built; whether any of its lights is set in an object's row.
void R_SetCurrentViewLights(const GfxLight* lights, uint32_t count);
bool R_ObjectTouchesViewLight(uint32_t kind, uint32_t number);
bool R_ViewModelLightRowBit(uint32_t localClient, uint32_t number, uint32_t light);
