/*
 * Gathers beams into one fixed list shared by every caller, then turns them into triangles in a
 * code mesh stream. FX_AddBeam copies a beam in under a spin lock. FX_DrawBeams builds the
 * world-to-clip matrix and its inverse once, then clips each beam by depth, takes the clipped ends
 * back to world space and writes its rings of vertices. Clearing and drawing take no lock, so the
 * caller must run them when nothing is adding.
 */
#include "fx/fx_beams.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "core/math/math_matrix.h"
#include "core/math/math_vector.h"
#include "fx/fx_draw_walk.h"
#include "render/draw/r_code_mesh.h"
#include "render/frontend/r_warnings.h"

namespace {

// Compared with a squared length, so the shortest length let through is about 0.0014.
constexpr float FX_BEAM_END_ON_LIMIT = 0.000002f;
constexpr uint32_t FX_BEAM_NORMAL = 0x3FFE7F7Fu;
constexpr uint32_t FX_BEAM_TANGENT = 0x3F7F7FFEu;
constexpr int FX_BEAM_ARGS = 2;
constexpr int FX_BEAM_ARC = 16;  // half-tube steps
constexpr float FX_PI = 3.14159265f;

// Row 0 holds the noisy beam's five keys and row 1 the tapered beam's two. The zeros after the
// second key of row 1 only pad it, as kKeyCounts stops the search before them.
const float kKeyPositions[2][5] = {{0, 0.1f, 0.5f, 0.9f, 1}, {0, 1, 0, 0, 0}};
const int kKeyCounts[2] = {5, 2};
// Pairs of side and normal weights, stepped through by ring number to displace noisy beams.
const float kOctagon[8][2] = {{0, 1}, {0.71f, 0.71f}, {1, 0}, {0.71f, -0.71f}, {0, -1}, {-0.71f, -0.71f}, {-1, 0}, {-0.71f, 0.71f}};

FxBeamList s_beams;
// The client game's laser list adds on the main thread while the effects update job adds the
// local entities' beams.
std::atomic_flag s_beamLock = ATOMIC_FLAG_INIT;

void FX_WriteBeamVertex(GfxCodeMesh* stream, uint32_t vertex, const float* p, const float* colour, float u, float v) {
  FxCodeMeshVertex* out = static_cast<FxCodeMeshVertex*>(R_GetCodeMeshVertex(stream, vertex));
  std::memcpy(out->position, p, 3 * sizeof(float));
  out->atlasBlend = 1.0f;
  std::memcpy(out->colour, colour, 4 * sizeof(float));
  out->texCoord = FX_PackTexCoord(u, v);
  out->normal = FX_BEAM_NORMAL;
  out->tangent = FX_BEAM_TANGENT;
}

// Must match the order FX_DrawBeam writes vertices in. A tube has 17 vertices a ring, so its first
// quad with b = 0 is 1, 18, 0 and 0, 18, 17. A ribbon has a start cap, two vertices a ring and an
// end cap: n = 1 gives 0 2 1, 2 4 1, 1 4 3 and 4 3 5.
void FX_BeamIndices(uint16_t* out, uint16_t b, int n, bool tube) {
  if (tube) {
    for (int k = 0; k < n; ++k) {
      for (int j = 0; j < FX_BEAM_ARC; ++j) {
        const int o = 17 * k + b;
        const int tri[6] = {o + j + 1, o + j + 18, o + j, o + j, o + j + 18, o + j + 17};
        for (int t : tri) *out++ = static_cast<uint16_t>(t);
      }
    }
    return;
  }
  auto put = [&](int a, int c, int d) {
    *out++ = static_cast<uint16_t>(a + b);
    *out++ = static_cast<uint16_t>(c + b);
    *out++ = static_cast<uint16_t>(d + b);
  };
  put(0, 2, 1);
  for (int k = 0; k < n; ++k) {
    put(2 * k + 2, 2 * k + 4, 2 * k + 1);
    put(2 * k + 1, 2 * k + 4, 2 * k + 3);
  }
  put(2 * n + 2, 2 * n + 1, 2 * n + 3);
}

// The colour and width at fraction f of the beam.
void FX_BeamKeyAt(const FxBeam& beam, float f, float* colour, float* width) {
  const int kind = beam.kind == FX_BEAM_TAPERED ? 1 : 0;
  const float* p = kKeyPositions[kind];
  // Stopping at the last but one key keeps i + 1 valid at f = 1. For a noisy beam f = 0.3 gives i
  // = 1 and local = (0.3 - 0.1) / 0.4 = 0.5, halfway between colours 1 and 2.
  int i = 0;
  while (i < kKeyCounts[kind] - 2 && p[i + 1] < f) ++i;
  const float local = (f - p[i]) / (p[i + 1] - p[i]);
  for (int k = 0; k < 4; ++k) colour[k] = beam.colours[i][k] + (beam.colours[i + 1][k] - beam.colours[i][k]) * local;
  // Only a tapered beam reads noiseOrEndWidth as a width; a noisy one keeps its width constant.
  const float w1 = kind == 1 ? beam.noiseOrEndWidth : beam.width;
  *width = beam.width + (w1 - beam.width) * local;
}

void Apply(const float* v, const Mat44 m, float* out) { Mat44_TransformVec4(v, m, out); }

// Draws one beam; false when the stream refused it.
bool FX_DrawBeam(GfxCodeMesh* stream, const FxBeam& beam, const Mat44 m, const Mat44 inverse, const float* forward) {
  // Also the divisor of the ring fraction below, so zero must leave early.
  const int n = beam.segmentCount;
  if (n == 0) return true;  // no rings to place
  float s4[4] = {beam.start[0], beam.start[1], beam.start[2], 1}, e4[4] = {beam.end[0], beam.end[1], beam.end[2], 1};
  float sc[4], ec[4];
  Apply(s4, m, sc);
  Apply(e4, m, ec);
  if (!FX_ClipSegmentDepth(sc, ec)) return true;
  // Clipped ends have depth 1 or more.
  float d[4] = {ec[0] / ec[3] - sc[0] / sc[3], ec[1] / ec[3] - sc[1] / sc[3], 0, 0};
  // The on-screen direction, with zero z and w, goes back through the inverse to a world direction
  // lying in the view plane. Despite its name, normal runs along the beam as seen, and its cross
  // product with forward gives the width direction that faces the ribbon to the viewer.
  float nd[4];
  Apply(d, inverse, nd);
  const float len2 = nd[0] * nd[0] + nd[1] * nd[1] + nd[2] * nd[2] + nd[3] * nd[3];
  // A beam seen end on has no usable screen direction. It is skipped with true, since false would
  // stop the beams after it.
  if (len2 < FX_BEAM_END_ON_LIMIT) return true;
  const float len = std::sqrt(len2);
  float normal[3] = {nd[0] / len, nd[1] / len, nd[2] / len};
  float side[3];
  Vec3_Cross(normal, forward, side);
  if (!FX_Normalize(side)) return true;
  // The clipped ends back in the world.
  float sw[4], ew[4], start[3], end[3];
  Apply(sc, inverse, sw);
  Apply(ec, inverse, ew);
  for (int k = 0; k < 3; ++k) {
    start[k] = sw[k] / sw[3];
    end[k] = ew[k] / ew[3];
  }
  const bool tube = beam.kind == FX_BEAM_TAPERED && beam.tube;
  // With n = 4 a tube takes 85 vertices and 384 indices, a ribbon 12 and 30. These must equal what
  // FX_BeamIndices and the vertex writes below produce.
  const int vertCount = tube ? 17 * (n + 1) : 2 * n + 4;
  const int indexCount = tube ? 96 * n : 6 * (n + 1);
  GfxCodeMeshReservation r;
  if (!R_ReserveCodeMesh(&r, stream, vertCount, indexCount, FX_BEAM_ARGS)) return false;
  // Indices count from baseVertex, so they start at firstVertex alone, while the vertex writes add
  // both.
  FX_BeamIndices(r.indices, r.firstVertex, n, tube);
  GfxCodeMeshSurfDesc desc{};
  desc.material = beam.material;
  desc.baseVertex = r.baseVertex;
  desc.indices = r.indices;
  desc.indexCount = static_cast<uint32_t>(indexCount);
  desc.firstArg = r.firstArg;
  desc.argCount = FX_BEAM_ARGS;
  desc.name = "Beam";
  R_AddCodeMeshSurf(stream, &desc);
  float axis[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  FX_Normalize(axis);
  float* args = R_GetCodeMeshArg(stream, r.firstArg);
  // The first four floats are a plane through the start, square to the beam: dotted with a world
  // point they give its distance along the beam, 0 at the start and the full length at the end.
  args[0] = axis[0];
  args[1] = axis[1];
  args[2] = axis[2];
  args[3] = -Vec3_Dot(axis, start);
  args[4] = start[0];
  args[5] = start[1];
  args[6] = start[2];
  args[7] = 1.0f;
  uint32_t v = r.baseVertex + r.firstVertex;
  // A spread of 0 puts the ring's edges at (0, 1) and (1, 0); 0.5 widens them to (-0.5, 1.5) and
  // (1.5, -0.5).
  const float t = beam.kind == FX_BEAM_TAPERED ? beam.texSpread : 0.0f;
  const float amplitude = beam.kind == FX_BEAM_NOISY ? beam.noiseOrEndWidth : 0.0f;
  float colour[4], width;
  if (!tube) {
    FX_BeamKeyAt(beam, 0, colour, &width);
    const float cap[3] = {start[0] - beam.width * normal[0], start[1] - beam.width * normal[1],
                          start[2] - beam.width * normal[2]};
    FX_WriteBeamVertex(stream, v++, cap, beam.colours[0], 0, 0);
  }
  float q[3];
  // The direction in which a tube bulges; for a beam lying straight across the view it points back
  // at the viewer.
  Vec3_Cross(axis, side, q);
  for (int ring = 0; ring <= n; ++ring) {
    const float f = static_cast<float>(ring) / static_cast<float>(n);
    FX_BeamKeyAt(beam, f, colour, &width);
    // Noise is a fixed pattern repeating every eight rings, not random: ring 0 moves by the
    // amplitude along normal, ring 2 by the amplitude along side.
    const float* oct = kOctagon[ring % 8];
    float p[3];
    for (int k = 0; k < 3; ++k)
      p[k] = start[k] + f * (end[k] - start[k]) + amplitude * (oct[0] * side[k] + oct[1] * normal[k]);
    float at[3];
    for (int k = 0; k < 3; ++k) at[k] = p[k] - width * side[k];
    FX_WriteBeamVertex(stream, v++, at, colour, -t, t + 1);
    if (tube) {
      // Fifteen inner points join the two edges to make 17. The first seven sweep a quarter circle
      // from -side towards q, the eighth sits on q, and the rest sweep on to +side. Texture
      // coordinates run linearly: i = 4 with t = 0 gives (0.25, 0.75).
      for (int i = 1; i < 16; ++i) {
        const float a = static_cast<float>(i < 8 ? i : i - 8) * FX_PI / 16.0f;
        float uv[2];
        if (i < 8) {
          for (int k = 0; k < 3; ++k) at[k] = p[k] - width * side[k] * std::cos(a) + width * q[k] * std::sin(a);
          const float g = static_cast<float>(i) / 8.0f;
          uv[0] = -t + (0.5f + t) * g;
          uv[1] = t + 1 + (0.5f - t - 1) * g;
        } else if (i == 8) {
          for (int k = 0; k < 3; ++k) at[k] = p[k] + width * q[k];
          uv[0] = uv[1] = 0.5f;
        } else {
          for (int k = 0; k < 3; ++k) at[k] = p[k] + width * q[k] * std::cos(a) + width * side[k] * std::sin(a);
          const float g = static_cast<float>(i - 8) / 8.0f;
          uv[0] = 0.5f + (t + 0.5f) * g;
          uv[1] = 0.5f + (-t - 0.5f) * g;
        }
        FX_WriteBeamVertex(stream, v++, at, colour, uv[0], uv[1]);
      }
    }
    for (int k = 0; k < 3; ++k) at[k] = p[k] + width * side[k];
    FX_WriteBeamVertex(stream, v++, at, colour, t + 1, -t);
  }
  if (!tube) {
    const float w1 = beam.kind == FX_BEAM_TAPERED ? beam.noiseOrEndWidth : beam.width;
    const float cap[3] = {end[0] + w1 * normal[0], end[1] + w1 * normal[1], end[2] + w1 * normal[2]};
    // The colour is still that of the last ring, where f was 1.
    FX_WriteBeamVertex(stream, v++, cap, colour, 1, 1);
  }
  return true;
}

}  // namespace

void FX_AddBeam(const FxBeam* beam) {
  // Spins rather than sleeps, as the lock is held only for one struct copy. The warning comes
  // after the release so the other thread does not wait on it.
  while (s_beamLock.test_and_set(std::memory_order_acquire)) {
  }
  const bool full = s_beams.count >= FX_BEAM_LIMIT;
  if (!full) s_beams.beams[s_beams.count++] = *beam;
  s_beamLock.clear(std::memory_order_release);
  if (full) R_WarnRateLimited(FX_WARN_BEAM_LIMIT);
}

// Old entries stay in the array and are overwritten as beams are added.
void FX_ClearBeams() { s_beams.count = 0; }
FxBeamList* FX_GetBeamList() { return &s_beams; }

void FX_BuildViewMatrix(const float* origin, const float (*axis)[3], Mat44 out) {
  // Row vectors: out = v . M.
  const float* f = axis[0];
  const float* l = axis[1];
  const float* u = axis[2];
  for (int j = 0; j < 3; ++j) {
    out[j][0] = -l[j];
    out[j][1] = u[j];
    out[j][2] = f[j];
    out[j][3] = 0;
  }
  // The origin's own view coordinates, negated; x has the opposite sign because it runs along
  // minus left.
  out[3][0] = Vec3_Dot(origin, l);
  out[3][1] = -Vec3_Dot(origin, u);
  out[3][2] = -Vec3_Dot(origin, f);
  out[3][3] = 1;
}

// Both tangents must be nonzero. With tangents of 1, view point (2, 1, 10, 1) becomes (2, 1, 1,
// 10), and dividing by the last gives x = 0.2.
void FX_BuildViewProjection(const Mat44 view, float tanX, float tanY, Mat44 out) {
  Mat44 p = {};
  p[0][0] = 1.0f / tanX;
  p[1][1] = 1.0f / tanY;
  p[3][2] = 1.0f;
  p[2][3] = 1.0f;
  Mat44_Multiply(view, p, out);
}

bool FX_ClipSegmentDepth(float* a, float* b) {
  for (int plane = 0; plane < 2; ++plane) {
    // Distances inside each plane; the second, w - z, keeps depth at 1 or more for points. Ends at
    // depth -1 and 3 give da = -2, db = 2 and s = 0.5, moving the first to depth 1. The signs
    // differ wherever s is computed, so the divisor is never zero.
    const float da = plane == 0 ? a[2] : a[3] - a[2];
    const float db = plane == 0 ? b[2] : b[3] - b[2];
    if (da < 0 && db < 0) return false;
    if (da < 0) {
      const float s = da / (da - db);
      for (int k = 0; k < 4; ++k) a[k] += (b[k] - a[k]) * s;
    } else if (db < 0) {
      const float s = db / (db - da);
      for (int k = 0; k < 4; ++k) b[k] += (a[k] - b[k]) * s;
    }
  }
  return true;
}

void FX_DrawBeams(GfxCodeMesh* stream, const FxVertJobContext* context) {
  const FxBeamList* list = static_cast<const FxBeamList*>(context->beams);
  if (!list || list->count <= 0) return;
  const FxView& view = context->system->cullView;
  // A tangent of zero or less falls back to 1, as the projection divides by it.
  const float tx = view.tanHalfFov[0] > 0 ? view.tanHalfFov[0] : 1.0f;
  const float ty = view.tanHalfFov[1] > 0 ? view.tanHalfFov[1] : 1.0f;
  Mat44 viewMatrix, m, inverse;
  FX_BuildViewMatrix(context->viewOrigin, context->viewAxis, viewMatrix);
  FX_BuildViewProjection(viewMatrix, tx, ty, m);
  Mat44_Inverse(m, inverse);
  const int count = list->count < FX_BEAM_LIMIT ? list->count : FX_BEAM_LIMIT;
  for (int i = 0; i < count; ++i) {
    // Once the stream refuses a beam, the rest of the list is dropped for this call.
    if (!FX_DrawBeam(stream, list->beams[i], m, inverse, context->viewAxis[0])) return;
  }
}
