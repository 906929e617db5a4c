#pragma once
// The server-side bots and script agents as the server tick and the connect reach them.

#include "ai/ai_agent.h"

// Registers the bot settings (the default difficulty).
void SV_BotRegisterDvars();
// Every bot in the game looks around and chooses its enemy once a tick; the rest of its think
// (goals, paths, aim and fire) is not built yet.
void SV_BotThink();
// Not built yet: whether the bot-fill rule holds, and its step.
bool SV_BotFillRuleHolds();
void SV_BotFill();
// A bot's brain is initialised, listens to the AI events and is reset for its spawn when the
// bot enters the world.
void SV_BotResetClientBrain(int clientNum);
// Not built yet: a name for a bot that was given none.
void SV_BotGenerateName(char* buffer, int size);
struct GameEntity;
// Not built yet: the bot layer learns that the player entered last stand.
void SV_BotNotifyLastStand(GameEntity* ent);
// Not built yet: a bot's or agent's brain learns that its movement permissions changed.
void SV_BotSetBrainFlag(GameEntity* ent);
// Not built yet: a bot's or agent's brain forgets where it was after a scripted move.
void SV_BotResetRelocation(GameEntity* ent);
// Not built yet: marks or unmarks the path nodes within the radius as dangerous for bots.
void G_MarkBotDanger(const float* origin, float radius, bool add);
