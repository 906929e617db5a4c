/*
 * Turns bone poses into skinned 32-byte vertices. R_SkinModelJob walks a model's record list,
 * builds the bone transforms when the bone range changes, applies a surface's blend shapes and
 * skins the result into the frame's vertex cache; R_SkinSurfaceForBounds does the bone work for
 * one surface into the caller's buffer. Vertices with one influence go through their bone's
 * matrix, those with more through a normalised blend of dual quaternions. R_SkinVertices splits a
 * surface into runs by influence count, and the kernels split each run by lane width, a setting
 * all threads share through an atomic. Blend shapes have to come before the bones, because their
 * deltas are added to base-pose vertices.
 */
#include "render/draw/r_skin.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "core/math/math_normal.h"
#include "core/math/math_quat.h"
#include "core/memory/mem_heap.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_device.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/draw/r_skin_lanes.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_workers.h"

namespace {

// Byte offsets in a vertex. Bytes 12 to 23 lie between position and normal: the bone kernels copy
// them unchanged, while the blend shapes rescale the first of these three words.
constexpr uint32_t SKIN_VERT_POS = 0;
constexpr uint32_t SKIN_VERT_NORMAL = 24;
constexpr uint32_t SKIN_VERT_TANGENT = 28;
// The first word of a record tells its kind: this value is a lone filler word, anything lower is a
// rigid record whose distance below it counts the bone records, and anything higher is a skinned
// record.
constexpr int32_t SKIN_RECORD_FILLER = -3;

// One vertex's change at full weight, laid out as stored in the surface data. Position, normal and
// tangent are added times the weight; scale acts through scale - 1, so 1 leaves the vertex's word
// 3 as it was.
struct BlendShapeDelta {
  float position[3];
  uint32_t vertex;
  uint32_t normal;
  uint32_t tangent;
  float scale;
  uint32_t unused;
};
// R_ApplyBlendShapesCPU steps through the raw shape data by this size, so a changed layout would
// misread every delta after the first.
static_assert(sizeof(BlendShapeDelta) == 32);

// Copied rather than cast, so that p needs no alignment and no aliasing rule is broken.
float R_ReadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, sizeof(f));
  return f;
}

uint32_t R_ReadU32(const uint8_t* p) {
  uint32_t u;
  std::memcpy(&u, p, sizeof(u));
  return u;
}

void R_WriteU32(uint8_t* p, uint32_t u) { std::memcpy(p, &u, sizeof(u)); }

// Rotation only, for directions: row 3, the translation, is left out. out must not be v, since
// each component of out needs all three of v.
void R_RotateRows(const GfxBoneMatrix* m, const float* v, float* out) {
  for (int k = 0; k < 3; k++) out[k] = v[0] * m->m[0][k] + v[1] * m->m[1][k] + v[2] * m->m[2][k];
}

void R_SkinVertexByMatrix(const uint8_t* src, const GfxBoneMatrix* m, uint8_t* dst) {
  float p[3], v[3], out[3];
  std::memcpy(p, src + SKIN_VERT_POS, sizeof(p));
  // Words 3 to 5 are read before the position lands: src may be dst.
  uint8_t words[12];
  std::memcpy(words, src + 12, sizeof(words));
  const uint32_t packed[2] = {R_ReadU32(src + SKIN_VERT_NORMAL), R_ReadU32(src + SKIN_VERT_TANGENT)};
  for (int k = 0; k < 3; k++) out[k] = p[0] * m->m[0][k] + p[1] * m->m[1][k] + p[2] * m->m[2][k] + m->m[3][k];
  std::memcpy(dst + SKIN_VERT_POS, out, sizeof(out));
  std::memcpy(dst + 12, words, sizeof(words));
  // Normal and tangent are not renormalised after the rotation; packing clamps whatever leaves the
  // range -1 to 1.
  for (int i = 0; i < 2; i++) {
    R_UnpackSkinnedUnitVec(packed[i], v);
    R_RotateRows(m, v, out);
    R_WriteU32(dst + SKIN_VERT_NORMAL + 4 * i, R_PackSkinnedUnitVec(out));
  }
}

void R_Cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// v + 2 r.v x (r.v x v + r.w v)
void R_RotateByUnitQuat(const float* r, const float* v, float* out) {
  // This form holds only for a unit r, which is why the blend is normalised before it gets here.
  // R_Cross writes its output while still reading its inputs, hence the separate temporaries.
  float c[3], t[3], u[3];
  R_Cross(r, v, c);
  for (int k = 0; k < 3; k++) t[k] = c[k] + r[3] * v[k];
  R_Cross(r, t, u);
  for (int k = 0; k < 3; k++) out[k] = v[k] + 2.0f * u[k];
}

