#include "ai/bot/bot_brain_frame.h"

// Not built yet: perception and enemy upkeep learn nothing; the command is left as it is.
void SV_BotRadarAwareness(BotBrain*) {}
void SV_BotScanHardware(BotBrain*) {}
void SV_BotUpdatePerception(BotBrain*, UserCmd*) {}
void SV_BotUpdateEnemy(BotBrain*) {}
void SV_BotUpdateTargetDist(BotBrain*) {}
void SV_BotUpdateShieldTime(BotBrain*) {}
void SV_BotUpdateLockCandidates(BotBrain*) {}
void SV_BotLockOn(BotBrain*, UserCmd*) {}
void SV_BotClearEventListeners(GameEntity*) {}
