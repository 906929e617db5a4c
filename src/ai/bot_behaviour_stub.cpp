#include "ai/bot_behaviour.h"

// Not built yet: nothing reacts.
void Bot_GrenadeReaction(GameEntity*, GameEntity*, const float*) {}
void Bot_TeamShotReaction(GameEntity*, GameEntity*, const float*) {}
void Bot_KnownShooterReaction(BotBrain*, Sentient*, uint8_t) {}
float SV_BotGetZoneDanger(uint32_t) { return 0.0f; }
