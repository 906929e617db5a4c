#pragma once
// Standing on and riding movers: the "up" of a tilted mover the player stands on, and where a
// player ends up when the mover he rides (or that pushes him) moves: carried rigidly, settled
// onto the floor, pushed clear of other players or nudged out of solid; when all fails the
// caller learns which entity blocks.

#include <cstdint>

#include "collision/cm_trace.h"

struct PlayerState;

// Filled by the game's mover code or the client's prediction of the ridden mover, zeroed first.
struct MoverCarryRequest {
  const Bounds* box;
  float moverOrigin[3];
  float moverAngles[3];
  float moverOldOrigin[3];
  float moverOldAngles[3];
  float playerOrigin[3];
  uint16_t moverEntity;
  int32_t moverModel;
  int32_t gameModule;
  uint32_t traceMask;
  float frameTime;
  uint32_t riderKeepsOrientation;
  uint32_t airborne;
  uint32_t noUnstick;
  PlayerState* ps;
  float resultOrigin[3];
  uint32_t blockedByBody;
  uint32_t blockingEntity;
};

constexpr int MOVER_CARRY_MAX_BLOCKERS = 3;

// 1 when a mover gave the direction (its axis nearest to vertical), else world up and 0.
int BG_GetGroundUpDirection(const PlayerState* ps, uint8_t module, float* out);
// 1 with a valid result origin; 0 when the player cannot be placed.
int BG_CarryPlayerWithMover(MoverCarryRequest* request);
void BG_ApplyMoverRotation(PlayerState* ps, const float* angleChange, float* outAngleChange);
void BG_RotateVectorWithMover(float* vector, const float* moverAngles, const float* angleChange);
void BG_CarryPointWithMover(float* point, const float* moverOrigin, const float* moverAngles,
                            const float* angleChange, const float* originChange);

// The steps of a carry.
int BG_SettleCarriedPosition(MoverCarryRequest* request, const float* in, float* out,
                             uint16_t passEntity, const float* up);
// The entity whose solid holds the player box at the point, CM_ENTITY_NONE when free.
uint16_t BG_EntityAtPoint(const MoverCarryRequest* request, const float* point,
                          uint16_t passEntity, TraceResult* result);
int BG_AvoidCarryBlockers(MoverCarryRequest* request, float* out);
int BG_UnstickCarriedPlayer(MoverCarryRequest* request);
int BG_PushKeepingOrientation(MoverCarryRequest* request);
void BG_MoverContactDirection(const MoverCarryRequest* request, const float* start,
                              const float* angles, const float* t, float* out);
