/*
 * Turns single effect elements into textured quads in a code-mesh stream, and supplies the timing,
 * fading, culling and atlas steps that other element kinds share. A draw routine fills the
 * FxDrawState in a fixed order: time, position, sampled visuals, culling, lighting, and then
 * FX_EmitElemQuad writes the four corners. Later steps read what earlier ones left in that state,
 * and several change its sizes, colour or position in place, so the order matters. The same
 * routines serve the main view and the shadow cascades, which differ in their culling planes and
 * lighting.
 */
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_projection.h"
#include "core/math/math_vector.h"
#include "fx/fx_client_game.h"
#include "fx/fx_draw_walk.h"
#include "fx/fx_dvars.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_move.h"
#include "fx/fx_sight.h"
#include "fx/fx_view.h"
#include "render/backend/r_light_grid.h"
#include "render/backend/r_light_set.h"
#include "render/draw/r_code_mesh.h"
#include "render/frontend/r_cells.h"
#include "render/resources/r_occlusion.h"

namespace {

// The field of view, in degrees, at which elements placed in the view's frame keep their stored
// depth.
constexpr float FX_VIEW_MODEL_REFERENCE_FOV = 65.0f;
// How far in front of the viewer a sphere sprite's quad is put when the sphere comes too close.
constexpr float FX_SPHERE_SPRITE_NEAR = 5.0f;
constexpr float FX_TWO_PI = 6.2831853f;
constexpr int FX_HIDDEN_CELLS_DEFAULT = 1;

int FX_DvarInt(uint32_t hash, int fallback) {
  const Dvar* d = FX_GetDvar(hash);
  return d ? Dvar_GetInt(d) : fallback;
}

bool FX_IsMainView(const FxDrawState* state) { return state->cascade < 0; }

// Null for the main view and for an index beyond the view's cascades; the culling callers take
// null as not culled.
const FxShadowCascade* FX_StateCascade(const FxDrawState* state) {
  const FxView* v = state->view;
  if (state->cascade < 0 || state->cascade >= static_cast<int32_t>(v->cascadeCount)) return nullptr;
  return &v->cascades[state->cascade];
}

int FX_MainPlaneCount(const FxDrawState* state) {
  return (state->elemDef->flags & FX_ELEM_FIVE_PLANES) ? 5 : static_cast<int>(state->view->planeCount);
}

// Mode 0 turns the test off, mode 1 limits it to elements whose definition asks for it, and other
// values apply it to every element.
bool FX_HiddenCellCulls(const FxDrawState* state, const float* centre, float radius) {
  const int mode = FX_DvarInt(FX_DVAR_HASH_HIDDEN_CELLS, FX_HIDDEN_CELLS_DEFAULT);
  if (mode == 0 || (mode == 1 && !(state->elemDef->flags2 & FX_ELEM2_HIDDEN_CELL_CULL))) return false;
  return FX_SphereInsideHiddenCell(state->view->viewIndex, centre, radius);
}

// In a cascade the test uses the cascade's own planes and skips hidden cells; with mainViewOnly it
// culls nothing there.
bool FX_SphereCulled(FxDrawState* state, float radius, bool mainViewOnly) {
  if (!FX_DvarEnabled(FX_DVAR_HASH_CULL)) return false;
  if (!FX_IsMainView(state)) {
    if (mainViewOnly) return false;
    const FxShadowCascade* c = FX_StateCascade(state);
    return c && FX_SphereOutsidePlanes(c->planes, static_cast<int>(c->planeCount), state->position, radius);
  }
  if (FX_SphereOutsideView(state->view, FX_MainPlaneCount(state), state->position, radius)) return true;
  return FX_HiddenCellCulls(state, state->position, radius);
}

// The element's stored position, in its spawn frame.
void FX_ElemLocal(const FxDrawState* state, float* out) { std::memcpy(out, state->elem->origin, 3 * sizeof(float)); }

// Quad axes facing the viewer; upright ones turn only about the world's up axis.
void FX_FacingAxes(const FxDrawState* state, float* r0, float* u0, float* n) {
  if (!(state->elemDef->flags2 & FX_ELEM2_UPRIGHT)) {
    std::memcpy(r0, state->facing[1], 3 * sizeof(float));
    std::memcpy(u0, state->facing[2], 3 * sizeof(float));
    std::memcpy(n, state->facing[0], 3 * sizeof(float));
    return;
  }
  // The normal stays the full direction to the viewer; world up fixes the roll by keeping r0
  // level.
  const float up[3] = {0, 0, 1};
  std::memcpy(n, state->facing[0], 3 * sizeof(float));
  Vec3_Cross(up, n, r0);
  // Seen from straight above or below, up and n are parallel and their cross product is zero, so
  // the world's x axis stands in.
  if (!FX_Normalize(r0)) {
    r0[0] = 1;
    r0[1] = r0[2] = 0;
  }
  Vec3_Cross(n, r0, u0);
}

}  // namespace

