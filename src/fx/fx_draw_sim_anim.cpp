// Baked particle simulations: each frame of the asset a list of quantised particles, decoded at
// the element's age and drawn as camera-facing quads in one surface, optionally far to near.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fx/fx_draw.h"
#include "fx/fx_draw_walk.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_sim_anim.h"
#include "render/backend/r_light_grid.h"
#include "render/backend/r_light_set.h"
#include "render/draw/r_code_mesh.h"

namespace {

constexpr float FX_PI = 3.14159265f;

struct FxSimSortEntry {
  // Squared distance from the eye, enough for ordering and cheaper than a root.
  float distance2;
  uint16_t firstVertex;
};

// One buffer for the program: the vertex jobs that draw these run one at a time.
struct FxSimAnimGlobals {
  // FX_DrawParticleSimAnimation turns sorting off for a frame larger than this array, which keeps
  // its writes within bounds.
  FxSimSortEntry sort[FX_SIM_ANIM_SORT_LIMIT];
};
FxSimAnimGlobals s_simAnim;

float FX_Lerp(float a, float b, float f) { return a + (b - a) * f; }

}  // namespace

// Returns null past the last frame. Drawing relies on that when age and frame rate lead beyond the
// stored frames.
const ParticleSimAnimFrame* FX_SimAnimFrame(const ParticleSimAnimation* asset, uint32_t k) {
  if (k >= asset->count80) return nullptr;
  return reinterpret_cast<const ParticleSimAnimFrame*>(asset->data80) + k;
}

// A record is 16 words holding both ends of its frame's motion: position, width and height in
// words 0 to 4 blend towards words 8 to 12 by f. With range 40 and minimum -20, a coordinate going
// from 0 to 65535 at f 0.25 decodes to -10.
void FX_DecodeSimParticle(const ParticleSimAnimation* asset, const uint16_t* p, float f, FxSimParticle* out) {
  for (int j = 0; j < 3; ++j)
    out->position[j] = FX_Lerp(p[j], p[8 + j], f) / 65535.0f * asset->positionRange[j] + asset->positionMin[j];
  out->width = FX_Lerp(p[3], p[11], f) / 65535.0f * asset->widthRange;
  out->height = FX_Lerp(p[4], p[12], f) / 65535.0f * asset->heightRange;
  // Word 5 is the starting angle over a full turn. Word 13 is read as a signed change of up to
  // half a turn, so the direction of spin survives where blending two wrapped angles would lose
  // it.
  out->rotation = static_cast<float>(static_cast<int16_t>(p[13])) / 32767.0f * FX_PI * f +
                  static_cast<float>(p[5]) / 65535.0f * 2.0f * FX_PI;
  out->lifeFraction = f / (asset->duration * asset->frameRate) + static_cast<float>(p[6]) / 65535.0f * asset->duration;
  const auto* palette = reinterpret_cast<const float*>(asset->data88);
  // An index outside the palette falls back to entry 0. With an empty palette nothing is read and
  // the colour is 1 in all four channels.
  const uint32_t a = p[14] < asset->count88 ? p[14] : 0, b = p[15] < asset->count88 ? p[15] : 0;
  for (int k = 0; k < 4; ++k)
    out->colour[k] = asset->count88 ? FX_Lerp(palette[4 * a + k], palette[4 * b + k], f) : 1.0f;
}

// The corners are left plus offset, left minus offset, right minus offset and right plus offset,
// which goes round the edge as FX_WriteQuadIndices expects. Here firstVertex is the absolute
// vertex number, baseVertex included.
void FX_WriteSimParticleQuad(FxDrawState* state, const float* colour, const float* left, const float* right,
                             const float* offset, float u0, float v0, float du, float dv, uint32_t normal,
                             uint32_t tangent, float blend, uint32_t firstVertex) {
  const EffectElemDef* e = state->elemDef;
  const float signs[4] = {1, -1, -1, 1};
  const float* edges[4] = {left, left, right, right};
  const uint32_t tex[4] = {FX_PackTexCoord(u0, v0 + dv), FX_PackTexCoord(u0, v0), FX_PackTexCoord(u0 + du, v0),
                           FX_PackTexCoord(u0 + du, v0 + dv)};
  // Mode 4 is lit here, per vertex, because FX_DrawParticleSimElem applies no light for it.
  // Cascade draws skip the lighting.
  const bool cornerLit = e->lightingMode == 4 && state->cascade < 0;
  for (uint32_t i = 0; i < 4; ++i) {
    auto* out = static_cast<FxCodeMeshVertex*>(R_GetCodeMeshVertex(state->stream, firstVertex + i));
    for (int k = 0; k < 3; ++k) out->position[k] = edges[i][k] + signs[i] * offset[k];
    out->atlasBlend = blend;
    std::memcpy(out->colour, colour, sizeof(out->colour));
    if (cornerLit) {
      float light[3];
      R_SampleLighting(out->position, 1, state->system->farFloat, light);
      if (e->flags & FX_ELEM_CORNER_DYNAMIC_LIGHTS) R_AddDynamicLightsAtPoint(out->position, 0.0f, light);
      // Starts again from the incoming colour at each corner, so light does not build up from one
      // vertex to the next; alpha keeps the copied value.
      for (int k = 0; k < 3; ++k)
        out->colour[k] = colour[k] * state->visual.colour2[k] + e->lightingScale * colour[k] * light[k];
    }
    out->texCoord = tex[i];
    out->normal = normal;
    out->tangent = tangent;
  }
}

