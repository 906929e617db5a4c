#pragma once
// Which entities and client slots an AI runs: bots (client slots of the bot kind) and script
// agents (entities with agent data).

struct GameEntity;

bool SV_BotIsBot(int clientNum);
bool SV_BotIsBotEnt(const GameEntity* ent);
bool SV_IsAgent(const GameEntity* ent);
bool SV_IsAgentNum(int entityNum);
// An agent whose record is in use, or a bot's entity.
bool SV_IsBotOrAgent(const GameEntity* ent);
