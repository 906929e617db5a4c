#pragma once
// Riding movers: the pending pushes of players and agents applied once every mover of the
// frame ran, which mover each of them rides, and items and missiles carried by what they rest
// on. Scripts hear "player_pushed" and "unresolved_collision".

#include <cstdint>

#include "bgame/bg_callbacks.h"
#include "game/g_records.h"

constexpr float G_PUSH_NOTIFY_SCALE = 1.1363636f;  // 1 / 0.88
constexpr float G_RIDER_FRAME_TIME = 0.05f;
constexpr float G_RIDER_GROUND_REACH = 100.0f;
constexpr float G_RIDER_KEEP_REACH = 5.0f;
constexpr float G_RIDER_WALK_REACH = 10.0f;
constexpr float G_CARRY_DROP = 10.0f;
constexpr float G_FIND_MOVER_DROP = 200.0f;
constexpr uint32_t G_CARRY_MASK = 0x2001u;

void G_ApplyMoverPushes();
// The rider's new position after the mover's frame.
void G_PushRider(GameEntity* rider, GameEntity* mover, const float* displacement, const float* rotation,
                 float* outPosition);
// A rider that got no push this frame and is found inside the mover it rides.
void G_CheckRiderStuck(GameEntity* rider, PlayerState* ps);
void G_NotifyUnresolvedCollision(GameEntity* mover, GameEntity* rider, int otherEntityNum);
// After a player's or agent's movement: the mover it rides; force traces even while it rides.
void G_UpdateRiderGround(GameEntity* ent, bool force);
// 0 with the pose of the mover the rider rides; 1 with zeros when it rides no real entity.
int G_GetRidingMoverPose(const PlayerState* ps, float* origin, float* angles);
// The server's entry of the shared rules' pose query.
bool G_EntityPoseCallback(int selector, int16_t entityNum, EntityPoseQuery* query);

// Items and missiles on what they rest on.
int G_CarryOnGroundEntity(GameEntity* ent);
int G_FindMoverBelow(GameEntity* ent, bool attach);
int G_GetGroundEntityMotion(GameEntity* ground, float* displacement, float* rotation);

bool G_IsMoverEntityType(const GameEntity* ent);
bool G_TraceHitMover(const TraceResult* trace);
bool G_MoverTrajectoriesIdle(const GameEntity* ent);
