#pragma once
// The script builtins that steer bots and brain agents: the methods called on a bot or agent
// (goals, enemies, looks, presses, difficulty, memory, path questions) and the functions over
// every AI (memory positions and marks, the zone map, knowledge transfer, the match's bot
// settings). Each checks all its arguments before it changes anything; a failed check is the
// wordless script error. Server thread only.

#include <cstdint>

// Methods (entref: the bot or agent).
void GScr_BotSetScriptFlag(uint32_t entref, uint32_t);
void GScr_BotSetStanceOverride(uint32_t entref, uint32_t);
void GScr_BotSetScriptMove(uint32_t entref, uint32_t);
void GScr_BotSetGoalPos(uint32_t entref, uint32_t);
void GScr_BotSetGoalNode(uint32_t entref, uint32_t);
void GScr_BotClearGoal(uint32_t entref, uint32_t);
void GScr_BotSetScriptEnemy(uint32_t entref, uint32_t);
void GScr_BotClearScriptEnemy(uint32_t entref, uint32_t);
void GScr_BotAttendTo(uint32_t entref, uint32_t);
void GScr_BotGetGoalPos(uint32_t entref, uint32_t);
void GScr_BotGetGoalRadius(uint32_t entref, uint32_t);
void GScr_BotGetGoalYaw(uint32_t entref, uint32_t);
void GScr_BotGetGoalType(uint32_t entref, uint32_t);
void GScr_BotGetMapSize(uint32_t entref, uint32_t);
void GScr_BotMayClaimNode(uint32_t entref, uint32_t);
void GScr_BotAddMemory(uint32_t entref, uint32_t);
void GScr_BotHasGoal(uint32_t entref, uint32_t);
void GScr_BotGetPersonality(uint32_t entref, uint32_t);
void GScr_BotRequestThreatThrow(uint32_t entref, uint32_t);
void GScr_BotSetPersonality(uint32_t entref, uint32_t);
void GScr_BotSetDifficulty(uint32_t entref, uint32_t);
void GScr_BotGetDifficulty(uint32_t entref, uint32_t);
void GScr_BotMapEdgePoint(uint32_t entref, uint32_t);
void GScr_BotSetLookPoint(uint32_t entref, uint32_t);
void GScr_BotVisibleNodeNear(uint32_t entref, uint32_t);
void GScr_BotNoticed(uint32_t entref, uint32_t);
void GScr_BotRouteNodes(uint32_t entref, uint32_t);
void GScr_BotViewConeCos(uint32_t entref, uint32_t);
void GScr_BotSetAwarenessScale(uint32_t entref, uint32_t);
void GScr_BotHasRoute(uint32_t entref, uint32_t);
void GScr_BotGetGoalNode(uint32_t entref, uint32_t);
void GScr_BotReportSighting(uint32_t entref, uint32_t);
void GScr_BotSetMoveStyle(uint32_t entref, uint32_t);
void GScr_BotSetDifficultySetting(uint32_t entref, uint32_t);
void GScr_BotGetDifficultySetting(uint32_t entref, uint32_t);
void GScr_BotRouteLength(uint32_t entref, uint32_t);
void GScr_BotIsBotOrAgent(uint32_t entref, uint32_t);
void GScr_BotPress(uint32_t entref, uint32_t);
void GScr_BotRelease(uint32_t entref, uint32_t);
void GScr_BotOffhandWeaponName(uint32_t entref, uint32_t);
void GScr_BotCamperPositions(uint32_t entref, uint32_t);
void GScr_BotPeripheralConeCos(uint32_t entref, uint32_t);

// Functions.
void GScr_BotCollectMemoryPositions();
void GScr_BotConnectType();
void GScr_BotGetZoneValue();
void GScr_BotSetZoneOwner();
void GScr_BotFindZone();
void GScr_BotMemoryFlagBits();
void GScr_BotMarkMemories();
void GScr_BotZoneCoveredShare();
void GScr_BotTransferKnowledge();
void GScr_IsBotClient();
void GScr_BotNothing();
void GScr_BotReachablePoint();
void GScr_BotTeamConnectSetting();
void GScr_BotTeamDifficulty();

// ---- the operations behind them ----
struct BotBrain;
struct GameEntity;
struct PathNode;
struct Sentient;

// For an entity below 2046 in use with a sentient: the brain attends to it (its number and the
// time on the brain), and its sentient event with reason 18.
void SV_BotAttendTo(BotBrain* brain, GameEntity* ent);
// A press of button 0..8 of the script words: use, aim down the sight and the offhands hold
// until level time + duration; the others and the offhands raise their request bit.
void SV_BotPressButton(BotBrain* brain, int button, int32_t durationMs);
// The stored segment lengths of the route's points that have a node, the last point left out;
// -1 without a route.
float SV_BotRouteLength(const BotBrain* brain);
// The node nearest the point when the bot's node sees it, else the first of its links (last
// first) that it sees; null when none.
const PathNode* SV_BotVisibleNodeNear(BotBrain* brain, const float* pos);
// A script's report of the target at the point, at most once a second per target.
void SV_BotReportSighting(BotBrain* brain, Sentient* target, const float* pos);
// Where the team's recent deaths to a camping killer who lives cluster (two or more per place),
// at most max; with skipAI, deaths to bots and agents are left out.
int SV_BotCamperPositions(BotBrain* brain, bool skipAI, float (*out)[3], int max);
// The whole knowledge of the old entity's sentient passed to the new one's, then forgotten.
void SV_BotTransferKnowledge(GameEntity* newEnt, GameEntity* oldEnt);
// A point near the given one that a path node's probe reaches, within the distance of it and
// with a node near it; false when none.
bool SV_BotFindReachablePoint(const float* point, float distance, uint32_t mask, float* out);
