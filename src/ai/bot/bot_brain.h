#pragma once
// The bot brain: the whole AI state of one bot client or script agent (what it knows of the other
// sentients, its perception settings, its path, its goal and its difficulty), how it is found
// from an entity, cleared, reset at each spawn from "mp/botDifficultyTable.csv", and named.
// Server thread only.

#include <cstdint>

#include "ai/ai_enthandle.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_awareness.h"
#include "ai/bot/bot_combat.h"
#include "ai/bot/bot_look.h"
#include "ai/bot/bot_memory.h"
#include "ai/path/path_record.h"
#include "bgame/bg_pmove.h"

struct GameEntity;
struct PlayerState;
struct UserCmd;
struct StringTable;
struct ServerClient;

// One per sentient slot, indexed like the pool.
// An enemy search: the nodes searched, the one walked to (-1 none), where and from which node
// it started, and how many nodes it has searched.
struct BotSearchState {
  uint8_t searched[512];
  int32_t node;
  int32_t startNode;
  float startPos[3];
  float dir[3];
  uint32_t flags;
  uint32_t hits;
  uint16_t count;
  int32_t startTime;
};

struct SentientInfo {
  uint32_t visible;
  uint32_t lastCheckTime;
  uint32_t lastVisibleTime;
  uint32_t sightingStartTime;
  uint32_t lastThreatTime;
  int32_t lastKnownTime;  // 0: nothing known
  float lastKnownPos[3];
  PathNode* lastKnownNode;
  uint8_t lastKnownReason;
  uint16_t lastKnownGround;
  int32_t awareness;  // what the brain's awareness update keeps of the target
};

constexpr int BOT_DIFFICULTY_FLAG_ROWS = 8;
constexpr int BOT_DIFFICULTY_VALUE_COUNT = 52;
constexpr int BOT_DIFFICULTY_ROWS = BOT_DIFFICULTY_FLAG_ROWS + BOT_DIFFICULTY_VALUE_COUNT;
constexpr const char* BOT_DIFFICULTY_TABLE = "mp/botDifficultyTable.csv";
constexpr int BOT_DIFFICULTY_DEFAULT_LEVEL = 4;  // reads the column of level 1
constexpr int BOT_THINK_TURN_ENTITIES = 42;

constexpr uint32_t BOT_DIFF_ALLOW_GRENADES = 0x1;
constexpr uint32_t BOT_DIFF_ADS_ALLOWED = 0x2;
constexpr uint32_t BOT_DIFF_ADVANCED_PERSONALITY = 0x20;

// The difficulty values in table order after the eight flag rows.
enum BotDifficultyValue : int {
  BOT_DV_MIN_INACCURACY,
  BOT_DV_MAX_INACCURACY,
  BOT_DV_SNIPER_INACCURACY_SCALE,
  BOT_DV_MIN_AIM_RESPONSE,
  BOT_DV_MAX_AIM_RESPONSE,
  BOT_DV_MIN_NON_AUTO_FIRE_DELAY,
  BOT_DV_MAX_NON_AUTO_FIRE_DELAY,
  BOT_DV_ADS_DELAY_FIRE_TIME,
  BOT_DV_ADS_DELAY_FIRE_TIME_SCOPED,
  BOT_DV_MIN_BURST_FIRE_TIME,
  BOT_DV_MAX_BURST_FIRE_TIME,
  BOT_DV_MIN_TIME_BETWEEN_BURSTS,
  BOT_DV_MAX_TIME_BETWEEN_BURSTS,
  BOT_DV_FIRE_AT_DEAD_TIME,
  BOT_DV_LOOK_AT_DEAD_TIME,
  BOT_DV_AVERAGE_ENEMY_SIGHT_TIME,
  BOT_DV_SIGHT_TURN_AROUND_PENALTY,
  BOT_DV_SIGHT_CLOAK_PENALTY,
  BOT_DV_REACTION_TIME,
  BOT_DV_MELEE_REACTION_TIME,
  BOT_DV_STRAFE_CHANCE,
  BOT_DV_DIVE_CHANCE,
  BOT_DV_DIVE_DELAY,
  BOT_DV_SLIDE_CHANCE,
  BOT_DV_CORNER_FIRE_CHANCE,
  BOT_DV_CORNER_JUMP_CHANCE,
  BOT_DV_THROW_KNIFE_CHANCE,
  BOT_DV_MELEE_DIST,
  BOT_DV_MELEE_CHARGE_DIST,
  BOT_DV_FIRE_FROM_HIP_DIST,
  BOT_DV_YAW_SPEED,
  BOT_DV_YAW_SPEED_ADS,
  BOT_DV_PITCH_SPEED,
  BOT_DV_PITCH_SPEED_ADS,
  BOT_DV_GRENADE_COOK_PRECISION,
  BOT_DV_GRENADE_DOUBLE_TAP_CHANCE,
  BOT_DV_BREAK_MELEE,
  BOT_DV_HEARING_DEAF,
  BOT_DV_VISION_BLINDED,
  BOT_DV_BLIND_DIVE_CHANCE,
  BOT_DV_AWARE_VIEW_ANGLE,
  BOT_DV_STRATEGY_LEVEL,
  BOT_DV_INTELLIGENT_SPRINT_LEVEL,
  BOT_DV_SEE_HARDWARE_CHANCE,
  BOT_DV_TARGET_HARDWARE_CHANCE,
  BOT_DV_TARGET_VEHICLE_CHANCE,
  BOT_DV_HOLD_BREATH_CHANCE,
  BOT_DV_LAUNCHER_RESPAWN_CHANCE,
  BOT_DV_AVOID_DANGEROUS_NODES_CHANCE,
  BOT_DV_INTELLIGENT_RELOAD,
  BOT_DV_AVOID_SKY_PERCENT,
  BOT_DV_LAUNCHER_COMBAT_CHANCE,
};
static_assert(BOT_DV_LAUNCHER_COMBAT_CHANCE + 1 == BOT_DIFFICULTY_VALUE_COUNT);

