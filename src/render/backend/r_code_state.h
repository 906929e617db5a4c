#pragma once
// Code state: the engine values shaders read by name (vector constants, lazily computed matrix
// constants, code textures), each with a 16-bit version so that an argument upload can tell in
// one comparison whether a register must be rewritten; the 3-D and screen 2-D view modes; the
// viewport kept for the next draw.

#include <cstdint>

struct GfxImageResource;
struct GfxBackEndData;

constexpr int GFX_CODE_VECTOR_COUNT = 350;
constexpr int GFX_CODE_MATRIX_COUNT = 72;
constexpr int GFX_CODE_MATRIX_GROUPS = GFX_CODE_MATRIX_COUNT / 4;
constexpr int GFX_CODE_CONSTANT_COUNT = GFX_CODE_VECTOR_COUNT + GFX_CODE_MATRIX_COUNT;
constexpr int GFX_CODE_TEXTURE_COUNT = 79;
constexpr int GFX_CODE_SUITE_COUNT = 8;
constexpr uint8_t GFX_CODE_MAX_FILTER_LEVEL = 7;

// The code constants the back end itself writes or reads (numbering shared with the shaders).
enum GfxCodeConstant : uint16_t {
  CONST_SRC_CODE_LIGHT_POSITION = 0,
  CONST_SRC_CODE_PARTICLE_CLOUD_COLOR = 75,
  CONST_SRC_CODE_GAMETIME = 76,
  CONST_SRC_CODE_SYSTEMTIME = 77,
  CONST_SRC_CODE_GENERIC_MATERIAL_DATA = 78,
  CONST_SRC_CODE_EYEOFFSET = 79,
  CONST_SRC_CODE_WORLD_MATRIX_EYE_OFFSET = 80,
  CONST_SRC_CODE_SCRIPT_PARMS = 100,
  CONST_SRC_CODE_RENDER_TARGET_SIZE = 118,
  CONST_SRC_CODE_RENDER_SOURCE_SIZE = 119,
  CONST_SRC_CODE_VEIL_PARAMS = 120,
  CONST_SRC_CODE_NEARPLANE_ORG = 126,
  CONST_SRC_CODE_NEARPLANE_DX = 127,
  CONST_SRC_CODE_NEARPLANE_DY = 128,
  CONST_SRC_CODE_LIT2D_LIGHTDIRX2 = 135,
  CONST_SRC_CODE_LIT2D_SPECHALFANGLEDIRX2 = 136,
  CONST_SRC_CODE_LIT2D_AMBIENTCOLOR = 137,
  CONST_SRC_CODE_LIT2D_DIFFUSECOLOR = 138,
  CONST_SRC_CODE_LIT2D_SPECCOLOR_SPECEXPONENT = 139,
  CONST_SRC_CODE_LIT2D_ADDITIVECOLOR = 140,
  CONST_SRC_CODE_LIT2D_BLOODSPATTER_AMBIENTCOLOR = 141,
  CONST_SRC_CODE_LIT2D_BLOODSPATTER_DIFFUSECOLOR = 142,
  CONST_SRC_CODE_LIT2D_BLOODSPATTER_SPECCOLOR_SPECEXPONENT = 143,
  CONST_SRC_CODE_LIT2D_BLOODSPATTER_ADDITIVECOLOR = 144,
  CONST_SRC_CODE_SSS_MRT_OFF_SHADER_OFF = 167,
  CONST_SRC_CODE_PREV_FRAME_WORLD_MATRIX_EYE_OFFSET = 189,
  CONST_SRC_CODE_MATERIAL_COLOR = 212,
  CONST_SRC_CODE_PERCEPTUAL_PARMS = 238,
  CONST_SRC_CODE_SUN_SHADOWMAP_PIXEL_ADJUST_ARRAY_0 = 269,
  CONST_SRC_CODE_SUN_SHADOWMAP_PIXEL_ADJUST_ARRAY_1 = 270,
  CONST_SRC_CODE_SUN_SHADOWMAP_PIXEL_ADJUST_ARRAY_2 = 271,
  CONST_SRC_CODE_SUN_SHADOWMAP_CASCADE_V_CLAMP = 272,
  CONST_SRC_CODE_SUN_SHADOWMAP_NEAR_FAR_PLANE = 273,
  CONST_SRC_CODE_TEXCOORD_CLAMP_0 = 294,
  CONST_SRC_CODE_TEXCOORD_CLAMP_1 = 295,
  CONST_SRC_CODE_HEAD_ROT_MAT_R0 = 307,
  CONST_SRC_CODE_HEAD_ROT_MAT_R1 = 308,
  CONST_SRC_CODE_HEAD_ROT_MAT_R2 = 309,
  CONST_SRC_CODE_CLIP_SPACE_LOOKUP_SCALE = 314,
  CONST_SRC_CODE_CLIP_SPACE_LOOKUP_OFFSET = 315,
  CONST_SRC_CODE_PARTICLE_CLOUD_TEXTURE_ATLAS_SETTINGS = 316,
  CONST_SRC_CODE_PARTICLE_CLOUD_VEL_WORLD = 317,
  CONST_SRC_CODE_PARTICLE_CLOUD_MATRIX0 = 318,  // .. 320
  CONST_SRC_CODE_PARTICLE_CLOUD_SPARK_COLOR0 = 321,  // .. 323
  CONST_SRC_CODE_PARTICLE_FOUNTAIN_PARM0 = 324,
  CONST_SRC_CODE_PARTICLE_FOUNTAIN_PARM1 = 325,
  CONST_SRC_CODE_LIT2D_BLOODSPATTER_FADESHARPNESS = 326,
  CONST_SRC_CODE_DEPTH_FROM_CLIP = 344,
  CONST_SRC_CODE_CODE_MESH_ARG_0 = 345,
  CONST_SRC_CODE_CODE_MESH_ARG_1 = 346,
  CONST_SRC_CODE_CODE_MESH_ARG_3 = 347,
  CONST_SRC_CODE_CODE_MESH_ARG_4 = 348,
  CONST_SRC_CODE_SCRIPT_CONST0 = 349,
  CONST_SRC_CODE_VIEW_MATRIX = 350,
  CONST_SRC_CODE_INVERSE_VIEW_MATRIX = 351,
  CONST_SRC_CODE_TRANSPOSE_VIEW_MATRIX = 352,
  CONST_SRC_CODE_INVERSE_TRANSPOSE_VIEW_MATRIX = 353,
  CONST_SRC_CODE_PROJECTION_MATRIX = 354,
  CONST_SRC_CODE_VIEW_PROJECTION_MATRIX = 358,
  CONST_SRC_CODE_SHADOW_LOOKUP_MATRIX = 362,
  CONST_SRC_CODE_WORLD_OUTDOOR_LOOKUP_MATRIX = 378,
  CONST_SRC_CODE_PREV_FRAME_WORLD_MATRIX = 382,
  CONST_SRC_CODE_WORLD_MATRIX0 = 386,
  CONST_SRC_CODE_WORLD_VIEW_MATRIX0 = 390,
  CONST_SRC_CODE_WORLD_VIEW_PROJECTION_MATRIX0 = 394,
  CONST_SRC_CODE_INVERSE_TRANSPOSE_WORLD_VIEW_PROJECTION_MATRIX2 = 421,
};