// Every bone of [first, first + count), by absolute bone number.
void R_ComputeBoneTransforms(const DObjAnimMat* poses, const XModelBaseMat* base, int first, int count,
                             GfxBoneMatrix* matrices, BoneDualQuat* dualQuats) {
  // The poses and both outputs are numbered over the whole instance, while base starts at the
  // model's own first bone, so only base is indexed without first.
  for (int i = 0; i < count; i++) R_BoneSkinningTransform(&poses[first + i], &base[i], &matrices[first + i], &dualQuats[first + i]);
}

}  // namespace

// The scale makes normalising unnecessary: q = (0, 0, 1, 1) with s = 1 and q = (0, 0, 2, 2) with s
// = 0.25 both give row 0 as (0, 1, 0), a quarter turn about z that takes x to y.
void R_PoseRotation(const float* q, float s, float r[3][3]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  r[0][0] = 1 - s * (y * y + z * z);
  r[0][1] = s * (x * y + w * z);
  r[0][2] = s * (x * z - w * y);
  r[1][0] = s * (x * y - w * z);
  r[1][1] = 1 - s * (x * x + z * z);
  r[1][2] = s * (y * z + w * x);
  r[2][0] = s * (x * z + w * y);
  r[2][1] = s * (y * z - w * x);
  r[2][2] = 1 - s * (x * x + y * y);
}

void R_MultiplyBoneMatrices(const GfxBoneMatrix* a, const GfxBoneMatrix* b, GfxBoneMatrix* out) {
  GfxBoneMatrix r;
  for (int i = 0; i < 4; i++) {
    for (int k = 0; k < 4; k++) {
      r.m[i][k] = a->m[i][0] * b->m[0][k] + a->m[i][1] * b->m[1][k] + a->m[i][2] * b->m[2][k] + a->m[i][3] * b->m[3][k];
    }
  }
  *out = r;
}

void R_BoneSkinningTransform(const DObjAnimMat* pose, const XModelBaseMat* base, GfxBoneMatrix* matrix,
                             BoneDualQuat* dualQuat) {
  // The base pose takes p to p R + t, so its inverse is (p - t) times R transposed: the rotation
  // is copied with its indices swapped, and the translation is -t dotted with each row of R. A
  // pose equal to its base pose therefore multiplies out to the identity, and the vertices stay
  // put.
  float rb[3][3];
  R_PoseRotation(base->quat, base->scale, rb);
  GfxBoneMatrix inverse = {}, current = {};
  for (int i = 0; i < 3; i++) {
    for (int k = 0; k < 3; k++) inverse.m[i][k] = rb[k][i];
    inverse.m[3][i] = -(base->trans[0] * rb[i][0] + base->trans[1] * rb[i][1] + base->trans[2] * rb[i][2]);
  }
  inverse.m[3][3] = 1.0f;
  float rc[3][3];
  // transWeight is used here as the quaternion's 2 / |q|² scale, the same role base->scale has
  // above.
  R_PoseRotation(pose->quat, pose->transWeight, rc);
  for (int i = 0; i < 3; i++) {
    for (int k = 0; k < 3; k++) current.m[i][k] = rc[i][k];
    current.m[3][i] = pose->trans[i];
  }
  current.m[3][3] = 1.0f;
  R_MultiplyBoneMatrices(&inverse, &current, matrix);
  const Mat33 rot = {{matrix->m[0][0], matrix->m[0][1], matrix->m[0][2]},
                     {matrix->m[1][0], matrix->m[1][1], matrix->m[1][2]},
                     {matrix->m[2][0], matrix->m[2][1], matrix->m[2][2]}};
  float* r = dualQuat->real;
  Math_AxisToQuat(rot, r);
  const float* t = matrix->m[3];
  // The dual part is half the quaternion product of the translation and the rotation. With no
  // rotation, real = (0, 0, 0, 1), a translation of (4, 0, 0) gives dual = (2, 0, 0, 0);
  // R_SkinVertsDualQuat doubles it back to 4.
  dualQuat->dual[0] = 0.5f * (r[3] * t[0] + t[1] * r[2] - t[2] * r[1]);
  dualQuat->dual[1] = 0.5f * (r[3] * t[1] + t[2] * r[0] - t[0] * r[2]);
  dualQuat->dual[2] = 0.5f * (r[3] * t[2] + t[0] * r[1] - t[1] * r[0]);
  dualQuat->dual[3] = -0.5f * (t[0] * r[0] + t[1] * r[1] + t[2] * r[2]);
}

