/*
 * Picks the lights that cast shadows in a view, and works out which primary lights reach an
 * object. The choice is kept per local client between calls: R_SelectSceneViewShadowedLights fills
 * a request from the frame and world, and R_SelectShadowedLights ages the kept entries, scores the
 * visible lights, merges the two and hands the result to the view. The object side tests radius,
 * cone and volumes against the world given to R_SetPrimaryLightWorld, and stores the answer as a
 * light set number or a row of bits. That world comes first, because its light count fixes the
 * width of the rows.
 */
#include "render/frontend/r_primary_lights.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_cull.h"
#include "core/math/math_vector.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_light_set.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_spot_shadow.h"
#include "render/frontend/r_sun_override.h"
#include "render/frontend/r_world.h"

namespace {

constexpr float R_SUN_LIKE_MIN_DOT = 0.9999f;
constexpr float R_MODEL_LIGHT_MIN_DISTANCE = 0.001f;
// Compared with a light's mode. Kind 1 is never a candidate; kinds 2 and 3 bypass scoring and
// enter with FLT_MAX, ahead of the scored lights.
constexpr uint8_t R_LIGHT_KIND_SKIPPED = 1;
constexpr uint8_t R_LIGHT_KIND_ALWAYS = 2;
constexpr uint8_t R_LIGHT_KIND_INSTANT = 3;  // also enters at full fade

// Client numbers are wrapped into this array, so a number past the end shares a slot.
GfxShadowSelection s_selection[GFX_MAX_LOCAL_CLIENTS];

struct ShadowSelectDvars {
  const Dvar* enabled;
  const Dvar* minScore;
  const Dvar* preferredBoost;
  const Dvar* reachExponent;
  const Dvar* fadeTime;
  const Dvar* maxShadows;
  const Dvar* cull;
};
ShadowSelectDvars s_selectDvars;

bool R_MaskBit(const uint32_t* bits, uint32_t i) { return (bits[i >> 5] >> (i & 31)) & 1u; }
// Accepts a null mask, so a view can leave out its sun-like or shadowed mask.
void R_SetMaskBit(uint32_t* bits, uint32_t i) {
  if (bits) bits[i >> 5] |= 1u << (i & 31);
}

// A dot product of 0.9999 allows about 0.8 degrees between the light's direction and the sun's,
// given unit vectors.
bool R_SunLikeLight(const GfxShadowSelectView* view, uint32_t i) {
  return i < view->lightCount && Vec3_Dot(view->lights[i].dir, view->sunDirection) > R_SUN_LIKE_MIN_DOT;
}

// A sphere at the view point against the light's reach, cone and bounding volumes.
bool R_ViewSphereMissesLight(const GfxShadowSelectView* view, const GfxLight* light, uint32_t i) {
  const float radius = GFX_SHADOW_CULL_RADIUS * view->cullRadiusFactor;
  float d[3];
  Vec3_Sub(view->origin, light->origin, d);
  const float reach = light->radius + radius;
  if (Vec3_LengthSquared(d) > reach * reach) return true;
  if (light->type == GFX_LIGHT_SPOT && light->cosOuter >= 0.0f &&
      Math_ConeCullsSphere(light->origin, light->dir, light->cosOuter, view->origin, radius))
    return true;
  // The volumes are relative to the light's origin, hence d and not the view point. The light is
  // missed only if the sphere's box is outside all of them; a light without volumes passes.
  const uint32_t volumeCount = view->volumeCounts ? view->volumeCounts[i] : 0;
  if (volumeCount == 0) return false;
  const float halfSize[3] = {radius, radius, radius};
  for (uint32_t v = 0; v < volumeCount; v++) {
    if (!R_BoxOutsideKDop(&view->volumes[i][v], d, halfSize)) return false;
  }
  return true;
}

struct ShadowCandidates {
  GfxShadowSelectEntry entries[GFX_MAX_SHADOW_SELECTION];
  uint8_t kinds[GFX_MAX_SHADOW_SELECTION];
  uint32_t count;
  uint32_t limit;
};

// Sorted by falling score; an equal score goes behind the ones already in.
void R_InsertShadowCandidate(ShadowCandidates* c, uint16_t light, float score, uint8_t kind) {
  uint32_t at = c->count;
  while (at > 0 && c->entries[at - 1].score < score) at--;
  if (at >= c->limit) return;
  // In a full list the lowest entry falls off: with limit 3 and scores 9, 5, 2, a new 5 goes to
  // index 2 and replaces the 2. A limit of 0 has returned above, before limit - 1 could wrap.
  const uint32_t last = std::min(c->count, c->limit - 1);
  for (uint32_t k = last; k > at; k--) {
    c->entries[k] = c->entries[k - 1];
    c->kinds[k] = c->kinds[k - 1];
  }
  c->entries[at] = {light, 0, score, 0.0f};
  c->kinds[at] = kind;
  if (c->count < c->limit) c->count++;
}

// Moves the last entry into the gap, so a loop must look at index k again, and the score order can
// break.
void R_RemoveShadowEntry(GfxShadowSelection* s, uint32_t k) { s->entries[k] = s->entries[--s->count]; }

// Drops entries whose light is no longer visible at once, without a fade, and fades those that the
// last merge did not renew.
void R_FadeShadowEntries(GfxShadowSelection* s, const uint32_t* visible, float step) {
  for (uint32_t k = 0; k < s->count;) {
    GfxShadowSelectEntry& e = s->entries[k];
    if (!R_MaskBit(visible, e.light)) {
      R_RemoveShadowEntry(s, k);
      continue;
    }
    // The merge sets seen to 0 for each light it chooses, so a 1 here means not chosen since the
    // previous pass. A dropped light thus has one update of grace: with step 0.1 it stays at 1.0
    // in the update that drops it and falls to 0.9 in the next.
    if (!e.seen) {
      e.seen = 1;
    } else {
      e.fade -= step;
      if (e.fade < GFX_SHADOW_FADE_MIN) {
        R_RemoveShadowEntry(s, k);
        continue;
      }
    }
    k++;
  }
}

void R_GatherShadowCandidates(const uint32_t* visible, const uint32_t* preferred, GfxShadowSelectView* view,
                              const GfxShadowSelectSettings* settings, ShadowCandidates* out) {
  for (uint32_t w = 0; w < GFX_PRIMARY_LIGHT_MASK_WORDS; w++) {
    // Goes from the high bit down. Equal scores keep their order of arrival, so within a word the
    // higher light index wins a tie.
    for (int b = 31; b >= 0; b--) {
      if (!((visible[w] >> b) & 1u)) continue;
      const uint32_t i = w * 32 + static_cast<uint32_t>(b);
      if (i == 0 || i >= view->lightCount) continue;
      // Suns take indices 1 to sunLightCount. They are only marked as sun-like and never compete
      // for a shadow slot.
      if (i <= view->sunLightCount) {
        if (R_SunLikeLight(view, i)) R_SetMaskBit(view->sunLikeMask, i);
        continue;
      }
      const GfxLight* light = &view->lights[i];
      if (!light->entityLists || light->mode == R_LIGHT_KIND_SKIPPED) continue;
      float score = FLT_MAX;
      if (light->mode != R_LIGHT_KIND_ALWAYS && light->mode != R_LIGHT_KIND_INSTANT) {
        const float scale = preferred && R_MaskBit(preferred, i) ? settings->preferredBoost : 1.0f;
        score = std::min(R_LightScore(view, light, settings->reachExponent) * scale, GFX_LIGHT_SCORE_MAX);
      }
      // The threshold comes after the boost, so a preferred light can pass with a lower raw score.
      if (score < settings->minScore) continue;
      // Only lights below primaryLightCount are tested, which also bounds the index into the
      // volume arrays.
      if (settings->cullByViewPoint && i < view->primaryLightCount && R_ViewSphereMissesLight(view, light, i)) continue;
      R_InsertShadowCandidate(out, static_cast<uint16_t>(i), score, light->mode);
    }
  }
}

// Candidates arrive best first. An entry already kept is renewed where it stands, so its fade
// carries on from its current value.
void R_MergeShadowCandidates(GfxShadowSelection* s, const ShadowCandidates* c, float step, uint32_t limit) {
  for (uint32_t n = 0; n < c->count; n++) {
    const GfxShadowSelectEntry& cand = c->entries[n];
    const float gain = c->kinds[n] == R_LIGHT_KIND_INSTANT ? 1.0f : step;
    uint32_t k = 0;
    while (k < s->count && s->entries[k].light != cand.light) k++;
    if (k < s->count) {
      GfxShadowSelectEntry& e = s->entries[k];
      e.score = cand.score;
      e.fade = std::min(e.fade + gain, 1.0f);
      e.seen = 0;
    } else {
      // A better light does not push out a kept one: it waits until an entry fades out or leaves
      // view. If the limit shrinks, surplus entries stay until they fade.
      if (s->count >= limit) continue;
      // A light that was already visible at the last update fades in from one step; one that has
      // just become visible starts at full strength.
      const float fade = R_MaskBit(s->previousVisible, cand.light) ? gain : 1.0f;
      s->entries[s->count++] = {cand.light, 0, cand.score, fade};
    }
    // Moves the entry forwards past lower scores, as its score may have risen or it was added at
    // the end.
    for (; k > 0 && s->entries[k - 1].score < s->entries[k].score; k--) std::swap(s->entries[k - 1], s->entries[k]);
  }
}

}  // namespace