// Code textures the code state itself fills.
enum GfxCodeTexture : uint8_t {
  TEXTURE_SRC_CODE_SHADOWMAP_SUN = 6,
  TEXTURE_SRC_CODE_TRANS_SHADOWMAP_SUN = 7,
  TEXTURE_SRC_CODE_FEEDBACK = 12,
  TEXTURE_SRC_CODE_RESOLVED_SCENE = 17,  // full-screen passes read their colour source here
  TEXTURE_SRC_CODE_POST_EFFECT_0 = 18,
  TEXTURE_SRC_CODE_POST_EFFECT_1 = 19,
  TEXTURE_SRC_CODE_FLOATZ = 29,
  TEXTURE_SRC_CODE_CINEMATIC_Y = 37,
  TEXTURE_SRC_CODE_CINEMATIC_CR = 38,
  TEXTURE_SRC_CODE_CINEMATIC_CB = 39,
  TEXTURE_SRC_CODE_CINEMATIC_A = 40,
  TEXTURE_SRC_CODE_DEFAULT_DEPTH = 57,  // the float-depth resolve reads the scene's depth here
};

// Matrix groups {matrix, inverse, transpose, inverse transpose}.
enum GfxCodeMatrixGroup : int {
  GFX_MATRIX_GROUP_VIEW = 0,
  GFX_MATRIX_GROUP_PROJECTION = 1,
  GFX_MATRIX_GROUP_VIEW_PROJECTION = 2,
  GFX_MATRIX_GROUP_SHADOW_LOOKUP0 = 3,  // .. 6
  GFX_MATRIX_GROUP_WORLD_OUTDOOR_LOOKUP = 7,
  GFX_MATRIX_GROUP_PREV_FRAME_WORLD = 8,
  GFX_MATRIX_GROUP_WORLD0 = 9,  // world, world-view, world-view-projection of object 0; 12, 15
};