uint32_t R_PackSkinnedUnitVec(const float* v) {
  // Ten bits a component, x lowest, and both top bits set. Truncation maps -1 to 0, 0 to 511 and 1
  // to 1023.
  uint32_t packed = 3u << 30;
  for (int k = 0; k < 3; k++) {
    // A damaged vector packs as 0 rather than reaching an undefined conversion.
    const float c = std::isnan(v[k]) ? 0.0f : std::clamp(v[k], -1.0f, 1.0f);
    packed |= std::min(static_cast<uint32_t>((c + 1.0f) * 511.5f), 1023u) << (10 * k);
  }
  return packed;
}

uint32_t Com_PackUnitVec3(const float* v) { return Vec3_PackNormal(v); }

void R_UnpackSkinnedUnitVec(uint32_t packed, float* out) {
  // No code stands for exactly zero: a packed 0 comes back from 511 as about -0.001. The top two
  // bits are ignored.
  for (int k = 0; k < 3; k++) out[k] = (static_cast<float>((packed >> (10 * k)) & 1023u) - 511.5f) / 511.5f;
}

namespace {

void R_SkinVerts1Scalar(const uint8_t* src, const uint16_t* influences, const GfxBoneMatrix* matrices, int count,
                        uint8_t* dst) {
  for (int v = 0; v < count; v++) {
    // An influence is the byte offset of a 64-byte matrix, so 192 means bone 3.
    R_SkinVertexByMatrix(src + XSURFACE_VERTEX_SIZE * v, &matrices[influences[v] / 64], dst + XSURFACE_VERTEX_SIZE * v);
  }
}

// One influence count's vertices; the count is a constant so that the blend loops unroll.
template <int n>
void R_SkinVertsDualQuat(const uint8_t* src, const uint16_t* influences, const BoneDualQuat* dualQuats, int count,
                         uint8_t* dst) {
  // Values per vertex: the first bone has an offset but no weight, the others a pair. For n = 3
  // that is 5 values: offset, offset, weight, offset, weight.
  constexpr int stride = 2 * n - 1;
  for (int v = 0; v < count; v++) {
    const uint16_t* in = influences + stride * v;
    const BoneDualQuat& first = dualQuats[in[0] / 64];
    float b[4], e[4];
    // The first bone's weight is what the others leave of 1, so the weights sum to 1 before any
    // sign flip. With n = 2 and a stored weight of 16384, the second bone gets 0.25 and the first
    // 0.75.
    float w0 = 1.0f;
    for (int k = 1; k < n; k++) w0 -= static_cast<float>(in[2 * k]) / 65536.0f;
    for (int c = 0; c < 4; c++) {
      b[c] = w0 * first.real[c];
      e[c] = w0 * first.dual[c];
    }
    for (int k = 1; k < n; k++) {
      const BoneDualQuat& q = dualQuats[in[2 * k - 1] / 64];
      float w = static_cast<float>(in[2 * k]) / 65536.0f;
      // The other hemisphere: blend the same rotation's nearer representative.
      const float dot = q.real[0] * first.real[0] + q.real[1] * first.real[1] + q.real[2] * first.real[2] +
                        q.real[3] * first.real[3];
      // q and -q are the same rotation, but blending opposite signs would cancel instead of
      // average. Flipping the weight negates real and dual together, so the bone's translation is
      // kept. The test is against the first bone, not the running sum.
      if (dot < 0.0f) w = -w;
      for (int c = 0; c < 4; c++) {
        b[c] += w * q.real[c];
        e[c] += w * q.dual[c];
      }
    }
    const float len2 = b[0] * b[0] + b[1] * b[1] + b[2] * b[2] + b[3] * b[3];
    float r = 1.0f / std::sqrt(len2);
    // One Newton step refines the reciprocal square root. The vector kernels have to give the same
    // bits, so a change to this arithmetic or its order has to be made in them as well.
    r = r + 0.5f * r * (1.0f - len2 * r * r);
    // The dual part takes the same factor as the real part, or the translation recovered below
    // would be off by the blend's length.
    for (int c = 0; c < 4; c++) {
      b[c] *= r;
      e[c] *= r;
    }
    const uint8_t* s = src + XSURFACE_VERTEX_SIZE * v;
    uint8_t* d = dst + XSURFACE_VERTEX_SIZE * v;
    float p[3], out[3], u[3], t[3];
    // As in R_SkinVertexByMatrix, the whole vertex is read before anything is stored, because
    // R_SkinModelJob passes blend-shaped vertices as both source and destination.
    std::memcpy(p, s + SKIN_VERT_POS, sizeof(p));
    uint8_t words[12];
    std::memcpy(words, s + 12, sizeof(words));
    const uint32_t packed[2] = {R_ReadU32(s + SKIN_VERT_NORMAL), R_ReadU32(s + SKIN_VERT_TANGENT)};
    R_RotateByUnitQuat(b, p, out);
    R_Cross(b, e, u);
    // The vector part of 2 e times the conjugate of b, which undoes the construction in
    // R_BoneSkinningTransform. The scalar part, which a blend can make nonzero, is dropped.
    for (int c = 0; c < 3; c++) t[c] = 2.0f * (b[3] * e[c] - e[3] * b[c] + u[c]);
    for (int c = 0; c < 3; c++) out[c] += t[c];
    std::memcpy(d + SKIN_VERT_POS, out, sizeof(out));
    std::memcpy(d + 12, words, sizeof(words));
    for (int i = 0; i < 2; i++) {
      float vec[3];
      R_UnpackSkinnedUnitVec(packed[i], vec);
      R_RotateByUnitQuat(b, vec, out);
      R_WriteU32(d + SKIN_VERT_NORMAL + 4 * i, R_PackSkinnedUnitVec(out));
    }
  }
}

void R_SkinVertsNScalar(int n, const uint8_t* src, const uint16_t* influences, const BoneDualQuat* dualQuats, int count,
                        uint8_t* dst) {
  // Turns the run-time count into the template constant; a count outside 2 to 8 writes nothing.
  switch (n) {
    case 2: return R_SkinVertsDualQuat<2>(src, influences, dualQuats, count, dst);
    case 3: return R_SkinVertsDualQuat<3>(src, influences, dualQuats, count, dst);
    case 4: return R_SkinVertsDualQuat<4>(src, influences, dualQuats, count, dst);
    case 5: return R_SkinVertsDualQuat<5>(src, influences, dualQuats, count, dst);
    case 6: return R_SkinVertsDualQuat<6>(src, influences, dualQuats, count, dst);
    case 7: return R_SkinVertsDualQuat<7>(src, influences, dualQuats, count, dst);
    case 8: return R_SkinVertsDualQuat<8>(src, influences, dualQuats, count, dst);
    default: return;
  }
}

// Four SSE2 lanes (the x86-64 baseline).
struct SkinLanes4 {
  using F = __m128;
  using I = __m128i;
  // The set of operations the kernel templates in r_skin_lanes.h are instantiated with. Each has
  // to behave like its scalar counterpart above, down to NaN and signed zero, to keep all widths
  // bit-identical.
  static constexpr int W = 4;
  static F Set1(float x) { return _mm_set1_ps(x); }
  static F Min(F a, F b) { return _mm_min_ps(a, b); }
  static F Max(F a, F b) { return _mm_max_ps(a, b); }
  // The ordered compare of a value with itself is all ones unless it is NaN, so the mask keeps
  // numbers and turns NaN into 0, as R_PackSkinnedUnitVec does.
  static F ZeroWhereNaN(F a) { return _mm_and_ps(a, _mm_cmpord_ps(a, a)); }
  static I ISet1(int32_t x) { return _mm_set1_epi32(x); }
  static I IAnd(I a, I b) { return _mm_and_si128(a, b); }
  static I IOr(I a, I b) { return _mm_or_si128(a, b); }
  template <int k> static I IShiftRight(I a) { return _mm_srli_epi32(a, k); }
  template <int k> static I IShiftLeft(I a) { return _mm_slli_epi32(a, k); }
  static I AsInts(F a) { return _mm_castps_si128(a); }
  static F AsFloats(I a) { return _mm_castsi128_ps(a); }
  static F ToFloats(I a) { return _mm_cvtepi32_ps(a); }
  // Truncates toward zero, like the scalar cast in the packing; a rounding conversion would change
  // the packed bits.
  static I Truncate(F a) { return _mm_cvttps_epi32(a); }
  static F Add(F a, F b) { return _mm_add_ps(a, b); }
  static F Sub(F a, F b) { return _mm_sub_ps(a, b); }
  static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
  static F Div(F a, F b) { return _mm_div_ps(a, b); }
  static F Sqrt(F a) { return _mm_sqrt_ps(a); }
  static F NegateWhereNegative(F w, F dot) {
    // -0.0f has only its sign bit set, so the xor flips the sign of w in the lanes where dot is
    // below zero. A dot of zero or NaN leaves w alone, matching the scalar test.
    return _mm_xor_ps(w, _mm_and_ps(_mm_cmplt_ps(dot, _mm_setzero_ps()), _mm_set1_ps(-0.0f)));
  }
  static F FromInts(const int32_t* v) { return _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))); }
  static void Transpose(F r[4]) { _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]); }
  static void Gather(const float* const* p, F out[4]) {
    // Reads four floats from each of four pointers; after the transpose out[c] holds component c
    // of all four.
    for (int j = 0; j < 4; j++) out[j] = _mm_loadu_ps(p[j]);
    Transpose(out);
  }
  static void LoadVerts(const uint8_t* s, F head[4], F tail[4]) {
    // Each vertex loads as two 16-byte halves. After the transpose head[0] to head[2] are x, y and
    // z and head[3] is word 3; tail[0] and tail[1] are words 4 and 5, tail[2] the packed normals
    // and tail[3] the packed tangents. The packed words are only carried as floats and need AsInts
    // before any use.
    for (int j = 0; j < 4; j++) {
      head[j] = _mm_loadu_ps(reinterpret_cast<const float*>(s + 32 * j));
      tail[j] = _mm_loadu_ps(reinterpret_cast<const float*>(s + 32 * j + 16));
    }
    Transpose(head);
    Transpose(tail);
  }
  static void StoreVerts(uint8_t* d, F head[4], F tail[4]) {
    // Transposes in place, so the caller's head and tail no longer hold lanes afterwards.
    Transpose(head);
    Transpose(tail);
    for (int j = 0; j < 4; j++) {
      _mm_storeu_ps(reinterpret_cast<float*>(d + 32 * j), head[j]);
      _mm_storeu_ps(reinterpret_cast<float*>(d + 32 * j + 16), tail[j]);
    }
  }
};

