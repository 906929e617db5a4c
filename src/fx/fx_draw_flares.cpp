/*
 * Places a flare on screen as one textured quad whose position, size, rotation and opacity follow
 * from where its source lies in the view. FX_DrawFlareElem evaluates the element, projects it,
 * applies the fades and hands a centre and two half-diagonals to FX_EmitFlareQuad, which writes
 * the vertices, the indices and the draw entry. Both work on the same draw state: the final colour
 * must be in state->visual before the quad is emitted, because it is copied into the vertices
 * there.
 */
#include <cmath>
#include <cstring>

#include "fx/fx_draw_walk.h"
#include "core/config/dvar.h"
#include "core/math/math_vector.h"
#include "fx/fx_dvars.h"
#include "fx/fx_effect_def.h"
#include "render/draw/r_code_mesh.h"
#include "render/draw/r_flares.h"

namespace {

constexpr uint32_t FX_FLARE_HEIGHT_BY_DISTANCE = 0x1;
constexpr uint32_t FX_FLARE_VIEW_ANGLE_FADE = 0x2;
constexpr uint32_t FX_FLARE_SCREEN_CURVES = 0x4;
constexpr uint32_t FX_FLARE_FACING_MASK = 0x18;
constexpr uint32_t FX_FLARE_FACING_CURVES = 0x8;
enum { FX_FLARE_CURVE_X, FX_FLARE_CURVE_Y, FX_FLARE_CURVE_ALPHA, FX_FLARE_CURVE_SIZE };

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

float FX_FlareCurve(const float* values, int32_t count, float s) {
  if (!values || count <= 0) return 1.0f;
  const float ns = static_cast<float>(count) * s;
  // Converting a float beyond the integer's range is undefined, so the value is bounded before the
  // cast.
  int32_t i = std::isfinite(ns) ? static_cast<int32_t>(std::fmax(std::fmin(std::trunc(ns), 1e9f), -1e9f)) : 0;
  if (i < 0) i = 0;
  if (i > count - 1) i = count - 1;
  const float g = ns - static_cast<float>(i);
  const float v = values[i] + (values[i + 1] - values[i]) * g;
  return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

void FX_EmitFlareQuad(FxDrawState* state, const float* centre, const float* d1, const float* d2) {
  if (!state->stream || R_GetCodeMeshStream(state->stream) != 1 || !state->flareStream) return;
  GfxFlareDesc* desc = static_cast<GfxFlareDesc*>(state->flareStream);
  const EffectVisual* visual = FX_PickVisual(state->elemDef, state->seed);
  const Material* material = visual ? visual->material : nullptr;
  GfxFlareAlloc a;
  if (!R_AllocFlareGeometry(&a, desc, 4, 6)) return;
  FxAtlasFrame atlas;
  FX_ComputeAtlasFrame(state, &atlas);
  const float u1 = atlas.u0 + atlas.du, v1 = atlas.v0 + atlas.dv;
  uint32_t normal = 0, tangent = 0;
  if (state->elemDef->atlasFlags & FX_ATLAS_BLEND_VECTORS) FX_PackAtlasBlendVectors(&atlas, &normal, &tangent);
  FX_WriteQuadIndices(a.indices, a.firstVertex);
  // Corners 0 and 2 are mirrored through the centre, as are 1 and 3; the index pattern splits the
  // quad along the d1 diagonal.
  const float corners[4][2] = {{centre[0] + d1[0], centre[1] + d1[1]},
                               {centre[0] - d2[0], centre[1] - d2[1]},
                               {centre[0] - d1[0], centre[1] - d1[1]},
                               {centre[0] + d2[0], centre[1] + d2[1]}};
  const uint32_t tex[4] = {FX_PackTexCoord(u1, atlas.v0), FX_PackTexCoord(u1, v1), FX_PackTexCoord(atlas.u0, v1),
                           FX_PackTexCoord(atlas.u0, atlas.v0)};
  for (uint32_t i = 0; i < 4; ++i) {
    FxCodeMeshVertex* v = static_cast<FxCodeMeshVertex*>(R_FlareVertPtr(desc, a.baseVertex + a.firstVertex + i));
    v->position[0] = corners[i][0];
    v->position[1] = corners[i][1];
    v->position[2] = 1.0f;
    v->atlasBlend = atlas.blend;
    std::memcpy(v->colour, state->visual.colour, sizeof(v->colour));
    v->texCoord = tex[i];
    v->normal = normal;
    v->tangent = tangent;
  }
  // The indices already include firstVertex, so baseVertex alone goes along with their offset from
  // the index base.
  R_AddFlareElem(desc, material, static_cast<uint32_t>(a.indices - R_FlareIndexBase(desc)), 2, a.baseVertex);
}

void FX_DrawFlareElem(FxDrawState* state) {
  if (!FX_DvarEnabled(FX_DVAR_HASH_FLARES)) return;
  const EffectElemDef* e = state->elemDef;
  const FxFlareDef* flare = reinterpret_cast<const FxFlareDef*>(e->extra);
  if (!flare) return;
  FX_SetupElemTime(state, state->elem->spawnTime);
  FX_SetupElemPosition(state, state->elem->origin);
  FX_BeginVisualSample(e, state->effect, state->seed, state->lifeFraction, &state->sampler);
  FX_SampleSizes(&state->sampler, &state->visual);
  if (FX_CullElemByAlpha(state)) return;
  if (state->cascade < 0) FX_LightElemByMode(state);
  const FxView* view = state->view;
  float d[3];
  for (int k = 0; k < 3; ++k) d[k] = state->position[k] - view->origin[k];
  const float z = Dot3(d, view->axis[0]);
  const float x = -Dot3(d, view->axis[1]);
  const float y = Dot3(d, view->axis[2]);
  // Written as a negated test so that a NaN depth is rejected too; past this point the divisions
  // by z have a positive divisor.
  if (!(z > 0.0f)) return;
  const float inverseLength = Math_FastInvSqrt(Dot3(d, d));
  float alpha = 1.0f, size = 1.0f;
  // This is the cosine of the angle off the view's forward axis: 1 straight ahead, about 0.5 at 60
  // degrees.
  if (flare->flags & FX_FLARE_VIEW_ANGLE_FADE) alpha = z * inverseLength;
  if ((flare->flags & FX_FLARE_FACING_MASK) == FX_FLARE_FACING_CURVES) {
    float facing[3];
    for (int k = 0; k < 3; ++k)
      facing[k] = flare->facing[0] * state->frame.axis[0][k] + flare->facing[1] * state->frame.axis[1][k] +
                  flare->facing[2] * state->frame.axis[2][k];
    // Toward the viewer: -d over its length.
    const float c = -Dot3(facing, d) * inverseLength;
    alpha *= FX_FlareCurve(flare->curves[FX_FLARE_CURVE_ALPHA], flare->curveCounts[FX_FLARE_CURVE_ALPHA], c);
    size = FX_FlareCurve(flare->curves[FX_FLARE_CURVE_SIZE], flare->curveCounts[FX_FLARE_CURVE_SIZE], c);
  }
  const float tx = view->tanHalfFov[0] > 0.0f ? view->tanHalfFov[0] : 1.0f;
  const float ty = view->tanHalfFov[1] > 0.0f ? view->tanHalfFov[1] : 1.0f;
  // The view's edges lie at -1 and 1. With x 2, z 10 and tx 0.5 the source sits at 0.4; a
  // positionScale of -0.5 moves the flare to -0.2, across the screen centre.
  const float sx = x / (z * tx) * flare->positionScale;
  const float sy = y / (z * ty) * flare->positionScale;
  const float r = std::sqrt(sx * sx + sy * sy);
  if (flare->flags & FX_FLARE_SCREEN_CURVES) {
    alpha = FX_FlareCurve(flare->curves[FX_FLARE_CURVE_X], flare->curveCounts[FX_FLARE_CURVE_X], (sx + 1.0f) * 0.5f) *
            alpha * FX_FlareCurve(flare->curves[FX_FLARE_CURVE_Y], flare->curveCounts[FX_FLARE_CURVE_Y], (sy + 1.0f) * 0.5f);
  }
  state->visual.colour[3] *= alpha;
  const Dvar* cutoffDvar = FX_GetDvar(FX_DVAR_HASH_ALPHA_CUTOFF);
  const float cutoff = cutoffDvar ? static_cast<float>(Dvar_GetInt(cutoffDvar)) / 255.0f : 0.0f;
  // An alpha equal to the cutoff is dropped as well, so without the dvar a fully faded flare still
  // emits nothing.
  if (!(cutoff < state->visual.colour[3])) return;
  // A zero range turns distance scaling off. With start 100, range 400, slope 2 and base 1, a
  // depth of 300 doubles the size; the ramp is not clamped at either end.
  if (flare->distanceRange != 0.0f)
    size *= (z - flare->distanceStart) / flare->distanceRange * flare->scaleSlope + flare->scaleBase;
  float theta = state->visual.rotation;
  if (flare->rotationPerDistance != 0.0f) theta += flare->rotationBase + flare->rotationPerDistance * r;
  if (flare->angleMultiplier != 0) theta += std::atan2(sy, sx) * static_cast<float>(flare->angleMultiplier);
  const float w = r * flare->widthPerDistance + flare->widthBase;
  const float h = (flare->flags & FX_FLARE_HEIGHT_BY_DISTANCE) ? r * flare->heightPerDistance + flare->heightBase : w;
  const float bigW = w * size * state->visual.size[0];
  const float bigH = h * size * state->visual.size[1];
  const float c = std::cos(theta), s = std::sin(theta);
  const float centre[2] = {sx, sy};
  // Rotation comes before the division by each axis's half-extent, so the quad is not sheared when
  // tx and ty differ.
  const float d1[2] = {(bigW * c - bigH * s) / (z * tx), (bigH * c + bigW * s) / (z * ty)};
  const float d2[2] = {(-bigW * c - bigH * s) / (z * tx), (bigH * c - bigW * s) / (z * ty)};
  FX_EmitFlareQuad(state, centre, d1, d2);
}
