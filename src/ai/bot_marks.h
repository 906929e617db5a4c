#pragma once
// The entities that game scripts mark for the bots (players, agents and script movers), and
// the radar pings that bots and agents perceive.

#include <cstdint>

struct GameEntity;

constexpr int BOT_MARKED_ENTITIES = 64;
constexpr uint16_t BOT_MARK_FREE = 2047;

// True when listed (already, or now in the first free entry or the entry of an entity no longer
// in use); false when all 64 entries are taken.
bool Bot_AddMarkedEntity(const GameEntity* ent);
void Bot_RemoveMarkedEntity(const GameEntity* ent);
void Bot_ClearMarkedEntities();
// The entries, BOT_MARK_FREE where none.
const uint16_t* Bot_GetMarkedEntities();
// The brain of the bot or agent perceives the sentients near the point.
void SV_BotAlertAtPoint(GameEntity* ent, const float* point, float radius, uint8_t reason);