int R_SkinLanesAvailable() {
  // s_skinLanes calls this from its initialiser, during static initialisation, so the processor
  // data is set up explicitly before it is queried.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? 8 : 4;
}

// Read by worker threads; only tests and benchmarks change it.
std::atomic<int> s_skinLanes{R_SkinLanesAvailable()};

}  // namespace

int R_SetSkinningLanes(int lanes) {
  // Rounds the request down to a width that exists: 6 gives 4, 3 or 0 gives 1, and 8 gives 4 on a
  // processor without AVX2.
  const int width = lanes >= 8 ? R_SkinLanesAvailable() : lanes >= 4 ? 4 : 1;
  // Relaxed order is enough: the width guards no other data, and a worker that still sees the old
  // one writes the same vertices.
  s_skinLanes.store(width, std::memory_order_relaxed);
  return width;
}

// Eight lanes, then four, then one at a time: every width writes the same bits.
void R_SkinVerts1(const uint8_t* src, const uint16_t* influences, const GfxBoneMatrix* matrices, int count,
                  uint8_t* dst) {
  // Read once, so that one call keeps one width even if the setting changes meanwhile.
  const int lanes = s_skinLanes.load(std::memory_order_relaxed);
  // v counts the vertices already done; each narrower kernel starts there and the scalar one
  // finishes whatever is left.
  int v = lanes >= 8 ? R_SkinVerts1Avx2(src, influences, matrices, count, dst) : 0;
  if (lanes >= 4) {
    v += R_SkinVerts1Lanes<SkinLanes4>(src + XSURFACE_VERTEX_SIZE * v, influences + v, matrices, count - v,
                                       dst + XSURFACE_VERTEX_SIZE * v);
  }
  R_SkinVerts1Scalar(src + XSURFACE_VERTEX_SIZE * v, influences + v, matrices, count - v, dst + XSURFACE_VERTEX_SIZE * v);
}

