#pragma once
// Skinning preparation of the scene's animated models: each visible surface of every model of a
// posed instance becomes a record in the frame's scene surface buffer, with its vertices' place
// in the skinned-vertex cache, per-bone transforms for rigid surfaces and previous-frame
// references for motion vectors. Done once a frame, by the first view that needs it.

#include <cstddef>
#include <cstdint>

struct DObj;
struct DObjAnimMat;
struct GfxSceneDObj;
struct XModelSurface;
struct XModelBaseMat;

constexpr uint32_t GFX_SKINNED_CACHE_BYTES = 0x1960000;  // 831488 vertices of 32 bytes
constexpr uint32_t GFX_SUBDIV_CACHE_BYTES = 0x1960000;
constexpr uint32_t GFX_MOTION_BLUR_AREA_BYTES = 0x10000;
constexpr uint32_t GFX_SKIN_RECORD_BUFFER_LIMIT = 14280;
constexpr uint32_t GFX_MOTION_WORK_BYTES = 8192;
constexpr int32_t GFX_SKIN_SURFACE_HIDDEN = -3;
constexpr uint32_t GFX_SKIN_NO_SUBDIV = static_cast<uint32_t>(-5);
constexpr uint16_t GFX_SKIN_NO_MOTION_PAIR = 65535;

constexpr int R_WARN_SKINNED_CACHE = 8;
constexpr int R_WARN_SCENE_SURFS_SIZE = 10;
constexpr int R_WARN_SURFACE_BUFFER = 11;
constexpr int R_WARN_MOTION_BLUR_SURFS = 101;
constexpr int R_WARN_MOTION_WORK_BUFFER = 102;

// Skinning states of a scene animated model.
constexpr uint32_t GFX_SKIN_IDLE = 0;
constexpr uint32_t GFX_SKIN_POSING = 1;
constexpr uint32_t GFX_SKIN_POSED = 2;
constexpr uint32_t GFX_SKIN_BUILDING = 3;
constexpr uint32_t GFX_SKIN_DONE = 4;  // + the record count

struct GfxSkinnedSurfaceRecord {
  uint32_t word0;  // skinned: byte offset in the skinned-vertex cache; rigid: -3 - lists
  uint16_t specialIndex;
  uint16_t zero6;
  const XModelBaseMat* basePose;
  uint8_t firstBone;
  uint8_t boneCount;
  uint8_t pad18[6];
  uint64_t zero24;
  uint16_t motionPair;
  uint16_t subdivLevel;
  uint32_t firstCount;  // the model's first blend-shape weight behind the instance's bone poses
  const XModelSurface* surface;
  uint32_t subdivOffset;  // rigid: 1.0 as f32 bits
  uint32_t subdivOffset2;
};
static_assert(sizeof(GfxSkinnedSurfaceRecord) == 56);
static_assert(offsetof(GfxSkinnedSurfaceRecord, basePose) == 8 && offsetof(GfxSkinnedSurfaceRecord, motionPair) == 32 &&
              offsetof(GfxSkinnedSurfaceRecord, surface) == 40 && offsetof(GfxSkinnedSurfaceRecord, subdivOffset2) == 52);

// One per rigid vertex list, behind its surface's record.
struct GfxRigidBoneRecord {
  float rotation[4];
  int32_t translation[3];  // 1/4096 units
  uint32_t listIndex;
};
static_assert(sizeof(GfxRigidBoneRecord) == 32);

// The "skin model" worker job.
struct GfxSkinModelCmd {
  const uint8_t* records;
  const DObjAnimMat* boneMatrices;
  uint32_t recordCount;
  uint32_t boneCount;
  uint32_t secondCount;
  uint8_t reserved[24];  // the queue's record is 56 bytes
};
static_assert(sizeof(GfxSkinModelCmd) == 56);

// Frame areas, reset when the client game's frame begins.
void R_BeginSkinningFrame(uint32_t frameNumber);
bool R_AllocSkinnedVerts(uint32_t bytes, uint32_t* offset);
int32_t R_AllocMotionBlurBytes(uint32_t bytes);
// The scene surface buffer claim shared with the brush blocks: the byte offset, or -1 (warning 10).
int32_t R_AllocSceneSurfaceBytes(uint32_t bytes);
uint8_t* R_GetSceneSurfaceBuffer();
uint8_t* R_GetMotionBlurArea();
uint32_t R_GetSkinnedCacheUsed();
// The skinned-vertex cache use reached 0xE00000 of its 0x1960000 bytes.
constexpr uint32_t GFX_SKIN_CACHE_NEAR_FULL = 0xE00000;
bool R_IsSkinnedCacheNearFull();
// The skinning origins the client game's frame start copies from its scene definition.
void R_SetSkinningOrigins(const float* origin, const float* prevOrigin);
const float* R_GetSkinningOrigin();
void R_SetComputeSkinning(bool on);
bool R_GetComputeSkinning();

uint32_t R_StartSceneDObjSkinning(GfxSceneDObj* entry, DObj* dobj, int poseCount);
// The levels of detail an animated entity is skinned at; farther levels draw no surfaces.
constexpr int GFX_SKINNED_ENTITY_LOD_LIMIT = 4;
// A posed entity a pass found in view: its pose is marked the renderer's and its surfaces are
// added (true); an entity not posed yet, or with no part near enough, only marks its pose used.
bool R_AddSkinnedEntitySurfaces(GfxSceneDObj* entity);
uint32_t R_SkinSceneDObj(GfxSceneDObj* entry, DObj* dobj, const DObjAnimMat* boneMatrices);
// The rigid transform of posed bone p against its base pose b, in the stored form.
void R_RigidBoneTransform(const DObjAnimMat* pose, const XModelBaseMat* base, const float* origin,
                          GfxRigidBoneRecord* out);
