#pragma once
// Player-state transitions: what changed in the local player's predicted state since the state
// saved before the newest snapshot (damage, events, health), and the respawn reset that brings
// the prediction and the client game's per-life records back to a clean start.

#include <cstdint>

#include "bgame/bg_state.h"
#include "cgame/predict/cg_predict.h"

constexpr int CG_DAMAGE_INDICATORS = 12;
constexpr int CG_DAMAGE_KIND_NORMAL = 1, CG_DAMAGE_KIND_STUN = 2;
constexpr int32_t CG_DAMAGE_FLASH_MSEC = 500;
constexpr int CG_EVENT_PREDICTED = 1;  // the handler's flag for the player's own predicted events

struct DamageIndicator {
  int32_t startTime;  // snapshot server time
  int32_t duration;
  float direction[3];
  float yaw;  // degrees 0..360
  float viewYaw;
  float viewAxis[9];
  int32_t kind;
};

struct CgPlayerFeedback {
  DamageIndicator indicators[CG_DAMAGE_INDICATORS];
  float pitchKick, rollKick;
  int32_t lastDamageTime;
  int32_t flashEnd[2];  // normal, stun
  uint8_t painVisionActive;
  float painLevel;
  uint8_t painZoneApplied;
  int32_t eventParm;  // the predicted entity's event parameter while its event is handled
  float lowHealthOverlay;
};

CgPlayerFeedback* CG_GetPlayerFeedback(int localClient);

void CG_ApplyPlayerStateChanges(int localClient, const PlayerState* ps, PlayerStateEventRecord* saved);
void CG_ApplyDamageFeedback(int localClient, int yawByte, int pitchByte, int damage, WeaponValue weapon, bool alternate,
                            bool stun);
// Both rings' events that the replay hands to the event handler, in order; at most
// CG_MAX_REPLAYED_EVENTS.
constexpr int CG_MAX_REPLAYED_EVENTS = 2 * BG_EVENT_RING_SIZE;
int CG_PlayerStateEventsToReplay(const PlayerState* ps, const PlayerStateEventRecord* saved, EntityEventSlot* out);
void CG_ReplayPlayerStateEvents(int localClient, const PlayerState* ps, const PlayerStateEventRecord* saved);
void CG_UpdatePainVision(int localClient, const PlayerState* ps, const PlayerStateEventRecord* saved);
void CG_EndPainVision(int localClient);
void CG_SaveEventRecord(const PlayerState* ps, PlayerStateEventRecord* out);
// continuing 0 when the snapshot stream starts or restarts, 1 for a respawn within it.
void CG_RespawnReset(int localClient, int continuing);
void CG_ClearLowHealthOverlay(int localClient);
void CG_ResetClientViewAngles(int localClient);
// Health over maximum health (stats 0 and 1), 0 to 1; 0 when dead or either is 0.
float CG_GetHealthFraction(const PlayerState* ps);
// The kick strength of a hit: the kick scale times the factor times damage x 0.2 in 5..90.
float CG_DamageKickStrength(float kickScale, float factor, int damage);