void R_SkinVertsN(int n, const uint8_t* src, const uint16_t* influences, const BoneDualQuat* dualQuats, int count,
                  uint8_t* dst) {
  if (n < 2 || n > XSURFACE_BLEND_COUNTS) return;
  const int lanes = s_skinLanes.load(std::memory_order_relaxed);
  const int stride = 2 * n - 1;
  int v = lanes >= 8 ? R_SkinVertsNAvx2(n, src, influences, dualQuats, count, dst) : 0;
  if (lanes >= 4) {
    // The influences advance by the stride, not by one per vertex: with n = 4, eight finished
    // vertices move them 56 values.
    v += R_SkinVertsNLanes<SkinLanes4>(n, src + XSURFACE_VERTEX_SIZE * v, influences + stride * v, dualQuats, count - v,
                                       dst + XSURFACE_VERTEX_SIZE * v);
  }
  R_SkinVertsNScalar(n, src + XSURFACE_VERTEX_SIZE * v, influences + stride * v, dualQuats, count - v,
                     dst + XSURFACE_VERTEX_SIZE * v);
}

void R_SkinVertices(const uint8_t* src, const XModelSurface* surface, const GfxBoneMatrix* matrices,
                    const BoneDualQuat* dualQuats, uint8_t* dst) {
  // The vertices are ordered by influence count, blendVertCounts[n - 1] of them having n
  // influences. vertex and influences walk the two arrays in step, and a run that moved only one
  // of them would pair later vertices with the wrong bones.
  const uint16_t* influences = surface->blendVerts;
  int vertex = 0;
  for (int n = 1; n <= XSURFACE_BLEND_COUNTS; n++) {
    // A negative count is taken as 0, and a run is cut at the surface's last vertex. Vertices
    // beyond the sum of the counts are not written.
    const int count = std::min<int>(std::max<int>(surface->blendVertCounts[n - 1], 0), surface->vertCount - vertex);
    if (count <= 0) continue;
    const uint32_t at = XSURFACE_VERTEX_SIZE * static_cast<uint32_t>(vertex);
    if (n == 1) {
      R_SkinVerts1(src + at, influences, matrices, count, dst + at);
    } else {
      R_SkinVertsN(n, src + at, influences, dualQuats, count, dst + at);
    }
    influences += (2 * n - 1) * count;
    vertex += count;
  }
}

