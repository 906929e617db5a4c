/*
 * Turns effect trails into ribbon geometry: each drawn point places a copy of a cross-section
 * template, and indices join neighbouring copies into quads. FX_DrawEffectTrails runs over an
 * effect's trails, and FX_DrawTrail samples, frames and lights the points of one from newest to
 * oldest before writing them. Vertices are reserved for the largest possible number of points, and
 * the surplus goes back before indices are reserved. The finished indices join the calling
 * thread's pending surface, so consecutive trails with matching settings can share one draw.
 */
#include <cmath>
#include <cstring>

#include "fx/fx_draw_walk.h"
#include "fx/fx_effect_def.h"
#include "render/backend/r_light_grid.h"
#include "render/draw/r_code_mesh.h"
#include "render/frontend/r_warnings.h"

namespace {

constexpr uint32_t FX_TRAIL_TANGENT = 0x3F7F7FFEu;

const FxTrailDef* FX_StateTrailDef(const FxDrawState* state) {
  return reinterpret_cast<const FxTrailDef*>(state->elemDef->extra);
}

float FX_TrailRepeat(const FxTrailDef* def) {
  return def->repeatDistance > 0 ? static_cast<float>(def->repeatDistance) : 1.0f;  // none: one per unit
}

// A template whose indices all name its own vertices.
bool FX_TrailTemplateValid(const FxTrailDef* def) {
  // A template with no indices passes even without an index array. The writers below read both
  // arrays unchecked, so FX_DrawTrail has to make this test before it uses the template.
  if (!def || def->vertCount <= 0 || !def->verts || def->indCount < 0 || (def->indCount && !def->inds)) return false;
  for (int i = 0; i < def->indCount; ++i) {
    // An index equal to vertCount would already reach into the next cross-section of the strip.
    if (def->inds[i] >= def->vertCount) return false;
  }
  return true;
}

// A shadow pass (cascade 0 or higher) takes only elements flagged for shadows. Otherwise the trail
// belongs to exactly one of two streams: emissive or occlusion-scaled ones to slot 1, the rest to
// a stream that is not slot 1. FX_DrawEffectPrimaryList sorts elements by the same rule.
bool FX_TrailInStream(const FxDrawState* state, const EffectElemDef* e) {
  if (state->cascade >= 0) return (e->flags & FX_ELEM_SHADOW) != 0;
  const bool emissive = (e->flags2 & (FX_ELEM2_EMISSIVE_A | FX_ELEM2_EMISSIVE_B)) || (e->flags & FX_ELEM_OCCLUSION_SCALED);
  return emissive == (state->stream && R_GetCodeMeshStream(state->stream) == 1);
}

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
bool Normalize3(float* v) {
  const float l = std::sqrt(Dot3(v, v));
  // Written as a negated test so that a NaN length is refused along with zero; v is then left as
  // it was.
  if (!(l > 0.0f)) return false;
  for (int k = 0; k < 3; ++k) v[k] /= l;
  return true;
}

// The frame of a horizontal trail from its direction; the stored one stays for a vertical one.
void FX_HorizontalTrailFrame(FxTrailPoint* point, const float* direction) {
  float d[3] = {direction[0], direction[1], direction[2]};
  Normalize3(d);
  // Perpendicular to d and level in the xy plane, with b1 as the cross product of b0 and d.
  // Direction (1,0,0) gives b0 = (0,-1,0) and b1 = (0,0,1). A vertical or zero direction makes b0
  // zero, and the early return keeps the stored basis.
  float b0[3] = {d[1], -d[0], 0};
  if (!Normalize3(b0)) return;
  float b1[3] = {b0[1] * d[2] - b0[2] * d[1], b0[2] * d[0] - b0[0] * d[2], b0[0] * d[1] - b0[1] * d[0]};
  Normalize3(b1);
  std::memcpy(point->basis[0], b0, sizeof(b0));
  std::memcpy(point->basis[1], b1, sizeof(b1));
}

// Only position, basis and texture coordinate are blended; size, rotation and colour stay those of
// from. The blended basis is not normalised again. The output must not be the same object as to,
// because it is overwritten with from first.
void FX_LerpTrailPoint(const FxTrailPoint& from, const FxTrailPoint& to, float t, FxTrailPoint* out) {
  *out = from;
  for (int k = 0; k < 3; ++k) {
    out->position[k] = from.position[k] + (to.position[k] - from.position[k]) * t;
    out->basis[0][k] = from.basis[0][k] + (to.basis[0][k] - from.basis[0][k]) * t;
    out->basis[1][k] = from.basis[1][k] + (to.basis[1][k] - from.basis[1][k]) * t;
  }
  out->texCoord = from.texCoord + (to.texCoord - from.texCoord) * t;
}

}  // namespace

