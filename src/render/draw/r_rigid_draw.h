#pragma once
// Rigid surface draws: a rigid model surface is drawn once per bone that carries part of it, with
// the bone's placement relative to the frame's reference origin. Surface kinds 9 (plain
// surfaces), 11 (the quads of the last subdivision level) and 13 (the regular patches of every
// level); each routine draws the entry at the cursor and every following entry its merge mask
// cannot tell apart, and leaves the cursor on the first entry it did not draw.

#include <cstdint>

#include "render/backend/r_state_cache.h"

struct GfxLightingTexture;
struct GfxSceneSpecialModel;
struct GfxRigidBoneRecord;
struct XModelSurface;

constexpr uint32_t R_RIGID_NOT_DRAWN = 0xFFFFFFFD;  // the first word: minus the bone records
constexpr uint16_t R_RIGID_NO_MOTION = 65535;
constexpr uint32_t R_RIGID_WHOLE_SURFACE = 65535;
constexpr uint32_t R_RIGID_RECORD_BYTES = 56;  // the fields before the bone records
constexpr uint32_t R_RIGID_SURFACE_OFFSET = 40;  // the record's surface pointer
constexpr uint64_t R_DRAWSURF_SPECIAL_MODEL_BIT = 1ull << 44;

struct GfxDrawSurfEntry {
  uint64_t key;
  uint64_t second;
};
struct GfxModelSurfCursor {
  const GfxDrawSurfEntry* at;
  const GfxDrawSurfEntry* end;
};

// What the routines read of the frame and the pass.
struct GfxRigidDrawContext {
  GfxCmdBufContext cmd;
  uint32_t entityState;  // the view draw record's; 0: no special-model state
  int32_t techType;
  uint8_t precompiledIndex;
  uint8_t passFlags;      // bit 0: the pass samples the reflection-probe image
  uint8_t stateCategory;  // the material's
  float referenceOrigin[3];
  float prevReferenceOrigin[3];
  const uint8_t* sceneSurfaces;  // the frame's scene surface buffer
  uint32_t sceneSurfaceBytes;
  const uint8_t* motionArea;
  uint32_t motionAreaBytes;
  const GfxSceneSpecialModel* specialModels;  // the frame's copies; index 0 is none
  uint32_t specialModelCount;
  const GfxLightingTexture* probeImages;  // by reflection-probe index
  uint32_t probeImageCount;
};

// The placement of a bone: rows 0-2 the rotation scaled, row 3 the translation less the
// reference, both in 1/4096 units before the subtraction.
void R_BuildPlacementMatrix(float out[4][4], const float* quat, const int32_t* translation, const float* scale4,
                            const float* reference4);
void R_SkipDrawSurfRun(GfxModelSurfCursor* cursor);

// The selectors: A plain, B with entity state, C with entity state under technique type 13.
void R_DrawRigidSurfPlain(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
void R_DrawRigidSurfEntity(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
void R_DrawRigidSurfTech13(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
void R_DrawRigidSubdivFacesPlain(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
void R_DrawRigidSubdivFacesEntity(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
void R_DrawRigidSubdivFacesTech13(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
void R_DrawRigidSubdivPatchesPlain(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
void R_DrawRigidSubdivPatchesEntity(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
void R_DrawRigidSubdivPatchesTech13(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);

// The routines; each returns the last reflection-probe image it bound (routine 5) or the one
// slot 1 held.
const GfxImageResource* R_DrawRigidSurf_ObjPlain(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSurf_CodePlain(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSurf_Code(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSurf_CodeLit(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSurf_ObjLighting(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSurf_ObjMotion(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSurf_ObjParams(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSubdivFaces_ObjPlain(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSubdivFaces_CodePlain(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSubdivFaces_Code(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSubdivFaces_CodeLit(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSubdivFaces_ObjLighting(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSubdivFaces_ObjMotion(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSubdivFaces_ObjParams(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSubdivPatches_ObjPlain(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSubdivPatches_CodePlain(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSubdivPatches_Code(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSubdivPatches_CodeLit(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSubdivPatches_ObjLighting(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSubdivPatches_ObjMotion(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);
const GfxImageResource* R_DrawRigidSubdivPatches_ObjParams(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor);

// The reflection-probe image of an index bound to pixel slot 1 when the pass samples it.
void R_BindLightingImage(GfxRigidDrawContext* ctx, uint32_t index);
