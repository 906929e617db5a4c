#pragma once
// Local player prediction: the predicted player state of each local client, rebuilt every frame
// from the newest snapshot and the user commands the server has not acknowledged yet, the
// prediction error that fades out of the view, and the baseline saved before each snapshot.

#include <cstdint>

#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"
#include "client/cl_cgame.h"

struct ClientEntity;

// What the player-state transitions compare against: twelve words.
struct PlayerStateEventRecord {
  uint32_t statusFlags;
  uint32_t damageEvent;
  uint32_t eventSequence;
  uint32_t events[BG_EVENT_RING_SIZE];
  uint32_t secondEventSequence;
  uint32_t secondEvents[BG_EVENT_RING_SIZE];
};
static_assert(sizeof(PlayerStateEventRecord) == 48, "twelve 32-bit words");

// The player state's first event ring and the sequence already handed to its entity.
struct PredictionEventBlock {
  uint32_t eventSequence;
  EntityEventSlot events[BG_EVENT_RING_SIZE];
  int32_t handedOn;
};

struct PredictionBaseline {
  int32_t commandTime;
  float origin[3];
  float velocity[2];
  uint8_t moveFlagByte;  // 1 prone, else the crouched flag
  float viewAngles[3];
  PlayerStateEventRecord eventRecord;
  PredictionEventBlock events;
};

// The most commands one frame replays: the ring holds 128, and the oldest one's predecessor is
// gone.
constexpr int CG_MAX_REPLAYED_COMMANDS = 127;
// An error no longer than this is noise and is not tracked.
constexpr float CG_PREDICTION_ERROR_MIN = 0.1f;
// After a mover the prediction restarts from the newest snapshot for this long.
constexpr int32_t CG_MOVER_RESTART_MSEC = 1000;

struct CgPredictionState {
  PredictionBaseline baseline;
  uint8_t baselineCompared;  // the error was taken against this baseline
  float error[3];
  int32_t errorTime;
  float lastMiss;  // length of the last comparison with a baseline, tracked or not
  int32_t misses;  // comparisons made
  int moverEntity;  // remembered from the last prediction, 2047 none
  float moverAngularVelocity[3];  // degrees per second
  float prevViewOrigin[3];
  float viewOrigin[3];
  int32_t moverTime;      // the last frame on a mover
  int32_t moverTimeBase;  // where the mover's motion is measured from
  PlayerMoveState pm;
  int32_t replayed;  // commands run in the last replay
  // The state was taken from a snapshot and not predicted since: its view angles are the ones
  // the server held back, not the player's, and its events were never handled.
  uint8_t notPredicted;
  ClientEntity* predictedEntity;
  uint8_t nonFiniteNoted;
  uint8_t haveFiniteState;
  PlayerState lastFiniteState;
  // A scoped view's random offset (pitch, yaw; 0..360), drawn once while status 0x8000 holds.
  float offsetAngles[2];
  uint8_t offsetDrawn;
};

// The item entities of one snapshot that predicted pickups look at.
struct ItemEntityList {
  ClientEntity* items[CG_MAX_SNAPSHOT_ENTITIES];
  int count;
  int localClient;     // -1 built for none
  int32_t serverTime;  // of the snapshot it was built for
};
// A predicted pickup blocks the item's feedback for this long.
constexpr int32_t CG_ITEM_PICKUP_BLOCK_MSEC = 5000;

// Predicted item pickups, after each replayed command.
void CG_PredictItemTouches(int localClient);
void CG_PredictItemPickup(int localClient, ClientEntity* item);
// True when the list was rebuilt for the snapshot.
bool CG_BuildItemEntityList(int localClient, const ClientGameSnapshot* snap);
void CG_ResetItemEntityList();
ClientEntity* CG_GetItemEntity(int localClient, int index);
int CG_GetItemEntityCount(int localClient);
bool CG_IsItemPickupPending(int localClient, const ClientEntity* item);

// The predicted player state of a local client, null for another number.
PlayerState* CG_PredictedPlayerState(int localClient);
// The time base that offsets the predicted player state's omnvar times.
int32_t CG_GetPredictedPlayerStateTimeBase(int localClient);
CgPredictionState* CG_GetPredictionState(int localClient);

// The frame's three steps, in this order.
void CG_UpdatePlayerStateFromSnapshots(int localClient);
void CG_PredictOnMoversFirstPass(int localClient);
void CG_UpdatePredictedPlayer(int localClient);
// The predicted player looks through his weapon's scope: aimed past 0.01 with a weapon that
// shows an overlay.
bool CG_IsWeaponZoomed(int localClient);
void CG_BlendSnapshotPlayerStates(int localClient, int full);
// 0 when nothing could be predicted.
int CG_ReplayUserCommands(int localClient, int moverPass);
void CG_SavePredictionBaseline(int localClient);
void CG_ResetPredictionBaseline(int localClient);
void CG_ClearPredictionError(int localClient);
// A new difference between the predicted and the replayed origin: ignored up to 0.1, else added
// to what is left of the old error after its decay time (all of it replaced with decay 0).
bool CG_AddPredictionErrorDelta(CgPredictionState* P, const float* delta, int32_t time, int32_t previousTime,
                                float decay);
// The player state's first event ring into the baseline.
void CG_CopyEventBlockToBaseline(int localClient);
// The snapshot's player state as outside input: false when an origin, velocity or angle is not
// finite.
bool CG_PlayerStateIsFinite(const PlayerState* ps);
// The wrap of an angle difference into -180..180 that the blends use.
float CG_WrapAngleDelta(float x);