// A row of the difficulty table: a flag bit (value index -1) or a value.
struct BotDifficultyField {
  const char* name;
  uint32_t flag;
  int valueIndex;
};

enum BotPersonality : int32_t { BOT_PERSONALITY_DEFAULT, BOT_PERSONALITY_RUN_AND_GUN, BOT_PERSONALITY_CQB, BOT_PERSONALITY_CAMPER };

enum BotPathStyle : int32_t {
  BOT_PATH_UNDEFINED,
  BOT_PATH_DEFAULT,
  BOT_PATH_SNEAK,
  BOT_PATH_CQB,
  BOT_PATH_BEELINE,
  BOT_PATH_HUNT_TRAFFIC,
  BOT_PATH_HUNT_EDGES,
  BOT_PATH_OVERWATCH,
  BOT_PATH_OBJECTIVE,
  BOT_PATH_SCRIPTED,
  BOT_PATH_STYLE_COUNT,
};
// The four path-search cost scales of a style.
const float* BotPathStyle_Scales(int style);

constexpr uint32_t BOT_STATE_LAUNCHERS_IN_COMBAT = 0x800000;
constexpr uint32_t BOT_FLAG_ENCOURAGE_EXPLOSIVE_USE = 0x20000;

// What the bot knows of one other sentient beside its perception record, in sentient slot order.
// The threat time is kept apart in threatTimes.
struct BotSentientRecord {
  int32_t memoryTime;  // 0: no memory of where it faced
  uint16_t memoryYaw;  // short angle
  int32_t evalTime;    // of the last target evaluation, 0 none
  float evalScores[2]; // acceptable as a target while the first is at least the second
  int32_t contactStart;
  int32_t lastSearchTime;
  int32_t smallObjectRollTime;
  uint8_t smallObjectNoticed;
  uint32_t flags;  // BOT_RECORD_AIRBORNE_VISIBLE
};
constexpr uint32_t BOT_RECORD_AIRBORNE_VISIBLE = 0x2;

constexpr int BOT_LOCK_CANDIDATES = 64;
constexpr int32_t BOT_LOCK_LOCKED = 2;
struct BotLockCandidate {
  uint16_t entNum;
  float aimPos[3];
  float distSq;
};

// A place to go: where, how near counts, and how far above or below.
struct MoveGoal {
  float origin[3];
  float radius;
  float height;
};

// What survives the brain's initialisation.
struct BotBrainSettings {
  int32_t difficulty;
  int32_t personality;
  uint8_t spawnBytes[8];  // all ones at every spawn
  uint32_t difficultyFlags;
  float difficultyValues[BOT_DIFFICULTY_VALUE_COUNT];
};