// The right and up axes should be unit length, since particle width and height scale them
// directly. The caller must have set up time, position and visual sample in the state first.
void FX_DrawParticleSimAnimation(FxDrawState* state, const float* right, const float* up, const float* normalAxis) {
  const EffectElemDef* e = state->elemDef;
  GfxCodeMesh* stream = state->stream;
  // 1-2.
  const EffectVisual* visual = FX_PickVisual(e, state->seed);
  ParticleSimAnimation* asset = visual ? visual->particleSim : nullptr;
  if (!asset || !stream) return;
  // Age is in milliseconds, while duration and frame rate are per second.
  const float t = state->age * 0.001f;
  if (t >= asset->duration) return;
  // The whole part picks the frame and the remainder blends within it: 250 ms at 30 frames per
  // second gives 7.5, so frame 7 at f 0.5.
  const float frames = t * asset->frameRate;
  const ParticleSimAnimFrame* frame = FX_SimAnimFrame(asset, static_cast<uint32_t>(frames));
  if (!frame || frame->particleCount == 0) return;
  const uint32_t n = frame->particleCount;
  const float f = frames - std::floor(frames);
  // 3-4; a frame past the 16-bit vertex window cannot be indexed at all.
  FX_FlushPendingSurf(state->system);
  // This clears the flag on the shared asset, not for this draw alone, so its smaller frames are
  // drawn unsorted afterwards too.
  if (asset->sortBackToFront && n > FX_SIM_ANIM_SORT_LIMIT) asset->sortBackToFront = 0;
  GfxCodeMeshReservation r;
  // The limit is 16383 quads, or 65532 vertices. Testing it before the reservation also keeps the
  // int sizes small.
  if (n > 65535 / 4 || !R_ReserveCodeMesh(&r, stream, static_cast<int>(4 * n), static_cast<int>(6 * n), 0)) return;
  const bool sorted = asset->sortBackToFront != 0;
  const auto* particles = reinterpret_cast<const uint16_t*>(asset->data72);
  const uint32_t base = frame->firstParticle;
  const float* local = state->elem->origin;
  // Saved because the loop puts each particle's own life fraction into the state; it is put back
  // after the loop.
  const float lifeFraction = state->lifeFraction;
  uint16_t* indices = r.indices;
  // 5.
  for (uint32_t i = 0; i < n; ++i) {
    FxSimParticle d;
    FX_DecodeSimParticle(asset, particles + 16 * (base + i), f, &d);
    float position[3];
    float q[3];
    // The element's origin is added before the frame transform, so the offset turns with the
    // element's frame.
    for (int k = 0; k < 3; ++k) q[k] = d.position[k] + local[k];
    FX_FramePoint(&state->frame, q, position);
    std::memcpy(state->position, position, sizeof(position));
    state->lifeFraction = d.lifeFraction;
    // Mixes the particle's word 7 with the effect and element seeds so that particles can sample
    // differently, and the modulo keeps the result in 0 to 16360. With both other seeds 0, a word
    // of 2 gives 20222, which reduces to 3861.
    state->seed = (uint32_t{particles[16 * (base + i) + 7]} * 10111u + state->effect->randomSeed + e->seedOffset) % 16361u;
    // Without resampling, all particles share the sizes and colour that were sampled once for the
    // element.
    if (asset->resamplePerParticle) {
      FX_BeginVisualSample(e, state->effect, state->seed, d.lifeFraction, &state->sampler);
      FX_SampleSizes(&state->sampler, &state->visual);
      FX_SampleColourAndRotation(&state->sampler, state->lifespan, &state->visual);
      if (e->colourTint) FX_TintColourByEffectLight(&state->sampler, state->visual.colour, e);
    }
    const float s = std::sin(d.rotation), c = std::cos(d.rotation);
    float rr[3], v[3], a[3], lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
      // Rotates the quad within the plane of right and up. At angle 0, rr is right and v points
      // along minus up, so both are half-extents measured from the particle's centre.
      rr[k] = up[k] * s + right[k] * c;
      v[k] = (right[k] * s - up[k] * c) * d.height * state->visual.size[1];
      a[k] = rr[k] * d.width * state->visual.size[0];
      lo[k] = position[k] - a[k];
      hi[k] = position[k] + a[k];
    }
    FxAtlasFrame atlas;
    FX_ComputeAtlasFrame(state, &atlas);
    uint32_t nw, tw;
    FX_PackQuadVectors(e, &atlas, normalAxis, rr, &nw, &tw);
    float colour[4];
    for (int k = 0; k < 4; ++k) colour[k] = d.colour[k] * state->visual.colour[k];
    FX_WriteSimParticleQuad(state, colour, lo, hi, v, atlas.u0, atlas.v0, atlas.du, atlas.dv, nw, tw, atlas.blend,
                            r.baseVertex + r.firstVertex + 4 * i);
    // Leaves out baseVertex, unlike the vertex number passed just above, because the surface
    // descriptor supplies it.
    const uint16_t qv = static_cast<uint16_t>(r.firstVertex + 4 * i);
    if (sorted) {
      float d2 = 0;
      for (int k = 0; k < 3; ++k) d2 += (position[k] - state->view->origin[k]) * (position[k] - state->view->origin[k]);
      s_simAnim.sort[i] = {d2, qv};
    } else {
      FX_WriteQuadIndices(indices + 6 * i, qv);
    }
  }
  state->lifeFraction = lifeFraction;
  // 6. farther first; differences below 1 count as equal
  if (sorted) {
    std::stable_sort(s_simAnim.sort, s_simAnim.sort + n, [](const FxSimSortEntry& x, const FxSimSortEntry& y) {
      return static_cast<int64_t>(x.distance2 - y.distance2) > 0;
    });
    // Reorders the indices alone; the vertices stay in the asset's order, and the sort entries
    // remember where each quad begins.
    for (uint32_t i = 0; i < n; ++i) FX_WriteQuadIndices(indices + 6 * i, s_simAnim.sort[i].firstVertex);
  }
  // 7.
  GfxCodeMeshSurfDesc desc{};
  desc.material = asset->material;
  desc.baseVertex = r.baseVertex;
  desc.indices = r.indices;
  desc.indexCount = 6 * n;
  desc.name = "ParticleSimAnimation";
  // The whole simulation gets one key, taken from the effect's origin and not from its particles;
  // streams other than 0 use key 0.
  desc.sortValue = R_GetCodeMeshStream(stream) == 0
                       ? R_ComputeDistanceSortKey(state->effect->current.origin, state->view->origin, e->sortPriority)
                       : 0;
  R_AddCodeMeshSurf(stream, &desc);
}