float FX_TrailTexCoordBase(const FxDrawState* state, float distance) {
  const FxTrailDef* def = FX_StateTrailDef(state);
  // Takes off the whole repeats, so coordinates near the given distance stay small however long
  // the trail grows. Distance 250 with a repeat of 100 gives -2, and that point lands at 2.5 - 2 =
  // 0.5.
  float base = -std::floor(distance / FX_TrailRepeat(def));
  const int32_t s = def->scrollTime;
  if (s != 0) {
    // The remainder takes the sign of drawTime, also for a negative scrollTime. At time 2250, a
    // scrollTime of 1000 subtracts 0.25, while -1000 adds 1 + 0.25. Each wrap of the remainder
    // shifts the base by one whole texture unit.
    const float r = static_cast<float>(state->drawTime % s);
    if (s > 0) base -= r / static_cast<float>(s);
    else base += 1.0f - r / static_cast<float>(s);
  }
  return base;
}

// Writes one cross-section of vertCount vertices and returns the position after it. The previous
// point's position matters only for a lit point with a viewAngle of zero or more, where it gives
// the trail's direction.
FxCodeMeshVertex* FX_WriteTrailPoint(const FxTrailPoint* point, FxCodeMeshVertex* vertices, const FxView* view,
                                     const float* previous) {
  const float c = std::cos(point->rotation), s = std::sin(point->rotation);
  float x[3], y[3];
  for (int k = 0; k < 3; ++k) {
    // Turns the basis by the point's rotation. At rotation 0, x is basis[0] and y is the negative
    // of basis[1].
    x[k] = c * point->basis[0][k] + s * point->basis[1][k];
    y[k] = s * point->basis[0][k] - c * point->basis[1][k];
  }
  float g = 0.0f;
  if (point->lit && point->viewAngle >= 0.0f) {
    float dp[3], dv[3];
    for (int k = 0; k < 3; ++k) {
      dp[k] = point->position[k] - previous[k];
      dv[k] = view->origin[k] - point->position[k];
    }
    Normalize3(dp);
    Normalize3(dv);
    // Grows as the view lines up with the trail: 0 up to viewAngle, 1 when looking straight along
    // it. With viewAngle 0.5 and an absolute dot product of 0.75, g is 0.25 / 0.5 = 0.5.
    const float t = (std::fabs(Dot3(dp, dv)) - point->viewAngle) / (1.0f - point->viewAngle);
    g = t > 0.0f ? t : 0.0f;
  }
  const FxTrailVertex* tmpl = reinterpret_cast<const FxTrailVertex*>(point->def->verts);
  FxCodeMeshVertex* out = vertices;
  for (int i = 0; i < point->def->vertCount; ++i, ++out) {
    const FxTrailVertex& t = tmpl[i];
    for (int k = 0; k < 3; ++k)
      out->position[k] = point->position[k] + x[k] * (t.position[0] * point->width) + y[k] * (t.position[1] * point->height);
    if (point->lit) {
      float ln[3];
      for (int k = 0; k < 3; ++k) ln[k] = x[k] * t.lightNormal[0] + y[k] * t.lightNormal[1];
      // Wrapped diffuse term: wrap lets light reach past the edge where the dot product is 0. With
      // wrap 0.5 that edge still gets 0.5 / 1.5, about 0.33.
      float w = (Dot3(ln, point->lightDir) + point->wrap) / (point->wrap + 1.0f);
      w = w < 0.0f ? 0.0f : w > 1.0f ? 1.0f : w;
      // Moves the diffuse term towards full light by g, so w = 0.2 with g = 0.5 gives 0.6. The
      // colour added below already holds the ambient part, and a zero litColour[3] keeps alpha
      // unchanged.
      const float m = w * (1.0f - g) + g;
      for (int k = 0; k < 4; ++k) out->colour[k] = m * point->litColour[k] + point->colour[k];
    } else {
      std::memcpy(out->colour, point->colour, sizeof(out->colour));
    }
    out->texCoord = FX_PackTexCoord(point->texCoord + t.uOffset, t.v);
    float n[3];
    for (int k = 0; k < 3; ++k) n[k] = t.normal[0] * x[k] + t.normal[1] * y[k];
    out->normal = FX_PackVec1010102(n);
    out->tangent = FX_TRAIL_TANGENT;
  }
  return out;
}

