/*
 * Builds the movement tests' map and answers the callbacks that movement code makes while it runs
 * over it. PmBuildScene adds the brushes and records the mover model's index; PmInstallRows then
 * clears the shared world and installs the callbacks for both modules. From there a test changes
 * bodies, movers and entity states through PmWorld, and the callbacks read them at the moment of
 * each call. The same world collects trace counts, frame times and ground reports for the test to
 * check.
 */
#include "bg_pmove_scene.h"

#include <cmath>

#include "bg_pmove_moves_scene.h"
#include "collision/cm_capsule.h"

namespace {

PmTestWorld s_world;
// Static because the override is given pointers to these rows, which must stay valid after
// PmInstallRows returns.
GameModuleCallbacks s_rows[GAME_MODULE_COUNT];

// Set at the start of PmBuildScene, before Ramp reads it.
uint16_t s_floorMaterial;

void Box(CmMapBuilder* b, float x0, float y0, float z0, float x1, float y1, float z1,
         uint16_t topMaterial) {
  CmBrushDesc d{};
  d.mins[0] = x0;
  d.mins[1] = y0;
  d.mins[2] = z0;
  d.maxs[0] = x1;
  d.maxs[1] = y1;
  d.maxs[2] = z1;
  d.axialMaterial[5] = topMaterial;
  b->AddBrush(d);
}

// A ramp rising towards +x from the line x = 0 with a top face of normal z nz.
void Ramp(CmMapBuilder* b, float y, float nz) {
  // A box cut by a slanted plane through the line x = 0, z = 0. The height at x is x * sqrt(1 - nz
  // * nz) / nz, so with nz 0.70 the surface is about 255 high at x = 250.
  CmBrushDesc r{};
  r.mins[0] = 0;
  r.mins[1] = y - 64;
  r.mins[2] = 0;
  r.maxs[0] = 300;
  r.maxs[1] = y + 64;
  r.maxs[2] = 300;
  const float nx = -std::sqrt(1.0f - nz * nz);
  r.sides.push_back({{nx, 0.0f, nz}, 0.0f, s_floorMaterial});
  b->AddBrush(r);
}

// Traces the static world first, then lets each body and mover replace the result if it is hit
// earlier.
void Trace(TraceResult* result, const float* start, const float* end, const Bounds* box,
           uint16_t skip, uint32_t mask, uint32_t) {
  ++s_world.traces;
  CM_TraceWorld(result, start, end, box, mask, nullptr, nullptr);
  static const float kNoAngles[3] = {0, 0, 0};
  static const Bounds kBody = {{0, 0, 35}, {15, 15, 35}};
  for (const PmTestBody& body : s_world.bodies) {
    // Bodies are filtered by the mask here, while movers pass the mask on to the model trace.
    if (body.number == skip || !(body.contents & mask)) continue;
    TraceResult hit;
    CM_TraceCapsule(&hit, start, end, box, &kBody, body.contents, body.origin, kNoAngles);
    const bool nearer = hit.fraction < result->fraction;
    // A start inside a body counts even when its fraction is no smaller, but only if nothing so
    // far reported a solid start; so on equal fractions the first one found stays.
    const bool startsIn = hit.startSolid && !result->startSolid;
    if (!nearer && !startsIn) continue;
    *result = hit;
    // Has to follow the copy, which overwrites the whole result, or the hit would not name the
    // entity.
    result->hitType = TRACE_HIT_ENTITY;
    result->hitId = body.number;
    result->contents = body.contents;
  }
  for (const PmTestMover& m : s_world.movers) {
    if (static_cast<uint16_t>(m.number) == skip) continue;
    TraceResult hit;
    CM_TraceTransformedModel(&hit, start, end, box, s_world.moverModel, mask, m.origin, m.angles,
                             nullptr, nullptr);
    const bool nearer = hit.fraction < result->fraction;
    const bool startsIn = hit.startSolid && !result->startSolid;
    if (!nearer && !startsIn) continue;
    *result = hit;
    result->hitType = TRACE_HIT_ENTITY;
    result->hitId = static_cast<uint16_t>(m.number);
  }
}

const PmTestBody* FindBody(int entityNum) {
  for (const PmTestBody& body : s_world.bodies) {
    if (body.number == entityNum) return &body;
  }
  return nullptr;
}

// The mode decides which list is searched: bodies for a player box, movers for an orientation. The
// tail then holds either a box or the model index. Any other mode, or a number not in that list,
// returns false.
bool Pose(int, int16_t entityNum, EntityPoseQuery* query) {
  if (query->mode == ENTITY_POSE_PLAYER_BOX) {
    const PmTestBody* body = FindBody(entityNum);
    if (!body) return false;
    for (int i = 0; i < 3; ++i) {
      query->origin[i] = body->origin[i];
      query->angles[i] = 0.0f;
    }
    query->tail.box = {{0, 0, 35}, {15, 15, 35}};
    return true;
  }
  if (query->mode != ENTITY_POSE_ORIENTATION) return false;
  for (const PmTestMover& m : s_world.movers) {
    if (m.number != entityNum) continue;
    for (int i = 0; i < 3; ++i) {
      query->origin[i] = m.origin[i];
      query->angles[i] = m.angles[i];
    }
    query->tail.word = s_world.moverModel;
    return true;
  }
  return false;
}

EntityState* State(int, int entityNum) {
  // Only numbers 0 to 63 have a state. A mover numbered 200 has a pose but gets null here.
  if (entityNum < 0 || entityNum >= 64) return nullptr;
  return &s_world.states[entityNum];
}

bool Velocity(int, int entityNum, float* out) {
  const PmTestBody* body = FindBody(entityNum);
  if (!body) return false;
  for (int i = 0; i < 3; ++i) out[i] = body->velocity[i];
  return true;
}

bool Tag(int, int entityNum, uint32_t, float* out) {
  const PmTestBody* body = FindBody(entityNum);
  if (!body) return false;
  for (int i = 0; i < 3; ++i) out[i] = body->origin[i];
  // The tag asked for is ignored; a body at z 3 reports 53.
  out[2] += 50.0f;
  return true;
}

void Moved(const float*, const float*, const PlayerState*, float frameTime, uint32_t) {
  // One entry per call, so the list's length is the number of moves reported.
  s_world.movedFrameTimes.push_back(frameTime);
}

void Ground(const PlayerState*, uint32_t onGround) {
  ++s_world.groundStateCalls;
  s_world.lastGroundState = onGround;
}

}  // namespace

