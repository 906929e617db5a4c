/*
 * Builds a mark's vertices from its point chunks and its colour at the system's current time. The
 * public writers differ in vertex layout and in whether a side, an offset or a matrix applies; all
 * end in FX_WriteMarkVertsTo, which works out the faded colour and then builds straight into the
 * output or goes through the mark's vertex blocks. A cached mark is built on its first write, and
 * later writes touch only its colour bytes before copying. Writing can therefore change the mark.
 * For marks on bones, FX_GetMarkBoneIndex checks the key that FX_GetMarkBoneTransform then uses
 * unchecked.
 */
#include "fx/marks/fx_mark_verts.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "core/math/math_half.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "fx/fx_system.h"
#include "render/frontend/r_colors.h"
#include "render/frontend/r_mark_surfs.h"

namespace {

constexpr float kMinusOne = -1.0f;

// Byte offsets of the three layouts.
constexpr int VERT_POSITION = 0, VERT_W = 12, VERT_COLOR = 16;
// The compact layout ends at byte 32: both texture coordinates share the four bytes at 20 as half
// floats.
constexpr int COMPACT_ST = 20, COMPACT_NORMAL = 24, COMPACT_TANGENT = 28;
// Here s and t are two full floats, bytes 20 to 27, which moves the normal to 36 and the tangent
// to 40. The layered layout keeps these places and adds its extra data from byte 44.
constexpr int LIT_ST = 20, LIT_SECOND_ST = 28, LIT_NORMAL = 36, LIT_TANGENT = 40;
constexpr int LAYERED_EXTRA_B = 44, LAYERED_EXTRA_A = 108, LAYERED_EXTRA_C = 136;

// The width written is sizeof(T), so a wider type for a field passed here would run into the next
// offset.
template <typename T>
void FX_Put(MarkVertex* v, int offset, const T& value) {
  std::memcpy(v->bytes + offset, &value, sizeof(T));
}

// A chunk holds two points and k only picks the half, so the caller has to step to the next chunk
// after each odd k.
const MarkPoint& FX_MarkPointAt(const MarkSystem* system, uint32_t chunk, uint32_t k) {
  return system->pointChunks[chunk].points[k & 1];
}

// Row vector times the upper three rows. The translation in m[3] is left out, so this suits
// directions and differences of points, not positions.
void FX_Rotate(const Mat43 m, const float* v, float* out) {
  for (int k = 0; k < 3; k++) out[k] = v[0] * m[0][k] + v[1] * m[1][k] + v[2] * m[2][k];
}

bool FX_WriterIsLit(MarkVertexWriter w) {
  return w == MARK_WRITER_WORLD || w == MARK_WRITER_LAYERED || w == MARK_WRITER_BRUSH;
}
bool FX_WriterIsTransformed(MarkVertexWriter w) {
  return w == MARK_WRITER_BRUSH || w == MARK_WRITER_TRANSFORMED_MODEL;
}

// side and offset count only for the untransformed writers; the transformed ones use side 1 and
// take their move from transform[3]. transform may be null only for the untransformed writers.
void FX_BuildMarkVertex(const Mark* mark, const MarkPoint& p, MarkVertexWriter writer, const uint8_t* color,
                        float side, const float* offset, const Mat43 transform, MarkVertex* v) {
  float position[3], st[2];
  if (FX_WriterIsTransformed(writer)) {
    // s and t from the rotated frame, which for a pure rotation equals the stored one.
    Mark rotated = *mark;
    float d[3], n[3], local[3];
    // Taken relative to the mark's origin before rotating, so the translation drops out and the
    // rotated copy can put its origin at zero.
    for (int k = 0; k < 3; k++) d[k] = p.position[k] - mark->origin[k];
    FX_Rotate(transform, d, local);
    FX_Rotate(transform, mark->axis, rotated.axis);
    FX_Rotate(transform, p.normal, n);
    for (int k = 0; k < 3; k++) rotated.origin[k] = 0;
    FX_MarkTexcoords(&rotated, local, n, 1.0f, st);
    FX_Rotate(transform, p.position, position);
    for (int k = 0; k < 3; k++) position[k] += transform[3][k];
  } else {
    FX_MarkTexcoords(mark, p.position, p.normal, side, st);
    for (int k = 0; k < 3; k++) position[k] = p.position[k] + (offset ? offset[k] : 0.0f);
  }
  FX_Put(v, VERT_POSITION, position);
  if (writer == MARK_WRITER_LAYERED) {
    FX_Put(v, VERT_W, -p.signWord);
  } else if (writer != MARK_WRITER_GLASS) {
    // Glass reaches neither branch, so these four bytes keep whatever the slot held.
    FX_Put(v, VERT_W, kMinusOne);
  }
  std::memcpy(v->bytes + VERT_COLOR, color, 4);
  const uint32_t normal = FX_PackMarkVector(p.normal);
  const uint32_t tangent = FX_PackMarkVector(mark->axis);
  if (!FX_WriterIsLit(writer)) {
    // s takes the low 16 bits and t the high ones: s = 0.5 (0x3800) and t = 1 (0x3C00) give
    // 0x3C003800.
    const uint32_t halves = uint32_t{Math_FloatToHalf(st[0])} | uint32_t{Math_FloatToHalf(st[1])} << 16;
    FX_Put(v, COMPACT_ST, halves);
    FX_Put(v, COMPACT_NORMAL, normal);
    FX_Put(v, COMPACT_TANGENT, tangent);
    return;
  }
  FX_Put(v, LIT_ST, st);
  FX_Put(v, LIT_SECOND_ST, p.secondTexcoord);
  FX_Put(v, LIT_NORMAL, normal);
  FX_Put(v, LIT_TANGENT, tangent);
  if (writer != MARK_WRITER_LAYERED) return;
  FX_Put(v, LAYERED_EXTRA_B, p.extraB);
  FX_Put(v, LAYERED_EXTRA_A, p.extraA);
  FX_Put(v, LAYERED_EXTRA_C, p.extraC);
}

// Writes one slot per point in chain order. A chain that ends before pointCount leaves the
// remaining slots unwritten.
void FX_BuildMarkVerts(const MarkSystem* system, const Mark* mark, MarkVertexWriter writer, const uint8_t* color,
                       float side, const float* offset, const Mat43 transform, MarkVertex* out) {
  uint32_t chunk = mark->firstPointChunk;
  for (uint32_t k = 0; k < mark->pointCount && chunk != MARK_NONE; k++) {
    FX_BuildMarkVertex(mark, FX_MarkPointAt(system, chunk, k), writer, color, side, offset, transform, &out[k]);
    if (k & 1) chunk = system->pointChunks[chunk].next;
  }
}

// The writers of these three kinds pass no matrix, offset or side of their own, so between calls
// only the colour changes and the vertices can be kept. The other kinds take values that may
// differ on each call.
bool FX_WriterIsCached(MarkVertexWriter w) {
  return w == MARK_WRITER_WORLD || w == MARK_WRITER_LAYERED || w == MARK_WRITER_MODEL;
}

MarkVertex* FX_OutputSlots(uint32_t firstVertex) { return static_cast<MarkVertex*>(R_GetMarkVertex(firstVertex)); }

}  // namespace

