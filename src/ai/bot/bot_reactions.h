#pragma once
// How the brains of bots and brain agents hear of what happens in the game: deaths, their own
// missiles, threats, removed path links, a script's teleport, shots heard and grenades. Each
// entry decides which brains are told, what they remember, when they plan their route again and
// when they hide from a source. Server thread only.

#include <cstdint>

#include "bgame/bg_state.h"

struct BotBrain;
struct GameEntity;
struct PathNode;
struct Sentient;

constexpr int32_t BOT_THREAT_MEMORY_MS = 10000;   // a threat from one source within this moves the memory
constexpr float BOT_THREAT_HIDE_RADIUS = 500.0f;
constexpr int32_t BOT_THREAT_HIDE_MS = 5000;
constexpr float BOT_MISSILE_HIDE_RADIUS = 300.0f;
constexpr int32_t BOT_MISSILE_HIDE_MS = 10000;
constexpr int32_t BOT_MISSILE_CHECK_MS = 1000;
constexpr uint32_t BOT_MISSILE_HIDE_WEAPON_TYPE = 4;
constexpr float BOT_DANGER_ZONE_RADIUS = 300.0f;
constexpr int32_t BOT_DANGER_ZONE_MS = 500;
constexpr float BOT_LINE_OF_FIRE_RADIUS = 100.0f;

// Every living AI brain but the dead one's that has reacted to the dead one's sentient.
void SV_BotsNotifyDeathSeen(GameEntity* dead);
// A threat to the AI from the source: remembered as a place to avoid, and maybe hidden from.
void SV_BotReactToThreat(bool enabled, GameEntity* ai, Sentient* source);
// The entity's own missile was launched or landed.
void SV_BotAvoidMissile(GameEntity* ent, GameEntity* missile);
// A link of the node is about to be removed: brains whose route uses both its ends plan again.
void SV_BotsReplanOnLinkChange(const PathNode* node, int linkIndex);
// A script moved the bot or agent elsewhere: enemy, goal, route, memory and knowledge dropped.
void SV_BotResetAfterTeleport(GameEntity* ent);
void SV_BotForgetSentient(BotBrain* brain, const Sentient* sentient);
void SV_BotSetSentientEventTime(BotBrain* brain, const Sentient* sentient, int32_t time);
// A grenade heard at the point: a short-lived danger zone around it for the AI's team.
void SV_BotAddDangerZone(GameEntity* ai, GameEntity* source, const float* point);
// A team mate's shot toward the point: the enemies near its line of fire are noted.
void SV_BotShareLineOfFire(GameEntity* ai, GameEntity* shooter, const float* point);
// The enemy choice keeps its current choice while the brain searches and the score is below the
// given-up enemy's.
bool SV_BotKeepSearch(const BotBrain* brain, int32_t score);
// The script's weapon switch of a bot or agent; false refuses it.
bool SV_BotSetWantedWeapon(GameEntity* ent, WeaponValue weapon);
// An event about a sentient the AI did not take.
void SV_BotUnawareEvent(BotBrain* brain, Sentient* sentient, uint8_t reason);