// log10 times 3.321928 is log2, so brightness counts as log2(luminance + 1), times radius to the
// exponent, over squared distance plus 1. Luminance 1, radius 100, exponent 1 and squared distance
// 99 give 1 * 100 / 100 = 1. The added 1 keeps the divisor above 0.
float R_LightScore(const GfxShadowSelectView* view, const GfxLight* light, float reachExponent) {
  float p[3], q[3], d[3];
  Vec3_MA(view->origin, view->scoreDistance, view->forward, p);
  // A light's dir points back against its beam, so the negative factor moves the measuring point
  // from the light into the lit region.
  Vec3_MA(light->origin, -light->radius * view->scoreBackOff, light->dir, q);
  Vec3_Sub(q, p, d);
  const float luminance = 0.299f * light->color[0] + 0.587f * light->color[1] + 0.114f * light->color[2];
  return std::log10(luminance + 1.0f) * 3.321928f * std::pow(light->radius, reachExponent) /
         (Vec3_LengthSquared(d) + 1.0f);
}

void R_SelectShadowedLights(const uint32_t* visibleBits, const uint32_t* preferredBits, GfxShadowSelectView* view,
                            const GfxShadowSelectSettings* settings) {
  GfxShadowSelection* s = &s_selection[view->localClient % GFX_MAX_LOCAL_CLIENTS];
  const uint32_t limit = std::min({settings->maxShadows, view->maxShadows, uint32_t{GFX_MAX_SHADOW_SELECTION}});
  // Capped at the last bit of the mask, so the sun loops below stay inside the array.
  const uint32_t sunCount = std::min(view->sunLightCount, uint32_t{GFX_PRIMARY_LIGHT_MASK_WORDS * 32 - 1});

  // The selection advances once per new time. A second view of the same client at the same time
  // reuses it, and so does not fade it twice.
  if (view->time > s->lastTime && view->time >= 0) {
    // Times are in milliseconds and fadeTime in seconds: 16 ms with a fade time of 0.5 gives a
    // step of 0.032.
    const float step = 0.001f / settings->fadeTime * static_cast<float>(view->time - s->lastTime);
    s->lastTime = view->time;
    R_FadeShadowEntries(s, visibleBits, step);

    uint32_t visible[GFX_PRIMARY_LIGHT_MASK_WORDS];
    std::memcpy(visible, visibleBits, sizeof(visible));
    // Mode 0 leaves the suns' visible bits alone, 1 sets them and other values clear them. A copy
    // is changed, since the caller's bits are const and are also stored below as the previous
    // visibility.
    for (uint32_t i = 1; i <= sunCount && view->sunMode; i++) {
      if (view->sunMode == 1)
        visible[i >> 5] |= 1u << (i & 31);
      else
        visible[i >> 5] &= ~(1u << (i & 31));
    }
    ShadowCandidates candidates = {};
    candidates.limit = limit;
    R_GatherShadowCandidates(visible, preferredBits, view, settings, &candidates);
    R_MergeShadowCandidates(s, &candidates, step, limit);
    std::memcpy(s->previousVisible, visibleBits, sizeof(s->previousVisible));
  } else {
    // Time that runs backwards resets the clock, or no update would happen until the old time was
    // passed again. The sun-like mask is output for each view, so it is filled here without a
    // gathering pass.
    if (view->time < s->lastTime) s->lastTime = view->time;
    for (uint32_t i = 1; i <= sunCount && view->sunMode <= 1; i++) {
      if ((view->sunMode == 1 || R_MaskBit(visibleBits, i)) && R_SunLikeLight(view, i))
        R_SetMaskBit(view->sunLikeMask, i);
    }
  }

  view->shadowCount = 0;
  for (uint32_t k = 0; k < s->count; k++) {
    const GfxShadowSelectEntry& e = s->entries[k];
    // Entries outlive the frame they were chosen in, so each index is checked against this view's
    // light list before use.
    if (e.light >= view->lightCount || !view->lights[e.light].entityLists) continue;
    view->shadows[view->shadowCount++] = e;
    if (view->sceneView) R_AddSpotShadow(view->sceneView, &view->lights[e.light], e.light, e.fade);
    R_SetMaskBit(view->shadowedMask, e.light);
  }
}