void R_SkinVerticesRigid(const XModelSurface* surface, const GfxBoneMatrix* matrices, uint8_t* dst) {
  // The lists cover consecutive vertices from 0. Each begins with two 16-bit values, its bone
  // offset and its vertex count, and vertices past the last list are not written.
  int vertex = 0;
  for (int l = 0; l < surface->vertListCount && surface->vertLists; l++) {
    uint16_t offset, count;
    std::memcpy(&offset, surface->vertLists[l].bytes0, sizeof(offset));
    std::memcpy(&count, surface->vertLists[l].bytes0 + 2, sizeof(count));
    // The one-influence kernels, a chunk of the list's vertices at a time, all with its bone.
    uint16_t bones[256];
    std::fill(std::begin(bones), std::end(bones), offset);
    // Cut at the surface's end, then fed in pieces as long as bones: a list of 600 vertices runs
    // as 256, 256 and 88.
    for (int left = std::min<int>(count, surface->vertCount - vertex); left > 0;) {
      const int n = std::min(left, 256);
      R_SkinVerts1(surface->verts + XSURFACE_VERTEX_SIZE * vertex, bones, matrices, n, dst + XSURFACE_VERTEX_SIZE * vertex);
      vertex += n;
      left -= n;
    }
  }
}

uint8_t* R_ApplyBlendShapesCPU(const XModelSurface* surface, const uint8_t* src, const float* weights, uint8_t* dst) {
  // memmove, so the two ranges may overlap. The shapes then work on dst alone, each adding to the
  // result of those before it.
  if (dst != src) std::memmove(dst, src, XSURFACE_VERTEX_SIZE * static_cast<size_t>(surface->vertCount));
  for (int s = 0; s < surface->blendShapeCount && surface->blendShapes; s++) {
    const float w = weights[s];
    if (w == 0.0f) continue;
    const XSurfaceBlendShape& shape = surface->blendShapes[s];
    for (int i = 0; i < shape.vertexCount; i++) {
      BlendShapeDelta delta;
      std::memcpy(&delta, shape.verts + sizeof(delta) * i, sizeof(delta));
      // Zone data: a delta naming a vertex past the surface's is dropped.
      if (delta.vertex >= surface->vertCount) continue;
      uint8_t* v = dst + XSURFACE_VERTEX_SIZE * delta.vertex;
      float p[3];
      std::memcpy(p, v + SKIN_VERT_POS, sizeof(p));
      for (int k = 0; k < 3; k++) p[k] += w * delta.position[k];
      std::memcpy(v + SKIN_VERT_POS, p, sizeof(p));
      const float word3 = R_ReadFloat(v + 12);
      // Word 3 keeps its sign and only its magnitude is scaled, with a floor of 0.001 so that the
      // sign cannot vanish. With word 3 at -1, scale 1.5 and weight 0.5 the result is -(1 + 0.25)
      // = -1.25. A zero word 3 counts as negative.
      const float sign = word3 > 0.0f ? 1.0f : -1.0f;
      const float scaled = sign * std::max(std::fabs(word3) + (delta.scale - 1.0f) * w, 0.001f);
      std::memcpy(v + 12, &scaled, sizeof(scaled));
      const uint32_t deltas[2] = {delta.normal, delta.tangent};
      for (int j = 0; j < 2; j++) {
        float a[3], d[3];
        R_UnpackSkinnedUnitVec(R_ReadU32(v + SKIN_VERT_NORMAL + 4 * j), a);
        R_UnpackSkinnedUnitVec(deltas[j], d);
        for (int k = 0; k < 3; k++) a[k] += w * d[k];
        const float len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        // Opposite deltas can cancel a vector to zero length; it is then packed as zero instead of
        // being divided by 0.
        const float inv = len > 0.0f ? 1.0f / len : 1.0f;
        for (int k = 0; k < 3; k++) a[k] *= inv;
        R_WriteU32(v + SKIN_VERT_NORMAL + 4 * j, Com_PackUnitVec3(a));
      }
    }
  }
  return dst;
}