// Joins the cross-section starting at o to the one vertCount further on. Each pair of template
// indices is an edge that becomes two triangles, so six indices are written per pair.
uint16_t* FX_WriteTrailSegmentIndices(const FxDrawState* state, uint16_t o, uint16_t* indices) {
  const FxTrailDef* def = FX_StateTrailDef(state);
  const int vc = def->vertCount;
  const int pairs = def->indCount / 2;
  for (int p = 0; p < pairs; ++p) {
    const int a = def->inds[2 * p], b = def->inds[2 * p + 1];
    const int o2 = o + vc;
    // With vertCount 2, edge (0,1) and o = 10, this gives 10,11,12 and 13,12,11. Both triangles
    // share the diagonal 11-12 and wind the same way.
    const int tri[6] = {o + a, o + b, o2 + a, o2 + b, o2 + a, o + b};
    for (int t : tri) *indices++ = static_cast<uint16_t>(t);
  }
  return indices;
}

void FX_LightTrailPoint(FxDrawState* state, FxTrailPoint* point) {
  const EffectElemDef* e = state->elemDef;
  float k3[3];
  // Taken before point->colour is overwritten at the end, since the directional and the ambient
  // part both need the unlit colour. Lighting the same point twice would therefore compound.
  for (int k = 0; k < 3; ++k) k3[k] = e->lightingScale * point->colour[k];
  const float scale = state->system->farFloat;
  GfxLightGridRecord record;
  R_SampleLightGridRecord(point->position, 1, scale, &record);
  float a[3];
  int strongest = -1;
  if ((e->flags & FX_ELEM_TRAIL_DIRECTIONAL) && record.lights.count) {
    // The strongest light lights the point from its direction; the rest is ambient.
    R_LightGridAmbient(point->position, &record, scale, a, &strongest);
  } else {
    R_LightGridTotal(point->position, &record, scale, a);
  }
  if (strongest >= 0) {
    float colour[3];
    R_LightGridLightAt(record.lights.lights[strongest], point->position, scale, colour, point->lightDir);
    const float w = record.lights.weights[strongest];
    for (int k = 0; k < 3; ++k) point->litColour[k] = colour[k] * w * k3[k];
    point->litColour[3] = 0.0f;
    // A directional part whose squared length is 0.001 or less is dropped, which spares
    // FX_WriteTrailPoint the per-vertex lighting.
    point->lit = Dot3(point->litColour, point->litColour) > 0.001f;
  }
  if (e->flags & FX_ELEM_CORNER_DYNAMIC_LIGHTS) R_AddDynamicLightsAtPoint(point->position, 0.0f, a);
  // Ambient light scales the colour and colour2 adds its own unlit share. Alpha is not touched.
  for (int k = 0; k < 3; ++k) point->colour[k] = state->visual.colour2[k] * point->colour[k] + k3[k] * a[k];
}