// Clears the previous visibility and the clock too, so the next lights chosen start at full
// strength instead of fading in.
void R_ResetShadowSelection(uint32_t localClient) {
  s_selection[localClient % GFX_MAX_LOCAL_CLIENTS] = {};
}

const GfxShadowSelection* R_GetShadowSelection(uint32_t localClient) {
  return &s_selection[localClient % GFX_MAX_LOCAL_CLIENTS];
}

// Writes the direction (from the point to the light) and colour only when it returns
// GFX_MODEL_LIGHT_LIT. Closer than 0.001 the direction cannot be normalised reliably, which has
// its own result.
int R_ModelLightAtPoint(const GfxLight* light, const float* point, float* outDirection, float* outColour) {
  float d[3];
  Vec3_Sub(light->origin, point, d);
  const float distSq = Vec3_LengthSquared(d);
  if (distSq > light->radius * light->radius) return GFX_MODEL_LIGHT_NONE;
  const float dist = std::sqrt(distSq);
  if (dist < R_MODEL_LIGHT_MIN_DISTANCE) return GFX_MODEL_LIGHT_AT_LIGHT;
  float dir[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
  float cone = 1.0f;
  if (light->type == GFX_LIGHT_SPOT) {
    cone = R_SpotConeFactor(light, Vec3_Dot(dir, light->dir));
    if (cone == 0.0f) return GFX_MODEL_LIGHT_NONE;
  }
  const float f = R_DynamicLightFalloff(light, dist) * cone;
  for (int k = 0; k < 3; k++) {
    outDirection[k] = dir[k];
    outColour[k] = light->color[k] * f;
  }
  return GFX_MODEL_LIGHT_LIT;
}

void R_SetCubeFaceAxes(GfxCubeFaceAxes* record, int face, int width, int border) {
  static constexpr float kAxes[7][3][3] = {
      {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},   // any other face
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},    // 1
      {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},  // 2
      {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},   // 3: as any other
      {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},   // 4
      {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},   // 5
      {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},   // 6
  };
  // The border is added on both sides: width 256 and border 4 give size 264 and scale 1.03125. The
  // size is stored in 16 bits, and a width of 0 gives scale 0 instead of a division by zero.
  const int size = width + 2 * border;
  record->size[0] = record->size[1] = static_cast<uint16_t>(size);
  record->scale[0] = record->scale[1] = width ? static_cast<float>(size) / static_cast<float>(width) : 0.0f;
  record->zero[0] = record->zero[1] = 0;
  std::memcpy(record->axes, kAxes[face >= 1 && face <= 6 ? face : 0], sizeof(record->axes));
}