void FX_DrawParticleSimElem(FxDrawState* state) {
  // 1-3.
  FX_SetupElemTime(state, state->elem->spawnTime);
  FX_SetupElemPosition(state, state->elem->origin);
  FX_SampleElemVisuals(state);
  // Culling comes before lighting, so a culled element costs no light sampling.
  if (FX_CullElemByAlpha(state)) return;
  switch (state->elemDef->lightingMode) {
    case 0: FX_ModulateColourByLight(state); break;
    case 1:
    case 2: FX_LightElemColour(state, false, false); break;
    case 3: FX_LightElemColour(state, true, false); break;
    default: break;
  }
  // 4.
  const FxView* view = state->view;
  float right[3], up[3], normal[3];
  for (int k = 0; k < 3; ++k) {
    // The view's second axis points left, so it is negated, and the normal is turned back towards
    // the viewer.
    right[k] = -view->axis[1][k];
    up[k] = view->axis[2][k];
    normal[k] = -view->axis[0][k];
  }
  FX_DrawParticleSimAnimation(state, right, up, normal);
}

// Checks the counts, ranges and palette indices that drawing depends on, and writes outProblem on
// failure only. A zero rate or duration passes; with a zero duration, drawing returns before it
// looks up a frame.
bool FX_ValidateSimAnimation(const ParticleSimAnimation* asset, const char** outProblem) {
  if (!std::isfinite(asset->frameRate) || !std::isfinite(asset->duration) || asset->frameRate < 0.0f ||
      asset->duration < 0.0f) {
    *outProblem = "a frame rate or duration that is not a positive number";
    return false;
  }
  // A zone may count records it does not carry: the drawing would read them from nothing.
  if ((asset->count80 && !asset->data80) || (asset->count72 && !asset->data72) || (asset->count88 && !asset->data88)) {
    *outProblem = "frames, particles or colours it counts but does not hold";
    return false;
  }
  // Rounds up because a partly played frame still needs its record: 1.5 seconds at 25 frames per
  // second is 37.5, so 38 frames are required.
  const double needed = std::ceil(static_cast<double>(asset->duration) * asset->frameRate);
  if (needed > asset->count80) {
    *outProblem = "fewer frames than its duration and frame rate play";
    return false;
  }
  for (uint32_t k = 0; k < asset->count80; ++k) {
    const ParticleSimAnimFrame* fr = FX_SimAnimFrame(asset, k);
    // The sum is made in 64 bits, since a 32-bit one could wrap round to a small number and pass
    // the test.
    if (uint64_t{fr->firstParticle} + fr->particleCount > asset->count72) {
      *outProblem = "a frame whose particles run past the particle list";
      return false;
    }
  }
  const auto* particles = reinterpret_cast<const uint16_t*>(asset->data72);
  for (uint32_t i = 0; i < asset->count72; ++i) {
    // With an empty palette any particle fails here, so an asset that holds particles must also
    // hold colours.
    if (particles[16 * i + 14] >= asset->count88 || particles[16 * i + 15] >= asset->count88) {
      *outProblem = "a particle colour outside the palette";
      return false;
    }
  }
  return true;
}