void FX_DrawTrail(FxDrawState* state, const FxTrail* trail) {
  EffectSystem* system = state->system;
  const EffectDef* def = state->effect->def;
  if (trail->defIndex >= FX_ElemDefCount(def)) return;
  const EffectElemDef* e = &def->elems[trail->defIndex];
  state->elemDef = e;
  const FxTrailDef* trailDef = reinterpret_cast<const FxTrailDef*>(e->extra);
  if (!e->visualCount || !FX_TrailInStream(state, e) || !FX_TrailTemplateValid(trailDef)) return;
  // The pool keeps the oldest point first; the drawing goes from the newest.
  uint32_t all[FX_TRAIL_ELEM_LIMIT];
  int total = 0;
  // The count limit guards the array and also ends the loop should the links form a circle.
  for (uint32_t h = trail->firstElem; h != FX_HANDLE_NONE && total < FX_TRAIL_ELEM_LIMIT;) {
    all[total++] = h;
    h = system->trailElems[h / FX_TRAIL_ELEM_HANDLE_SCALE].next;
  }
  if (!total) return;
  if (total > FX_TRAIL_ELEMS_MAX_PER_TRAIL) R_WarnRateLimited(FX_WARN_TRAIL_ELEMS, total);
  const int collected = total < FX_TRAIL_ELEMS_MAX_PER_TRAIL ? total : FX_TRAIL_ELEMS_MAX_PER_TRAIL;
  const FxTrailElem* points[FX_TRAIL_ELEMS_MAX_PER_TRAIL];
  // Reverses the order and keeps the newest points when there are too many. With 5 elements,
  // points[0] is all[4].
  for (int i = 0; i < collected; ++i) points[i] = &system->trailElems[all[total - 1 - i] / FX_TRAIL_ELEM_HANDLE_SCALE];
  int live = 0;
  // Points that spawn after the draw time are not drawn, so they get no share of the reservation.
  for (int i = 0; i < collected; ++i) live += points[i]->spawnTime <= state->drawTime;
  const int vc = trailDef->vertCount;
  // Segment indices are 16 bits wide, which bounds the vertices one trail may use.
  if (!live || live * vc > 65535) return;
  GfxCodeMesh* stream = state->stream;
  uint32_t base;
  uint16_t first;
  if (!R_ReserveCodeMeshVerts(stream, live * vc, &base, &first)) return;
  // At least one point is live here, so the scan below stops at a valid index. That newest live
  // point anchors the texture coordinates.
  int i = 0;
  while (i < collected && points[i]->spawnTime > state->drawTime) ++i;
  const float texBase = FX_TrailTexCoordBase(state, points[i]->distance);
  FxTrailPoint prev{};
  bool havePrev = false;
  float fPrev = 1.0f;
  int written = 0;
  float texFirst = 0, texLast = 0;
  const bool mainView = state->cascade < 0;
  // Appends a cross-section to the reserved block. It reads state->view, so FX_InitDrawState must
  // have run, and it reads prev, which must still hold the preceding point.
  auto write = [&](const FxTrailPoint& p) {
    FxCodeMeshVertex* v = static_cast<FxCodeMeshVertex*>(R_GetCodeMeshVertex(stream, base + first + static_cast<uint32_t>(written * vc)));
    FX_WriteTrailPoint(&p, v, state->view, prev.position);
    if (!written) texFirst = p.texCoord;
    texLast = p.texCoord;
    ++written;
  };
  for (; i < collected && written < live; ++i) {
    const FxTrailElem* pt = points[i];
    if (pt->spawnTime > state->drawTime) continue;
    // Built from the point's sequence and not its place in the list, so a point keeps its random
    // choices as newer ones arrive.
    state->seed = (uint32_t{state->effect->randomSeed} + uint32_t{pt->sequence} * 10111u + e->seedOffset) % FX_RAND_SEED_COUNT;
    const float f = FX_SetupElemTime(state, pt->spawnTime);
    FX_InitDrawState(state, nullptr);
    std::memcpy(state->position, pt->origin, sizeof(state->position));
    FX_SampleElemVisuals(state);
    FX_SampleColourAndRotation(&state->sampler, state->lifespan, &state->visual);
    if (mainView) {
      if (e->lightingMode == 0) FX_ModulateColourByLight(state);
      else if (e->lightingMode <= 2) FX_LightElemColour(state, false, false);
    } else {
      // A shadow pass skips the lighting and only scales opacity.
      state->visual.colour[3] *= e->shadowOpacityScale;
    }
    FxTrailPoint p{};
    p.def = trailDef;
    std::memcpy(p.position, pt->origin, sizeof(p.position));
    for (int r = 0; r < 2; ++r) {
      // The basis is stored as integers in which 127 stands for 1.0.
      for (int k = 0; k < 3; ++k) p.basis[r][k] = static_cast<float>(pt->basis[r][k]) / 127.0f;
    }
    p.rotation = state->visual.rotation;
    p.width = state->visual.size[0];
    p.height = state->visual.size[1];
    p.texCoord = pt->distance / FX_TrailRepeat(trailDef) + texBase;
    std::memcpy(p.colour, state->visual.colour, sizeof(p.colour));
    p.wrap = e->trailWrap;
    p.viewAngle = e->trailViewAngle;
    if ((e->flags & FX_ELEM_TRAIL_HORIZONTAL) && collected > 1) {
      float d[3] = {};
      // Both branches point from the newer towards the older point, so the frame does not flip
      // after the first one. If neither applies, d stays zero and the stored basis is kept.
      if (i == 0) {
        for (int k = 0; k < 3; ++k) d[k] = points[1]->origin[k] - pt->origin[k];
      } else if (havePrev) {
        for (int k = 0; k < 3; ++k) d[k] = pt->origin[k] - prev.position[k];
      }
      FX_HorizontalTrailFrame(&p, d);
    }
    if (f < 1.0f) {
      // The trail's first point is fully transparent for as long as it is also the newest.
      if (i == 0 && pt->sequence == 0) p.colour[3] = 0.0f;
      if (i > 0 && fPrev >= 1.0f) {
        FxTrailPoint death = p;
        // Finds where the life fraction crosses 1 between an expired newer point and this one.
        // With fPrev = 1.2 and f = 0.8, t = -0.2 / -0.4 = 0.5, halfway between them.
        if (havePrev) FX_LerpTrailPoint(prev, p, (1.0f - fPrev) / (f - fPrev), &death);
        if (mainView && (e->lightingMode == 3 || e->lightingMode == 4)) FX_LightTrailPoint(state, &death);
        write(death);
      }
      // The crossing point may have used the last reserved slot, so the room is checked again.
      if (written < live) {
        if (mainView && e->lightingMode >= 2 && e->lightingMode <= 4) FX_LightTrailPoint(state, &p);
        write(p);
      }
    }
    // Expired points are remembered too: the next point needs them for its direction and for the
    // crossing above.
    prev = p;
    havePrev = true;
    fPrev = f;
  }
  // Hands back the slots that expired points left unused. One remaining point cannot form a
  // segment, so nothing is drawn for it.
  R_ReleaseCodeMeshVerts(stream, (live - written) * vc);
  if (written < 2) return;
  uint16_t* indices;
  // A refused index reservation gives the written vertices back: nothing of the trail is kept.
  if (!R_ReserveCodeMeshIndices(stream, (written - 1) * 3 * trailDef->indCount, &indices)) {
    R_ReleaseCodeMeshVerts(stream, written * vc);
    return;
  }
  const EffectVisual* visual = FX_PickVisual(e, state->seed);
  const Material* material = visual ? visual->material : nullptr;
  const uint32_t flags = (state->effect->flags & 0x8) ? 1 : 0;
  FxPendingSurf* pending = FX_PendingSurf(system);
  // Indices can be appended only if they follow directly on the pending ones and share material,
  // flags and base vertex. Submitting sets indexCount to 0, which makes the next test open a new
  // surface.
  if (pending->indexCount &&
      (pending->material != material || pending->flags != flags || pending->baseVertex != base ||
       pending->firstIndex + pending->indexCount != indices))
    FX_SubmitPendingSurf(stream, system, false, nullptr);
  if (!pending->indexCount) {
    pending->firstIndex = indices;
    pending->material = material;
    pending->name = def->name;
    pending->flags = flags;
    pending->baseVertex = base;
  }
  const uint32_t count = static_cast<uint32_t>((written - 1) * 3 * trailDef->indCount);
  pending->indexCount += count;
  uint16_t* at = indices;
  // Four written points give three segments, starting at first, first + vc and first + 2 * vc.
  for (int k = 0; k < written - 1; ++k) at = FX_WriteTrailSegmentIndices(state, static_cast<uint16_t>(first + k * vc), at);
  // Arguments hold for a whole surface, so it is submitted at once with the oldest and newest
  // texture coordinates. The pending surface then restarts empty behind these indices.
  if (trailDef->endValues[0] != FX_TRAIL_NO_END || trailDef->endValues[1] != FX_TRAIL_NO_END) {
    const float args[4] = {texLast, texFirst, trailDef->endValues[0], trailDef->endValues[1]};
    FX_SubmitPendingSurf(stream, system, true, args);
    pending->firstIndex = indices + count;
    pending->material = material;
    pending->flags = flags;
    pending->baseVertex = base;
    pending->indexCount = 0;
  }
}

void FX_DrawEffectTrails(FxDrawState* state, GfxCodeMesh* stream, EffectSystem* system, FxEffect* effect,
                         int32_t drawTime) {
  // Works on a copy, so the seed, element and view that each trail sets do not leak into the
  // caller's walk. The cascade is carried over and decides between shadow and view drawing.
  FxDrawState s = *state;
  s.system = system;
  s.effect = effect;
  s.stream = stream;
  s.drawTime = drawTime;
  for (uint32_t t = effect->firstTrail; t != FX_HANDLE_NONE;) {
    const FxTrail* trail = &system->trails[t / FX_TRAIL_HANDLE_SCALE];
    FX_DrawTrail(&s, trail);
    t = trail->next;
  }
}
