#pragma once
// The frame's scene lists: animated models, single models, brush models, their per-entity draw
// records, the added omni and spot lights and the particle clouds, filled by the client game and
// the effects between R_ClearScene and the frame's first view, read by every view afterwards.
// Also the per-kind entity surface buffers the scene-entity job fills.

#include <cstdint>

#include "render/frontend/r_dlight.h"
#include "render/frontend/r_drawlist.h"
#include "render/frontend/r_light.h"
#include "render/frontend/r_particle_cloud.h"
#include "render/frontend/r_special_model.h"

struct DObj;
struct XModel;
struct GfxSceneDef;
struct Material;

constexpr int GFX_MAX_SCENE_DOBJS = 512;
constexpr int GFX_MAX_SCENE_MODELS = 1536;
constexpr int GFX_MAX_SCENE_BRUSHES = 512;
constexpr int GFX_PARTICLE_CLOUD_LIMIT = 256;
constexpr int GFX_SCENE_ENTITY_WORDS = 2048;
constexpr int GFX_SCENE_MODEL_MAX_PARTS = 32;
constexpr uint16_t GFX_NO_ENTITY = 2047;  // a scene model of the effects code

constexpr int R_WARN_TOO_MANY_MODELS = 1;
constexpr int R_WARN_TOO_MANY_DOBJS = 2;
constexpr int R_WARN_TOO_MANY_BRUSHES = 3;
constexpr int R_WARN_TOO_MANY_SPECIAL_MODELS = 5;
constexpr int R_WARN_PARTICLE_CLOUD_LIMIT = 13;
constexpr int R_WARN_MAX_ADDED_DLIGHTS = 14;
constexpr int R_WARN_MAX_ADDED_SPOTLIGHTS = 15;

// Render flags the scene adds read.
constexpr uint32_t GFX_RF_DEPTH_HACK = 0x1;
constexpr uint32_t GFX_RF_ENTITY_FLAG_100 = 0x100;
constexpr uint32_t GFX_RF_HEAT_VISION = 0x400;
constexpr uint32_t GFX_RF_MOTION_BLUR = 0x800;
constexpr uint32_t GFX_RF_SHADOW_EXCLUDE = 0x1040;
constexpr uint32_t GFX_RF_USE_DOBJ = 0x2000;
constexpr uint32_t GFX_RF_POST_RESOLVE = 0x8000;
constexpr uint32_t GFX_RF_TRANS_EMISSIVE = 0x10000;
constexpr uint32_t GFX_RF_NO_PREPASS_DECAL = 0x80000;
constexpr uint32_t GFX_RF_SPECIAL = 0x1E0001;
constexpr uint32_t GFX_RF_NO_SSS = 0xE0000;
constexpr uint32_t GFX_RF_MASK = 0x3FFFFF;  // 22 bits
// A map dynamic model draws as a scene model with bits 10-11 set and no others.
constexpr uint32_t GFX_RF_DYN_MODEL_FLAGS = GFX_RF_HEAT_VISION | GFX_RF_MOTION_BLUR;

// The instance flags byte of a DObj as the scene reads it.
constexpr uint8_t DOBJ_FLAG_MOTION_VECTORS = 0x01;
constexpr uint8_t DOBJ_FLAG_BONE_ROTATION = 0x08;
constexpr uint8_t DOBJ_FLAG_HIGHLIGHT = 0x20;

// The client game's entity pose, as far as the scene reads it.
struct GfxEntityPose {
  float origin[3];
  float angles[3];
  float prevOrigin[3];
  float prevAngles[3];
  uint64_t materialTime;
  uint32_t updateWord;
  uint8_t updateByte;
  uint8_t specialByte;  // the instance wants a special-model record whatever its flags
  uint8_t alphaByte;    // 0: the smallest normal alpha
  // The client game's use state: the only byte the renderer writes, through cg_pose.h.
  uint8_t useState;
  const float* headRotation;  // the "j_head" bone's quaternion from the client game's bone cache, null none
};

