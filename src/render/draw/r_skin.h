#pragma once
// Skinning of model surfaces on the processor: the bone transforms of a pose against its base
// pose, as 64-byte matrices and as dual quaternions, and the kernels that write 32-byte skinned
// vertices (position, a word, two copied words, packed normal and tangent). Used by the "skin
// model" job, which fills the frame's skinned-vertex cache, and by the model bounds code.

#include <cstdint>

struct DObj;
struct DObjAnimMat;
struct XModel;
struct XModelBaseMat;
struct XModelSurface;
struct GfxSkinnedSurfaceRecord;

// The skinning code's names of a model surface and of the front end's skinning record.
using ModelSurface = XModelSurface;
using SkinnedSurfaceRecord = GfxSkinnedSurfaceRecord;

constexpr int R_SKINNED_VERTEX_FLOATS = 8;  // position first
constexpr int R_SKIN_MAX_BONES = 254;       // the bone buffer's size
constexpr uint8_t XSURFACE_FLAG_WEIGHTED = 0x04;

// The unit dual quaternion of one bone's skinning transform.
struct BoneDualQuat {
  float real[4];
  float dual[4];
};
static_assert(sizeof(BoneDualQuat) == 32);

// Rows 0-2 the rotation (fourth float 0), row 3 the translation (fourth float 1); p' = p M.
struct GfxBoneMatrix {
  float m[4][4];
};
static_assert(sizeof(GfxBoneMatrix) == 64);

// The rotation rows of a pose quaternion whose stored scale is s = 2 / |q|².
void R_PoseRotation(const float* quat, float scale, float rows[3][3]);
// out = a followed by b (row vectors: p' = (p a) b); out may be a or b.
void R_MultiplyBoneMatrices(const GfxBoneMatrix* a, const GfxBoneMatrix* b, GfxBoneMatrix* out);
// The skinning transform of a bone: its inverse base pose followed by its current pose.
void R_BoneSkinningTransform(const DObjAnimMat* pose, const XModelBaseMat* base, GfxBoneMatrix* matrix,
                             BoneDualQuat* dualQuat);

// Packing after skinning truncates; the blend-shape code rounds (Com_PackUnitVec3).
uint32_t R_PackSkinnedUnitVec(const float* v);
uint32_t Com_PackUnitVec3(const float* v);
void R_UnpackSkinnedUnitVec(uint32_t packed, float* out);

// influences: the bone offset (index x 64) of each vertex.
void R_SkinVerts1(const uint8_t* src, const uint16_t* influences, const GfxBoneMatrix* matrices, int count,
                  uint8_t* dst);
// n (2 to 8) influences: per vertex the first bone's offset, then offset and weight of the others.
void R_SkinVertsN(int n, const uint8_t* src, const uint16_t* influences, const BoneDualQuat* dualQuats, int count,
                  uint8_t* dst);
// The kernels' width: 1 (scalar), 4 (SSE2) or 8 (AVX2, where the processor has it); every width
// writes the same bits. The widest the processor has by default; returns the width now in use.
int R_SetSkinningLanes(int lanes);
// All vertices of a weighted surface; src may be dst.
void R_SkinVertices(const uint8_t* src, const XModelSurface* surface, const GfxBoneMatrix* matrices,
                    const BoneDualQuat* dualQuats, uint8_t* dst);
// A surface without per-vertex weights, list by list.
void R_SkinVerticesRigid(const XModelSurface* surface, const GfxBoneMatrix* matrices, uint8_t* dst);
// The shaped copy of src in dst, which is returned.
uint8_t* R_ApplyBlendShapesCPU(const XModelSurface* surface, const uint8_t* src, const float* weights, uint8_t* dst);

// The surface skinned by the instance's current skeleton into vertices (at least the surface's
// vertex count x 32 bytes); returns the vertex count written.
int R_SkinSurfaceForBounds(const DObj* dobj, const XModel* model, const XModelSurface* surface, float* vertices);

// The next record of a front end's record list at *at, which moves past it: true with a skinned
// surface's record copied out, false for a 4-byte filler or a rigid record with its bone records.
bool R_NextSkinnedSurfaceRecord(const uint8_t** at, GfxSkinnedSurfaceRecord* out);

// The "skin model" worker job: writes the skinned vertices of a model's records into the cache.
void R_SkinModelJob(const void* cmd);
void R_BindSkinModelJob();
// The frame's processor-written skinned vertices, by the byte offsets of the skinning records.
uint8_t* R_GetSkinnedVertexCache();

// The GPU skinning of model surfaces (not built yet): the skinning slot of a skinned model for a
// placement (0 while its skinning data is not ready), and the reservation of a surface's
// vertices in the frame's skinned-vertex cache (false when the cache is full).
uint8_t R_GetModelSkinningSlot(const float* origin, const float (*axis)[3], float scale);
bool R_ReserveSkinnedSurface(const XModelSurface* surface, uint8_t slot, int32_t* cacheValue);