namespace {

// Borrowed, not copied: the world must outlive its use here. Null means no world, and the queries
// then answer 0 or false.
const GfxPrimaryLightWorld* s_primaryWorld;

// State 0 belongs to every lighting state; another value counts only while it is the active one.
bool R_LightInState(const GfxPrimaryLightWorld* w, uint32_t i) {
  const uint8_t state = w->lightingStates ? w->lightingStates[i] : 0;
  return state == 0 || state == w->activeLightingState;
}

// Outside every bounding volume (a light without volumes has none to be outside of).
bool R_OutsideLightVolumes(const GfxPrimaryLightWorld* w, uint32_t i, const float* centre, const float* halfSize) {
  const uint32_t n = w->volumeCounts ? w->volumeCounts[i] : 0;
  if (n == 0) return false;
  const GfxLight& l = w->lights[i];
  const float rel[3] = {centre[0] - l.origin[0], centre[1] - l.origin[1], centre[2] - l.origin[2]};
  for (uint32_t v = 0; v < n; v++)
    if (!R_BoxOutsideKDop(&w->volumes[i][v], rel, halfSize)) return false;
  return true;
}

// A negative cosOuter is an opening of more than 180 degrees; such a spot light is tested by
// radius and volumes only.
bool R_IsConeLight(const GfxLight& l) { return l.type == GFX_LIGHT_SPOT && l.cosOuter >= 0.0f; }

bool R_BoxOutsideLight(const GfxLight& l, const float* centre, const float* halfSize) {
  float d2 = 0.0f;
  for (int k = 0; k < 3; k++) {
    // The gap between light and box along one axis, 0 where they overlap. A centre 10 away with
    // half size 4 leaves 6, and 36 is more than a radius of 5 squared, so the box is outside.
    const float out = std::max(std::fabs(centre[k] - l.origin[k]) - halfSize[k], 0.0f);
    d2 += out * out;
  }
  if (d2 > l.radius * l.radius) return true;
  if (!R_IsConeLight(l)) return false;
  MathBox box;
  for (int k = 0; k < 3; k++) {
    box.centre[k] = centre[k];
    box.halfSize[k] = halfSize[k];
  }
  return Math_BoxOutsideCone(l.origin, l.dir, l.cosOuter, &box);
}

bool R_SphereOutsideLight(const GfxLight& l, const float* centre, float radius) {
  float d[3];
  Vec3_Sub(centre, l.origin, d);
  const float reach = l.radius + radius;
  if (Vec3_LengthSquared(d) > reach * reach) return true;
  return R_IsConeLight(l) && Math_ConeCullsSphere(l.origin, l.dir, l.cosOuter, centre, radius);
}

// Negative or zero inside the cone.
float R_PointConeMeasure(const GfxLight& l, const float* point) {
  float d[3];
  Vec3_Sub(point, l.origin, d);
  // With dir (0, 0, 1) and cosOuter 0.5, a point 10 below the light gives 5 - 10 = -5, inside; one
  // 10 to the side gives 5 + 0, outside.
  return l.cosOuter * std::sqrt(Vec3_LengthSquared(d)) + Vec3_Dot(d, l.dir);
}

// The set of the lights that reach, in index order; `undecided` when more than a set can hold
// reach or the registry has no set of them.
template <typename Reaches>
uint32_t R_LightSetOf(const GfxPrimaryLightWorld* w, Reaches reaches, bool* undecided) {
  uint16_t found[R_LIGHT_SET_MAX_LIGHTS];
  int count = 0;
  *undecided = false;
  // Starts behind index 0 and the suns. Rising order matters, because the registry looks up sorted
  // lists.
  for (uint32_t i = w->sunCount + 1; i < w->count; i++) {
    if (!R_LightInState(w, i) || !reaches(i)) continue;
    if (count == R_LIGHT_SET_MAX_LIGHTS) {
      *undecided = true;
      return 0;
    }
    found[count++] = static_cast<uint16_t>(i);
  }
  if (count == 0) return 0;
  // No lights at all is a decided 0, returned above; a 0 from the registry is undecided, and lets
  // box and sphere queries try again with their centre.
  const uint32_t set = R_LookupSortedLightSet(count, found);
  *undecided = set == 0;
  return set;
}

}  // namespace


