#pragma once
// The effects drawing: the three vertex jobs that walk the active effects into the code-mesh
// streams, the batching of their quads into surfaces (trails kept in their effect's place), the
// evaluation and culling every element shares, and the quad elements.

#include <cstdint>

#include "fx/fx_draw.h"

// Unit length; false (vector untouched) for a zero vector.
bool FX_Normalize(float* v);

struct GfxCodeMesh;
struct Material;

constexpr int FX_DEFERRED_SURF_LIMIT = 16896;
constexpr int FX_DRAW_TRAIL_EFFECT_LIMIT = FX_TRAIL_LIMIT;

// Definition and element flag bits the drawing reads.
constexpr uint32_t FX_DEF_CASTS_SHADOW = 0x2;
constexpr uint32_t FX_DEF_DYNAMIC_LIGHTS = 0x8;
constexpr uint32_t FX_DEF_EMISSIVE_MASK = 0x110;
constexpr uint32_t FX_ELEM_FIVE_PLANES = 1u << 10;
constexpr uint32_t FX_ELEM_MODEL_RENDER_FLAG = 1u << 11;
constexpr uint32_t FX_ELEM_BLOCKS_SIGHT = 1u << 12;
constexpr uint32_t FX_ELEM_THERMAL_ONLY = 1u << 13;
constexpr uint32_t FX_ELEM_OCCLUSION_SCALED = 1u << 16;
constexpr uint32_t FX_ELEM_SHADOW = 1u << 17;
constexpr uint32_t FX_ELEM_NOT_THERMAL = 1u << 18;
constexpr uint32_t FX_ELEM_CORNER_DYNAMIC_LIGHTS = 1u << 20;
constexpr uint32_t FX_ELEM2_UPRIGHT = 1u << 1;
constexpr uint32_t FX_ELEM2_EMISSIVE_A = 1u << 3;
constexpr uint32_t FX_ELEM2_LIT_MODEL = 1u << 5;
constexpr uint32_t FX_ELEM2_EMISSIVE_B = 1u << 6;
constexpr uint32_t FX_ELEM2_HIDDEN_CELL_CULL = 1u << 15;
constexpr uint32_t FX_ELEM2_ONLY_B = 1u << 17;
constexpr uint32_t FX_ELEM2_NOT_B = 1u << 18;
constexpr uint8_t FX_ATLAS_START_MASK = 0x3;
constexpr uint8_t FX_ATLAS_OVER_LIFE = 0x4;
constexpr uint8_t FX_ATLAS_STOP = 0x8;
constexpr uint8_t FX_ATLAS_BLEND_VECTORS = 0x10;
constexpr uint8_t FX_ATLAS_SHADER_STEPS = 0x20;

constexpr uint32_t FX_DVAR_HASH_DRAW_SHADOWS = 0xC088D53E;
constexpr uint32_t FX_DVAR_HASH_HIDDEN_CELLS = 0xED0BAB83;

// The record the vertex jobs run on (the worker queue moves 96 bytes).
struct FxVertJobContext {
  EffectSystem* system;
  void* beams;
  const FxPostLightList* postLights;
  const void* sprites;
  void* marks;
  int32_t localClient;
  float viewOrigin[3];
  float viewAxis[3][3];
};
static_assert(sizeof(FxVertJobContext) <= 96);

// A surface of the stream's walk kept back so that trails keep their effect's place; a
// placeholder has no material.
struct FxDeferredSurf {
  const Material* material;
  uint32_t baseVertex;
  uint32_t firstIndex;  // from the stream's index start
  uint16_t indexCount;
  uint16_t sortKey;
  uint32_t flags;
  const char* name;
};

struct FxAtlasFrame {
  float u0, du, v0, dv;
  float nextU, nextV;  // offsets to the next frame's cell
  float blend;
};

// The jobs.
void FX_BuildVertJobContext(EffectSystem* system, FxVertJobContext* out);
void FX_QueueVertJob(int type, const FxVertJobContext* ctx);
FxVertJobContext FX_ReadVertJob(const void* record);
void FX_GenerateTransVertsJob(const void* record);
void FX_GenerateVertsJob(const void* record);
void FX_GenerateShadowVertsJob(const void* record);
void FX_BindVertJobs();

// The walk.
void FX_DrawEffectsToStream(GfxCodeMesh* stream, EffectSystem* system, int32_t drawTime);
void FX_DrawEffectPrimaryList(EffectSystem* system, FxEffect* effect, int32_t drawTime, FxDrawState* state);
void FX_DrawEffectElemList(EffectSystem* system, FxEffect* effect, const FxDrawState* caller, int list,
                           int32_t drawTime);
void FX_DrawElement(const EffectElemDef* elemDef, FxElem* elem, uint32_t elemHandle, FxDrawState* state);
void FX_InitDrawState(FxDrawState* state, const FxView* view);
void FX_DrawSecondaryListsJobPart(EffectSystem* system, std::atomic<int32_t>* claim);
void FX_DrawSpotLightEffects(EffectSystem* system, const FxView* view);
// What a trail effect draws in its place of the walk; nothing until trails are drawn.
void FX_DrawEffectTrails(FxDrawState* state, GfxCodeMesh* stream, EffectSystem* system, FxEffect* effect,
                         int32_t drawTime);

// Surface batching.
void FX_BatchQuadSurf(GfxCodeMesh* stream, const char* name, EffectSystem* system, const Material* material,
                      uint32_t baseVertex, uint16_t* firstIndex, uint16_t sortKey, uint32_t flags);