// Unit length; false (vector untouched) for a zero vector.
bool FX_Normalize(float* v) {
  const float l = std::sqrt(Vec3_Dot(v, v));
  // Written as a negation so that a NaN length fails too.
  if (!(l > 0.0f)) return false;
  for (int k = 0; k < 3; ++k) v[k] /= l;
  return true;
}

// Splits an offset over two components for more precision than one 10-bit field holds: x takes the
// whole steps of 1/1023, y the remainder, and z fills up to unit length where it can. An offset of
// 0.25 scales to 255.75, giving x = 255/1023 and y = 0.75. Zero and negative offsets are raised by
// 1, so -0.25 is stored as 0.75 and 0 as 1.
uint32_t FX_PackAtlasOffset(float o) {
  const float p = o <= 0.0f ? o + 1.0f : o;
  const float scaled = 1023.0f * p;
  const float x = std::floor(scaled) / 1023.0f;
  const float y = std::fabs(scaled - std::floor(scaled));
  const float zz = 1.0f - x * x - y * y;
  const float v[3] = {x, y, zz > 0.0f ? std::sqrt(zz) : 0.0f};
  return FX_PackVec1010102(v);
}

namespace {

// Cells run row by row from the top left of the texture coordinates. With 4 columns and 2 rows,
// cell 6 is column 2 of row 1, so u = 0.5 and v = 0.5. The masks keep the shift counts below 16.
void FX_AtlasCell(uint32_t cell, uint32_t colsLog2, uint32_t rowsLog2, float* u, float* du, float* v, float* dv) {
  const uint32_t cols = 1u << (colsLog2 & 15), rows = 1u << (rowsLog2 & 15);
  *du = 1.0f / static_cast<float>(cols);
  *dv = 1.0f / static_cast<float>(rows);
  *u = static_cast<float>(cell & (cols - 1)) * *du;
  *v = static_cast<float>(cell >> (colsLog2 & 15)) * *dv;
}

void FX_WholeAtlas(FxAtlasFrame* out) { *out = FxAtlasFrame{0, 1, 0, 1, 0, 0, 0}; }

}  // namespace

// Position, sizes and extra values, culling and light of sprites and oriented quads; false when
// the element is culled.
static bool FX_PrepareFlatQuad(FxDrawState* state, const float* local) {
  const EffectElemDef* e = state->elemDef;
  FX_SetupElemPosition(state, local);
  FX_BeginVisualSample(e, state->effect, state->seed, state->lifeFraction, &state->sampler);
  FX_SampleSizes(&state->sampler, &state->visual);
  FX_SampleExtraValues(&state->sampler, &state->visual);
  // The sphere test comes first and needs the position and sizes set above. The alpha test leaves
  // the sampled colour in the state, which the lighting and the sight blocker below rely on.
  if (FX_CullSpriteElem(state) || FX_CullElemByAlpha(state)) return false;
  FX_LightElemByMode(state);
  // Restricted to the main view, so that the cascades do not add the same blocker again.
  if (FX_IsMainView(state) && (e->flags & FX_ELEM_BLOCKS_SIGHT))
    FX_AddSightBlocker(state->system, state->position, state->visual.size[0], state->visual.colour[3]);
  return true;
}

// Takes the angle in turns, not radians. After rounding to the nearest turn, the angle is mirrored
// into [-0.25, 0.25], where the polynomial holds. For t = 0.4 the sine folds to 0.1 and gives
// 0.588; the cosine is the sine of 0.65, which folds to -0.15 and gives -0.809.
void FX_SinCos2Pi(float t, float* outSin, float* outCos) {
  auto sinTurn = [](float x) {
    x -= std::nearbyint(x);  // [-0.5, 0.5]
    if (x > 0.25f) x = 0.5f - x;
    if (x < -0.25f) x = -0.5f - x;
    const float x2 = x * x;
    return x * (6.283185f + x2 * (-41.341675f + x2 * (81.60223f + x2 * (-76.57496f + x2 * 39.71066f))));
  };
  // A NaN or infinite angle counts as no rotation.
  if (!std::isfinite(t)) t = 0.0f;
  *outSin = sinTurn(t);
  *outCos = sinTurn(t + 0.25f);
}