// The world's brush-model record (96 bytes); the cell links read its box first.
struct GfxBrushModel {
  float centre[3];
  float halfSize[3];
  uint32_t surfaceGroup;  // 0xFFFFFFFF none
  float radius;
  uint32_t firstSurface;
  uint32_t surfaceCount;
  uint32_t frameWord;  // cleared when added to a scene
  uint32_t motionVectors;  // the surfaces ask for a motion-blur copy
  uint8_t bytes48[48];
};
static_assert(sizeof(GfxBrushModel) == 96);

struct GfxSceneDObj {
  float lightingOrigin[3];
  float rotation[4];
  float origin[3];
  float prevRotation[4];
  float prevOrigin[3];
  float cullOrigin[3];
  float halfExtent[3];
  // Set by the scene-entity code.
  float boxCentre[3];
  float boxHalfSize[3];
  int8_t lods[GFX_SCENE_MODEL_MAX_PARTS];  // negative: the part is not drawn
  uint32_t skinningState;                  // 0 idle .. 4 + n done with n surface records
  const uint8_t* surfaceRecords;           // in the frame's scene surface buffer
  uint32_t entityWord;                     // bits 0-7 the special index, 8-19 the entity
  uint32_t renderFlags;
  DObj* dobj;
  const GfxEntityPose* pose;
  uint8_t entityByte;
  uint32_t lightingHandle;
  uint32_t lightMask;
};

struct GfxSceneModel {
  const XModel* model;
  DObj* dobj;
  float rotation[4];
  float origin[3];
  float scale;
  float prevRotation[4];
  float prevOrigin[3];
  float prevScale;
  uint32_t entityWord;
  uint32_t renderFlags;
  float radius;
  uint64_t materialTime;
  float lightingOrigin[3];
  uint8_t lod;  // 255: not drawn
  uint32_t streamingWord;
  uint32_t surfaceEntry;  // the model's block in the scene surface buffer
  uint32_t lightingHandle;
  uint32_t lightMask;
  const void* materialOverride;  // effect models
};

struct GfxSceneBrush {
  uint16_t word0;
  uint16_t entityNum;
  const GfxBrushModel* brushModel;
  float rotation[4];
  float origin[3];
  float prevRotation[4];
  float prevOrigin[3];
  uint32_t renderFlags;
  uint32_t surfaceBlock;  // u32-word offset of its first entry in the scene surface buffer
  uint16_t probe;
};


// The effects' light parameters.
struct GfxEffectLightParms {
  float outerScale, innerScale;
  float radiusScale;
  float intensity;
  float maxRadius;
  int32_t exponent;
  float nearDist;
  float upScale;
  uint32_t shaderWords[4];  // omni: the first, then a scale (f32 bits), then the third and fourth
  uint8_t mode;
  uint8_t shadow;
};

struct GfxParticleCloud {
  GfxParticleCloudData data;  // the effects fill it after the claim
  const void* effect;
  uint8_t kind;  // 19 single, 20 triple
  uint32_t drawInfo;
};

// The per-kind entity surface buffers.
enum GfxSceneEntBuffer : int {
  GFX_SEB_OPAQUE1 = 0,
  GFX_SEB_SSS = 1,
  GFX_SEB_DECAL = 2,
  GFX_SEB_TRANS = 3,
  GFX_SEB_EMISSIVE = 4,
  GFX_SEB_POST_MOTIONBLUR = 5,
  GFX_SEB_DEPTH_HACK = 6,
  GFX_SEB_DEPTH_HACK_SSS = 7,
  GFX_SEB_DEPTH_HACK_DOF = 8,
  GFX_SEB_SUN_CASTERS_1 = 9,  // .. 11
  GFX_SEB_SPOT_CASTERS_0 = 12,  // .. 15
  GFX_SEB_MOTIONBLUR = 16,
  GFX_SEB_POST_RESOLVE_LIT = 17,
  GFX_SEB_COUNT = 18,
};
struct GfxSceneEntBuffers {
  GfxDrawSurf* base[GFX_SEB_COUNT];
  uint32_t capacity[GFX_SEB_COUNT];
  int32_t count[GFX_SEB_COUNT];
};