void FX_FlushPendingSurf(EffectSystem* system);
void FX_SubmitPendingSurf(GfxCodeMesh* stream, EffectSystem* system, bool withArg, const float* args);
// Starts the calling thread's walk of the stream: its vertex job's own deferred list and
// pending surface, which the calls below use until the next begin.
void FX_BeginDeferredSurfs(GfxCodeMesh* stream);
FxPendingSurf* FX_PendingSurf(EffectSystem* system);
int FX_ReserveDeferredSlot();
void FX_SubmitDeferredSurfsUpTo(GfxCodeMesh* stream, int placeholder);
void FX_SubmitDeferredSurfs(GfxCodeMesh* stream);

// Evaluation and culling.
// Returns the unclamped life fraction; the state holds the drawn age and fraction.
float FX_SetupElemTime(FxDrawState* state, int32_t spawnTime);
void FX_SetupElemPosition(FxDrawState* state, const float* local);
void FX_SampleElemVisuals(FxDrawState* state);
bool FX_CullElemByAlpha(FxDrawState* state);
void FX_ComputeDistanceFade(FxDrawState* state);
void FX_ApplyOcclusionScale(FxDrawState* state);
void FX_UpdateEffectOcclusion(FxDrawState* state);
bool FX_CullSpriteElem(FxDrawState* state);
bool FX_CullOmniLightElem(FxDrawState* state);
bool FX_CullSpotLightElem(FxDrawState* state, float radiusFactor);
bool FX_CullTailElem(FxDrawState* state, float s);
bool FX_CapsuleOutsidePlanes(const FxViewPlane* planes, int count, const float* centre, const float* axis,
                             float halfLength, float radius);
bool FX_SphereInsideHiddenCell(int viewIndex, const float* centre, float radius);
// Lights the colour by the definition's lighting mode (main view), or scales the alpha by the
// shadow opacity (shadow pass).
void FX_LightElemByMode(FxDrawState* state);

// Quads.
void FX_DrawSpriteElem(FxDrawState* state);
void FX_DrawOrientedElem(FxDrawState* state);
void FX_DrawSphereSpriteElem(FxDrawState* state);
void FX_DrawTailBehindElem(FxDrawState* state);
void FX_DrawTailAheadElem(FxDrawState* state);
void FX_DrawTailElem(FxDrawState* state, float s);

// Scene objects.
void FX_DrawModelElem(FxDrawState* state);
void FX_DrawOmniLightElem(FxDrawState* state);
void FX_DrawSpotLightElem(FxDrawState* state);
FxCodeMeshVertex* FX_EmitElemQuad(FxDrawState* state, const float* r0, const float* u0, const float* n);
void FX_ComputeAtlasFrame(const FxDrawState* state, FxAtlasFrame* out);
uint32_t FX_ComputeCloudAtlasFrame(const FxDrawState* state);
// sin(2 pi t) and cos(2 pi t) from the odd polynomial, t folded into [-0.25, 0.25].
void FX_SinCos2Pi(float t, float* outSin, float* outCos);
void FX_QueueVertJobs(EffectSystem* system);

// Trails.
constexpr int FX_TRAIL_ELEMS_MAX_PER_TRAIL = 128 * 2;
constexpr int FX_WARN_TRAIL_ELEMS = 62;
constexpr float FX_TRAIL_NO_END = 65504.0f;
constexpr uint32_t FX_ELEM_TRAIL_HORIZONTAL = 1u << 14;
constexpr uint32_t FX_ELEM_TRAIL_DIRECTIONAL = 1u << 21;

struct FxTrailPoint {
  const FxTrailDef* def;
  float position[3];
  float basis[2][3];
  float rotation;
  float width;
  float height;
  float texCoord;
  float colour[4];
  uint8_t lit;
  float litColour[4];
  float lightDir[3];
  float wrap;
  float viewAngle;
};

void FX_DrawTrail(FxDrawState* state, const FxTrail* trail);
FxCodeMeshVertex* FX_WriteTrailPoint(const FxTrailPoint* point, FxCodeMeshVertex* vertices, const FxView* view,
                                     const float* previous);
uint16_t* FX_WriteTrailSegmentIndices(const FxDrawState* state, uint16_t o, uint16_t* indices);
void FX_LightTrailPoint(FxDrawState* state, FxTrailPoint* point);
float FX_TrailTexCoordBase(const FxDrawState* state, float distance);

// The offset to the next atlas cell carried in a packed vector.
uint32_t FX_PackAtlasOffset(float o);
// The frame-blend vectors: the offsets to the next frame's cell, in the normal and tangent words.
void FX_PackAtlasBlendVectors(const FxAtlasFrame* atlas, uint32_t* outNormal, uint32_t* outTangent);
// A quad's normal and tangent words: the frame-blend vectors with atlas flag bit 4, else the packed axes.
void FX_PackQuadVectors(const EffectElemDef* elemDef, const FxAtlasFrame* atlas, const float* normal,
                        const float* tangent, uint32_t* outNormal, uint32_t* outTangent);

// Flares.
constexpr uint32_t FX_DVAR_HASH_FLARES = 0x1E31396E;
void FX_DrawFlareElem(FxDrawState* state);
void FX_EmitFlareQuad(FxDrawState* state, const float* centre, const float* d1, const float* d2);
// The flare curve of `count` segments at s, clamped to [0, 1].
float FX_FlareCurve(const float* values, int32_t count, float s);
