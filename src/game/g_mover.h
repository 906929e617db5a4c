#pragma once
// Movers: entities driven by trajectories, a physics body, a slide mode, a model animation or a
// tag link. Each frame a mover moves, shoves through what is in its way (it is never blocked),
// tells touched entities, leaves the players and agents it carries or overlaps in the
// pending-push table and calls its reached handler when a trajectory ran out.

#include <cstdint>

#include "game/g_records.h"

constexpr int G_PENDING_PUSH_COUNT = 42;  // entity numbers 0 to 41: players and agents
constexpr int G_MOVER_CANDIDATES = 2048;

// The mover flags byte of a mover's entity state (its type data word 0).
constexpr int MOVER_TD_FLAGS = 0;
constexpr uint32_t MOVER_FLAG_AIM_ON_WATER = 0x2;
constexpr uint32_t MOVER_FLAG_NET = 0x4;  // set by script, read by the client game
constexpr uint32_t MOVER_FLAG_FOLLOW_VEHICLE_AIM = 0x8;
constexpr uint32_t MOVER_FLAG_NO_UNSTICK = 0x10;  // riders are not moved out of solid
// The animation-move words of the entity state: pause time (0 running), animation index ("mp
// anim" configstring index), animation start time.
constexpr int MOVER_TD_ANIM_PAUSE = 3;
constexpr int MOVER_TD_ANIM_INDEX = 4;
constexpr int MOVER_TD_ANIM_START = 5;

// Player and agent status bits.
constexpr uint32_t PSF_MOVER_PUSHED = 0x2000000;  // came onto the mover by being pushed
constexpr uint32_t PSF_INSIDE_MOVER = 0x4000000;  // overlaps a moving mover (the trace option)

constexpr uint32_t G_MOVER_AREA_CONTENTS = 0x46006180u;
constexpr uint32_t G_MOVER_TOUCH_CONTENTS = 0x10001u;
constexpr uint32_t G_MOVER_SLIDE_MASK = 0x2810011u;
constexpr uint32_t G_MOVER_REST_MASK = 0x2401u;
constexpr uint32_t G_MOVER_TEST_DEFAULT_MASK = 0x811u;
constexpr float G_MOVER_RATE_EPSILON_SQ = 1e-6f;

struct PendingMoverPush {
  float displacement[3];
  float rotation[3];
  int32_t moverNum;  // 2047 none
};

// An entity seen before a notify: scripts run inside notifies and may free it, and a freed
// record comes back with a higher use count.
struct GEntityMark {
  GameEntity* ent;
  uint32_t useCount;
};
inline GEntityMark G_MarkEntity(GameEntity* ent) { return {ent, ent->useCount}; }
inline bool G_MarkedEntityAlive(const GEntityMark& mark) {
  return mark.ent->inUse && mark.ent->useCount == mark.useCount;
}

// The mover frame.
void G_UpdateMoverEntity(GameEntity* ent);
void G_PushMoverEntities(GameEntity* mover, const float* displacement, const float* rotation);
bool G_MoverPush(GameEntity* mover, const float* displacement, const float* rotation);
void G_MoverSlide(GameEntity* mover);
void G_MoverStopPhysics(GameEntity* mover);
void G_RecordMoverPush(GameEntity* rider, GameEntity* mover, const float* displacement, const float* rotation);
// The entity a box of the entity's own bounds is stuck in at the point (the world included),
// null when it is free.
GameEntity* G_TestEntityPosition(GameEntity* ent, const float* point);
void G_UpdateMovedFlag(GameEntity* ent, const float* oldOrigin, const float* oldAngles);
void G_MoverFollowVehicleAim(GameEntity* ent);
void G_ClearMoverPushes();
PendingMoverPush* G_GetPendingMoverPush(int entityNum);

// A box whose horizontal half sizes are the larger of the two, and no lower than wide.
Bounds G_SquareBox(const Bounds& b);
// Entity numbers that may be movers (116 to 2045), and whether the mover's record is in use.
bool G_IsMoverNumber(int entityNum);
GameEntity* G_GetMoverEntity(int entityNum);

// The script mover's noKinematicBody field: no body in the server's physics world while set.
bool G_ScriptMoverHasNoKinematicBody(const GameEntity* ent);
