#pragma once
// What the effects drawing walk hands every element's draw routine: the per-element scratch
// record, the vertex that effects write into the code-mesh streams, and the element's light.

#include <cstdint>

#include "fx/fx_motion.h"
#include "fx/fx_sample.h"
#include "fx/fx_system.h"

struct GfxCodeMesh;
struct FxPostLightList;
struct Material;

struct FxDrawState {
  float facing[3][4];  // toward the viewer, right, up
  EffectSystem* system;
  FxEffect* effect;
  FxElem* elem;
  const EffectElemDef* elemDef;
  GfxCodeMesh* stream;  // null for the lists that hand the renderer records
  const FxView* view;
  FxElemFrame frame;  // the element's spawn frame
  uint32_t seed;
  float lifespan;
  float age;
  float lifeFraction;
  float position[3];
  float direction[3];
  int32_t drawTime;
  FxVisualState visual;
  FxVisualSample sampler;
  float distanceFade;
  float occlusion;
  uint32_t elemHandle;
  int32_t cascade;  // -1: the main view
  float dynamicLight[3];
  float lighting[3];
  void* flareStream;  // the flare mesh, during the emissive walk
};

// The vertex of every effects draw routine; the packed vectors are 10:10:10:2.
struct FxCodeMeshVertex {
  float position[3];
  float atlasBlend;
  float colour[4];
  uint32_t spare;
  uint32_t texCoord;  // u as a half float in the low half, v in the high half
  uint32_t normal;
  uint32_t tangent;
};
static_assert(sizeof(FxCodeMeshVertex) == 48);
static_assert(offsetof(FxCodeMeshVertex, texCoord) == 36);
static_assert(offsetof(FxCodeMeshVertex, tangent) == 44);

// Each component clamped to [-1, 1] and mapped to 0..1023, x lowest; the top two bits set.
uint32_t FX_PackVec1010102(const float* v);
uint32_t FX_PackTexCoord(float u, float v);

// The element's colour under its light: the draw state's light, and the light where it is when
// its definition has a lighting scale; without effects lighting only the tint.
void FX_LightElemColour(FxDrawState* state, bool sampleHere, bool greyscale);
void FX_ApplyElemLighting(const FxDrawState* state, const float* colour, const EffectElemDef* elemDef,
                          float* inoutColour, bool sampleHere, bool greyscale);
void FX_ModulateColourByLight(FxDrawState* state);
void FX_GetLightFactorColour(const FxDrawState* state, float* out);

struct FxDrawPlacement {
  float quat[4];
  float origin[3];
  uint32_t word;
};
void FX_GetElemDrawPlacement(const FxDrawState* state, FxDrawPlacement* out);

// The renderer's lighting ahead of a placement by the light-sample offset setting.
void FX_SampleLightingAt(const FxFrame* placement, float lightScale, float* out);
void FX_SampleSpawnLighting(const FxSpawnRequest* request, float* out);

// The renderer's occlusion queries as the effects reach them; tests put their own row in place,
// null restores the renderer's.
struct FxRendererRow {
  uint16_t (*allocOcclusionQuery)(uint32_t owner, const float* position, int point, float offsetDistance, int reserved);
  void (*freeOcclusionQuery)(uint16_t slot);
};
const FxRendererRow* FX_GetRendererRow();
void FX_OverrideRendererRow(const FxRendererRow* row);

// A code-mesh stream with the view its sort keys are measured from (none: no sort keys).
struct FxMeshContext {
  GfxCodeMesh* mesh;
  const FxView* view;
};

// A quad's two triangles (0, 1, 2) and (2, 3, 0) from vertex `first` of the window.
void FX_WriteQuadIndices(uint16_t* out, uint16_t first);

// The frame's post lights as capsules of 16 vertices; a full stream ends the list.
void FX_DrawPostLights(const FxMeshContext* context, const FxPostLightList* list);
// The frame's sprites, facing the view.
void FX_DrawSprites(const FxMeshContext* context, const FxView* view);
void FX_DrawSprite(const FxMeshContext* context, const Material* material, const float* position, float size, float minScreenSize,
                   const float* colour, uint32_t flags, const FxView* view);
void FX_DrawViewQuad(const FxMeshContext* context, const FxView* view, const Material* material, const float* position, float size,
                     const float* colour, uint32_t flags);
// One quad of four vertices at origin +- right +- up with its texture rectangle.
void FX_DrawQuad(const FxMeshContext* context, const Material* material, const float* normal, const float* origin, const float* right,
                 const float* up, const float* colour, float uMin, float vMin, float uMax, float vMax);