bool R_IsPrimaryLightIndex(uint32_t index) { return s_primaryWorld && index < s_primaryWorld->count; }

// Strict because a point exactly at the radius is not reached, while box and sphere tests count
// touching as reached. There is no further fallback: an undecided set gives 0.
uint32_t R_GetPrimaryLightsForPointStrict(const float* point) {
  const GfxPrimaryLightWorld* w = s_primaryWorld;
  if (!w) return 0;
  const float zero[3] = {0, 0, 0};
  bool undecided;
  return R_LightSetOf(
      w,
      [&](uint32_t i) {
        const GfxLight& l = w->lights[i];
        float d[3];
        Vec3_Sub(point, l.origin, d);
        if (Vec3_LengthSquared(d) >= l.radius * l.radius) return false;
        if (R_IsConeLight(l) && R_PointConeMeasure(l, point) > 0.0f) return false;
        return !R_OutsideLightVolumes(w, i, point, zero);
      },
      &undecided);
}

uint32_t R_GetPrimaryLightsForBox(const float* centre, const float* halfSize) {
  const GfxPrimaryLightWorld* w = s_primaryWorld;
  if (!w) return 0;
  bool undecided;
  const uint32_t set = R_LightSetOf(
      w,
      [&](uint32_t i) {
        return !R_BoxOutsideLight(w->lights[i], centre, halfSize) && !R_OutsideLightVolumes(w, i, centre, halfSize);
      },
      &undecided);
  // The centre alone is usually reached by fewer lights than the whole box, so a set may exist for
  // it.
  return undecided ? R_GetPrimaryLightsForPointStrict(centre) : set;
}

uint32_t R_GetPrimaryLightsForSphere(const float* centre, float radius) {
  const GfxPrimaryLightWorld* w = s_primaryWorld;
  if (!w) return 0;
  // The volumes are tested with the box that holds the sphere.
  const float halfSize[3] = {radius, radius, radius};
  bool undecided;
  const uint32_t set = R_LightSetOf(
      w,
      [&](uint32_t i) {
        return !R_SphereOutsideLight(w->lights[i], centre, radius) && !R_OutsideLightVolumes(w, i, centre, halfSize);
      },
      &undecided);
  return undecided ? R_GetPrimaryLightsForPointStrict(centre) : set;
}