// Each component is clamped to -1..1 and mapped to 0..1023, the scales being 511.5 shifted left by
// 0, 10 and 20 bits. The largest product, 1072693248, still fits a signed 32-bit lane. Example:
// (0, 0, 1) gives the fields 511, 511 and 1023, and with the high bits the word 0xFFF7FDFF.
uint32_t FX_PackMarkVector(const float* v) {
  const __m128 c = _mm_min_ps(_mm_max_ps(_mm_setr_ps(v[0], v[1], v[2], -1.0f), _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f));
  const __m128 scaled = _mm_mul_ps(_mm_add_ps(c, _mm_set1_ps(1.0f)), _mm_setr_ps(511.5f, 523776.0f, 536346624.0f, 0));
  const __m128i q = _mm_and_si128(_mm_cvttps_epi32(scaled), _mm_setr_epi32(0x3FF, 0x3FF << 10, 0x3FF << 20, 0));
  // The fields occupy separate bits, so two shuffles with OR gather all the lanes into lane 0.
  const __m128i pair = _mm_or_si128(q, _mm_shuffle_epi32(q, _MM_SHUFFLE(1, 0, 3, 2)));
  const __m128i all = _mm_or_si128(pair, _mm_shuffle_epi32(pair, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(all)) | MARK_PACKED_VECTOR_HIGH_BITS;
}

uint32_t FX_PackMarkVectorScalar(const float* v) {
  const float scale[3] = {511.5f, 523776.0f, 536346624.0f};
  uint32_t word = MARK_PACKED_VECTOR_HIGH_BITS;
  for (int k = 0; k < 3; k++) {
    const float c = std::clamp(v[k], -1.0f, 1.0f);
    // The mask also drops the fraction that lands below the field: y = 0 scales to 523776, of
    // which 511 << 10 remains.
    word |= static_cast<uint32_t>(static_cast<int32_t>((c + 1.0f) * scale[k])) & (0x3FFu << (10 * k));
  }
  return word;
}

// Only alpha fades; the colour bytes are copied as stored. The fade-out starts once the fade-in
// span is over, and without a fade-out the mark then stays at its stored alpha.
void FX_MarkFadedColor(const MarkSystem* system, const Mark* mark, uint8_t* out) {
  ColorToBytesCopy(mark->color, out);
  if (!mark->fadeIn && !mark->fadeOut) return;
  const int32_t elapsed = static_cast<int32_t>(system->time - mark->createdTime);
  const int32_t fadeIn = mark->fadeIn * static_cast<int32_t>(MARK_FADE_UNIT_MS);
  if (elapsed < fadeIn) {
    // Integer ramp that multiplies before dividing: alpha 200 at 100 ms of a 400 ms fade-in gives
    // 50.
    out[3] = static_cast<uint8_t>(out[3] * std::max(elapsed, 0) / fadeIn);
    return;
  }
  if (!mark->fadeOut) return;
  const float f = static_cast<float>(elapsed - fadeIn) / static_cast<float>(mark->fadeOut * MARK_FADE_UNIT_MS);
  if (f >= 1.0f) {
    out[3] = 0;
    return;
  }
  // Bit 0 of fadeFlags selects a squared falloff, which drops faster at first: halfway through,
  // alpha 200 becomes 50 instead of 100.
  const float keep = (mark->fadeFlags & 1) ? (1.0f - f) * (1.0f - f) : 1.0f - f;
  out[3] = static_cast<uint8_t>(static_cast<float>(out[3]) * keep);
}

// Projects the point onto the mark's axis for s and onto axis x normal for t, scaled so that a
// distance of one radius from the origin spans half the texture. With radius 4, a point 2 units
// along the axis gets s = 0.75. The radius must not be zero, and results outside 0..1 aren't
// clamped.
void FX_MarkTexcoords(const Mark* mark, const float* point, const float* normal, float side, float* st) {
  const float k = 0.5f / mark->radius;
  float d[3], t[3];
  for (int i = 0; i < 3; i++) d[i] = point[i] - mark->origin[i];
  Vec3_Cross(mark->axis, normal, t);
  st[0] = Vec3_Dot(d, mark->axis) * k + 0.5f;
  st[1] = side * Vec3_Dot(d, t) * k + 0.5f;
}

// out needs room for pointCount vertices. A mark that holds vertex blocks has to stay with one
// cached writer, side and offset, because these are baked in at the first write and not compared
// later.
void FX_WriteMarkVertsTo(MarkSystem* system, Mark* mark, MarkVertexWriter writer, MarkVertex* out, float side,
                         const float* offset, const Mat43 transform) {
  uint8_t color[4];
  FX_MarkFadedColor(system, mark, color);
  const uint32_t count = mark->pointCount;
  // No blocks is a normal state, left when the allocator found no range long enough; the mark is
  // then rebuilt on each write.
  if (!FX_WriterIsCached(writer) || mark->vertexBlocks == 0) {
    FX_BuildMarkVerts(system, mark, writer, color, side, offset, transform, out);
    return;
  }
  // vertexBlocks holds the first block's index plus one, so that zero can mean none, with the
  // unfilled flag on top.
  MarkVertex* cached =
      &FX_GetMarkVertexBlocks(static_cast<int>(system->localClient))
           ->blocks[(mark->vertexBlocks & ~MARK_VERTEX_BLOCKS_UNFILLED) - 1];
  // Until this first build the blocks hold leftover data, such as an old free-range header, so
  // nothing may be copied from them before the flag is cleared.
  if (mark->vertexBlocks & MARK_VERTEX_BLOCKS_UNFILLED) {
    FX_BuildMarkVerts(system, mark, writer, color, side, offset, transform, cached);
    mark->vertexBlocks &= ~MARK_VERTEX_BLOCKS_UNFILLED;
  } else if (count && std::memcmp(cached[0].bytes + VERT_COLOR, color, 4) != 0) {
    // All vertices of a mark share one colour, so comparing the first is enough, and a mark that
    // isn't fading skips this loop.
    for (uint32_t k = 0; k < count; k++) std::memcpy(cached[k].bytes + VERT_COLOR, color, 4);
  }
  std::memcpy(out, cached, size_t{count} * sizeof(MarkVertex));
}

void FX_WriteWorldMarkVerts(MarkSystem* system, Mark* mark, uint32_t firstVertex) {
  FX_WriteMarkVertsTo(system, mark, MARK_WRITER_WORLD, FX_OutputSlots(firstVertex), 1.0f, nullptr, nullptr);
}
void FX_WriteLayeredWorldMarkVerts(MarkSystem* system, Mark* mark, uint32_t firstVertex) {
  FX_WriteMarkVertsTo(system, mark, MARK_WRITER_LAYERED, FX_OutputSlots(firstVertex), 1.0f, nullptr, nullptr);
}
void FX_WriteModelMarkVerts(MarkSystem* system, Mark* mark, uint32_t firstVertex) {
  FX_WriteMarkVertsTo(system, mark, MARK_WRITER_MODEL, FX_OutputSlots(firstVertex), 1.0f, nullptr, nullptr);
}
void FX_WriteGlassMarkVerts(MarkSystem* system, Mark* mark, uint32_t firstVertex, float side, const float* offset) {
  FX_WriteMarkVertsTo(system, mark, MARK_WRITER_GLASS, FX_OutputSlots(firstVertex), side, offset, nullptr);
}
void FX_WriteBrushMarkVerts(MarkSystem* system, Mark* mark, uint32_t firstVertex, const Mat43 transform) {
  FX_WriteMarkVertsTo(system, mark, MARK_WRITER_BRUSH, FX_OutputSlots(firstVertex), 1.0f, nullptr, transform);
}
void FX_WriteTransformedModelMarkVerts(MarkSystem* system, Mark* mark, uint32_t firstVertex, const Mat43 transform) {
  FX_WriteMarkVertsTo(system, mark, MARK_WRITER_TRANSFORMED_MODEL, FX_OutputSlots(firstVertex), 1.0f, nullptr,
                      transform);
}

// Rows 0 to 2 are the rotation and row 3 the translation, the shape the transformed writers
// expect. offset may be null.
void FX_FrameToMatrix(const FxFrame* frame, const float* offset, Mat43 out) {
  Mat33 axis;
  Quat_UnitToAxis(frame->quat, axis);
  for (int r = 0; r < 3; r++) std::memcpy(out[r], axis[r], sizeof(axis[r]));
  for (int k = 0; k < 3; k++) out[3][k] = frame->origin[k] + (offset ? offset[k] : 0.0f);
}

// Also serves as the check before FX_GetMarkBoneTransform: a result other than -1 means that the
// model, the part and its bind pose exist.
int FX_GetMarkBoneIndex(const Mark* mark, const DObj* modelInstance) {
  const int model = mark->surfaceKey.modelIndex & MARK_MODEL_BYTE_INDEX_MASK;
  if (!modelInstance || model >= modelInstance->numModels) return -1;
  const XModel* own = modelInstance->models[model];
  const int part = mark->surfaceKey.surfaceByte;
  if (part >= XModel_GetNumBones(own) || !XModel_GetBaseMats(own)) return -1;
  int bone = part;
  // With models of 20, 5 and 8 bones, part 3 of model 2 is bone 20 + 5 + 3 = 28.
  for (int m = 0; m < model; m++) bone += XModel_GetNumBones(modelInstance->models[m]);
  return bone < MARK_MAX_BONES ? bone : -1;
}

void FX_GetMarkBoneTransform(const Mark* mark, const DObj* modelInstance, const DObjAnimMat* boneMatrix,
                             const float* worldOffset, Mat43 out) {
  const XModel* model = modelInstance->models[mark->surfaceKey.modelIndex & MARK_MODEL_BYTE_INDEX_MASK];
  const XModelBaseMat& bind = XModel_GetBaseMats(model)[mark->surfaceKey.surfaceByte];
  Mat33 r;
  Quat_UnitToAxis(bind.quat, r);
  // The inverse of a rigid placement: the transposed rotation and the negated, rotated move.
  Mat43 inverse;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) inverse[i][j] = r[j][i];
  // With row vectors a point is placed as p * r + trans, so undoing it needs -trans times the
  // transposed rotation, which is the dot product with each row of r.
  for (int j = 0; j < 3; j++)
    inverse[3][j] = -(bind.trans[0] * r[j][0] + bind.trans[1] * r[j][1] + bind.trans[2] * r[j][2]);
  // The pose's rotation from its quaternion scaled by its weight word, as the skeleton keeps it.
  const float* q = boneMatrix->quat;
  // For a unit quaternion a weight of 2 gives the usual rotation matrix; the scale lets the
  // quaternion be used without normalising it.
  const float s = boneMatrix->transWeight;
  Mat43 pose = {{1.0f - s * (q[1] * q[1] + q[2] * q[2]), s * (q[0] * q[1] + q[3] * q[2]), s * (q[0] * q[2] - q[3] * q[1])},
                {s * (q[0] * q[1] - q[3] * q[2]), 1.0f - s * (q[0] * q[0] + q[2] * q[2]), s * (q[1] * q[2] + q[3] * q[0])},
                {s * (q[0] * q[2] + q[3] * q[1]), s * (q[1] * q[2] - q[3] * q[0]), 1.0f - s * (q[0] * q[0] + q[1] * q[1])},
                {boneMatrix->trans[0], boneMatrix->trans[1], boneMatrix->trans[2]}};
  if (worldOffset)
    for (int k = 0; k < 3; k++) pose[3][k] += worldOffset[k];
  // The inverse comes first because points are row vectors: they go from bind space to the bone's
  // own space and then to the pose.
  Mat43_Multiply(inverse, pose, out);
}