struct BotBrain {
  GameEntity* ent;
  Sentient* sentient;
  SentientInfo infos[AI_MAX_SENTIENTS];
  // Perception.
  uint8_t enemyConfirmed;
  uint8_t ignoreEvents;
  uint8_t onlyRecentAttackers;
  uint8_t splitSightTrace;
  uint8_t enemyTargetState;  // reset when the enemy's sentient is freed
  int32_t recentAttackerMs;
  int32_t nextThreatUpdate;
  float proximityRadius;
  SentientHandle forcedTarget;
  float viewConeCos;
  float viewConeCosEngaged;
  float peripheralConeCos;
  float maxsightdistsqrd;
  int32_t farRecheckMs;
  int32_t memoryMs;          // how long a perception is kept
  float perceptionDistSq[4];  // near, close, medium and far rings
  float perceptionScale;
  uint64_t perceptionWords[2];
  uint32_t eyeCacheTime;
  float eyePos[3];
  float forward[3];
  float defaultForward[3];
  GameEntity* turretEntity;
  uint32_t sightTraceCount;
  // Path.
  uint8_t pathKeepPoints;
  uint8_t pathFlag;
  Path path;
  uint32_t team;  // kept equal to the sentient's
  uint32_t repathFlags;
  uint32_t pathContents;
  PlayerState* ps;
  UserCmd* prevCmd;
  uint32_t stateFlags;
  // Goal and path request.
  float goalPos[3];
  float goalRadius;
  PathNode* goalNode;
  uint8_t goalKind;
  float goalStayRadius;
  GameEntity* goalEntity;
  int32_t moveStyle;
  int32_t scriptForcedTarget;  // entity number, 2047 none
  int32_t scriptForcedTargetUntil;
  int32_t requestWords[2];
  int32_t moveStyleOverride;
  int32_t lastResetTime;
  uint8_t actionMemory[512];
  uint32_t traversal;
  int32_t useUntil;
  int32_t adsUntil;
  int32_t throwHoldUntil;
  uint32_t actionFlags;
  uint32_t botFlags;
  float hearingScale;
  uint16_t secondEntity;
  int32_t lastShotTime;
  // An agent's latest shot: its muzzle point and two values of it.
  float shotMuzzle[3];
  float shotValues[2];
  int32_t farTimes[3];
  uint8_t stateByte;
  int32_t goalNodeIndex;
  int32_t threatTimes[AI_MAX_SENTIENTS];  // per sentient, of the bot's own records
  // ---- perception tests and movement helpers ----
  BotSentientRecord botRecords[AI_MAX_SENTIENTS];
  int32_t loudSoundTime;   // a loud event heard within 500 units
  float lookPoint[3];
  int32_t lookUntil;
  int32_t lookPriority;
  int32_t fireAtDeadUntil;
  int32_t lastTargetScore;  // of a target given up out of sight and far away
  // ---- end of perception tests and movement helpers ----
  // ---- aim, fire, melee and grenades (bot_combat.h) ----
  BotCombatState combat;
  // ---- end of aim, fire, melee and grenades ----
  // ---- goals, path requests and path following (bot_goals) ----
  float requestPos[3];
  float moveRadius;
  PathNode* requestNode;
  int32_t requestTime;
  int32_t firstFailTime;  // the first failure after a success, 0 none
  int32_t lastFailTime;
  float requestFrom[3];
  int32_t traverseStartNode;  // node numbers, -1 none
  int32_t traverseEndNode;
  int32_t traverseBeginTime;
  int32_t progressTime;
  float progressPos[3];
  int32_t stuckCount;
  int32_t jumpHoldUntil;
  int32_t ladderBlockedMs;
  int32_t troubleUntil;  // danger-avoiding path options stay off until then
  int32_t pathStallTime;
  int32_t pathStallCount;
  int32_t pathBookkeeping;
  int32_t lastScriptMoveTime;
  int32_t wanderTime;
  // ---- end of goals ----
  // ---- movement, strafing, stuck detection and traversals (bot_move, bot_traverse) ----
  int8_t strafeSign;  // -1, 0, +1
  float strafeDir[3];
  int32_t nextStrafeRoll;
  int32_t strafeCheckTime;
  int32_t evadeTime;  // 0: not evading
  int32_t stuckCheckTime;
  uint16_t stuckPathLen;
  float stuckPathEnd[3];
  uint32_t stuckFrames;
  float stuckRefPos[3];
  int32_t lastGroundTime;
  int32_t followAllyTime;
  int32_t nearGoalTime;      // ms spent moving on the goal point
  int32_t nearGoalStepTime;  // of the last such step
  int32_t routeAbandonTime;
  int32_t traverseEndTime;
  float traverseStartPos[3];
  int32_t ladderTime;
  int32_t nextJumpTime;
  int32_t jumpCount;
  int32_t obstacleActionTime;
  int32_t abortBlockUntil;  // combat does not abort a traversal until then
  int32_t scriptMoveUntil;
  float scriptMoveYaw;  // world yaw
  float scriptMoveScale;
  uint32_t scriptMoveStrafe;
  uint32_t scriptMoveAlt;
  // ---- end of movement and traversals ----
  // ---- awareness, eyes, enemy upkeep and lock-on (bot_awareness, bot_perception_stages) ----
  // The view cones are viewConeCos (with its copy viewConeCosEngaged) and peripheralConeCos above.
  BotSentientInfo sentientInfos[AI_MAX_SENTIENTS];
  float awarenessScale;
  int32_t eyeTime;  // level time the eyes were last computed, -1 never
  float eyeForward[3];
  float eyeAngles[3];
  // inaccuracy and the hide request are in the aim's block below.
  int32_t nextRadarScan;
  int32_t nextHardwareScan;
  int32_t escapeLookTime;  // the chase look stamp
  // The target distance is combat.engageDist.
  int32_t shieldWantedTime;
  BotLockCandidate lockOn[BOT_LOCK_CANDIDATES];
  int32_t lockOnCount;
  int32_t lockTarget;  // entity number, 2047 none
  int32_t lockState;   // 2 locked
  float lockTargetDist;
  float lockAngles[2];  // pitch and yaw from the eye to the locked target, while locked
  // ---- end of awareness, eyes, enemy upkeep and lock-on ----
  BotBrainSettings settings;
  uint32_t following;  // the word after the brain, cleared with it
  // ---- target tracking and aim (bot_aim) ----
  int32_t trackedEnt;  // entity number, -1 none
  int32_t trackedSince;
  int32_t fireStartTime;  // when the bot first might fire at the tracked enemy, 0 not now
  int32_t trackUpdateTime;
  float trackPos[3];
  float trackVel[3];
  float predictBase[3];  // the motion sampled at the last response, extrapolated until the next
  float predictVel[3];
  int32_t aimMode;  // BOT_AIM_*
  float aimPoint[3];
  float aimSway[3];
  float swayMagnitude;
  int32_t nextSwayTime;
  int32_t nextAimResponseTime;
  int32_t hipFireRangeTime;
  float wanderOffset[2];
  float pitchJitter;
  float yawJitter;
  int32_t wanderOffsetTime;
  int32_t jitterTime;
  float viewKick[5];  // three angles and two values of the recoil model
  float inaccuracy;   // rolled by perception while no enemy is held
  // The hide request the tracking raises against an enemy that faces the bot.
  int32_t hideFromEnt;  // entity number, -1 none
  float hideRadius;
  int32_t hideUntil;
  float hideFromLastPos[3];
  // ---- end of target tracking and aim ----
  // ---- combat timers: sights, breath, zoom, dive, stance, blindness (bot_actions) ----
  uint8_t holdBreath;
  int32_t holdBreathTime;
  int32_t nextZoomToggle;
  int32_t diveUntil;
  int32_t diveCheckTime;
  int32_t crouchUntil;
  int32_t separationRollTime;
  uint32_t stance;          // 1 stand, 2 crouch, 4 prone
  uint32_t stanceOverride;  // 0 none, else one stance bit
  int32_t blindMoveTime;
  // ---- end of combat timers ----
  // ---- brain frame: the last command sent, calling card (the button requests and their hold
  // times are buttonRequests, useUntil, adsUntil and throwHoldUntil) ----
  uint32_t altModeWanted;
  UserCmd lastCmd;         // what the player commands of a step are told against
  int32_t callingCard;     // row numbers, -1 not chosen yet
  int32_t emblem;
  // ---- end of brain frame ----
  // ---- memory ring (bot_memory.h) ----
  BotMemoryRing memory;
  // ---- end of memory ring ----
  // ---- goals and settings set from outside (bot_settings.h) ----
  float goalYaw;
  float goalMinRadius;     // the least approach radius of a point goal
  PathNode* goalEntNode;   // the node the goal lies at
  int32_t goalNotifyTime;
  uint8_t scriptEnemyAtEye;
  // nearGoalTime, the script movement and awarenessScale are in the movement and awareness
  // blocks above.
  // ---- end of goals and settings ----
  // ---- look choice (bot_look.h) ----
  BotLookState look;
  // ---- end of look choice ----
  // ---- weapon choice, reload and the slow tick (bot_weapons, bot_names); a throw's offhand,
  // point and marked-point flag are combat.orderKind, orderPos and grenadeFlags; the shot's kick
  // is viewKick (aim block), the firing start fireStartTime ----
  WeaponValue wantedWeapon;  // the script's weapon, 0 none
  float fireRandom;          // rolled by the slow tick, shrinks while firing lasts
  // ---- end of weapon choice, reload and the slow tick ----
  // ---- goal choice: hiding, hunting, aerial targets and the route marks (bot_goal_choice) ----
  int32_t goalReachedTime;     // when the bot first stood inside its goal radius, 0 not yet
  PathNode* hideNode;          // the node claimed to hide at, null none
  PathNode* aerialTargetNode;  // the node to shoot an aircraft from, null none
  int32_t engageChoiceTime;    // the random part of the route's keep time, rolled per route
  uint8_t pathNodeBits[512];   // the route's nodes, bit n for node n
  BotSearchState search;
  // ---- end of goal choice ----
  // ---- reactions to game events (bot_reactions.h) ----
  int32_t missileTime;       // the last launch or landing of the brain's own missile
  int32_t nextMissileCheck;
  // ---- end of reactions ----
  int32_t attendEnt;  // the entity a script told the brain to attend to, 2047 none

};