namespace {

// The widest row fits at least once, so no row reaches past its pool.
static_assert(GFX_LIGHT_ROW_POOL_WORDS >= GFX_LIGHT_ROW_WORDS);

struct LightRows {
  // One pool for each kind, cut into rows of RowWords() words: with a width of 2, row 5 starts at
  // word 10.
  uint32_t rows[GFX_LIGHT_ROW_KINDS][GFX_LIGHT_ROW_POOL_WORDS];
  uint16_t sets[GFX_LIGHT_ROW_KINDS][GFX_LIGHT_ROW_POOL_WORDS];  // a row is at least a word
  uint32_t rowWords;  // the world's row width; 0 before any world
  // These rows have a fixed width, whatever the world, and so need no clearing when the row width
  // changes.
  uint32_t viewModelRows[GFX_MAX_LOCAL_CLIENTS][GFX_VIEW_MODEL_ROWS][GFX_LIGHT_ROW_WORDS];
  const GfxLight* viewLights;  // the current view's light list
  uint32_t viewLightCount;
};
LightRows s_rows;

// Before any world the widest row is assumed, which gives the smallest capacity.
uint32_t RowWords() { return s_rows.rowWords ? s_rows.rowWords : GFX_LIGHT_ROW_WORDS; }

// The range check for all object rows: null for an unknown kind or a number past the current
// capacity.
uint32_t* R_Row(uint32_t kind, uint32_t number) {
  if (kind >= GFX_LIGHT_ROW_KINDS || number >= R_LightRowCapacity()) return nullptr;
  return s_rows.rows[kind] + size_t{number} * RowWords();
}

template <typename Reaches>
uint32_t* R_UpdateRow(uint32_t kind, uint32_t number, Reaches reaches) {
  uint32_t* row = R_Row(kind, number);
  if (!row) return nullptr;
  std::memset(row, 0, RowWords() * sizeof(uint32_t));
  const GfxPrimaryLightWorld* w = s_primaryWorld;
  if (!w) return row;
  // Lights past the row's last bit are left out, so a write stays inside the row.
  const uint32_t end = std::min<uint32_t>(w->count, w->sunCount + 1 + RowWords() * 32);
  for (uint32_t i = w->sunCount + 1; i < end; i++) {
    if (!R_LightInState(w, i) || !reaches(i)) continue;
    // Bits are counted from the first light after the suns. With one sun, light 35 is bit 33: word
    // 1, bit 1.
    const uint32_t j = i - w->sunCount - 1;
    row[j >> 5] |= 1u << (j & 31);
  }
  return row;
}

// The reverse of the numbering in R_UpdateRow. Index 0, the suns and indices outside the world or
// the row give false.
bool R_RowBit(const uint32_t* row, uint32_t light, uint32_t words) {
  const GfxPrimaryLightWorld* w = s_primaryWorld;
  if (!row || !w || light <= w->sunCount || light >= w->count) return false;
  const uint32_t j = light - w->sunCount - 1;
  return j < words * 32 && ((row[j >> 5] >> (j & 31)) & 1u);
}

}  // namespace

// Updates the bits only; the light set stored for the object stays as it was.
void R_UpdateLightRowForBox(uint32_t kind, uint32_t number, const float* centre, const float* halfSize) {
  R_UpdateLightRowAndSet(kind, number, centre, halfSize, false);
}

void R_UpdateLightRowForSphere(uint32_t kind, uint32_t number, const float* centre, float radius) {
  const float halfSize[3] = {radius, radius, radius};
  R_UpdateRow(kind, number, [&](uint32_t i) {
    return !R_SphereOutsideLight(s_primaryWorld->lights[i], centre, radius) &&
           !R_OutsideLightVolumes(s_primaryWorld, i, centre, halfSize);
  });
}

void R_UpdateEntityLighting(int, int entityNum, const float* position, float radius) {
  // Checked before the cast, which would turn a negative number into a huge row number.
  if (entityNum < 0) return;
  R_UpdateLightRowForSphere(GFX_LIGHT_ROW_ENTITY, static_cast<uint32_t>(entityNum), position, radius);
}