enum GfxViewMode : uint32_t {
  GFX_VIEW_MODE_NONE = 0,
  GFX_VIEW_MODE_3D = 1,
  GFX_VIEW_MODE_2D = 2,
  GFX_VIEW_MODE_2D_DEPTH = 3,
};

constexpr uint8_t GFX_CODE_FLAG_INIT = 0x01;
constexpr uint8_t GFX_CODE_FLAG_VIEWPORT_DIRTY = 0x02;
constexpr uint8_t GFX_CODE_FLAG_DEBUG_TEXTURE = 0x08;
constexpr uint8_t GFX_CODE_FLAG_2D_MODE_CHANGED = 0x10;
constexpr uint8_t GFX_CODE_FLAG_WIREFRAME = 0x40;

// A constant nobody set reads as this.
constexpr float GFX_CODE_UNSET = 3.402823466e+38F;

struct GfxMatrix {
  float m[4][4];
};
struct GfxVec4 {
  float v[4];
};
struct GfxViewport {
  uint16_t x, y, width, height;
};

// The view's inputs the code state computes from: the matrices, the origin and axes, and the
// projection parameters (tangents of half the fields of view, the two near distances).
struct GfxViewParms {
  GfxMatrix viewMatrix;
  GfxMatrix projectionMatrix;
  GfxMatrix viewProjectionMatrix;
  GfxMatrix nearPlaneMatrix;
  float origin[3];
  float axis[3][3];
  float tanHalfFovX, tanHalfFovY;
  float zNear, altZNear;
  GfxMatrix outdoorMatrix;  // the world's outdoor lookup
  float tessScale;  // the view's tessellation scale; 0 draws untessellated
};

// The block a code state copies from its template: constants, code textures, suites, frame.
struct GfxCodeConstants {
  GfxVec4 vectors[GFX_CODE_VECTOR_COUNT];
  GfxImageResource* textures[GFX_CODE_TEXTURE_COUNT];
  uint8_t samplers[GFX_CODE_TEXTURE_COUNT];
  uint8_t templateFlags;  // bit 7: code texture 29 reads the FLOAT_Z copy
  uint16_t suites[GFX_CODE_SUITE_COUNT][3];
  const GfxBackEndData* frameData;
};

struct GfxCodeStateTemplate {
  GfxCodeConstants constants;
  bool isGlobalDefault;
};

// The light set whose constants a state holds, so that a draw of the same set writes nothing.
struct GfxCodeLightMemo {
  uint32_t lightSet;
  uint32_t count;
  uint16_t lights[4];
  uint8_t scaleFlags;  // bit 0: first light-scale flag, bit 1: second
};

struct GfxCodeState {
  GfxMatrix matrices[GFX_CODE_MATRIX_COUNT];
  GfxCodeConstants constants;
  GfxViewParms viewParms;
  float viewOrigin[4];
  float prevEyeOrigin[4];
  GfxMatrix shadowLookup[4];
  uint16_t vectorVersions[GFX_CODE_VECTOR_COUNT];
  uint16_t matrixVersions[GFX_CODE_MATRIX_COUNT];  // the source version each slot was computed at
  uint16_t groupVersions[GFX_CODE_MATRIX_GROUPS];
  uint8_t maxFilterLevel;
  const GfxViewParms* viewParmsSource;
  const float* shadowEyeOrigin;  // three floats, or null
  int32_t viewTime;              // ms of the view last loaded; 0 for the frame's own list
  float scales[4];
  uint32_t depthStencilOverride;
  uint32_t fullTarget;
  uint16_t targetWidth, targetHeight;
  GfxViewport viewport;
  uint32_t viewMode;  // GfxViewMode
  uint8_t flags;      // GFX_CODE_FLAG_*
  uint32_t projectionFlags;  // bit 0: alternate projection
  const void* lastPrevPlacement;
  float headRotation[4];
  uint8_t forceSuiteRebind;
  float targetScale;
  uint8_t cameraRelativeWorld;
  // The 3-D viewport a screen 2-D view replaced with its scaled form, given back by the return
  // to 3-D (so that the view scale applies to it once).
  GfxViewport viewport3D;
  uint8_t hasViewport3D;
  uint8_t surfaceFlags;  // the drawing code's per-surface marks
  GfxCodeLightMemo lightMemo;
  // The per-object constants last written, so that equal objects in a row write nothing.
  float time;       // seconds
  float timeBase;   // the object's
  uint32_t packedColor;
  float scriptValue;
  uint32_t drawFlags;
  uint32_t passKind;  // the list caller's, read by the list executor
  float effectColors[11];  // stashed while draw flag 0x100000 is set
};

