/*
 * Chooses which of the scene's added spot and omni lights count, and lists per view the world
 * surfaces, static models and entities they touch. The added lights sit in one shared record; each
 * scene view has its own light list and slots, and slot i goes with list entry firstDynamic + i.
 * So order matters: R_BeginViewDynamicLights places the primary lights, R_AddSceneSpotLightsToView
 * appends the spots, then R_GatherDynamicLights appends the omnis. The culling and entity passes
 * fill the slots, and R_SetupDynamicLightViews turns them into draw records last. Effects sample a
 * separate list made by R_GatherEffectLights.
 */
#include "render/frontend/r_dlight.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "core/config/dvar.h"
#include "core/math/math_vector.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "fx/fx_sight.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_light_grid.h"
#include "render/draw/r_sort.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_ent_surfs.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_scene_vis.h"
#include "render/frontend/r_smodel_passes.h"
#include "render/frontend/r_smodel_select.h"
#include "render/frontend/r_sphere_query.h"
#include "render/frontend/r_warnings.h"

namespace {

constexpr int R_WARN_DLIGHT_SMODELS = 16;
constexpr int R_WARN_DOPL_LIMIT = 114;
constexpr float R_EFFECT_DLIGHT_SHARE = 0.25f;
// A light nearer than this is skipped when effects sample lighting, which keeps the division by
// the distance away from zero.
constexpr float R_DLIGHT_MIN_DISTANCE = 0.001f;
// The effects' light scale: the reciprocal of the light factor they sample the grid with.
constexpr float R_EFFECT_DLIGHT_SCALE = 1000.0f;

struct DynamicLightGlobals {
  GfxAddedLights added;
  const GfxLightDef* defaultDef;
  uint32_t worldPrimaryLights;
};

// Each scene view's light list and dynamic-light slots.
struct ViewDynamicLights {
  GfxViewLightList list;
  GfxDynamicLightSlot slots[GFX_MAX_DYNAMIC_LIGHTS];
  GfxDynamicLightView view;
};
// Static storage, so the views handed out as pointers stay valid; a view's contents are replaced
// when R_BeginViewDynamicLights runs again for the same index.
ViewDynamicLights s_viewLights[GFX_MAX_SCENE_VIEWS];
DynamicLightGlobals s_dl;

// The sphere query's candidate bits: views run their light passes on their own threads.
constexpr uint32_t R_DLIGHT_MAX_ITEMS = 0x10000;  // surfaces and models are listed as u16
thread_local uint32_t t_surfaceBits[R_DLIGHT_MAX_ITEMS / 32];
thread_local uint32_t t_staticModelBits[R_DLIGHT_MAX_ITEMS / 32];

float R_DistSq(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// a is more important than b: spot lights first, then the smaller distance for the radius.
bool R_DynamicLightBefore(const GfxLight* a, const GfxLight* b, const float* origin) {
  if (a->type != b->type) return a->type == GFX_LIGHT_SPOT;
  // Compares distance over radius, squared and cross-multiplied so that a zero radius divides
  // nothing. A light 100 away with radius 200 (0.5) goes before one 60 away with radius 100 (0.6):
  // 1.0e8 <= 1.44e8. Ties are true both ways, so this is no strict ordering and must not be passed
  // to std::sort.
  return R_DistSq(a->origin, origin) * (b->radius * b->radius) <= R_DistSq(b->origin, origin) * (a->radius * a->radius);
}

// Moves the `keep` most important lights to the front, in no order.
void R_SelectDynamicLights(const GfxLight** lights, int count, int keep, const float* origin) {
  int lo = 0, hi = count;
  // A quickselect: whatever lies before lo ranks ahead of the range [lo, hi), and whatever lies
  // from hi on ranks behind it, so each round only has to partition the range that still contains
  // the cut.
  while (hi - lo > 1) {
    const GfxLight* pivot = lights[lo];
    int p = lo;
    for (int i = lo + 1; i < hi; i++) {
      if (R_DynamicLightBefore(lights[i], pivot, origin)) std::swap(lights[++p], lights[i]);
    }
    // The swaps left the pivot at lo and the lights that go before it in lo + 1 to p; this puts
    // the pivot at its final rank p.
    std::swap(lights[lo], lights[p]);
    // The cut falls just before or just after the pivot, so the first `keep` entries are already
    // the right set and their inner order does not matter.
    if (p == keep || p + 1 == keep) return;
    if (p < keep) {
      lo = p + 1;
    } else {
      hi = p;
    }
  }
}

// Steps 1 and 2 of the gathering: the candidates, the most important `budget` first.
int R_CollectDynamicLights(const GfxLight** out) {
  // The caller's array must have room for all added spots and omnis, since the list is cut to the
  // budget only after it is filled.
  const GfxAddedLights& a = s_dl.added;
  int count = 0;
  for (uint32_t i = 0; i < a.spotCount; i++) {
    if (!a.spotSkip[i]) out[count++] = &a.spots[i];
  }
  for (uint32_t i = 0; i < a.omniCount; i++) {
    if (!a.omniSkip[i]) out[count++] = &a.omnis[i];
  }
  // The budget comes from settings and may be negative or larger than the slot array; the clamp
  // turns these into no lights and full slots.
  const int budget = std::clamp(a.budget, 0, GFX_MAX_DYNAMIC_LIGHTS);
  if (count > budget) {
    R_SelectDynamicLights(out, count, budget, a.sceneOrigin);
    count = budget;
    // Back in the order added, spots first (their records come first): slot i is then the
    // view's i-th dynamic light, the spots having joined the list before the gathering.
    std::sort(out, out + count, std::less<const GfxLight*>());
  }
  return count;
}

void R_SpotAxes(const float* dir, float* u, float* w) {
  // Takes the axis on which dir has its smallest component, so the cross product cannot vanish for
  // a unit direction. For dir (0, 0, -1) that is x, which makes the light's two side axes lie
  // along y and x.
  int e = std::fabs(dir[0]) > std::fabs(dir[1]) ? 1 : 0;
  if (std::fabs(dir[e]) > std::fabs(dir[2])) e = 2;
  float axis[3] = {0, 0, 0};
  axis[e] = 1;
  Vec3_Cross(dir, axis, w);
  Math_NormalizeVec3(w);
  Vec3_Cross(w, dir, u);
  Math_NormalizeVec3(u);
}

void R_SetPlane(float* plane, const float* n, const float* through) {
  plane[0] = n[0];
  plane[1] = n[1];
  plane[2] = n[2];
  // The plane is n·x + w, zero at the given point and positive on the side the normal points to.
  // The tests below treat positive as outside.
  plane[3] = -Vec3_Dot(n, through);
}

// A null set counts as all bits set, so a view without visibility data rejects nothing. Bits run
// from the most significant down: item 33 is mask 0x40000000 of word 1.
bool R_BitSet(const uint32_t* bits, uint32_t i) { return !bits || (bits[i >> 5] & (0x80000000u >> (i & 31))); }

struct LightCullContext {
  const GfxDynamicLightView* view;
  // Points to six planes of four floats, as R_SpotLightPlanes writes them.
  const float* planes;  // null: an omni light
  // Lets static models outside the view's visible set be lit; the surface filters do not look at
  // it.
  bool anyVisibility;
};

// Callers read six floats from here, so the record must keep its half sizes directly after its
// centre.
const float* R_SurfaceBox(uint32_t surface) { return R_GetWorldVisData()->surfaceBoxes[surface].centre; }

int R_AcceptLitSurface(uint32_t surface, void* ctx) {
  const auto* c = static_cast<const LightCullContext*>(ctx);
  if (!R_BitSet(c->view->visibleSurfaces, surface)) return 0;
  return !c->planes || R_BoxInPlanes(c->planes, R_SurfaceBox(surface));
}
int R_AcceptCasterSurface(uint32_t surface, void* ctx) {
  // Leaves out the visible set on purpose of shadows: a surface the view does not see can still
  // throw one into it. There is no null test for the planes, so this filter is for spot lights
  // alone.
  return R_BoxInPlanes(static_cast<const LightCullContext*>(ctx)->planes, R_SurfaceBox(surface));
}
int R_AcceptLitStaticModel(uint32_t model, void* ctx) {
  const auto* c = static_cast<const LightCullContext*>(ctx);
  if (!c->anyVisibility && !R_BitSet(c->view->visibleStaticModels, model)) return 0;
  return !c->planes || R_BoxInPlanes(c->planes, R_GetWorldVisData()->staticModelBoxes[model].centre);
}

// Lists surfaces into a slot list; a full list drops the rest with the light's warning.
uint32_t R_ListLightSurfaces(const GfxSphere* sphere, R_SurfaceSphereFilter accept, LightCullContext* ctx,
                             uint16_t* out, const GfxLight* light) {
  // One more than the limit shows that the light reached past it.
  static thread_local uint16_t scratch[GFX_DLIGHT_SURF_LIMIT + 1];
  const int n = R_SurfacesInSphere(sphere, t_surfaceBits, accept, ctx, scratch, GFX_DLIGHT_SURF_LIMIT + 1);
  if (n > GFX_DLIGHT_SURF_LIMIT) {
    R_WarnRateLimited(light->type == GFX_LIGHT_SPOT ? R_WARN_SPOT_SURF_LIST_FULL : R_WARN_OMNI_SURF_LIST_FULL,
                      GFX_DLIGHT_SURF_LIMIT, light->origin[0], light->origin[1], light->origin[2]);
  }
  // The extra entry served only to detect the overflow and must not be copied, as the slot's list
  // ends at the limit.
  const int kept = std::min(n, GFX_DLIGHT_SURF_LIMIT);
  std::memcpy(out, scratch, kept * sizeof(uint16_t));
  return static_cast<uint32_t>(kept);
}

// A list of surface numbers as the stream builder takes it: the world's surface records.
uint32_t R_LightSurfaceRecords(const GfxBspWorld* world, const uint16_t* list, uint32_t count,
                               const GfxBspSurface** out) {
  uint32_t n = 0;
  for (uint32_t k = 0; k < count; k++)
    if (list[k] < world->surfaceCount) out[n++] = &world->surfaces[list[k]];
  return n;
}

// The light's world surfaces as draw streams: while distance sorting is on, in the sorted form.
void R_AddLightSurfaceStream(const GfxDynamicLightView* view, const uint16_t* list, uint32_t count, uint32_t request,
                             GfxBspStreamOutput* out) {
  *out = {};
  const GfxBspView* bsp = R_GetSceneBspView(view->viewIndex);
  // The output was emptied first, so an absent world or an empty list yields an empty stream. The
  // caster list of a light without casters takes this way out.
  if (!bsp || !bsp->world || !bsp->world->surfaces || !count) return;
  static thread_local const GfxBspSurface* records[GFX_DLIGHT_SURF_LIMIT];
  const uint32_t n = R_LightSurfaceRecords(bsp->world, list, std::min<uint32_t>(count, GFX_DLIGHT_SURF_LIMIT), records);
  if (Dvar_GetBoolByHash(R_DVAR_HASH_BSP_DISTANCE_SORT)) {
    R_AddBspDynLightSurfacesSorted(bsp->world, records, n, request, out);
  } else {
    R_AddBspDynLightSurfaces(bsp->world, records, n, request, out);
  }
  // The light's list draws the stream as it stands.
  R_CloseUpBspStreamKeys(out);
}

// Fills one slot's world part: the lit surfaces, the shadow casters, their streams and the static
// models. Candidates come from the cells around the light's sphere, then the filters narrow them
// by visibility and, for a spot, by its planes. Entity lists are left alone here; another pass
// resets and fills them.
void R_CullWorldForLight(const GfxDynamicLightView* view, const GfxLight* light, int slotIndex) {
  GfxDynamicLightSlot& slot = view->slots[slotIndex];
  // Everything is cleared before the first return below, so a light that is given up early leaves
  // an empty slot and not the lists of an earlier frame.
  slot.litCount = slot.casterCount = slot.staticModelCount = 0;
  slot.litStream = slot.casterStream = {};
  for (GfxStaticModelListOutput& o : slot.staticModelLit) o = {};
  for (GfxStaticModelListOutput& o : slot.staticModelCasters) o = {};
  const bool spot = light->type == GFX_LIGHT_SPOT;
  float planes[24];
  // Holds centre, radius and squared radius. An omni uses its own values; a spot replaces them
  // with the tighter sphere around its cone.
  float sphere[5] = {light->origin[0], light->origin[1], light->origin[2], light->radius, light->radius * light->radius};
  if (spot) {
    R_SpotLightPlanes(light, planes);
    R_SpotLightBoundingSphere(light, sphere);
  }
  const GfxWorldVisData* vis = R_GetWorldVisData();
  // The candidate bits have room for 0x10000 items and the slot lists store 16-bit numbers, so a
  // larger world gets no lists at all.
  if (!vis || vis->surfaceCount > R_DLIGHT_MAX_ITEMS || vis->staticModelIndexCount > R_DLIGHT_MAX_ITEMS) return;
  CellSphereQuery query = {t_staticModelBits, t_surfaceBits, {sphere[0], sphere[1], sphere[2]}, sphere[3],
                           sphere[4], {}};
  // Must come before the surface and static-model queries, which go through the candidate bits
  // this call is given.
  R_FindCellsInSphere(&query);
  // This sphere carries the squared radius, not the radius.
  const GfxSphere box = {{sphere[0], sphere[1], sphere[2]}, sphere[4]};
  const bool anyVisibility = Dvar_GetBoolByHash(R_DVAR_HASH_DLIGHT_SMODELS_UNSEEN);
  LightCullContext ctx = {view, spot ? planes : nullptr, anyVisibility};
  slot.litCount = R_ListLightSurfaces(&box, R_AcceptLitSurface, &ctx, slot.lit, light);
  const bool hasShadow = spot && light->spotShadowIndex >= 0;
  // Casters need a spot light with a shadow index as well as the setting; an omni never gets a
  // caster list here.
  const bool casters = hasShadow && Dvar_GetBoolByHash(R_DVAR_HASH_SPOT_SHADOW_CASTERS);
  if (casters) {
    slot.casterCount = R_ListLightSurfaces(&box, R_AcceptCasterSurface, &ctx, slot.casters, light);
  }
  R_AddLightSurfaceStream(view, slot.lit, slot.litCount, GFX_DLIGHT_LIT_STREAM_REQUEST, &slot.litStream);
  R_AddLightSurfaceStream(view, slot.casters, slot.casterCount, GFX_DLIGHT_CASTER_STREAM_REQUEST, &slot.casterStream);
  // The surface lists made above stay in place; such a light just gets no static models.
  if (light->shadowed && !hasShadow) return;  // a shadowed omni, or a spot whose shadow was not set up
  static thread_local const GfxStaticModelInst* models[GFX_DLIGHT_SMODEL_LIMIT];
  int counts[2] = {0, 0};
  R_StaticModelsInSphere(&box, t_staticModelBits, R_AcceptLitStaticModel, nullptr, &ctx, GFX_DLIGHT_SMODEL_LIMIT,
                         counts, models, nullptr, GFX_SMODEL_SPHERE_FIRST_LIST_ONLY);
  if (counts[0] == GFX_DLIGHT_SMODEL_LIMIT) R_WarnRateLimited(R_WARN_DLIGHT_SMODELS, GFX_DLIGHT_SMODEL_LIMIT);
  const GfxStaticModelInst* first = R_GetStaticModelWorld()->insts;
  // The query returns instance pointers; the slot stores their offsets from the first instance,
  // which is the number the stream code takes.
  for (int k = 0; k < counts[0]; k++) slot.staticModels[k] = static_cast<uint16_t>(models[k] - first);
  slot.staticModelCount = static_cast<uint32_t>(counts[0]);
  // The view's static-model record is set up with the scene; before that it has no distances.
  GfxStaticModelView* smodel = R_GetSceneStaticModelView(view->viewIndex);
  if (smodel && smodel->lod && slot.staticModelCount) {
    // The target names the light by its index in the view's list, not by its slot number, so
    // firstDynamic has to be added.
    const GfxStaticModelLightTarget target = {view->lights->firstDynamic + static_cast<uint32_t>(slotIndex),
                                              light->shadowed != 0, casters, slot.staticModelLit,
                                              casters ? slot.staticModelCasters : nullptr};
    R_AddStaticModelDynLight(smodel, &target, slot.staticModels, slot.staticModelCount);
  }
}

}  // namespace

float R_DynamicLightFalloff(const GfxLight* light, float d) {
  // Without the curve the light fades linearly: at distance 50 with radius 200 the factor is 0.75,
  // and from the radius on it is 0.
  if (!light->attenuationCurve) return 1.0f - std::clamp(d / light->radius, 0.0f, 1.0f);
  return R_LightAttenuationCurve(d, light->radius);
}

float R_SpotConeFactor(const GfxLight* light, float c) {
  // c is the cosine of the angle to the axis, so larger means nearer to the centre. The two tests
  // also cover equal inner and outer cosines, which would otherwise divide by zero below.
  if (c <= light->cosOuter) return 0.0f;
  if (c >= light->cosInner) return 1.0f;
  const float t = (c - light->cosOuter) / (light->cosInner - light->cosOuter);
  float f = 1.0f;
  // With cosines 0.8 outer and 0.9 inner, c = 0.85 gives t = 0.5, and an exponent of 2 gives 0.25.
  // An exponent of 0 leaves full strength right up to the outer edge.
  for (int k = 0; k < light->exponent; k++) f *= t;
  return f;
}

GfxAddedLights* R_GetAddedLights() { return &s_dl.added; }

// Empties the shared record for a new set of lights. The effect list goes too, because it holds
// pointers into the light arrays that are about to be refilled.
void R_ResetDynamicLights() {
  GfxAddedLights& a = s_dl.added;
  a.spotCount = a.omniCount = 0;
  std::memset(a.spotSkip, 0, sizeof(a.spotSkip));
  std::memset(a.omniSkip, 0, sizeof(a.omniSkip));
  a.effectLightCount = 0;
  // The lower of the two settings wins; the value is stored unclamped and R_CollectDynamicLights
  // limits it.
  a.budget = std::min(Dvar_GetIntByHash(R_DVAR_HASH_DLIGHT_LIMIT), Dvar_GetIntByHash(R_DVAR_HASH_DLIGHT_USER_LIMIT));
}

// Not created when missing: content without light definitions still starts, its lights without one.
void R_InitDynamicLights() {
  s_dl.defaultDef = static_cast<const GfxLightDef*>(DB_FindXAssetHeader(ASSET_TYPE_LIGHTDEF, "light_dynamic", 0));
}
void R_ShutdownDynamicLights() {}
const GfxLightDef* R_GetDefaultLightDef() { return s_dl.defaultDef; }

const GfxLightDef* R_FindLightDef(const char* name) {
  return static_cast<const GfxLightDef*>(DB_FindXAssetHeader(ASSET_TYPE_LIGHTDEF, name, 1));
}

float R_LightAttenuationCurve(float d, float radius) {
  const float r = std::max(radius, GFX_MIN_OMNI_RADIUS);
  const float invRSq = 1.0f / (r * r);
  // An inverse-square curve, shifted and rescaled to be 1 at the light and to reach 0 just inside
  // the radius. For a radius of 10 in force, distance 3 gives (0.1 - 0.01) / 0.99, about 0.09. The
  // clamp removes the negative values farther out.
  return std::clamp((1.0f / (d * d + 1.0f) - invRSq) / (1.0f - invRSq), 0.0f, 1.0f);
}

// Writes 24 floats: the near plane, four side planes and the far plane, with normals pointing
// outwards. The light shines along D, against its stored dir, which must have unit length. The
// sides form a square pyramid around the round cone, so its corners reach a little past the cone.
void R_SpotLightPlanes(const GfxLight* light, float* planes) {
  const float D[3] = {-light->dir[0], -light->dir[1], -light->dir[2]};
  const float c = light->cosOuter;
  const float s = std::sqrt(std::max(1.0f - c * c, 0.0f));
  float u[3], w[3];
  R_SpotAxes(light->dir, u, w);
  float p[3], n[3];
  Vec3_MA(light->origin, light->nearDist, D, p);
  const float back[3] = {-D[0], -D[1], -D[2]};
  R_SetPlane(planes, back, p);
  const float* sideAxes[4] = {u, w, u, w};
  for (int k = 0; k < 4; k++) {
    const float sign = k < 2 ? c : -c;
    // Tilts the side axis by the outer angle, so the plane holds the light's origin and touches
    // the cone. For cosOuter 0.8, s is 0.6 and a point t along the axis gets -0.6t, which is
    // inside.
    for (int a = 0; a < 3; a++) n[a] = sign * sideAxes[k][a] - s * D[a];
    R_SetPlane(planes + 4 * (1 + k), n, light->origin);
  }
  Vec3_MA(light->origin, light->nearDist + light->length, D, p);
  R_SetPlane(planes + 20, D, p);
}

// Bounds the cone between its near and far discs. Writes five floats: centre, radius and squared
// radius. The outer cosine and the length must be above zero, as both are divisors.
void R_SpotLightBoundingSphere(const GfxLight* light, float* sphere) {
  const float D[3] = {-light->dir[0], -light->dir[1], -light->dir[2]};
  const float c = light->cosOuter;
  const float tanOuter = std::sqrt(std::max(1.0f - c * c, 0.0f)) / c;
  const float len = light->length;
  const float r1 = light->nearDist * tanOuter, r2 = (light->nearDist + len) * tanOuter;
  // The distance from the near disc at which both rims are equally far from the centre. With
  // nearDist 0, length 100 and cosOuter 0.8, r2 is 75 and t = (56.25 + 100) / 2 = 78.125, which is
  // also the radius.
  const float t = ((r2 * r2 - r1 * r1) / len + len) * 0.5f;
  float a[3];
  Vec3_MA(light->origin, light->nearDist, D, a);
  float r;
  if (len > t) {
    Vec3_MA(a, t, D, sphere);
    r = std::sqrt(t * t + r1 * r1);
  } else {
    // For a wide cone the balanced centre would lie at or beyond the far disc; a sphere centred on
    // that disc with its own radius is then enough.
    Vec3_MA(a, len, D, sphere);
    r = r2;
  }
  sphere[3] = r;
  sphere[4] = r * r;
}

bool R_BoxInPlanes(const float* planes, const float* box) {
  for (int i = 0; i < 6; i++) {
    const float* p = planes + 4 * i;
    // The signed distance of the box corner deepest inside this plane. If even that is positive,
    // the whole box is outside. A box near an edge of the volume can pass without touching it, so
    // the test errs towards keeping.
    const float nearest = p[0] * box[0] + p[1] * box[1] + p[2] * box[2] + p[3] -
                          (std::fabs(p[0]) * box[3] + std::fabs(p[1]) * box[4] + std::fabs(p[2]) * box[5]);
    if (nearest > 0.0f) return false;
  }
  return true;
}

bool R_PointInPlanes(const float* planes, const float* point, float margin) {
  for (int i = 0; i < 6; i++) {
    const float* p = planes + 4 * i;
    // A positive margin moves the planes outwards and accepts points up to that far outside.
    if (p[0] * point[0] + p[1] * point[1] + p[2] * point[2] + p[3] - margin > 0.0f) return false;
  }
  return true;
}

// Stores a copy, so later changes to the caller's light do not reach the view. Returns its index,
// or -1 when the list is full.
int R_AddLightToView(GfxViewLightList* view, const GfxLight* light) {
  if (view->count >= GFX_MAX_VIEW_LIGHTS) return -1;
  const uint32_t index = view->count++;
  GfxLight& slot = view->lights[index];
  slot = *light;
  if (slot.shadowed) {
    if (view->shadowedCount < GFX_MAX_VIEW_SHADOWED_LIGHTS) {
      const uint32_t s = view->shadowedCount++;
      R_SpotLightPlanes(&slot, view->shadowPlanes[s]);
      R_SpotLightBoundingSphere(&slot, view->shadowSpheres[s]);
      view->shadowLights[s] = index;
    } else {
      R_WarnRateLimited(R_WARN_DOPL_LIMIT, GFX_MAX_VIEW_SHADOWED_LIGHTS);
      // Past the shadow limit the light stays in the list but loses its shadow in this view's
      // copy; the added light keeps its flag.
      slot.shadowed = 0;
    }
  }
  return static_cast<int>(index);
}

uint32_t R_GatherDynamicLights(GfxDynamicLightView* view) {
  // The selection measures importance from this origin, so it has to be set before the collecting
  // starts.
  std::memcpy(s_dl.added.sceneOrigin, view->origin, sizeof(view->origin));
  const GfxLight* kept[GFX_MAX_ADDED_SPOT_LIGHTS + GFX_MAX_ADDED_OMNI_LIGHTS];
  const int count = R_CollectDynamicLights(kept);
  for (int i = 0; i < count; i++) {
    // The spots joined the list earlier; appending them again would list them twice and push the
    // omnis off their slots. If the list is full the omni is dropped, and R_SlotLight later gives
    // null for its slot.
    if (kept[i]->type != GFX_LIGHT_SPOT) R_AddLightToView(view->lights, kept[i]);
    GfxDynamicLightSlot& slot = view->slots[i];
    slot.litCount = slot.casterCount = slot.staticModelCount = 0;
  }
  view->dynamicLightCount = static_cast<uint32_t>(count);
  return view->dynamicLightCount;
}

void R_GatherEffectLights() {
  const GfxLight* kept[GFX_MAX_ADDED_SPOT_LIGHTS + GFX_MAX_ADDED_OMNI_LIGHTS];
  const int count = std::min(R_CollectDynamicLights(kept), GFX_MAX_DYNAMIC_LIGHTS);
  // These are pointers into the added lights, not copies, and hold until the next reset. The
  // origin used for ranking is whatever the shared record contains at this time.
  std::copy(kept, kept + count, s_dl.added.effectLights);
  s_dl.added.effectLightCount = static_cast<uint32_t>(count);
}

// Adds to the colour passed in and does not clear it, so the caller must start it off.
void R_GetDynamicLightingAtPoint(const float* point, float scale, float* colour) {
  const GfxAddedLights& a = s_dl.added;
  for (uint32_t i = 0; i < a.effectLightCount; i++) {
    const GfxLight* light = a.effectLights[i];
    float toLight[3] = {light->origin[0] - point[0], light->origin[1] - point[1], light->origin[2] - point[2]};
    const float d = std::sqrt(Vec3_Dot(toLight, toLight));
    if (d > light->radius || d < R_DLIGHT_MIN_DISTANCE) continue;
    float cone = 1.0f;
    if (light->type == GFX_LIGHT_SPOT) {
      for (float& v : toLight) v /= d;
      // The stored dir points back towards the source, as the vector to the light does, so the dot
      // product is 1 on the axis of the beam.
      cone = R_SpotConeFactor(light, Vec3_Dot(toLight, light->dir));
      if (cone == 0.0f) continue;
    }
    // With scale 1000 the factors leave a quarter: an omni with linear falloff, radius 200 and
    // distance 50 adds 0.75 * 0.25 = 0.1875 of its colour.
    const float f = R_DynamicLightFalloff(light, d) * cone * scale * 0.001f * R_EFFECT_DLIGHT_SHARE;
    for (int k = 0; k < 3; k++) colour[k] += light->color[k] * f;
  }
}

void R_CullWorldForDynamicLights(GfxDynamicLightView* view) {
  const GfxViewLightList* list = view->lights;
  for (uint32_t i = 0; i < view->dynamicLightCount; i++) {
    const uint32_t index = list->firstDynamic + i;
    // A full list can hold fewer lights than there are slots; the slots past its end are left
    // unculled.
    if (index >= list->count) break;
    R_CullWorldForLight(view, &list->lights[index], static_cast<int>(i));
  }
}

GfxDynamicLightView* R_BeginViewDynamicLights(int viewIndex, const float* origin, GfxDrawSurfArea* area,
                                              const GfxViewInfo* info, const GfxLight* primaryLights) {
  // An index out of range falls back to view 0 here, while R_GetViewDynamicLights answers it with
  // null.
  if (viewIndex < 0 || viewIndex >= GFX_MAX_SCENE_VIEWS) viewIndex = 0;
  ViewDynamicLights& v = s_viewLights[viewIndex];
  // Light 0 means none to the light setup: without primary lights it is an empty record, so the
  // first dynamic light is never 0.
  v.list.count = v.list.firstDynamic =
      std::clamp<uint32_t>(s_dl.worldPrimaryLights, R_FIRST_VIEW_LIGHT, GFX_MAX_PRIMARY_LIGHTS);
  const uint32_t copied = primaryLights ? std::min<uint32_t>(s_dl.worldPrimaryLights, v.list.count) : 0;
  std::copy(primaryLights, primaryLights + copied, v.list.lights);
  // Fills the places up to firstDynamic that got no primary light, so no light of an earlier frame
  // stays behind in them.
  std::fill(v.list.lights + copied, v.list.lights + v.list.count, GfxLight{});
  v.list.shadowedCount = 0;
  v.view = {};
  v.view.lights = &v.list;
  std::memcpy(v.view.origin, origin, sizeof(v.view.origin));
  v.view.slots = v.slots;
  v.view.viewIndex = viewIndex;
  v.view.drawSurfArea = area;
  v.view.info = info;
  return &v.view;
}

GfxDynamicLightView* R_GetViewDynamicLights(int viewIndex) {
  return viewIndex >= 0 && viewIndex < GFX_MAX_SCENE_VIEWS ? &s_viewLights[viewIndex].view : nullptr;
}

// Must be set before a view is begun, which sizes the primary part of its list from this count.
void R_SetWorldPrimaryLightCount(uint32_t count) { s_dl.worldPrimaryLights = count; }

void R_AddSceneSpotLightsToView(GfxDynamicLightView* view) {
  const GfxAddedLights& a = s_dl.added;
  for (uint32_t i = 0; i < std::min<uint32_t>(a.spotCount, GFX_MAX_ADDED_SPOT_LIGHTS); i++)
    if (!a.spotSkip[i]) R_AddLightToView(view->lights, &a.spots[i]);
}

namespace {

// Per axis max(|d| - half size, 0): the box's distance from the light.
bool R_OmniTouchesBox(const GfxLight* light, const float* centre, const float* halfSize) {
  float d2 = 0.0f;
  for (int k = 0; k < 3; k++) {
    // Zero on an axis where the light lies within the box's extent. A box centred 10 away with
    // half size 4 is 6 away, so a radius of 7 reaches it: 36 <= 49.
    const float d = std::max(std::fabs(centre[k] - light->origin[k]) - halfSize[k], 0.0f);
    d2 += d * d;
  }
  return d2 <= light->radius * light->radius;
}

bool R_LightTouchesEntityBox(const GfxLight* light, const float* planes, const float* centre, const float* halfSize) {
  if (light->type != GFX_LIGHT_SPOT) return R_OmniTouchesBox(light, centre, halfSize);
  const float box[6] = {centre[0], centre[1], centre[2], halfSize[0], halfSize[1], halfSize[2]};
  return R_BoxInPlanes(planes, box);
}

bool R_LightTouchesEntitySphere(const GfxLight* light, const float* planes, const float* centre, float radius) {
  if (light->type != GFX_LIGHT_SPOT) return std::sqrt(R_DistSq(centre, light->origin)) <= light->radius + radius;
  for (int i = 0; i < 6; i++) {
    const float* p = planes + 4 * i;
    // The plane normals have unit length, so the radius can be subtracted directly; the light
    // misses once the sphere is wholly outside one plane.
    if (p[0] * centre[0] + p[1] * centre[1] + p[2] * centre[2] + p[3] - radius > 0.0f) return false;
  }
  return true;
}

struct EntityLightPass {
  GfxDynamicLightView* view;
  float planes[GFX_MAX_DYNAMIC_LIGHTS][24];
  bool casters;  // both caster switches on
  // Per spot light of the view (in slot order), the animated model that carries it, or none.
  const void* carriers[GFX_MAX_DYNAMIC_LIGHTS];
};

const GfxLight* R_SlotLight(const GfxDynamicLightView* view, uint32_t slot) {
  const uint32_t index = view->lights->firstDynamic + slot;
  return index < view->lights->count ? &view->lights->lights[index] : nullptr;
}

template <typename AddFn>
void R_AddToSlotLists(GfxDynamicLightSlot& slot, bool lit, bool caster, AddFn add) {
  if (lit) {
    // The callback writes from the cursor, must stop at the end pointer and returns the new
    // cursor. The count follows from that pointer, so calls for successive entities append.
    GfxDrawSurf* end = add(GFX_TECHNIQUE_DLIGHT_LIT, slot.litSurfs + slot.litSurfCount, slot.litSurfs + GFX_DLIGHT_SURF_LIMIT);
    slot.litSurfCount = static_cast<uint32_t>(end - slot.litSurfs);
  }
  if (caster) {
    GfxDrawSurf* end = add(GFX_TECHNIQUE_SHADOW_CASTER, slot.casterSurfs + slot.casterSurfCount,
                           slot.casterSurfs + GFX_DLIGHT_SURF_LIMIT);
    slot.casterSurfCount = static_cast<uint32_t>(end - slot.casterSurfs);
  }
}

}  // namespace

void R_AddEntitySurfacesForDynamicLights(GfxDynamicLightView* view) {
  EntityLightPass pass = {};
  pass.view = view;
  pass.casters = Dvar_GetBoolByHash(R_DVAR_HASH_SPOT_SHADOW_CASTERS) && Dvar_GetBoolByHash(R_DVAR_HASH_DLIGHT_ENTITY_CASTERS);
  // The carriers are the animated models the client's spot-light effects are bolted to.
  const DObj* carriers[2] = {};
  const int carrierCount = FX_GetSpotLightOwners(view->info ? static_cast<int>(view->info->localClient) : 0, carriers);
  uint32_t spotCount = 0;
  for (uint32_t i = 0; i < view->dynamicLightCount; i++) {
    GfxDynamicLightSlot& slot = view->slots[i];
    // Reset here because the entity loops below append to these counts.
    slot.litSurfCount = slot.casterSurfCount = 0;
    const GfxLight* light = R_SlotLight(view, i);
    if (light && light->type == GFX_LIGHT_SPOT) {
      R_SpotLightPlanes(light, pass.planes[i]);
      // The k-th spot belongs to the k-th carrier; one spot and two carriers: the first.
      if (carrierCount > 0 && (carrierCount == 2 || spotCount < static_cast<uint32_t>(carrierCount)))
        pass.carriers[i] = carriers[carrierCount == 2 && spotCount < 2 ? spotCount : 0];
      spotCount++;
    }
  }
  if (spotCount == 1 && carrierCount == 2) {
    for (uint32_t i = 0; i < view->dynamicLightCount; i++)
      if (pass.carriers[i]) pass.carriers[i] = carriers[0];
  }
  GfxSceneLists* lists = R_GetSceneLists();
  const int vis = view->viewIndex;
  const uint8_t* dobjVis = R_SceneDObjVis(vis);
  for (uint32_t e = 0; e < std::min<uint32_t>(lists->dobjCount, GFX_MAX_SCENE_DOBJS); e++) {
    if (dobjVis[e] != GFX_VIS_VISIBLE) continue;
    GfxSceneDObj* d = &lists->dobjs[e];
    for (uint32_t i = 0; i < view->dynamicLightCount; i++) {
      const GfxLight* light = R_SlotLight(view, i);
      if (!light || !R_LightTouchesEntityBox(light, pass.planes[i], d->boxCentre, d->boxHalfSize)) continue;
      // A shadowed light takes entities only when it asks for lists, and then as casters: the lit
      // argument below is false for it.
      if (light->shadowed && !light->entityLists) continue;
      const bool spot = light->type == GFX_LIGHT_SPOT;
      // The model carrying the light is left out, or it would be lit and shadowed by its own lamp.
      if (spot && ((d->renderFlags & GFX_SPOT_LIGHT_NO_SHADOW_FLAG) || pass.carriers[i] == d->dobj)) continue;
      const bool caster = spot && pass.casters && !(d->renderFlags & GFX_SPOT_LIGHT_NON_CASTER_FLAG);
      R_AddToSlotLists(view->slots[i], !light->shadowed, caster, [&](int technique, GfxDrawSurf* cursor, GfxDrawSurf* end) {
        return R_AddDObjSurfaces(d, technique, cursor, end, "_clk");
      });
    }
  }
  const uint8_t* modelVis = R_SceneModelVis(vis);
  for (uint32_t e = 0; e < std::min<uint32_t>(lists->modelCount, GFX_MAX_SCENE_MODELS); e++) {
    if (modelVis[e] != GFX_VIS_VISIBLE) continue;
    GfxSceneModel* m = &lists->models[e];
    for (uint32_t i = 0; i < view->dynamicLightCount; i++) {
      const GfxLight* light = R_SlotLight(view, i);
      if (!light || !R_LightTouchesEntitySphere(light, pass.planes[i], m->origin, m->radius)) continue;
      if (light->shadowed && !light->entityLists) continue;
      const bool caster = light->type == GFX_LIGHT_SPOT && pass.casters;
      R_AddToSlotLists(view->slots[i], !light->shadowed, caster, [&](int technique, GfxDrawSurf* cursor, GfxDrawSurf* end) {
        return R_AddXModelSurfaces(m, m->model, technique, cursor, end);
      });
    }
  }
  const uint8_t* brushVis = R_SceneBrushVis(vis);
  for (uint32_t e = 0; e < std::min<uint32_t>(lists->brushCount, GFX_MAX_SCENE_BRUSHES); e++) {
    if (brushVis[e] != GFX_VIS_VISIBLE) continue;
    GfxSceneBrush* b = &lists->brushes[e];
    if (!b->brushModel) continue;
    float centre[3], half[3];
    R_SceneBrushBox(b, centre, half);
    for (uint32_t i = 0; i < view->dynamicLightCount; i++) {
      const GfxLight* light = R_SlotLight(view, i);
      if (!light || !R_LightTouchesEntityBox(light, pass.planes[i], centre, half)) continue;
      const bool caster = light->type == GFX_LIGHT_SPOT && pass.casters;
      // Brush models join the lit list whether or not the light is shadowed, unlike the two kinds
      // of model above.
      R_AddToSlotLists(view->slots[i], true, caster, [&](int technique, GfxDrawSurf* cursor, GfxDrawSurf* end) {
        return R_AddBModelSurfaces(b, b->brushModel, technique, cursor, end);
      });
    }
  }
}

// Must run after the entity lists are complete, since it sorts them and copies them out; surfaces
// added later would not be drawn.
void R_SetupDynamicLightViews(GfxDynamicLightView* view, const float* viewOrigin) {
  for (uint32_t i = 0; i < view->dynamicLightCount; i++) {
    GfxDynamicLightSlot& slot = view->slots[i];
    const GfxLight* light = R_SlotLight(view, i);
    if (!light) continue;
    // The cast relies on a draw surface having the same layout as a sort pair.
    R_SortPairsAscending(reinterpret_cast<GfxSortPair*>(slot.litSurfs), static_cast<int>(slot.litSurfCount));
    GfxDynamicLightDraw& d = slot.draw;
    d = {};
    const uint32_t index = view->lights->firstDynamic + i;
    if (light->type != GFX_LIGHT_SPOT) {
      d.kind = GFX_DLIGHT_DRAW_OMNI;
    } else {
      d.kind = GFX_DLIGHT_DRAW_SPOT;
      // These bits run from the least significant up, the reverse of R_BitSet: light 37 is bit 5
      // of word 1. The index is the one in the view's list.
      const bool shadowed = view->shadowedLights && ((view->shadowedLights[index >> 5] >> (index & 31)) & 1u);
      if (shadowed && Dvar_GetBoolByHash(R_DVAR_HASH_SPOT_SHADOW_CASTERS)) d.kind = 39;
    }
    // An offset on the kind chosen above, so it has to come after that choice.
    if (view->alternateTechniques) d.kind += GFX_DLIGHT_DRAW_ALTERNATE;
    d.view = view->info;
    std::memcpy(d.origin, viewOrigin, sizeof(d.origin));
    d.shaderLightIndex = index;
    d.flags = 1;
    // With nothing to copy, the record keeps the empty surface list it was cleared to.
    if (view->drawSurfArea && slot.litSurfCount) {
      GfxDrawList list = {};
      R_CopyDrawSurfsToList(view->drawSurfArea, slot.litSurfs, slot.litSurfCount, &list);
      d.surfaces = list.surfaces;
      d.surfaceCount = list.surfaceCount;
    }
  }
}

void R_AddDynamicLightsAtPoint(const float* point, float, float* inoutColour) {
  // The unnamed parameter is ignored. The scale of 1000 cancels the 0.001 in the sampling, which
  // leaves the quarter share.
  R_GetDynamicLightingAtPoint(point, R_EFFECT_DLIGHT_SCALE, inoutColour);
}