// Evaluation

float FX_SetupElemTime(FxDrawState* state, int32_t spawnTime) {
  // The returned fraction is not clamped, while the state's is held at 1 from the end of life on.
  // With a life of 1000, an element drawn 1200 after its spawn returns 1.2 but stores fraction 1
  // and age 990. A life of zero counts as finished.
  const float lifespan = static_cast<float>(FX_ElemLife(state->elemDef, state->seed));
  const float age = static_cast<float>(state->drawTime - spawnTime);
  const float fraction = lifespan > 0.0f ? age / lifespan : 1.0f;
  state->lifespan = lifespan;
  if (age >= lifespan) {
    // Kept just short of the end, so code that works from age still sees a moment within the life.
    state->age = lifespan * 0.99f;
    state->lifeFraction = 1.0f;
  } else {
    state->age = age;
    state->lifeFraction = fraction;
  }
  return fraction;
}

void FX_SetupElemPosition(FxDrawState* state, const float* local) {
  // The frame is stored in the state because the velocity and axis calculations read it later;
  // they must come after this call.
  FX_GetElemSpawnFrame(state->elemDef, state->effect, &state->effect->current, state->seed, &state->frame, state->view);
  FX_FramePoint(&state->frame, local, state->position);
}

// The four ranges are fade-out start and length, then fade-in start and length; a length of zero
// turns that fade off. The smaller result wins. With 1000, 500, 50, 100, a distance of 1200 gives
// 1 - 200/500 = 0.6, and 80 gives 30/100 = 0.3.
void FX_ComputeDistanceFade(FxDrawState* state) {
  float d3[3];
  for (int k = 0; k < 3; ++k) d3[k] = state->position[k] - state->view->origin[k];
  const float d = std::sqrt(Vec3_Dot(d3, d3));
  const float* r = state->elemDef->fadeRanges;
  float out = 1.0f;
  if (r[1] != 0.0f && d >= r[0]) out = d - r[0] >= r[1] ? 0.0f : 1.0f - (d - r[0]) / r[1];
  if (out > 1.0f) out = 1.0f;
  if (r[3] == 0.0f) {
    state->distanceFade = out;
    return;
  }
  float in;
  if (d < r[2]) in = 0.0f;
  else in = d - r[2] >= r[3] ? 1.0f : (d - r[2]) / r[3];
  state->distanceFade = out < in ? out : in;
}

// An effect without a query heads for full visibility. The stored value moves toward its target
// over time instead of jumping, and a negative frame time counts as zero.
void FX_UpdateEffectOcclusion(FxDrawState* state) {
  FxEffect* effect = state->effect;
  float target = 1.0f;
  if (effect->occlusionQuery != FX_HANDLE16_NONE) {
    R_SetOcclusionQueryPosition(effect->occlusionQuery, effect->current.origin);
    target = R_GetOcclusionQueryVisibility(effect->occlusionQuery);
  }
  const int32_t frameMs = state->system->frameTime < 1 ? 0 : state->system->frameTime;
  effect->occlusionVisibility = R_ApproachVisibility(effect->occlusionVisibility, target, effect->def->occlusionFadeIn,
                                                     effect->def->occlusionFadeOut, frameMs);
}

// Multiplies the sizes in place, so they must have been sampled beforehand. With slope 0.5, base
// 0.5 and visibility 0.4 the sizes shrink to 0.7.
void FX_ApplyOcclusionScale(FxDrawState* state) {
  const float v = state->effect->occlusionVisibility;
  state->occlusion = v;
  const float scale = state->effect->def->occlusionSizeSlope * v + state->effect->def->occlusionSizeBase;
  state->visual.size[0] *= scale;
  state->visual.size[1] *= scale;
}

