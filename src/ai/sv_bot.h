#pragma once
// The server-side bots and script agents as the server tick and the connect reach them.

#include <cstdint>

#include "ai/ai_agent.h"

struct ServerClient;
struct BotBrain;
struct UserCmd;
struct GameEntity;

// Registers the bot settings: how bots are connected and the default difficulty.
void SV_BotRegisterDvars();

// The server step's AI frames, before the server time advances: the global one (per-entity
// steps, the staggered slow work, the planning turn), then every bot's command built and handed
// to the client think as a received command would be.
void SV_BotGlobalFrame();
void SV_BotClientFrame();
// One bot's command of the step (its server time 0 when none is built).
void SV_BotBuildUserCmd(ServerClient* client, UserCmd* out);
// Hands each bot slot's command of the array (one per client slot) to the server.
void SV_BotRunUserCmds(UserCmd* cmds);
// Column 6 of "mp/gameTypesTable.csv" for the game type, -1 until the global frame read it.
int32_t SV_BotGameTypeBotColumn();
struct StringTable;
// That column's cell in the game type's row as a decimal integer; 0 when missing or not one.
int32_t SV_BotReadGameTypeBotColumn(const StringTable* table, const char* gameType);

// The match rules' bot difficulty for a side (the first side's outside a private match).
uint8_t SV_BotTeamDifficulty(uint32_t team);

// The slot's brain and the storage it shares zeroed (at disconnect); the brain's route and
// event listeners dropped (at disconnect); every bot's route dropped at level end.
void SV_BotClearClientBrain(int clientNum);
void SV_BotShutdownClientBrain(int clientNum);
void SV_BotLevelShutdown();

// The bot fill: the rule holds while bots connect as "enabled_fill_open"; each step then adds one
// bot while a team has fewer bots than its connect setting allows.
bool SV_BotFillRuleHolds();
void SV_BotFill();
// 9 outside a private match, else the match rules' bot count for the team index (0 or 1); the
// second team gets 0 when the game type has no bots.
int32_t SV_BotTeamConnectSetting(uint32_t team);
// At a bot's death: the brain set up again, keeping what it knows of the other sentients.
void SV_BotResetBrainOnDeath(int clientNum);
// A radar perk, or aerial and neither a missile nor small: every AI of the other side knows of it.
bool SV_BotRadarVisible(const GameEntity* ent);
// Every living AI but the dead one reacts to a player's or agent's death.
void SV_BotsNotifyDeath(GameEntity* dead);
// A bot's brain is initialised, listens to the AI events, is reset for its spawn and picks its
// calling card when the bot enters the world.
void SV_BotResetClientBrain(int clientNum);
struct PathNode;
// Not built yet: the rule-based node chooser (1 when a node was chosen).
int Bot_ChooseNode(BotBrain* brain, int ruleSet, int ruleCount, PathNode** nodes, int count, float limit,
                   PathNode** out);
struct GameEntity;
// Not built yet: the bot layer learns that the player entered last stand.
void SV_BotNotifyLastStand(GameEntity* ent);
// A bot's or agent's brain is asked to plan its route again (its movement permissions changed).
void SV_BotSetBrainFlag(GameEntity* ent);
// A bot's or agent's brain forgets where it was after a scripted move: its stuck bookkeeping
// and the sentient's cached node.
void SV_BotResetRelocation(GameEntity* ent);
// A destructible appeared or went: the path nodes within the radius are marked or unmarked as
// blocked for the bots.
void G_MarkBotDanger(const float* origin, float radius, bool add);