// actionFlags bits, as BotBrain_SetActionTimer keeps them.
constexpr uint32_t BOT_REQUEST_FIRE = 0x1;
constexpr uint32_t BOT_REQUEST_THROW = 0x2;
constexpr uint32_t BOT_REQUEST_JUMP = 0x4;
constexpr uint32_t BOT_REQUEST_MELEE = 0x8;
constexpr uint32_t BOT_REQUEST_SPRINT = 0x10;
constexpr uint32_t BOT_REQUEST_LETHAL = 0x20;
constexpr uint32_t BOT_REQUEST_TACTICAL = 0x40;

// Null for an entity that is neither a bot client nor an agent.
BotBrain* BotBrain_ForEntity(const GameEntity* ent);
BotBrain* BotBrain_ForClientRecord(const ServerClient* client);
void BotBrain_Init(BotBrain* brain, GameEntity* ent);
void BotBrain_Reinit(BotBrain* brain);
void BotBrain_ResetForSpawn(BotBrain* brain);
void BotBrain_LoadDifficulty(BotBrain* brain, int level);
// The same from a given table (null: nothing changes but the flags word, cleared).
void BotBrain_LoadDifficultyFrom(BotBrain* brain, const StringTable* table, int level);
const BotDifficultyField* BotDifficulty_FindField(const char* name);
void BotBrain_RegisterEvents(BotBrain* brain);
void Bot_SetName(BotBrain* brain, const char* name);
void Bot_AdvanceThinkTurn(int entNum);
int Bot_GetThinkTurn();
// The bots' tick clears it before any bot thinks.
void Bot_SetFullSearchRan(bool ran);
bool Bot_GetFullSearchRan();
void BotBrain_ClearActionTimer(BotBrain* brain, int action);
void BotBrain_SetActionTimer(BotBrain* brain, int action, int32_t durationMs);
int Bot_ScriptYes(BotBrain* brain);
bool BotBrain_IsAIEntity(const GameEntity* ent);
inline BotBrain* SV_BotGetBrain(const GameEntity* ent) { return BotBrain_ForEntity(ent); }
inline bool SV_IsActiveCombatant(const GameEntity* ent) { return BotBrain_IsAIEntity(ent); }

// Clears the launcher-combat wish and rolls it again from the difficulty's chance.
void Bot_RollLauncherCombat(BotBrain* brain);

// The bot script functions' name tables: the index, or the table's not-found value.
// The index of the word (case ignored) among the names, count when none matches.
int BotName_Lookup(const char* const* names, int count, const char* text);
int BotName_ToGoalPriority(const char* text);
int BotName_ToPathStyle(const char* text);
int BotName_ToPathRequestKind(const char* text);
int BotName_ToMemoryKind(const char* text);
int BotName_ToMemoryFlag(const char* text);
int BotName_ToButton(const char* text);
int BotName_ToBotFlag(const char* text);
int BotName_ToGrenadeKind(const char* text);
int BotName_ToComparison(const char* text);
int BotName_ToEntityRelation(const char* text);