void FX_SampleElemVisuals(FxDrawState* state) {
  const EffectElemDef* e = state->elemDef;
  FX_BeginVisualSample(e, state->effect, state->seed, state->lifeFraction, &state->sampler);
  FX_SampleSizes(&state->sampler, &state->visual);
  // Sight blockers need their alpha here; for other elements the colour is sampled later, once it
  // is needed.
  if (e->flags & FX_ELEM_BLOCKS_SIGHT) FX_SampleColourAndRotation(&state->sampler, state->lifespan, &state->visual);
  FX_ComputeDistanceFade(state);
  if (e->flags & FX_ELEM_OCCLUSION_SCALED) FX_ApplyOcclusionScale(state);
  if (e->flags & FX_ELEM_BLOCKS_SIGHT)
    FX_AddSightBlocker(state->system, state->position, state->visual.size[0], state->distanceFade * state->visual.colour[3]);
}

// Distance fade, occlusion and colour alpha are tested one by one against the cutoff, not as a
// product. The setting counts in 255ths, so 51 means 0.2. At 0 an element still goes when one of
// them reaches zero. The colour is sampled last, so it is valid in the state only if the earlier
// tests passed.
bool FX_CullElemByAlpha(FxDrawState* state) {
  const float cutoff = static_cast<float>(FX_DvarInt(FX_DVAR_HASH_ALPHA_CUTOFF, 0)) / 255.0f;
  FX_ComputeDistanceFade(state);
  if (cutoff >= state->distanceFade) return true;
  if (state->elemDef->flags & FX_ELEM_OCCLUSION_SCALED) {
    FX_ApplyOcclusionScale(state);
    if (cutoff >= state->occlusion) return true;
  }
  FX_SampleColourAndRotation(&state->sampler, state->lifespan, &state->visual);
  return cutoff >= state->visual.colour[3];
}

bool FX_CullSpriteElem(FxDrawState* state) {
  const float r = state->visual.size[0] > state->visual.size[1] ? state->visual.size[0] : state->visual.size[1];
  return FX_SphereCulled(state, r, false);
}

// A light is tested against the main view alone; in a cascade this reports it as not culled.
bool FX_CullOmniLightElem(FxDrawState* state) { return FX_SphereCulled(state, state->visual.size[0], true); }

bool FX_CullSpotLightElem(FxDrawState* state, float radiusFactor) {
  return FX_SphereCulled(state, radiusFactor * state->visual.size[0], true);
}

// The axis must have unit length. m is the signed distance of the axis end furthest inside the
// plane, and the shape is outside when m lies below -radius * sqrt(1 - na * na). Comparing signed
// squares avoids the root: with na 0.6, radius 2, half length 5 and the centre 6 behind, m is -3,
// and -2.56 > -9 means outside.
bool FX_CapsuleOutsidePlanes(const FxViewPlane* planes, int count, const float* centre, const float* axis,
                             float halfLength, float radius) {
  for (int i = 0; i < count; ++i) {
    const float na = Vec3_Dot(planes[i].normal, axis);
    const float m = Vec3_Dot(planes[i].normal, centre) - planes[i].dist + std::fabs(na) * halfLength;
    if (na * na * radius * radius - radius * radius > m * std::fabs(m)) return true;
  }
  return false;
}

bool FX_CullTailElem(FxDrawState* state, float s) {
  if (!FX_DvarEnabled(FX_DVAR_HASH_CULL)) return false;
  const float g0 = state->visual.size[0], g1 = state->visual.size[1];
  float centre[3];
  // The centre is shifted here just as FX_DrawTailElem shifts the position afterwards, so this
  // must run before that move.
  for (int k = 0; k < 3; ++k) centre[k] = state->position[k] + state->direction[k] * (g1 * s);
  if (!FX_IsMainView(state)) {
    const FxShadowCascade* c = FX_StateCascade(state);
    return c && FX_CapsuleOutsidePlanes(c->planes, static_cast<int>(c->planeCount), centre, state->direction, g1, g0);
  }
  int count = FX_MainPlaneCount(state);
  if (count > 6) count = 6;
  if (FX_CapsuleOutsidePlanes(state->view->planes, count, centre, state->direction, g1, g0)) return true;
  return FX_HiddenCellCulls(state, centre, std::sqrt(g0 * g0 + g1 * g1));
}

// True only when the sphere lies wholly within the box of a cell that this view cannot see. A
// point in no cell, a missing world or a sphere larger than the cell gives false, which keeps the
// element.
bool FX_SphereInsideHiddenCell(int viewIndex, const float* centre, float radius) {
  const int cell = R_CellForPoint(centre);
  if (cell < 0) return false;
  const GfxCellWorld* world = R_GetCellWorld();
  if (!world || static_cast<uint32_t>(cell) >= world->cellCount || R_CellVisibleInView(cell, viewIndex)) return false;
  const GfxCell& c = world->cells[cell];
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(centre[k] - c.centre[k]) > c.halfSize[k] - radius) return false;
  }
  return true;
}

