#pragma once
// The server-side bots and script agents as the server tick and the connect reach them.

#include <cstdint>

#include "ai/ai_agent.h"

// Registers the bot settings (the default difficulty).
void SV_BotRegisterDvars();
// Every bot in the game looks around, chooses its enemy, turns toward it, fires, melees and
// throws once a tick; goals and paths are not built yet.
void SV_BotThink();
struct ServerClient;
struct BotBrain;
struct UserCmd;
// One bot's command of the tick: the view turned toward its target and the combat step's presses.
void SV_BotCombatCommand(BotBrain* brain, UserCmd* cmd);
// The bot's command of the tick from its last one: its goal's path followed, or, while it sees its
// target, SV_BotCombatCommand where it stands; run as the game runs a client's command.
void SV_BotRunCommand(ServerClient* client, BotBrain* brain);
// Not built yet: whether the bot-fill rule holds, and its step.
bool SV_BotFillRuleHolds();
void SV_BotFill();
// A bot's brain is initialised, listens to the AI events and is reset for its spawn when the
// bot enters the world.
void SV_BotResetClientBrain(int clientNum);
struct BotBrain;
struct PathNode;
// One entry of a bot's memory ring.
struct BotMemoryEntry {
  uint8_t kind;   // "kill", "death", "known_enemy", "pathing_avoid_location", "pathing_avoid_radius_los"
  uint8_t flags;  // 1 killer camper, 2 killer died, 4 investigated
  float pos[3];
  float pos2[3];  // the killer's place, or the direction's end
  int32_t entNum;
  int32_t time;
};
constexpr uint8_t BOT_MEMORY_DEATH = 1;
constexpr uint8_t BOT_MEMORY_KILLER_CAMPER = 1;
constexpr uint8_t BOT_MEMORY_KILLER_DIED = 2;
// Not built yet: the memory ring, newest first within the time window (null: no more).
const BotMemoryEntry* Bot_MemoryNext(BotBrain* brain, uint32_t teamMask, int32_t now, int32_t oldest, int* iterator);
// Not built yet: the rule-based node chooser (1 when a node was chosen).
int Bot_ChooseNode(BotBrain* brain, int ruleSet, int ruleCount, PathNode** nodes, int count, float limit,
                   PathNode** out);
struct GameEntity;
// Not built yet: the bot layer learns that the player entered last stand.
void SV_BotNotifyLastStand(GameEntity* ent);
// Not built yet: a bot's or agent's brain learns that its movement permissions changed.
void SV_BotSetBrainFlag(GameEntity* ent);
// Not built yet: a bot's or agent's brain forgets where it was after a scripted move.
void SV_BotResetRelocation(GameEntity* ent);
// Not built yet: marks or unmarks the path nodes within the radius as dangerous for bots.
void G_MarkBotDanger(const float* origin, float radius, bool add);