int R_SkinSurfaceForBounds(const DObj* dobj, const XModel* model, const XModelSurface* surface, float* vertices) {
  if (!surface->verts) return 0;
  auto* out = reinterpret_cast<uint8_t*>(vertices);
  const size_t bytes = XSURFACE_VERTEX_SIZE * static_cast<size_t>(surface->vertCount);
  const int modelIndex = dobj ? DObj_GetModelIndex(dobj, model) : -1;
  const int bones = std::min(XModel_GetNumBones(model), R_SKIN_MAX_BONES);
  // With no instance, a model that is not part of it, or no bones, the caller still gets a full
  // set of vertices, in the base pose.
  if (modelIndex < 0 || bones <= 0) {
    std::memcpy(out, surface->verts, bytes);
    return surface->vertCount;
  }
  // The surface's bones, in the instance's numbering; the skeleton is the instance's own cache.
  const int boneBase = DObj_GetModelBoneBase(dobj, modelIndex);
  // Eight words hold 256 bone bits, which is why bones numbered 256 and up are not requested.
  uint32_t request[8] = {};
  for (int b = 0; b < bones; b++) {
    if (DObj_TestBone(surface->partBits, b) && boneBase + b < 256) DObj_SetBone(request, boneBase + b);
  }
  DObj* instance = const_cast<DObj*>(dobj);
  // The skeleton has to be calculated before its matrices are fetched below.
  DObj_CalcSkel(instance, request);
  const DObjAnimMat* poses = DObj_GetSkelMatrices(dobj);
  const XModelBaseMat* base = XModel_GetBaseMats(model);
  if (!poses || !base) {
    std::memcpy(out, surface->verts, bytes);
    return surface->vertCount;
  }
  GfxBoneMatrix matrices[R_SKIN_MAX_BONES];
  BoneDualQuat dualQuats[R_SKIN_MAX_BONES];
  for (int b = 0; b < bones; b++) {
    // Bones the surface does not use, or that lie past the instance's last, were not asked for, so
    // their poses are not read and their transforms are zeroed.
    if (!DObj_TestBone(surface->partBits, b) || boneBase + b >= DObj_GetNumBones(dobj)) {
      matrices[b] = {};
      dualQuats[b] = {};
      continue;
    }
    R_BoneSkinningTransform(&poses[boneBase + b], &base[b], &matrices[b], &dualQuats[b]);
  }
  // Clears the rest of the stack arrays, so that an influence on a bone past the model's, up to
  // R_SKIN_MAX_BONES, reads zeros rather than leftover memory.
  for (int b = bones; b < R_SKIN_MAX_BONES; b++) {
    matrices[b] = {};
    dualQuats[b] = {};
  }
  if (!(surface->flags & XSURFACE_FLAG_WEIGHTED)) {
    // The lists may not reach every vertex, so the base-pose copy goes first and uncovered
    // vertices keep it.
    std::memcpy(out, surface->verts, bytes);
    R_SkinVerticesRigid(surface, matrices, out);
  } else {
    R_SkinVertices(surface->verts, surface, matrices, dualQuats, out);
  }
  return surface->vertCount;
}