void FX_LightElemByMode(FxDrawState* state) {
  // In a cascade the light is skipped and just the alpha is scaled, by the definition's shadow
  // opacity.
  if (!FX_IsMainView(state)) {
    state->visual.colour[3] *= state->elemDef->shadowOpacityScale;
    return;
  }
  switch (state->elemDef->lightingMode) {
    case 0: FX_ModulateColourByLight(state); break;
    case 1:
    case 2: FX_LightElemColour(state, false, false); break;
    case 3: FX_LightElemColour(state, true, false); break;
    default: break;  // 4: the quad writer lights each corner
  }
}

// Atlas frames

void FX_ComputeAtlasFrame(const FxDrawState* state, FxAtlasFrame* out) {
  const EffectElemDef* e = state->elemDef;
  const uint32_t n = e->atlasFrameCount;
  if (n <= 1) {
    FX_WholeAtlas(out);
    return;
  }
  const uint8_t flags = e->atlasFlags;
  float x = 0.0f;
  uint32_t base = 0;
  // Modes 0 to 2 set the starting frame, which wraps within the n frames. The remaining mode sets
  // base instead, which shifts the whole run of cells and is added after the wrap.
  switch (flags & FX_ATLAS_START_MASK) {
    case 0: x = e->atlasStart; break;
    // Scales a 16-bit random value to 0..n-1: 40000 with 8 frames gives 4. It depends on the seed,
    // so the element keeps its start from frame to frame.
    case 1: x = static_cast<float>((FX_Random16(state->seed, 22) * n) >> 16); break;
    case 2: x = static_cast<float>(state->elem->sequence % n); break;
    default: base = e->atlasStart; break;
  }
  float last;
  if (flags & FX_ATLAS_OVER_LIFE) {
    x += static_cast<float>(n) * state->lifeFraction;
    last = static_cast<float>(n - 1);
  } else {
    // The final frame counted over the loops: 2 loops of 8 frames end at 15. Age is in
    // milliseconds, so 10 frames per second at age 250 adds 2.5, which is frame 2 blended halfway
    // to the next.
    last = static_cast<float>(e->atlasLoops) * static_cast<float>(n) - 1.0f;
    if (e->atlasFps) x += static_cast<float>(e->atlasFps) * state->age / 1000.0f;
  }
  // Holding a whole number makes the blend zero, so the first frame does not show through the
  // last.
  if ((flags & FX_ATLAS_STOP) && x >= last) x = static_cast<float>(n - 1);
  // Negative and NaN values must go before the cast to unsigned below.
  if (!(x >= 0.0f) || !std::isfinite(x)) x = 0.0f;
  // The quad gets the whole texture, and blend carries the frame number with its fraction instead
  // of a mixing weight.
  if (flags & FX_ATLAS_SHADER_STEPS) {
    FX_WholeAtlas(out);
    out->blend = std::fmod(x, static_cast<float>(n)) + static_cast<float>(base);
    return;
  }
  const uint32_t k = static_cast<uint32_t>(std::fmod(std::trunc(x), static_cast<float>(n)));
  const uint32_t next = (k + 1) % n;
  FX_AtlasCell(k + base, e->atlasColsLog2, e->atlasRowsLog2, &out->u0, &out->du, &out->v0, &out->dv);
  float nu, ndu, nv, ndv;
  FX_AtlasCell(next + base, e->atlasColsLog2, e->atlasRowsLog2, &nu, &ndu, &nv, &ndv);
  // Offsets from the current cell to the next; they turn negative when the next frame starts a new
  // row or wraps to the first.
  out->nextU = nu - out->u0;
  out->nextV = nv - out->v0;
  out->blend = x - std::floor(x);
}

