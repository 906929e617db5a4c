#pragma once
// Mark vertices: one 144-byte slot per point in the renderer's mark vertex buffer, in one of
// three layouts, with the mark's fading colour; static marks build theirs once into their
// vertex blocks and copy them afterwards.

#include <cstdint>

#include "core/math/math_types.h"
#include "fx/marks/fx_marks.h"

struct FxFrame;

constexpr uint32_t MARK_PACKED_VECTOR_HIGH_BITS = 0xC0000000u;

// Four-lane packing of a unit vector into 10:10:10 with bits 30-31 set; the scalar form gives
// the same word.
uint32_t FX_PackMarkVector(const float* v);
uint32_t FX_PackMarkVectorScalar(const float* v);
// The colour after fading at the system's time.
void FX_MarkFadedColor(const MarkSystem* system, const Mark* mark, uint8_t* out);
// s and t of a point with normal n; side -1 mirrors t (the back of a glass pane).
void FX_MarkTexcoords(const Mark* mark, const float* point, const float* normal, float side, float* st);

// Into the renderer's mark vertices from firstVertex on.
void FX_WriteWorldMarkVerts(MarkSystem* system, Mark* mark, uint32_t firstVertex);
void FX_WriteLayeredWorldMarkVerts(MarkSystem* system, Mark* mark, uint32_t firstVertex);
void FX_WriteModelMarkVerts(MarkSystem* system, Mark* mark, uint32_t firstVertex);
void FX_WriteGlassMarkVerts(MarkSystem* system, Mark* mark, uint32_t firstVertex, float side, const float* offset);
void FX_WriteBrushMarkVerts(MarkSystem* system, Mark* mark, uint32_t firstVertex, const Mat43 transform);
void FX_WriteTransformedModelMarkVerts(MarkSystem* system, Mark* mark, uint32_t firstVertex, const Mat43 transform);
// The same writers onto any slots (tests and tools).
enum MarkVertexWriter : uint8_t {
  MARK_WRITER_WORLD,
  MARK_WRITER_LAYERED,
  MARK_WRITER_MODEL,
  MARK_WRITER_GLASS,
  MARK_WRITER_BRUSH,
  MARK_WRITER_TRANSFORMED_MODEL,
};
void FX_WriteMarkVertsTo(MarkSystem* system, Mark* mark, MarkVertexWriter writer, MarkVertex* out, float side,
                         const float* offset, const Mat43 transform);

void FX_FrameToMatrix(const FxFrame* frame, const float* offset, Mat43 out);
// A skinned mark's points (in its bone's bind-pose space) into the bone's current pose: the
// inverse bind pose of the key's part times boneMatrix, whose translation gains worldOffset.
// The key's model must be one of the instance's.
struct DObj;
struct DObjAnimMat;
void FX_GetMarkBoneTransform(const Mark* mark, const DObj* modelInstance, const DObjAnimMat* boneMatrix,
                             const float* worldOffset, Mat43 out);
// The instance's bone of a kind-4 mark: its part after the bones of the models before its model;
// -1 when the key names no bone of the instance.
constexpr int MARK_MAX_BONES = 256;
int FX_GetMarkBoneIndex(const Mark* mark, const DObj* modelInstance);
