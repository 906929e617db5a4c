#pragma once
// Entity surfaces: a scene entity's model surfaces at their levels of detail become 16-byte
// draw surfaces in the entity surface buffers: the camera variants by the material's camera
// region, the plain variants into one buffer for a technique.

#include <cstddef>
#include <cstdint>

#include "render/frontend/r_drawlist.h"

struct Material;
struct GfxSceneDObj;
struct GfxSceneModel;
struct GfxSceneBrush;
struct GfxBrushModel;
struct XModel;

constexpr int GFX_CAMERA_REGIONS = 13;
constexpr uint8_t GFX_CAMERA_REGION_NONE = 12;
constexpr int R_WARN_MAX_SCENE_DRAWSURFS = 34;
constexpr int R_WARN_MATERIAL_OVERRIDE_LIMIT = 113;
constexpr int GFX_MATERIAL_OVERRIDE_SLOTS = 436;  // a frame half
constexpr uint32_t GFX_NO_OVERRIDE_SLOT = 2 * GFX_MATERIAL_OVERRIDE_SLOTS;
constexpr int GFX_TECHNIQUE_SHADOW_CASTER = 6;

// Where the surface adders read a material's drawing fields in its info block.
constexpr size_t MATERIAL_INFO_SORT_LAYER = 12;
constexpr size_t MATERIAL_INFO_CAMERA_REGION = 13;
constexpr size_t MATERIAL_INFO_SECOND_PASS = 14;
constexpr size_t MATERIAL_INFO_SORT_FLAGS = 15;
constexpr size_t MATERIAL_INFO_DRAW_SURF = 16;  // the 16-byte draw-surface template

// Surface kinds of the second word.
constexpr uint32_t GFX_SURF_KIND_BRUSH = 8;
constexpr uint32_t GFX_SURF_KIND_RIGID = 9;
constexpr uint32_t GFX_SURF_KIND_SKINNED = 10;
constexpr uint32_t GFX_SURF_KIND_RIGID_2PASS = 11;
constexpr uint32_t GFX_SURF_KIND_SKINNED_2PASS = 12;
constexpr uint32_t GFX_SURF_KIND_RIGID_SECOND = 13;
constexpr uint32_t GFX_SURF_KIND_SKINNED_SECOND = 14;

// One cursor and end per camera region (the region table's buffers; null: refused).
struct GfxCameraCursors {
  GfxDrawSurf* cursor[GFX_CAMERA_REGIONS];
  GfxDrawSurf* end[GFX_CAMERA_REGIONS];
};

// One 32-bit word per surface-info index (a word index of the scene surface area) in each of
// the two back-end frames, left for the drawing code; null for an index past the area or no
// frame.
constexpr uint32_t GFX_FRAME_SURFACE_WORDS = 1u << 16;
struct GfxBackEndData;
int32_t* R_GetFrameSurfaceWord(const GfxBackEndData* frame, uint32_t index);
// The frame whose words the camera adds read; null (the default): the current front-end frame.
void R_SetEntitySurfaceFrame(const GfxBackEndData* frame);

// The fields of the draw surface, by their bits.
uint32_t R_DrawSurfInfoIndex(const GfxDrawSurf& surf);
uint32_t R_DrawSurfKind(const GfxDrawSurf& surf);
uint32_t R_DrawSurfSortDepth(const GfxDrawSurf& surf);

uint8_t R_MaterialCameraRegion(const Material* material);
bool R_MaterialHasTechnique(const Material* material, int techniqueType);

// The frame half of the override slots; the back end switches it at each frame start.
void R_SwitchMaterialOverrideHalf();
uint32_t R_AllocMaterialOverride(const Material* source);
const Material* R_GetOverrideMaterial(uint32_t slot);

bool R_AddDObjSurfacesCamera(GfxSceneDObj* entry, uint16_t probe, uint32_t lightingHandle, GfxCameraCursors* cursors,
                             uint32_t sortDepth);
bool R_AddXModelSurfacesCamera(GfxSceneModel* entry, uint16_t probe, uint32_t lightingHandle,
                               GfxCameraCursors* cursors, uint32_t sortDepth);
// Kinds 12 and 14 join the motionblur list, unless the frame's word of a kind-12 surface is -1.
bool R_AddDObjMotionblurSurfaceCamera(const GfxDrawSurf* surfs, int count, GfxCameraCursors* cursors);
bool R_AddXModelMotionblurSurfaceCamera(const GfxDrawSurf* surfs, int count, GfxCameraCursors* cursors);
bool R_AddDObjDepthHackDofSurfaceCamera(const GfxDrawSurf* surfs, int count, GfxCameraCursors* cursors);
GfxDrawSurf* R_AddDObjSurfaces(GfxSceneDObj* entry, int techniqueType, GfxDrawSurf* cursor, GfxDrawSurf* end,
                               const char* materialFilter);
GfxDrawSurf* R_AddDObjSurfacesNoFilter(GfxSceneDObj* entry, int techniqueType, GfxDrawSurf* cursor, GfxDrawSurf* end);
GfxDrawSurf* R_AddXModelSurfaces(GfxSceneModel* entry, const XModel* model, int techniqueType, GfxDrawSurf* cursor,
                                 GfxDrawSurf* end);

// A world surface of a brush model as the surface adders read it; the world loader sets the
// table (none: brush models draw nothing).
struct GfxBrushSurface {
  const Material* material;
  uint32_t lightListIndex;  // 18 bits
  const uint16_t* lights;   // its primary lights
  uint8_t lightCount;
  uint8_t lightmap;  // 5 bits
};
void R_SetWorldBrushSurfaces(const GfxBrushSurface* surfaces, uint32_t count);
bool R_AddBModelSurfacesCamera(GfxSceneBrush* entry, uint8_t entityByte, GfxCameraCursors* cursors,
                               uint32_t sortDepth);
GfxDrawSurf* R_AddBModelSurfaces(GfxSceneBrush* entry, const GfxBrushModel* brushModel, int techniqueType,
                                 GfxDrawSurf* cursor, GfxDrawSurf* end);