// The integer counterpart of FX_ComputeAtlasFrame, without blending. Wrapping by n - 1 relies on a
// frame count that is a power of two. With 8 frames from 0 at 20 per second, age 450 gives 9,
// which wraps to 1.
uint32_t FX_ComputeCloudAtlasFrame(const FxDrawState* state) {
  const EffectElemDef* e = state->elemDef;
  const uint32_t n = e->atlasFrameCount ? e->atlasFrameCount : 1;
  const uint8_t flags = e->atlasFlags;
  uint32_t index;
  switch (flags & FX_ATLAS_START_MASK) {
    case 0: index = e->atlasStart; break;
    case 1: index = (FX_Random16(state->seed, 22) * n) >> 16; break;
    default: index = state->elem->sequence & (n - 1); break;
  }
  if (flags & FX_ATLAS_OVER_LIFE) {
    const float f = static_cast<float>(n) * state->lifeFraction;
    index += f > 0.0f ? static_cast<uint32_t>(f) : 0;
  } else if (e->atlasFps) {
    const uint32_t age = state->age > 0.0f ? static_cast<uint32_t>(state->age) : 0;
    index += age * e->atlasFps / 1000;
  }
  if ((flags & FX_ATLAS_STOP) && index >= uint32_t{e->atlasLoops} * n) index = n - 1;
  return index & (n - 1);
}

void FX_PackAtlasBlendVectors(const FxAtlasFrame* atlas, uint32_t* outNormal, uint32_t* outTangent) {
  *outNormal = FX_PackAtlasOffset(atlas->nextU);
  *outTangent = FX_PackAtlasOffset(atlas->nextV);
}

void FX_PackQuadVectors(const EffectElemDef* elemDef, const FxAtlasFrame* atlas, const float* normal,
                        const float* tangent, uint32_t* outNormal, uint32_t* outTangent) {
  // With this flag the two packed vectors carry the offsets to the next frame, so the vertex has
  // no normal or tangent of its own.
  if (elemDef->atlasFlags & FX_ATLAS_BLEND_VECTORS) {
    FX_PackAtlasBlendVectors(atlas, outNormal, outTangent);
  } else {
    *outNormal = FX_PackVec1010102(normal);
    *outTangent = FX_PackVec1010102(tangent);
  }
}

// The quad writer

FxCodeMeshVertex* FX_EmitElemQuad(FxDrawState* state, const float* r0, const float* u0, const float* n) {
  const EffectElemDef* e = state->elemDef;
  GfxCodeMesh* stream = state->stream;
  // Lists without a stream and a full stream both give null, and callers must not count on a quad
  // having been written.
  if (!stream) return nullptr;
  const EffectVisual* visual = FX_PickVisual(e, state->seed);
  const Material* material = visual ? visual->material : nullptr;
  GfxCodeMeshReservation r;
  if (!R_ReserveCodeMesh(&r, stream, 4, 6, 0)) return nullptr;
  // The distance is taken from the effect's origin, not the element's, so elements of one effect
  // with equal priority share a key. Other streams get no key.
  const uint16_t sortKey = R_GetCodeMeshStream(stream) == 0
                               ? R_ComputeDistanceSortKey(state->effect->current.origin, state->view->origin, e->sortPriority)
                               : 0;
  const uint32_t flags = (state->effect->flags & 0x8) ? 1 : 0;
  FX_BatchQuadSurf(stream, state->effect->def->name, state->system, material, r.baseVertex, r.indices, sortKey, flags);
  // The batching call has to come first, since it settles which pending surface this quad's six
  // indices belong to.
  FX_PendingSurf(state->system)->indexCount += 6;
  FX_WriteQuadIndices(r.indices, r.firstVertex);

  float s, c;
  FX_SinCos2Pi(state->visual.rotation / FX_TWO_PI, &s, &c);
  const float g0 = state->visual.size[0], g1 = state->visual.size[1];
  float rr[3], v[3], a[3], centre[3];
  // Without rotation, a points along r0 and v against u0, that is, down the quad. The sizes are
  // half extents.
  for (int k = 0; k < 3; ++k) {
    rr[k] = u0[k] * s + r0[k] * c;
    v[k] = (r0[k] * s - u0[k] * c) * g1;
    a[k] = rr[k] * g0;
  }
  // The extra values shift the centre in half extents along the rotated axes. A valueB of 1 puts
  // the middle of the top edge on the element's position, so rotation swings the quad about that
  // point.
  for (int k = 0; k < 3; ++k) centre[k] = state->position[k] + state->visual.valueB * v[k] + state->visual.valueA * a[k];
  const float signs[4][2] = {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}};  // (A, V) per corner

  FxAtlasFrame atlas;
  FX_ComputeAtlasFrame(state, &atlas);
  const float u1 = atlas.u0 + atlas.du, v1 = atlas.v0 + atlas.dv;
  const uint32_t tex[4] = {FX_PackTexCoord(atlas.u0, v1), FX_PackTexCoord(atlas.u0, atlas.v0),
                           FX_PackTexCoord(u1, atlas.v0), FX_PackTexCoord(u1, v1)};
  uint32_t normal, tangent;
  FX_PackQuadVectors(e, &atlas, n, rr, &normal, &tangent);
  const bool cornerLit = e->lightingMode == 4 && FX_IsMainView(state);
  FxCodeMeshVertex* first = nullptr;
  for (uint32_t i = 0; i < 4; ++i) {
    FxCodeMeshVertex* out = static_cast<FxCodeMeshVertex*>(R_GetCodeMeshVertex(stream, r.baseVertex + r.firstVertex + i));
    if (!first) first = out;
    for (int k = 0; k < 3; ++k) out->position[k] = centre[k] + signs[i][0] * a[k] + signs[i][1] * v[k];
    out->atlasBlend = atlas.blend;
    std::memcpy(out->colour, state->visual.colour, sizeof(out->colour));
    if (cornerLit) {
      float light[3];
      R_SampleLighting(out->position, 1, state->system->farFloat, light);
      if (e->flags & FX_ELEM_CORNER_DYNAMIC_LIGHTS) R_AddDynamicLightsAtPoint(out->position, 0.0f, light);
      for (int k = 0; k < 3; ++k) {
        const float base = state->visual.colour[k];
        // The second colour adds a share of the base that needs no light: light 0.5, scale 1, base
        // 0.8 and second colour 0.25 give 0.4 + 0.2 = 0.6. Alpha stays as copied.
        out->colour[k] = light[k] * e->lightingScale * base + state->visual.colour2[k] * base;
      }
    }
    out->texCoord = tex[i];
    out->normal = normal;
    out->tangent = tangent;
  }
  return first;
}