// A placement: unit quaternion and origin, then the scale read by the scaled form.
struct GfxPlacement {
  float quat[4];
  float origin[3];
  float scale;
};

void R_InitCodeState(GfxCodeState* state, const GfxCodeStateTemplate* tmpl, bool flag);
// The frame's template (written by the code-texture set-up) and the global default one.
GfxCodeStateTemplate* R_GetCodeStateTemplate();
const GfxCodeStateTemplate* R_GetDefaultCodeStateTemplate();

void R_Set3DView(GfxCodeState* state);
void R_SetWorldToViewOrigin(GfxCodeState* state);
void R_Set2DView(GfxCodeState* state);
void R_Set2DDepthView(GfxCodeState* state);
// Loads a view into the state: its parameters, the shadow eye origin (three floats or null) and
// its time in ms.
void R_SetupCodeStateForView(GfxCodeState* state, const GfxViewParms* parms,
                             const float* shadowEyeOrigin, int32_t viewTime);

const float* R_GetCodeMatrix(GfxCodeState* state, int index, int row);
GfxMatrix* R_GetWorldMatrixForWrite(GfxCodeState* state, int object);
GfxMatrix* R_GetWorld0ForWrite(GfxCodeState* state);
GfxMatrix* R_GetPrevFrameWorldForWrite(GfxCodeState* state);
void R_SetModelPlacement(GfxCodeState* state, const GfxPlacement* placement, float scale, int object);
void R_SetModelPlacementScaled(GfxCodeState* state, const GfxPlacement* placement);
void R_SetPrevFrameModelPlacement(GfxCodeState* state, const GfxPlacement* placement);
void R_SetShadowLookupMatrix(GfxCodeState* state, const GfxMatrix* matrix, int index);
void R_SetHeadRotation(GfxCodeState* state, const float* quat);
bool R_SetAlternateProjection(GfxCodeState* state, bool on);

// Vector constants: the value and its version.
const float* R_GetCodeConstant(const GfxCodeState* state, int index);
uint16_t R_GetCodeConstantVersion(const GfxCodeState* state, int index);
// Stores the four values and raises the version.
void R_SetCodeConstant(GfxCodeState* state, int index, float x, float y, float z, float w);
// Stores the values only when they differ (exact comparison; a NaN always differs).
bool R_SetCodeConstantIfChanged(GfxCodeState* state, int index, const float* values);
void R_SetCodeConstantUnitRect(GfxCodeState* state, int index);

// The viewport.
void R_SetViewportRect(GfxCodeState* state, const GfxViewport* rect);
void R_SetViewportValues(GfxCodeState* state, int x, int y, int width, int height);
void R_SetViewportFullTarget(GfxCodeState* state);
GfxViewport R_ComputeViewport(const GfxCodeState* state);
void R_SetViewportConstants(GfxCodeState* state, const GfxViewport* viewport);
void R_SetRenderSourceSize(GfxCodeState* state, int renderTargetId);
// The target size the viewport and the full-target flag refer to.
void R_SetCodeStateTargetSize(GfxCodeState* state, int width, int height, bool fullTarget);

// What binding a render target tells the code state: view mode 0, its viewport to be applied
// again; the suites it keeps; the size and scale of the bound target.
void R_CodeStateNoteTargetBound(GfxCodeState* state);
bool R_CodeStateTakeSuiteRebind(GfxCodeState* state);
const uint16_t* R_CodeStateGetSuite(const GfxCodeState* state, uint32_t suite);
void R_CodeStateSetTargetSize(GfxCodeState* state, bool fullTarget, uint16_t width, uint16_t height, float scale);
int R_CodeStateGetDepthStencilOverride(const GfxCodeState* state);

GfxImageResource* R_GetCodeTexture(const GfxCodeState* state, int index, uint8_t* samplerOut);
bool R_IsOverrideModeSssOff(uint32_t mode);

// The frame's view scale read by R_ComputeViewport (set at the start of each back-end frame).
void R_SetFrameViewScale(float scale);
float R_GetFrameViewScale();
// 4x4 inversions done so far (the matrix cache's work, for tests).
uint32_t R_GetCodeMatrixInversionCount();