const uint32_t* R_UpdateLightRowAndSet(uint32_t kind, uint32_t number, const float* centre, const float* halfSize,
                                       bool pickSet) {
  uint32_t* row = R_UpdateRow(kind, number, [&](uint32_t i) {
    return !R_BoxOutsideLight(s_primaryWorld->lights[i], centre, halfSize) &&
           !R_OutsideLightVolumes(s_primaryWorld, i, centre, halfSize);
  });
  if (!row || !pickSet) return row;
  uint16_t first[R_LIGHT_SET_MAX_LIGHTS];
  int count = 0;
  const uint32_t base = s_primaryWorld ? s_primaryWorld->sunCount + 1 : 0;
  // Reads the row back as light indices, lowest first, up to the most a set can hold.
  for (uint32_t j = 0; j < RowWords() * 32 && count < R_LIGHT_SET_MAX_LIGHTS; j++)
    if ((row[j >> 5] >> (j & 31)) & 1u) first[count++] = static_cast<uint16_t>(base + j);
  uint32_t set = 0;
  // Shortens the list from its end until the registry knows it: lights 4, 7, 9 are tried as {4, 7,
  // 9}, {4, 7}, then {4}. If none is known the set is 0.
  for (int n = count; n > 0 && !set; n--) set = R_LookupSortedLightSet(n, first);
  s_rows.sets[kind][number] = static_cast<uint16_t>(set);
  return row;
}

void R_SetPrimaryLightWorld(const GfxPrimaryLightWorld* world) {
  s_primaryWorld = world;
  // Rows are as wide as this world's lights. Rows of another width would be read across their
  // objects: cleared. The same width keeps them (a renderer restart reloads the same world, and
  // a new map's objects are linked again).
  const uint32_t lights = world && world->count > world->sunCount + 1 ? world->count - world->sunCount - 1 : 0;
  // Rounds up to whole words, so 70 lights take 3. A world without such lights still gets one
  // word, since 0 is kept for no world.
  const uint32_t words = world ? std::clamp<uint32_t>((lights + 31) / 32, 1, GFX_LIGHT_ROW_WORDS) : 0;
  // No world counts as the full width, as in RowWords(), so going from none to a full-width world
  // clears nothing.
  if (RowWords() != (words ? words : GFX_LIGHT_ROW_WORDS)) {
    std::memset(s_rows.rows, 0, sizeof(s_rows.rows));
    std::memset(s_rows.sets, 0, sizeof(s_rows.sets));
  }
  s_rows.rowWords = words;
}

uint32_t R_LightRowWords() { return RowWords(); }

// Depends on the current world: narrower rows mean more of them, so a number valid in one world
// can be out of range in another.
uint32_t R_LightRowCapacity() { return GFX_LIGHT_ROW_POOL_WORDS / RowWords(); }

uint16_t R_GetObjectLightSet(uint32_t kind, uint32_t number) {
  // The row is looked up only as a range check.
  return R_Row(kind, number) ? s_rows.sets[kind][number] : 0;
}

// Leaves the stored light set alone and ignores a number out of range.
void R_ClearLightRow(uint32_t kind, uint32_t number) {
  if (uint32_t* row = R_Row(kind, number)) std::memset(row, 0, RowWords() * sizeof(uint32_t));
}

void R_ClearViewModelLightRow(uint32_t localClient, uint32_t number) {
  if (localClient >= GFX_MAX_LOCAL_CLIENTS || number >= GFX_VIEW_MODEL_ROWS) return;
  std::memset(s_rows.viewModelRows[localClient][number], 0, sizeof(s_rows.viewModelRows[0][0]));
}

bool R_LightRowBit(uint32_t kind, uint32_t number, uint32_t light) {
  return R_RowBit(R_Row(kind, number), light, RowWords());
}

// Keeps the pointer, not a copy, and applies to all later R_ObjectTouchesViewLight calls until it
// is set again.
void R_SetCurrentViewLights(const GfxLight* lights, uint32_t count) {
  s_rows.viewLights = lights;
  s_rows.viewLightCount = count;
}

bool R_ObjectTouchesViewLight(uint32_t kind, uint32_t number) {
  const uint32_t* row = R_Row(kind, number);
  const GfxPrimaryLightWorld* w = s_primaryWorld;
  if (!row || !w || !s_rows.viewLights) return false;
  // The view's list holds the world's lights at their own indices below the world's count.
  const uint32_t end = std::min(s_rows.viewLightCount, w->count);
  for (uint32_t i = w->sunCount + 1; i < end; i++)
    if (R_RowBit(row, i, RowWords())) return true;
  return false;
}

bool R_ViewModelLightRowBit(uint32_t localClient, uint32_t number, uint32_t light) {
  if (localClient >= GFX_MAX_LOCAL_CLIENTS || number >= GFX_VIEW_MODEL_ROWS) return false;
  return R_RowBit(s_rows.viewModelRows[localClient][number], light, GFX_LIGHT_ROW_WORDS);
}