// The quad element types

void FX_DrawSpriteElem(FxDrawState* state) {
  const EffectElemDef* e = state->elemDef;
  FX_SetupElemTime(state, state->elem->spawnTime);
  float local[3];
  FX_ElemLocal(state, local);
  if ((e->flags & FX_ELEM_FRAME_MASK) == FX_ELEM_FRAME_VIEW) {
    float h65, hv, unused;
    Math_FovToTangents(FX_VIEW_MODEL_REFERENCE_FOV, 1.0f, &h65, &unused);
    Math_FovToTangents(g_fxClientGame.viewModelFov(state->system->localClientNum), 1.0f, &hv, &unused);
    // Rescales the depth so that the element keeps the screen position it has at the reference
    // field of view; a wider view brings it nearer. This works on a copy, and the stored origin
    // stays as it was.
    if (hv > 0.0f) local[0] *= h65 / hv;
  }
  if (!FX_PrepareFlatQuad(state, local)) return;
  float r0[3], u0[3], n[3];
  FX_FacingAxes(state, r0, u0, n);
  FX_EmitElemQuad(state, r0, u0, n);
}

void FX_DrawOrientedElem(FxDrawState* state) {
  FX_SetupElemTime(state, state->elem->spawnTime);
  float local[3];
  FX_ElemLocal(state, local);
  if (!FX_PrepareFlatQuad(state, local)) return;
  float angles[3], axes[3][3];
  // The axes are taken at an eased time, not the plain age, and build on the spawn frame that
  // FX_PrepareFlatQuad has set.
  const float t = FX_EaseRestTime(state->age, state->lifespan, static_cast<uint8_t>(state->elem->value255 & 0xFF));
  FX_GetElemAxes(state->elemDef, state->seed, state->frame.axis, t, angles, axes);
  FX_EmitElemQuad(state, axes[1], axes[2], axes[0]);
}

