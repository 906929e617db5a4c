// Glass shattering: room for new pieces, the shatter driver that fractures a pane and its large
// pieces, settling and queueing new pieces, shatter effects, and ray hits on standing pieces.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "cgame/cg_active_frame.h"
#include "cgame/glass/cg_glass_local.h"
#include "core/math/math_vector.h"
#include "fx/fx_spawn.h"
#include "fx/marks/fx_marks.h"
#include "physics/phys_body.h"

namespace {

// Eight directions 45 degrees apart. The diagonals use 0.7071 so that all points of a ring are
// equally far from its centre.
constexpr float kSecondaryDirs[8][2] = {{-1, 0}, {-0.7071f, 0.7071f}, {0, 1}, {0.7071f, 0.7071f},
                                        {1, 0},  {0.7071f, -0.7071f}, {0, -1}, {-0.7071f, -0.7071f}};

// An exact test, as an all-zero direction is how callers say that there is none.
bool IsZero(const float* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

int32_t GlassClientTime() {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  return cg ? cg->time : 0;
}

void AxisFromForward(const float* forward, float (*axis)[3]) {
  std::memcpy(axis[0], forward, sizeof(float) * 3);
  Vec3_Perpendicular(forward, axis[1], axis[2]);
}

// Rates how much a piece is worth keeping, from its size and its nearness. With an area of 150
// against a limit of 300 it gets 16383.5, and at 320 units from the view another 8191.875, which
// gives 24575. The largest sum is about 49150 and fits 16 bits.
uint16_t Glass_RatePiece(const GlassSystem* s, uint32_t slot, const float* viewOrigin) {
  const GlassShape& shape = s->shapes[slot];
  // Framed pieces are measured against their own limit. With the default of 150 instead of 300, a
  // framed piece reaches the top size rating at half the area.
  const float u = Glass_DvarFloat(shape.frameMask ? GLASS_DVAR_HELD_AREA : GLASS_DVAR_FREE_AREA);
  float k = u > 0.0f ? std::fmin(shape.area / u * 32767.0f, 32767.0f) : 32767.0f;
  if (viewOrigin) {
    const float* o = s->poses[slot].origin;
    const float d = std::sqrt((o[0] - viewOrigin[0]) * (o[0] - viewOrigin[0]) + (o[1] - viewOrigin[1]) * (o[1] - viewOrigin[1]) +
                              (o[2] - viewOrigin[2]) * (o[2] - viewOrigin[2]));
    if (d < 128.0f) k += 16383.75f;
    else if (d < 512.0f) k += (1.0f - (d - 128.0f) / 384.0f) * 16383.75f;
  }
  return static_cast<uint16_t>(static_cast<int32_t>(k));
}

// Plays the shatter effects of a shape with count k.
void PlayShatterEffects(GlassFractureWork* w, float k) {
  const GlassDef* def = w->def;
  if (!def) return;
  // Turns the normal to the side the impact is heading for, so the effect sprays along the hit and
  // not back at its source.
  float normal[3] = {w->axis[2][0], w->axis[2][1], w->axis[2][2]};
  if (normal[0] * w->direction[0] + normal[1] * w->direction[1] + normal[2] * w->direction[2] <= 0.0f) {
    normal[0] = -normal[0], normal[1] = -normal[1], normal[2] = -normal[2];
  }
  const float up[3] = {w->pose.origin[0] + w->axis[1][0] / 32.0f, w->pose.origin[1] + w->axis[1][1] / 32.0f,
                       w->pose.origin[2] + w->axis[1][2] / 32.0f};
  if (w->shape.area < 2048.0f) {
    // A count below one half becomes a chance: k = 0.2 plays when the draw is at most 0.4. At 0.5
    // and above the effect plays without using up a random number.
    if (k < 0.5f && k < Glass_Random() * 0.5f) return;
    Glass_PlayEffect(def->smallShatterEffect, up, normal);
    return;
  }
  GlassShapeView* view = new GlassShapeView;
  Glass_ReadShape(w->system, w->slot, view);
  int32_t mins[2] = {INT32_MAX, INT32_MAX}, maxs[2] = {INT32_MIN, INT32_MIN};
  for (uint32_t i = 0; i < view->outlineCount; i++) {
    const int32_t x = Glass_RawX(view->outline[i]), y = Glass_RawY(view->outline[i]);
    mins[0] = std::min(mins[0], x), maxs[0] = std::max(maxs[0], x);
    mins[1] = std::min(mins[1], y), maxs[1] = std::max(maxs[1], y);
  }
  const int32_t bw = maxs[0] - mins[0], bh = maxs[1] - mins[1];
  // One effect per 2048 raw steps, or 64 units, in each direction and at least one. A pane of 200
  // by 100 units gets 3 by 1.
  int32_t nx = std::max(1, bw / 2048), ny = std::max(1, bh / 2048);
  if (k < static_cast<float>(nx * ny)) {
    // The fraction is settled by a draw, so k = 2.3 gives 2 effects and sometimes 3. The grid is
    // then shrunk until it has no more cells than that.
    int32_t m = static_cast<int32_t>(std::floor(k));
    if (k - static_cast<float>(m) > Glass_Random()) m++;
    if (m < 1) {
      delete view;
      return;
    }
    while (nx * ny > m) nx = std::max(1, nx - 1), ny = std::max(1, ny - 1);
  }
  bool played = false;
  for (int32_t j = 0; j < ny; j++) {
    for (int32_t i = 0; i < nx; i++) {
      // The centre of the grid cell: with two columns over a width of 100 they lie at 25 and 75.
      const int32_t x = mins[0] + (2 * i + 1) * bw / (2 * nx), y = mins[1] + (2 * j + 1) * bh / (2 * ny);
      // The grid covers the bounding box, so centres in corners outside the outline are skipped.
      if (!Glass_PointInView(view, x, y)) continue;
      float at[3];
      Glass_RawToWorld(&w->pose, w->axis, x, y, at);
      Glass_PlayEffect(def->areaShatterEffect, at, normal);
      played = true;
    }
  }
  delete view;
  // An outline that misses every cell centre still gets one effect, near the shape's origin.
  if (!played) Glass_PlayEffect(def->areaShatterEffect, up, normal);
}

// Plays the hit effect at up to 64 mark positions on the shape. It must run before those marks are
// freed.
void PlayDecalHits(GlassSystem* s, uint32_t slot, const GlassDef* def, const float* direction, const float* normal) {
  if (!def || !def->hitEffect) return;
  float origins[64][3];
  const int count = FX_GetGlassMarkOrigins(0, static_cast<uint16_t>(slot), origins, 64);
  for (int i = 0; i < count; i++) Glass_PlayHitEffect(def->hitEffect, origins[i], IsZero(direction) ? normal : direction);
  (void)s;
}

// Fills the workspace with copies of the pose and shape, because the slot may be freed and reused
// during fracturing. The limits t1 and t2 are not set here; each caller chooses them.
void PrepareWork(GlassFractureWork* w, GlassSystem* s, uint32_t slot, const float* point, const float* direction,
                 const float* viewOrigin) {
  w->system = s;
  w->slot = slot;
  w->pose = s->poses[slot];
  w->shape = s->shapes[slot];
  w->def = w->shape.defIndex < s->defCount ? &s->defs[w->shape.defIndex] : nullptr;
  Glass_PoseAxis(&w->pose, w->axis);
  std::memcpy(w->impactPoint, point, sizeof(w->impactPoint));
  std::memcpy(w->direction, direction, sizeof(w->direction));
  // Without a view origin zeros are stored, and Glass_SettlePiece then measures its physics range
  // from the world origin.
  if (viewOrigin) std::memcpy(w->viewOrigin, viewOrigin, sizeof(w->viewOrigin));
  else std::memset(w->viewOrigin, 0, sizeof(w->viewOrigin));
  w->sourceRadius = w->pose.radius;
  w->radius = w->pose.radius;
  w->stackCount = w->hangingCount = 0;
  w->hangingArea = 0.0f;
  std::memset(w->secondaryValid, 0, sizeof(w->secondaryValid));
  w->queueing = true;
  // Needs the pose and axes copied above.
  Glass_WorldToRaw(&w->pose, w->axis, point, &w->impactRaw[0], &w->impactRaw[1]);
}

uint32_t RandomOutlineVertex(const GlassSystem* s, uint32_t slot) {
  const GlassShape& shape = s->shapes[slot];
  uint32_t index = static_cast<uint32_t>(shape.outlineCount * Glass_Random());
  // A draw of exactly 1 would index one past the end: 4 vertices times 1 gives 4, which is pulled
  // back to 3.
  if (index >= shape.outlineCount) index = shape.outlineCount ? shape.outlineCount - 1u : 0u;
  return s->vertexWords[shape.vertexOffset + index];
}

// The fracture of one slot at its point; a fracture that cannot start queues the shape again.
void FractureAt(GlassFractureWork* w, uint32_t slot, uint32_t point) {
  GlassSystem* s = w->system;
  float axis[3][3];
  Glass_PoseAxis(&s->poses[slot], axis);
  // The workspace's context is the popped shape's; the driver's fields stay.
  const float t1 = w->t1, t2 = w->t2;
  if (!Glass_FractureShape(w, s, slot, axis, point, w->direction)) {
    // The limits are restored before queueing because Glass_QueuePiece compares the area against
    // them.
    w->t1 = t1, w->t2 = t2;
    Glass_QueuePiece(w, slot);
  }
  w->t1 = t1, w->t2 = t2;
}

}  // namespace

// A null effect is skipped, so callers can pass optional definition fields unchecked.
void Glass_PlayEffect(const EffectDef* effect, const float* point, const float* direction) {
  if (!effect) return;
  float axis[3][3];
  AxisFromForward(direction, axis);
  FX_PlayEffect(0, effect, GlassClientTime(), point, axis);
}

void Glass_PlayHitEffect(const EffectDef* effect, const float* point, const float* direction) {
  if (!effect) return;
  float axis[3][3];
  AxisFromForward(direction, axis);
  FX_PlayImpactEffect(0, effect, GlassClientTime(), point, axis, 2046, false);
}

// Frees the least important pieces so that the coming shatter finds slots and vertex words. Intact
// panes are not candidates, so it may end with less room than it aimed for.
void Glass_MakeRoom(const GlassFrameRequest* request) {
  GlassSystem* s = Glass_GetSystem();
  if (!s || !request) return;
  // Runs at most once per system time; further shatters at the same time share the room already
  // made. At time 0 it does nothing after a reset.
  if (s->lastRoomTime >= s->time) return;
  s->lastRoomTime = s->time;
  const float area = request->area;
  const float pieces = std::fmin(area / Glass_DvarFloat(GLASS_DVAR_FREE_AREA),
                                 static_cast<float>(Glass_DvarInt(GLASS_DVAR_PIECE_BUDGET)));
  // A weighted guess of three quarters free and one quarter framed pieces. With the default
  // settings an area of 6000 gives 20 * 0.75 + 40 * 0.25 = 25 pieces.
  int64_t n = static_cast<int64_t>(pieces * 0.75f + area / Glass_DvarFloat(GLASS_DVAR_HELD_AREA) * 0.25f);
  n = std::clamp<int64_t>(n, 0, 512);
  int64_t slots = n + s->liveCount - s->capacity;
  if (s->capacity - static_cast<uint32_t>(n) < 100u) slots = int64_t{s->liveCount} - 100;
  // Counts 12 words per expected piece, but asks for no more than half the storage. A positive
  // result is the number of words lacking.
  int64_t words = std::min<int64_t>(12 * n, s->vertexCapacity / 2) + s->vertexUsed - s->vertexCapacity;
  if (slots < 1 && words < 1) return;
  uint16_t live[GLASS_MAX_SHAPES];
  const uint32_t count = Glass_CollectLive(s, live);
  struct Rated {
    uint16_t rating;
    uint16_t slot;
  };
  Rated rated[GLASS_MAX_SHAPES];
  uint32_t pieceCount = 0;
  for (uint32_t i = 0; i < count; i++) {
    if (!(s->shapes[live[i]].flags & GLASS_SHAPE_PIECE)) continue;  // intact panes stay
    rated[pieceCount++] = {Glass_RatePiece(s, live[i], request->viewOrigin), live[i]};
  }
  // Least important first; a stable order keeps equal ratings in mask order.
  std::stable_sort(rated, rated + pieceCount, [](const Rated& a, const Rated& b) { return a.rating < b.rating; });
  for (uint32_t i = 0; i < pieceCount && (slots >= 1 || words >= 1); i++) {
    // A shortage of slots alone does not push the pool below 100 live shapes; a shortage of words
    // does.
    if (slots >= 1 && s->liveCount <= 100 && words < 1) break;
    words -= Glass_ShapeWords(&s->shapes[rated[i].slot]);
    slots--;
    Glass_FreeShape(s, rated[i].slot);
  }
  // Freeing only marks the words as unused, so this step is what makes them available to
  // Glass_AllocShape.
  Glass_CompactVertices(s);
}

// Decides the fate of a new piece by how well the frame supports it: held for good, held for a
// while, or let go. Pose, frame mask and outline must be filled in before the call.
void Glass_SettlePiece(GlassFractureWork* w, uint32_t piece) {
  GlassSystem* s = w->system;
  GlassShape& shape = s->shapes[piece];
  const GlassPose& pose = s->poses[piece];
  const float range = Glass_DvarFloat(GLASS_DVAR_PHYSICS_RANGE);
  float d2 = 0.0f;
  for (int i = 0; i < 3; i++) d2 += (pose.origin[i] - w->viewOrigin[i]) * (pose.origin[i] - w->viewOrigin[i]);
  if (d2 > range * range) shape.flags |= GLASS_SHAPE_NO_PHYSICS;
  GlassMotion& motion = s->motions[piece];
  if (shape.frameMask) {
    const uint32_t* outline = s->vertexWords + shape.vertexOffset;
    float support = 0.0f;
    // The frame mask has 32 bits, one for each outline edge starting at that vertex, so edges
    // beyond the 32nd cannot be supported.
    for (uint32_t i = 0; i < shape.outlineCount && i < 32; i++) {
      if (!(shape.frameMask & Glass_Bit(i))) continue;
      const uint32_t a = outline[i], b = outline[(i + 1) % shape.outlineCount];
      const float ex = (Glass_RawX(b) - Glass_RawX(a)) / 32.0f, ey = (Glass_RawY(b) - Glass_RawY(a)) / 32.0f;
      const float len = std::sqrt(ex * ex + ey * ey);
      if (len <= 0.0f) continue;
      // The world z component of the edge's perpendicular within the glass plane, from -1 to 1. It
      // weights the edge length by 1 at -1, by 0.75 at 0 and by 0.5 at 1.
      const float sv = w->axis[1][2] * (ex / len) - w->axis[0][2] * (ey / len);
      support += (0.75f - 0.25f * sv * sv * sv) * len;
    }
    // Compares size with support, squared: a radius of 20 on 20 units of weighted edge gives 1. No
    // support gives the largest ratio and so the shortest hold.
    const float ratio = support > 0.0f ? (pose.radius / support) * (pose.radius / support) : FLT_MAX;
    const float hx = Glass_DvarFloat(GLASS_DVAR_HOLD_RATIO, 0), hy = Glass_DvarFloat(GLASS_DVAR_HOLD_RATIO, 1);
    if (ratio <= hx) {
      motion.time = GLASS_NO_TIME;
      Glass_LinkShape(s, piece);
      return;
    }
    float t = 1.0f;
    if (ratio < hy) {
      const float u = (ratio - hx) / (hy - hx);
      // Eases the step from long to short holds. With the default settings a ratio of 2.25 gives u
      // = 0.5 and t = 0.75, so the piece holds for 0.9 - 0.7 * 0.75 = 0.375 seconds, or 375 ms.
      t = u * (2.0f - u);
    }
    const float tx = Glass_DvarFloat(GLASS_DVAR_HOLD_TIME, 0), ty = Glass_DvarFloat(GLASS_DVAR_HOLD_TIME, 1);
    motion.time = s->time + static_cast<int32_t>(std::floor((ty - (ty - tx) * t) * 1000.0f + 0.5f));
    // A source that has a physics body is no longer fixed in the frame, so its pieces are not
    // either.
    if (!Phys_IsNullBody(s->motions[w->slot].body)) shape.frameMask = 0;
  }
  // Before time starts running nothing is launched. Only pieces held for good, which returned
  // above, survive.
  if (s->time == 0) {
    Glass_FreeShape(s, piece);
    return;
  }
  if ((w->shape.flags & GLASS_SHAPE_PHYSICS) && !shape.frameMask) shape.flags |= GLASS_SHAPE_PHYSICS;
  Glass_LaunchPiece(w, piece, w->slot);
}

// Sorts a settled piece into more fracturing, the list of hanging pieces, or neither. It reads the
// hold time, so the piece must have been settled first.
void Glass_QueuePiece(GlassFractureWork* w, uint32_t piece) {
  if (!w->queueing) return;
  const GlassSystem* s = w->system;
  const GlassShape& shape = s->shapes[piece];
  const bool framed = shape.frameMask != 0;
  const bool forever = framed && s->motions[piece].time == GLASS_NO_TIME;
  auto hang = [&]() {
    // Timed pieces are left out because they fall by themselves. When the list is full the piece
    // keeps hanging but is not counted.
    if (forever && w->hangingCount < static_cast<uint32_t>(GLASS_DRIVER_SLOTS)) {
      w->hanging[w->hangingCount++] = static_cast<uint16_t>(piece);
      w->hangingArea += shape.area;
    }
  };
  // Framed pieces have the lower limit. With the defaults t2 is 300 and t1 at least 600, so an
  // area of 400 is split again if framed and left whole if free.
  if (shape.area > w->t1 || (framed && shape.area > w->t2)) {
    if (w->stackCount < static_cast<uint32_t>(GLASS_DRIVER_SLOTS)) w->stack[w->stackCount++] = static_cast<uint16_t>(piece);
    else hang();
  } else if (framed) {
    hang();
  }
}

void Glass_ShatterShape(GlassSystem* s, uint32_t slot, const float* impactPoint, const float* direction,
                        const GlassFrameRequest* request) {
  if (!Glass_IsLive(s, slot)) return;
  GlassFractureWork* w = new GlassFractureWork;
  PrepareWork(w, s, slot, impactPoint, direction, request ? request->viewOrigin : nullptr);
  // The hit effects take their positions from the marks, which the next line frees for an intact
  // pane.
  PlayDecalHits(s, slot, w->def, direction, w->axis[2]);
  if (!(s->shapes[slot].flags & GLASS_SHAPE_PIECE)) FX_FreeGlassPaneMarks(0, static_cast<uint16_t>(slot));
  s->shapes[slot].flags |= GLASS_SHAPE_PIECE;
  w->shape.flags |= GLASS_SHAPE_PIECE;
  const float total = request && request->area > 0.0f ? request->area : w->shape.area;
  // The limit grows with the total area to keep the piece count near the budget: 60000 / 100 * 1.5
  // = 900 exceeds the default floor of 600.
  w->t1 = std::fmax(2.0f * Glass_DvarFloat(GLASS_DVAR_FREE_AREA),
                    total / static_cast<float>(Glass_DvarInt(GLASS_DVAR_PIECE_BUDGET)) * 1.5f);
  w->t2 = 2.0f * Glass_DvarFloat(GLASS_DVAR_HELD_AREA);
  // Kept apart because the workspace's shape is replaced as pieces are fractured.
  const float sourceArea = w->shape.area;
  const int32_t rings = w->def ? w->def->secondaryRingCount : 0;
  if (!IsZero(direction) && total > 0.0f) {
    // Each shape gets its share of the effect count by area, so panes shattered under one request
    // divide the count between them.
    PlayShatterEffects(w, w->shape.area / total * static_cast<float>(Glass_DvarInt(GLASS_DVAR_SHATTER_EFFECTS)));
  }
  w->stack[w->stackCount++] = static_cast<uint16_t>(slot);
  uint32_t previous = GLASS_NO_SLOT, repeats = 0;
  bool firstTime = true;
  const GlassPose sourcePose = w->pose;
  float sourceAxis[3][3];
  std::memcpy(sourceAxis, w->axis, sizeof(sourceAxis));
  // Every pop fractures or skips; pieces queue at most 32 at a time, and each fracture frees a slot.
  for (uint32_t guard = 0; w->stackCount > 0 && guard < 4 * GLASS_MAX_SHAPES; guard++) {
    const uint32_t popped = w->stack[--w->stackCount];
    // A stacked slot may have died since it was pushed.
    if (!Glass_IsLive(s, popped)) continue;
    if (popped == previous) {
      // A fracture that cannot start puts its slot back on the stack, so the same slot returns
      // with a new point. It is given up after more than 10 repeats and more than twice its vertex
      // count: a triangle at the 11th, an octagon at the 17th.
      if (++repeats > 10 && repeats > 2u * s->shapes[popped].outlineCount) continue;
    } else {
      repeats = 0;
    }
    previous = popped;
    uint32_t point;
    if (firstTime) {
      firstTime = false;
      if (Glass_PointInShape(s, popped, w->impactRaw[0], w->impactRaw[1])) {
        point = Glass_RawWord(w->impactRaw[0], w->impactRaw[1]);
      } else {
        point = RandomOutlineVertex(s, popped);
      }
      // With zero rings no secondary points are made, so later pieces find none and only the first
      // fracture takes place.
      if (rings >= 0) {
        float r = w->sourceRadius * Glass_DvarFloat(GLASS_DVAR_SECONDARY_RADIUS);
        const int32_t px = Glass_RawX(point), py = Glass_RawY(point);
        for (int k = 0; k < GLASS_DRIVER_SLOTS && k / 8 < rings; k++) {
          const int16_t x = static_cast<int16_t>(px + static_cast<int32_t>(r * kSecondaryDirs[k % 8][0]));
          const int16_t y = static_cast<int16_t>(py + static_cast<int32_t>(r * kSecondaryDirs[k % 8][1]));
          // Stored in world space because each piece has its own pose and raw coordinates.
          Glass_RawToWorld(&sourcePose, sourceAxis, x, y, w->secondary[k]);
          w->secondaryValid[k] = 1;
          // The radius doubles after each full ring, so a start of 40 continues with 80 and 160.
          if (k % 8 == 7) r *= 2.0f;
        }
      }
    } else if (rings < 0) {
      point = RandomOutlineVertex(s, popped);
    } else {
      float axis[3][3];
      Glass_PoseAxis(&s->poses[popped], axis);
      bool found = false;
      for (int k = 0; k < GLASS_DRIVER_SLOTS && !found; k++) {
        if (!w->secondaryValid[k]) continue;
        int32_t x, y;
        Glass_WorldToRaw(&s->poses[popped], axis, w->secondary[k], &x, &y);
        if (!Glass_PointInShape(s, popped, x, y)) continue;
        // Each secondary point serves one fracture, which bounds how many can follow the first.
        w->secondaryValid[k] = 0;
        point = Glass_RawWord(x, y);
        found = true;
      }
      if (!found) continue;
    }
    FractureAt(w, popped, point);
  }
  const float ratio = Glass_DvarFloat(GLASS_DVAR_HANGING_RATIO);
  // Too much glass hanging for good is thinned out until it covers at most this share of the
  // source's area.
  if (w->hangingArea > sourceArea * ratio) {
    // Largest first, so that few pieces have to be released.
    std::sort(w->hanging, w->hanging + w->hangingCount,
              [s](uint16_t a, uint16_t b) { return s->shapes[a].area > s->shapes[b].area; });
    for (uint32_t i = 0; i < w->hangingCount && w->hangingArea > sourceArea * ratio; i++) {
      const uint32_t piece = w->hanging[i];
      if (!Glass_IsLive(s, piece)) continue;
      w->hangingArea -= s->shapes[piece].area;
      // Cleared before the launch so that the piece no longer counts as framed.
      s->shapes[piece].frameMask = 0;
      Glass_LaunchPiece(w, piece, piece);
    }
  }
  Glass_CompactVertices(s);
  delete w;
}

// Breaks a slot once, without the driver's repeated splitting. Queueing is switched off, so
// Glass_QueuePiece returns at once for the new pieces.
void Glass_BreakPiece(GlassSystem* s, uint32_t slot, const float* hitPoint, const float* direction,
                      const float* viewOrigin) {
  if (!Glass_IsLive(s, slot)) return;
  GlassFractureWork* w = new GlassFractureWork;
  PrepareWork(w, s, slot, hitPoint, direction, viewOrigin);
  FX_FreeGlassPaneMarks(0, static_cast<uint16_t>(slot));
  w->t1 = w->t2 = FLT_MAX;
  w->queueing = false;
  // Saved before the fracture, after which the slot may be free or hold another piece.
  const uint16_t flags = s->shapes[slot].flags;
  if (!IsZero(direction)) PlayShatterEffects(w, 1.0f);
  const uint32_t point = Glass_PointInShape(s, slot, w->impactRaw[0], w->impactRaw[1])
                             ? Glass_RawWord(w->impactRaw[0], w->impactRaw[1])
                             : RandomOutlineVertex(s, slot);
  float axis[3][3];
  std::memcpy(axis, w->axis, sizeof(axis));
  const GlassDef* def = w->def;
  Glass_FractureShape(w, s, slot, axis, point, direction);
  Glass_CompactVertices(s);
  if (!(flags & (GLASS_SHAPE_PHYSICS | GLASS_SHAPE_FALLING)) && def) {
    Glass_PlayHitEffect(def->hitEffect, hitPoint, IsZero(direction) ? axis[2] : direction);
  }
  delete w;
}

// Breaks pieces along a ray, at most four per call. Hits are gathered first and broken afterwards,
// because breaking changes the pool being walked.
void Glass_TraceShards(GlassSystem* s, const float* start, const float* end, const float* viewOrigin) {
  if (!s || !Glass_DvarInt(GLASS_DVAR_SHARD_HITS)) return;
  float dir[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  if (length <= 0.0f) return;
  for (float& v : dir) v /= length;
  struct Record {
    int32_t x, y;
    float t;
    uint16_t slot;
  };
  Record records[5];
  uint32_t count = 0;
  uint16_t live[GLASS_MAX_SHAPES];
  const uint32_t liveCount = Glass_CollectLive(s, live);
  for (uint32_t i = 0; i < liveCount; i++) {
    const uint32_t slot = live[i];
    const GlassPose& pose = s->poses[slot];
    const float o[3] = {pose.origin[0] - start[0], pose.origin[1] - start[1], pose.origin[2] - start[2]};
    // The point of the segment closest to the shape's centre. If it lies outside the shape's
    // radius, the costlier plane test is skipped.
    const float along = std::clamp(o[0] * dir[0] + o[1] * dir[1] + o[2] * dir[2], 0.0f, length);
    float d2 = 0.0f;
    for (int k = 0; k < 3; k++) d2 += (o[k] - dir[k] * along) * (o[k] - dir[k] * along);
    if (d2 > pose.radius * pose.radius) continue;
    float axis[3][3];
    Glass_PoseAxis(&pose, axis);
    const float dn = dir[0] * axis[2][0] + dir[1] * axis[2][1] + dir[2] * axis[2][2];
    // A ray almost parallel to the glass would make the division below blow up.
    if (std::fabs(dn) < 0.001f) continue;
    // The direction has unit length, so t is a distance in world units. Both faces can be hit, as
    // the signs cancel.
    const float t = (o[0] * axis[2][0] + o[1] * axis[2][1] + o[2] * axis[2][2]) / dn;
    if (!(t > 0.0f && t < length)) continue;
    const float hit[3] = {start[0] + dir[0] * t, start[1] + dir[1] * t, start[2] + dir[2] * t};
    int32_t x, y;
    Glass_WorldToRaw(&pose, axis, hit, &x, &y);
    if (!Glass_PointInShape(s, slot, x, y)) continue;
    const Record r = {x, y, t, static_cast<uint16_t>(slot)};
    if (count < 4) {
      records[count++] = r;
    } else {
      // The fifth record is scratch space: after sorting by distance the four nearest hits are in
      // front and the farthest is overwritten by the next hit.
      records[4] = r;
      std::sort(records, records + 5, [](const Record& a, const Record& b) { return a.t < b.t; });
    }
  }
  for (uint32_t i = 0; i < count; i++) {
    // Intact panes take up a record but are not broken here. Liveness is tested again because an
    // earlier break may have freed the slot.
    if (!Glass_IsLive(s, records[i].slot) || !(s->shapes[records[i].slot].flags & GLASS_SHAPE_PIECE)) continue;
    const float hit[3] = {start[0] + dir[0] * records[i].t, start[1] + dir[1] * records[i].t,
                          start[2] + dir[2] * records[i].t};
    Glass_BreakPiece(s, records[i].slot, hit, dir, viewOrigin);
  }
  Glass_CompactVertices(s);
}