// Must run before scene views are selected: until then the settings are null and the selection
// returns early.
void R_RegisterShadowSelectionDvars() {
  ShadowSelectDvars& d = s_selectDvars;
  d.enabled = Dvar_RegisterBool(Dvar_HashName("r_lightShadowSelect"), "r_lightShadowSelect", true, 0);
  d.minScore = Dvar_RegisterFloat(Dvar_HashName("r_lightShadowMinScore"), "r_lightShadowMinScore", 0.0f, 0.0f, FLT_MAX, 0);
  d.preferredBoost =
      Dvar_RegisterFloat(Dvar_HashName("r_lightShadowPreferredBoost"), "r_lightShadowPreferredBoost", 2.0f, 0.0f, 1000.0f, 0);
  d.reachExponent =
      Dvar_RegisterFloat(Dvar_HashName("r_lightShadowReachExponent"), "r_lightShadowReachExponent", 1.0f, 0.0f, 8.0f, 0);
  // The minimum of 0.001 keeps the division by the fade time away from zero.
  d.fadeTime = Dvar_RegisterFloat(Dvar_HashName("r_lightShadowFadeTime"), "r_lightShadowFadeTime", 0.5f, 0.001f, 60.0f, 0);
  d.maxShadows = Dvar_RegisterInt(Dvar_HashName("r_lightShadowMax"), "r_lightShadowMax", GFX_MAX_VIEW_SHADOWED_LIGHTS, 0,
                                  GFX_MAX_SHADOW_SELECTION, 0);
  d.cull = Dvar_RegisterBool(Dvar_HashName("r_lightShadowCull"), "r_lightShadowCull", true, 0);
}

void R_SelectSceneViewShadowedLights(const GfxSceneView* view, int32_t time, GfxBackEndData* frame) {
  const GfxPrimaryLightWorld* world = R_GetWorldPrimaryLights();
  const GfxSceneWorld* scene = R_GetSceneWorld();
  const ShadowSelectDvars& d = s_selectDvars;
  // An early return leaves the frame's light mask and the kept selection unchanged.
  if (!frame || !d.enabled || !Dvar_GetBool(d.enabled) || view->viewIndex >= GFX_PRIMARY_LIGHT_RESULT_VIEWS) return;
  const uint32_t* visible = R_GetVisibleLightBits(view->viewIndex);
  const uint32_t* preferred = R_GetShadowedLightBits(view->viewIndex);
  if (!visible || !preferred) return;
  GfxShadowSelectView v = {};
  v.localClient = view->localClient;
  v.time = time;
  Vec3_Copy(view->viewParms.parms.origin, v.origin);
  Vec3_Copy(view->viewParms.parms.axis[0], v.forward);
  v.sunMode = view->sunShadowMode;
  v.lightCount = std::min<uint32_t>(frame->primaryLightCount, GFX_MAX_PRIMARY_LIGHTS);
  // The frame's sun, its direction override applied.
  Vec3_Copy(R_GetFrameSun()->dir, v.sunDirection);
  v.cullRadiusFactor = 1.0f;
  v.maxShadows = GFX_MAX_VIEW_SHADOWED_LIGHTS;
  v.scoreDistance = R_GetSceneLists()->lightScoreDistance;
  v.scoreBackOff = R_GetSceneLists()->lightScoreBackOff;
  v.sceneView = view;
  // The frame's copies of the primary lights head every view's light list: the shadows set
  // here are the list's.
  v.lights = frame->primaryLights;
  // The scene's counts are the loaded world's.
  v.sunLightCount = std::min(scene->sunLightCount, v.lightCount);
  v.primaryLightCount = std::min(scene->primaryLightCount, v.lightCount);
  v.volumes = world ? world->volumes : nullptr;
  v.volumeCounts = world ? world->volumeCounts : nullptr;
  // Both results share one mask. They do not collide, since suns sit at the lowest indices and
  // shadow candidates come after them.
  v.sunLikeMask = frame->lightMask;
  v.shadowedMask = frame->lightMask;
  const GfxShadowSelectSettings settings = {Dvar_GetFloat(d.minScore),      Dvar_GetFloat(d.preferredBoost),
                                            Dvar_GetFloat(d.reachExponent), Dvar_GetFloat(d.fadeTime),
                                            static_cast<uint32_t>(Dvar_GetInt(d.maxShadows)), Dvar_GetBool(d.cull)};
  R_SelectShadowedLights(visible, preferred, &v, &settings);
}
