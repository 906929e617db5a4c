#pragma once
// The small perception tests a bot's think is built from: whether its target counts as seen,
// what is in its field of view, which combatants are nearest a point, what it hears, how a flash
// or shell shock blinds and deafens it, and what it keeps of a target that died or got away.
// Server thread only.

#include <cstdint>

struct BotBrain;
struct GameEntity;
struct PathNode;
struct Sentient;

constexpr int BOT_NEAREST_SCAN_ENTITIES = 42;
constexpr int32_t BOT_SEEN_WINDOW_MS = 1000;
constexpr float BOT_FOV_TURRET = 15.0f;
constexpr float BOT_FOV_DEFAULT = 65.0f;
constexpr float BOT_FOV_MIN = 1.0f;
constexpr float BOT_FOV_MAX = 170.0f;
constexpr uint32_t BOT_TEAM_MASK_PLAYING = 0x6;
constexpr uint8_t BOT_REASON_THERMAL = 14;
constexpr uint8_t BOT_REASON_RADAR = 25;

// The brain of the bot or agent perceives the sentients near the point (a radar ping).
void SV_BotAlertAtPoint(GameEntity* ent, const float* point, float radius, uint8_t reason);

// Target tests: the target is the entity the bot's sentient has as its enemy.
// Seen less than 1000 ms ago, and in sight for at least the reaction time.
bool Bot_TargetSeen(BotBrain* brain);
bool Bot_EntitySeen(BotBrain* brain, const GameEntity* ent);
bool Bot_TargetContactLongEnough(BotBrain* brain);
bool Bot_TargetMeleeNoticed(BotBrain* brain);
bool Bot_TargetAttackedMeWithin(BotBrain* brain, int32_t ms);
bool Bot_CanRushTarget(BotBrain* brain);
bool Bot_TargetFacingAway(BotBrain* brain, GameEntity* ent);
bool Bot_SentientNearNode(Sentient* sentient);
bool Bot_IsAirborneVehicle(Sentient* sentient);
bool Bot_IsAirborneMover(Sentient* sentient);
// Rolls at most once per 1001 ms for one object; once noticed, never forgotten.
bool Bot_NoticesSmallObject(BotBrain* brain, const GameEntity* ent);
// Small objects: missiles, and small moving-platform sentients.
bool Bot_IsHardware(const GameEntity* ent);
bool Bot_HardwareNear(const GameEntity* ent, const float* point);
bool Bot_HardwareInReach(BotBrain* brain, const GameEntity* ent);
bool Bot_IsFixedHardware(const GameEntity* ent);
bool Bot_IsVehicleTarget(const GameEntity* ent);
// A vehicle the level took off the bots' targets: both of its bot-target flags set.
bool SV_BotVehicleUntargeted(const GameEntity* ent);
// The enemy is hardware the bot detects (its perk, within 720 units) and can see.
bool SV_BotSeesEnemyHardware(BotBrain* brain);
bool Bot_OtherThreatNewer(BotBrain* brain);
bool Bot_TargetStillAcceptable(Sentient* observer, Sentient* target);
bool Bot_SearchedSinceKnown(BotBrain* brain, const GameEntity* ent);
// The time of the last knowledge, and where.
int32_t Bot_TargetLastKnown(BotBrain* brain, const GameEntity* ent, float* out);
PathNode* Bot_TargetLastKnownNode(BotBrain* brain, GameEntity* ent);
bool Bot_TargetPredictedPosition(BotBrain* brain, const GameEntity* ent, float* out);
bool SV_BotEnemyNewsStale(BotBrain* brain, const GameEntity* ent);
GameEntity* Bot_ForcedTarget(BotBrain* brain);
bool Bot_MemoryDirection(BotBrain* brain, const GameEntity* ent, float* forward);
bool Bot_IsLiveCombatant(const GameEntity* ent);
bool Bot_TargetHardwareInReach(BotBrain* brain);
bool Bot_IsLargeVehicle(const GameEntity* ent);
bool Bot_UsingTurret(const BotBrain* brain);
bool SV_BotHoldUseTest(const BotBrain* brain);
bool Bot_RidingHelicopter(const BotBrain* brain);
bool Bot_OnGround(const BotBrain* brain);
bool SV_BotTargetFlagged(const GameEntity* ent);
bool Bot_PlayerFlag1000(const GameEntity* ent);

// The node nearest the point, null when none lies near.
PathNode* Bot_NearestNodeAt(const float* point);

// Field of view: degrees, widened for the bot's wider screen and clamped to 1..170.
float Bot_GetFovDegrees(const BotBrain* brain);
inline float SV_BotFieldOfView(const BotBrain* brain) { return Bot_GetFovDegrees(brain); }
// Toward the point, else toward the entity's eye (its origin without a sentient).
bool Bot_InFov(BotBrain* brain, const GameEntity* ent, const float* point, float* outDot);
// 0.25 within 100 units, 0.5 within 150; -1: the brain's own cosine applies.
float Bot_CloseRangeFovCos(const GameEntity* ent, const GameEntity* other);
bool Bot_InFovPoint(BotBrain* brain, const float* point);

// The living combatants among the first 42 entities nearest the point (unsorted), at most max;
// radius 0 or less: any distance.
int Bot_FindNearestEntities(const GameEntity* self, const float* point, float radius, bool onlyAI, bool skipSelf,
                            bool visibleOnly, uint32_t teamMask, GameEntity** out, int max);
GameEntity* Bot_FindNearestEntity(const GameEntity* self, const float* point, float radius, bool onlyAI, bool skipSelf,
                                  bool visibleOnly, uint32_t teamMask);
bool Bot_EnemiesNear(BotBrain* brain, float radius, bool useOwnTeam);
// Distance + 0.001 to the nearest hostile danger entity; 0 when none.
float Bot_NearestDanger(BotBrain* brain);
bool Bot_DangerNear(BotBrain* brain);

void Bot_ShellshockAmount(BotBrain* brain, float* blind, float* deaf);
// The player is flashed or shocked; *amount (0..1) is what the brain compares with "visionBlinded".
bool SV_BotImpairment(BotBrain* brain, float* amount);
bool Bot_Blinded(BotBrain* brain);

// The bot client's listener filter for AI events.
bool Bot_IgnoreEvent(BotBrain* brain, GameEntity* source, const float* point, PathNode* node, int event);
void Bot_PerceiveAlongSegment(BotBrain* brain, const float* start, const float* end, float radius, uint8_t reason);
void Bot_PerceiveInSphere(BotBrain* brain, const float* point, float radius, uint8_t reason);
void Bot_PerceiveNearFriendlyDanger(BotBrain* brain);
void Bot_ThermalSpot(BotBrain* brain);
// The radar stage's sensor step: what the thermal sight in hand shows ahead (Bot_ThermalSpot).
void SV_BotHeartbeatSensor(BotBrain* brain);

void Bot_TargetDied(BotBrain* brain, GameEntity* ent);
void SV_BotForgetUnseenEnemy(BotBrain* brain);
void Bot_UpdateSearch(BotBrain* brain);
// Stamps now on the node and on its linked nodes closer than 166.4 units.
void Bot_NodeTouched(const PathNode* node);
int32_t Bot_NodeTouchTime(const PathNode* node);
void Bot_ClearNodeTouches();

// Whether the entity may be taken as a target (the enemy choice's filter).
bool Bot_TargetAcceptable(BotBrain* brain, const GameEntity* ent);
// Not built yet (the bot think's target rules): the observer's cached evaluation of a target.
void Bot_EvaluateTarget(GameEntity* observer, Sentient* target);