void FX_DrawSphereSpriteElem(FxDrawState* state) {
  const EffectElemDef* e = state->elemDef;
  FX_SetupElemTime(state, state->elem->spawnTime);
  float local[3];
  FX_ElemLocal(state, local);
  FX_SetupElemPosition(state, local);
  FX_BeginVisualSample(e, state->effect, state->seed, state->lifeFraction, &state->sampler);
  FX_SampleSizes(&state->sampler, &state->visual);
  FX_ClearExtraValueA(&state->visual);
  if (FX_CullSpriteElem(state) || FX_CullElemByAlpha(state)) return;
  FX_ModulateColourByLight(state);
  if (e->lightingMode >= 1 && e->lightingMode <= 3) {
    const float one[3] = {1, 1, 1};
    float light[3] = {1, 1, 1};
    FX_ApplyElemLighting(state, one, e, light, e->lightingMode == 3, false);
    // The floor of 0.5 limits the brightening to double, even where the light is close to zero.
    for (int k = 0; k < 3; ++k) state->visual.colour[k] /= light[k] > 0.5f ? light[k] : 0.5f;
  }
  const FxView* view = state->view;
  float d3[3];
  for (int k = 0; k < 3; ++k) d3[k] = view->origin[k] - state->position[k];
  const float d = std::sqrt(Vec3_Dot(d3, d3));
  float dir[3];
  if (d > 0.0f) {
    for (int k = 0; k < 3; ++k) dir[k] = d3[k] / d;
  } else {
    std::memcpy(dir, state->facing[0], sizeof(dir));
  }
  const float g0 = state->visual.size[0];
  // The sphere's centre relative to the viewer along the view's axes, and its reciprocal radius
  // with the radius held at 0.5 or more. These must be taken before the position is moved below.
  const float args[4] = {Vec3_Dot(d3, view->axis[1]), -Vec3_Dot(d3, view->axis[2]), -Vec3_Dot(d3, view->axis[0]),
                         1.0f / (g0 > 0.5f ? g0 : 0.5f)};
  // Normally the quad moves to the sphere's nearest point: radius 20 at distance 100 puts it 80
  // away. When that would come within 5 units of the viewer, it is set 5 units in front along the
  // facing direction instead.
  if (g0 > d - FX_SPHERE_SPRITE_NEAR) {
    const float* toViewer = state->facing[0];
    const float along = Vec3_Dot(d3, toViewer) - FX_SPHERE_SPRITE_NEAR;
    for (int k = 0; k < 3; ++k) state->position[k] += toViewer[k] * along;
  } else {
    for (int k = 0; k < 3; ++k) state->position[k] += dir[k] * g0;
  }
  float r0[3], u0[3];
  Vec3_Cross(state->facing[2], dir, r0);
  if (!FX_Normalize(r0)) std::memcpy(r0, state->facing[1], sizeof(r0));
  Vec3_Cross(dir, r0, u0);
  // The arguments describe this one sphere, so the surface is submitted at once and not left open
  // for later quads.
  if (FX_EmitElemQuad(state, r0, u0, dir)) FX_SubmitPendingSurf(state->stream, state->system, true, args);
}

// The sign s decides which end of the quad sits at the element: the centre moves by half the
// length along the travel direction, forward for 1 and back for -1.
void FX_DrawTailElem(FxDrawState* state, float s) {
  const EffectElemDef* e = state->elemDef;
  FX_SetupElemTime(state, state->elem->spawnTime);
  float local[3];
  FX_ElemLocal(state, local);
  FX_SetupElemPosition(state, local);
  FX_SampleElemVisuals(state);
  FX_GetElemVelocity(e, state->seed, state->lifespan, state->age, &state->frame, state->elem->velocity, state->direction);
  // An element without velocity points along the first axis of its spawn frame.
  if (!FX_Normalize(state->direction)) std::memcpy(state->direction, state->frame.axis[0], sizeof(state->direction));
  FX_SampleExtraValues(&state->sampler, &state->visual);
  if (FX_CullTailElem(state, s) || FX_CullElemByAlpha(state)) return;
  const float g1 = state->visual.size[1];
  for (int k = 0; k < 3; ++k) state->position[k] += state->direction[k] * g1 * s;
  FX_LightElemByMode(state);
  float eye[3];
  const FxShadowCascade* cascade = FX_StateCascade(state);
  // A cascade sees along one fixed direction; in the main view the vector runs from the quad's
  // shifted centre to the viewer.
  for (int k = 0; k < 3; ++k) eye[k] = cascade ? -cascade->axis[0][k] : state->view->origin[k] - state->position[k];
  float r0[3], n[3];
  // The width axis is perpendicular to both the line of sight and the travel direction, so the
  // quad turns about its length to show its full width. Looking straight along it, the product is
  // zero and the facing right axis is used.
  Vec3_Cross(eye, state->direction, r0);
  if (!FX_Normalize(r0)) std::memcpy(r0, state->facing[1], sizeof(r0));
  Vec3_Cross(r0, state->direction, n);
  FX_EmitElemQuad(state, r0, state->direction, n);
}

void FX_DrawTailBehindElem(FxDrawState* state) { FX_DrawTailElem(state, -1.0f); }
void FX_DrawTailAheadElem(FxDrawState* state) { FX_DrawTailElem(state, 1.0f); }
