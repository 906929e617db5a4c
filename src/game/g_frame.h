#pragma once
// The game's 50 ms step: the level clock, trigger touching and queued trigger notifies, every
// entity run once (movers first, a parent before its children), the script frame, the server
// physics world in substeps, and the clients' end of frame.

#include <cstdint>

#include "bgame/bg_entity_types.h"
#include "game/g_records.h"

constexpr uint32_t G_TRIGGER_TOUCH_CONTENTS = 0x405c0008u;
constexpr float G_TRIGGER_TOUCH_RAISE = 20.0f;
constexpr int G_EVENT_ACK_WAIT_MSEC = 300;
constexpr uint32_t EF_MOVED = 0x40000u;
constexpr uint32_t EF_TRIGGER_CALLBACK = 0x8000u;
constexpr uint32_t EF_FREE_AT_STATE_TIME = 0x40u;
constexpr float G_MOVED_EPSILON_SQ = 1.0000001e-6f;
constexpr uint8_t ET_SOUND_EVENT_A = 23;  // 20 + the sound alias event
constexpr uint8_t ET_SOUND_EVENT_B = 24;  // 20 + the sound alias event as master

void G_RunLevelFrame(int levelTime);
void G_RunEntityFrames();
void G_RunEntityFrame(GameEntity* ent);
void G_CallThinkIfDue(GameEntity* ent);
void G_UpdateEntityLinkState(GameEntity* ent);
bool G_EntityEventSeenByAll(const GameEntity* ent);
void G_GetPositionHistoryOffset(const GameEntity* ent, int time, float* offset, float* yaw);

struct SvTouchQuery;
void G_TouchTriggers(GameEntity* ent);
// The touch walk over listed entities (also a player's move path).
void G_TouchEntityList(GameEntity* ent, const SvTouchQuery* query, const uint16_t* list, int count);
void G_DeliverTriggerNotifies();
void G_UpdatePlayerWeaponNotifies(GameEntity* ent);
void G_UpdateAgentWeaponNotifies(GameEntity* ent);
void G_UpdateClientObjectives();
void G_BeginPositionHistory();
void G_EndPositionHistory();
// The row of entity handlers a level uses; tests put their own rows in place.
void G_SetEntityHandlers(const EntityCallbackSet* rows);
const EntityCallbackSet* G_GetEntityHandlers();