// The frame's scene.
struct GfxSceneLists {
  GfxSceneDObj dobjs[GFX_MAX_SCENE_DOBJS];
  GfxSceneModel models[GFX_MAX_SCENE_MODELS];
  GfxSceneBrush brushes[GFX_MAX_SCENE_BRUSHES];
  GfxSceneSpecialModel specialModels[GFX_MAX_SCENE_SPECIAL_MODELS];
  GfxParticleCloud clouds[GFX_PARTICLE_CLOUD_LIMIT];
  uint32_t entityWords[GFX_SCENE_ENTITY_WORDS];
  uint32_t dobjCount;
  uint32_t modelCount;  // claimed atomically; may pass the capacity by a failed claim
  uint32_t publishedModelCount;
  uint32_t brushCount;
  uint32_t specialModelCount;
  uint32_t cloudCount;
  // Per frame.
  int localClient;
  int dynamicLightLimit;
  float lightScoreDistance, lightScoreBackOff;
  uint32_t directDObjCount;
  int32_t firstDirectDObj;  // -1 none
  int32_t viewModelDObj;    // -1 none
  uint8_t soundRefreshRequest;
  float streamingScale;
};

// Renderer start.
void R_InitSceneEntityBuffers();
GfxSceneEntBuffers* R_GetSceneEntBuffers();
GfxSceneLists* R_GetSceneLists();

// The client game's frame.
void R_ClearScene();
void R_BeginScene(int localClientNum);
void R_AddDObjToScene(DObj* dobj, const GfxEntityPose* pose, int entityNum, uint32_t renderFlags,
                      const float* lightingOrigin, float fade, uint32_t extra);
void R_AddDObjToSceneDirect(DObj* dobj, const GfxEntityPose* pose, int entityNum, uint32_t renderFlags,
                            const float* lightingOrigin, float fade, uint32_t extra, bool firstFlag);
void R_AddBrushModelToScene(const GfxBrushModel* brushModel, const float* origin, const float* angles,
                            const float* prevOrigin, const float* prevAngles, int entityNum, uint32_t renderFlags);
// A scene brush's world box: its model's box turned and placed as the entity stands.
void R_SceneBrushBox(const GfxSceneBrush* brush, float* centre, float* half);
void R_PublishSceneModelCount();

// The effects system.
void R_AddOmniLightToScene(const float* origin, const float* vector, float radius, float r, float g, float b,
                           const GfxEffectLightParms* parms);
void R_AddSpotLightToScene(const float* origin, const float* direction, const float* up, float radius,
                           float innerAngle, float outerAngle, float r, float g, float b, const GfxLightDef* lightDef,
                           const GfxEffectLightParms* parms);
// `effect` is the material the effect draws the cloud with.
GfxParticleCloud* R_AllocParticleCloud(const Material* effect);
GfxParticleCloud* R_AllocParticleCloudTriple(const Material* effect);
void R_SetCloudDrawInfo(GfxParticleCloud* cloud, const Material* effect, uint8_t kind);

// Pieces.
uint32_t R_AdjustObjectMotionBlurFlag(uint32_t renderFlags);
// The special-model index (0: none needed), or -1 when the 256 records are used up.
int R_AllocSpecialModel(uint32_t renderFlags, float fade, uint32_t extra, const GfxEntityPose* pose,
                        const DObj* dobj, bool readInstance);
// GFX_MAX_SCENE_MODELS or more: none.
uint32_t R_AllocSceneModelIndex();
void R_SelectSceneModelLod(GfxSceneModel* entry);
uint32_t* R_GetSceneEntityWord(int entityNum);
void R_ResetBrushModelFrameWord(GfxBrushModel* brushModel);

// The default light definition added lights take.

// The world's brush models by index (the world loader sets the table; none: null).
void R_SetWorldBrushModels(GfxBrushModel* models, uint32_t count);
GfxBrushModel* R_GetWorldBrushModel(uint32_t index);

// Entity links of the client game and the effects.
bool R_LinkDynItem(uint32_t item, int kind, const float* centre, const float* halfSize);
void R_UnlinkDynItem(uint32_t item, int kind);
void R_UnlinkEntityAndLights(int localClientNum, int entityNum);