uint8_t* R_GetSkinnedVertexCache() {
  // The frame's mapped vertex buffer, which the skinned draws read; without one (no device, or
  // no frame being built) an area of its size that nothing draws from.
  const GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
  // The capacity is checked against the full cache size because R_SkinModelJob bounds its writes
  // by that constant, not by the buffer's real size.
  if (frame && frame->vertexWrite && frame->dynamicVb && frame->dynamicVb->capacity >= GFX_SKINNED_CACHE_BYTES) {
    return frame->vertexWrite;
  }
  // Allocated on the first call that needs it and kept from then on; initialisation of a local
  // static runs once even when several workers arrive together.
  static uint8_t* cache = static_cast<uint8_t*>(Mem_VirtualAllocCommitted(GFX_SKINNED_CACHE_BYTES));
  return cache;
}

bool R_NextSkinnedSurfaceRecord(const uint8_t** at, GfxSkinnedSurfaceRecord* out) {
  // The word is looked at before at moves, since it decides how far to move. False means only that
  // this entry is not a skinned surface, not that the list has ended, so callers have to count
  // entries themselves.
  int32_t word0;
  std::memcpy(&word0, *at, sizeof(word0));
  if (word0 == SKIN_RECORD_FILLER) {
    *at += sizeof(word0);
    return false;
  }
  // A first word of -5 means -3 - (-5) = 2 bone records behind the fixed part, all stepped over at
  // once.
  if (word0 < SKIN_RECORD_FILLER) {
    *at += sizeof(GfxSkinnedSurfaceRecord) + sizeof(GfxRigidBoneRecord) * static_cast<size_t>(SKIN_RECORD_FILLER - word0);
    return false;
  }
  std::memcpy(out, *at, sizeof(*out));
  *at += sizeof(*out);
  return true;
}

void R_SkinModelJob(const void* record) {
  if (R_IsDeviceLost()) return;
  GfxSkinModelCmd cmd;
  std::memcpy(&cmd, record, sizeof(cmd));
  if (!cmd.records || !cmd.boneMatrices) return;
  uint8_t* cache = R_GetSkinnedVertexCache();
  // The blend-shape weights follow directly after the instance's last bone pose in the same block.
  const auto* weights = reinterpret_cast<const float*>(cmd.boneMatrices + cmd.boneCount);
  GfxBoneMatrix matrices[R_SKIN_MAX_BONES];
  BoneDualQuat dualQuats[R_SKIN_MAX_BONES];
  // Records in a row with the same firstBone reuse the transforms already built, so they have to
  // share basePose and boneCount too. -1 makes the first record build its own.
  int previousFirst = -1;
  const uint8_t* at = cmd.records;
  for (uint32_t i = 0; i < cmd.recordCount; i++) {
    GfxSkinnedSurfaceRecord rec;
    if (!R_NextSkinnedSurfaceRecord(&at, &rec)) continue;
    const XModelSurface* surface = rec.surface;
    // at has already moved past the record, so skipping one does not disturb those behind it.
    if (!surface || !surface->verts || !rec.basePose) continue;
    if (static_cast<uint64_t>(rec.word0) + XSURFACE_VERTEX_SIZE * uint64_t{surface->vertCount} > GFX_SKINNED_CACHE_BYTES) continue;
    // The bone data of a range past the instance's bones or the bone buffer is never read.
    if (rec.firstBone + rec.boneCount > std::min<int>(static_cast<int>(cmd.boneCount), R_SKIN_MAX_BONES)) continue;
    if (rec.firstBone != previousFirst) {
      R_ComputeBoneTransforms(cmd.boneMatrices, rec.basePose, rec.firstBone, rec.boneCount, matrices, dualQuats);
      previousFirst = rec.firstBone;
    }
    uint8_t* dst = cache + rec.word0;
    const uint8_t* src = surface->verts;
    // The shaped vertices land in dst, which then becomes the source as well, and the bones are
    // applied in place.
    if (surface->blendShapeCount && surface->blendShapes) {
      // The model's first blend-shape weight, counted over the instance's models.
      src = R_ApplyBlendShapesCPU(surface, src, weights + rec.firstCount, dst);
    }
    // Influences count bones from the model's first, so the instance-wide arrays are shifted by
    // firstBone.
    R_SkinVertices(src, surface, matrices + rec.firstBone, dualQuats + rec.firstBone, dst);
  }
}

void R_BindSkinModelJob() { R_SetWorkerCmdHandler(WRKCMD_SKIN_MODEL, R_SkinModelJob); }