void PmBuildScene(CmMapBuilder* b) {
  s_floorMaterial = b->AddMaterial(kPmSurfaceType << 20, 1);
  const uint16_t noDamage = b->AddMaterial(kPmSurfaceType << 20 | SURF_NO_FALL_DAMAGE, 1);
  const uint16_t soft = b->AddMaterial(kPmSurfaceType << 20 | SURF_SOFT_LANDING, 1);
  const uint16_t f = s_floorMaterial;
  Box(b, -4096, -4096, -16, 4096, 4096, 0, f);
  for (int i = 0; i < 5; ++i) {
    // Lanes are 96 wide and 200 apart, which leaves 104 units of open floor between neighbours.
    Box(b, kPmStepFront, kPmStepLaneY[i] - 48, 0, 600, kPmStepLaneY[i] + 48, kPmStepHeight[i], f);
  }
  for (int i = 0; i < kPmStairsSteps; ++i) {
    // Each block runs on to the common far end, so the blocks overlap and leave no gap under a
    // tread. The first is 8 high from x = 64, the last 96 high from x = 328, and all end at 352.
    Box(b, kPmStairsFront + kPmStairsDepth * i, kPmStairsY - 48, 0,
        kPmStairsFront + kPmStairsDepth * kPmStairsSteps, kPmStairsY + 48, kPmStairsRise * (i + 1),
        f);
  }
  Ramp(b, kPmRamp70Y, 0.70f);
  Ramp(b, kPmRamp69Y, 0.69f);
  // Both walls include the 16 by 16 square at the corner, so there is no seam to slip through.
  Box(b, kPmCornerX, kPmCornerY - 200, 0, kPmCornerX + 16, kPmCornerY + 16, 200, f);
  Box(b, kPmCornerX - 200, kPmCornerY, 0, kPmCornerX + 16, kPmCornerY + 16, 200, f);
  Box(b, -200, kPmLowCeilingY - 100, 31, 200, kPmLowCeilingY + 100, 48, f);
  Box(b, -200, kPmCrouchCeilingY - 100, 60, 200, kPmCrouchCeilingY + 100, 80, f);
  Box(b, kPmWallFaceX - 20, -100, 0, kPmWallFaceX, 100, 200, f);
  Box(b, kPmLedgeEdgeX, -100, 0, kPmLedgeEdgeX + 200, 100, kPmLedgeHeight, f);
  Box(b, kPmNoDamagePadX - 100, -100, 0, kPmNoDamagePadX + 100, 100, kPmPadTop, noDamage);
  Box(b, kPmSoftPadX - 100, -100, 0, kPmSoftPadX + 100, 100, kPmPadTop, soft);
  CmBrushDesc mover{};
  for (int a = 0; a < 2; ++a) {
    mover.mins[a] = -kPmMoverHalf;
    mover.maxs[a] = kPmMoverHalf;
  }
  // mins[2] stays 0, so the mover's origin is at the centre of its underside.
  mover.maxs[2] = kPmMoverHeight;
  s_world.moverModel = b->AddInlineModel({mover});
  PmBuildMoveScenes(b, s_floorMaterial);
}

PmTestWorld* PmWorld() { return &s_world; }

void PmInstallRows() {
  s_world.bodies.clear();
  s_world.movers.clear();
  // Resets owners and other fields a test may have set, so they don't carry over. moverModel is
  // left alone because it belongs to the built map and is not set again here.
  for (EntityState& es : s_world.states) es = EntityState{};
  s_world.traces = 0;
  s_world.movedFrameTimes.clear();
  s_world.groundStateCalls = 0;
  s_world.lastGroundState = 0;
  for (int m = 0; m < GAME_MODULE_COUNT; ++m) {
    // Starts from an empty row, so a callback not assigned below is not inherited from an earlier
    // setup.
    s_rows[m] = GameModuleCallbacks{};
    s_rows[m].trace = Trace;
    s_rows[m].entityState = State;
    s_rows[m].entityPose = Pose;
    s_rows[m].entityVelocity = Velocity;
    s_rows[m].tagPosition = Tag;
    // As in the real rows, only the game module hears of moves and ground.
    if (m == GAME_MODULE_GAME) {
      s_rows[m].moved = Moved;
      s_rows[m].groundState = Ground;
    }
    BG_OverrideGameModuleCallbacks(static_cast<uint8_t>(m), &s_rows[m]);
  }
}

// Drops both overrides, but leaves the world's contents and counters readable until the next
// PmInstallRows.
void PmRestoreRows() {
  BG_OverrideGameModuleCallbacks(GAME_MODULE_CGAME, nullptr);
  BG_OverrideGameModuleCallbacks(GAME_MODULE_GAME, nullptr);
}
