/*
 * Keeps one brain per bot client slot and per agent slot in fixed arrays and finds it from the
 * entity number or the client record. A brain is zeroed and given its sentinels by BotBrain_Init,
 * while its settings block outlives that and is refilled at spawn from the difficulty table. One
 * think turn is shared by the brains and passed round the entity slots. The word tables at the end
 * turn script words into the numbers the rest of the brain code works with.
 */
#include "ai/bot/bot_brain.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "ai/ai_agent.h"
#include "ai/ai_events.h"
#include "ai/ai_perception.h"
#include "ai/bot/bot_perception_stages.h"
#include "ai/bot/bot_combat.h"
#include "ai/bot/bot_combat_needs.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_perceive.h"
#include "ai/sv_bot.h"
#include "ai/path/path_claims.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_match.h"
#include "core/config/dvar.h"
#include "core/text/info_string.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "game/g_client.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "server/server.h"
#include "server/sv_game.h"

namespace {

// Agent slots follow as entity numbers 18 to 41; 18 + 24 equals BOT_THINK_TURN_ENTITIES, so the
// think turn covers them to the last one.
constexpr int BOT_AGENT_FIRST_ENTITY = 18;
constexpr int BOT_MAX_AGENTS = 24;
// The square of 16384 units, compared as a squared distance.
constexpr float BOT_MAX_SIGHT_DIST_SQ = 268435456.0f;
// Turns a full field of view in degrees into half of it in radians, because a view cone is tested
// against the angle from its axis.
constexpr float BOT_DEG_TO_RAD_HALF = 3.14159265f / 180.0f * 0.5f;
constexpr int32_t BOT_TIME_NEVER = -2147483647;
constexpr int32_t BOT_TIME_FAR = 2147483647;
constexpr uint16_t BOT_ENTITY_NONE = 2047;
constexpr float BOT_EXPLOSIVE_ENCOURAGEMENT = 0.1f;

// The brains of the bot client slots and of the agent slots.
BotBrain s_clientBrains[SV_MAX_CLIENTS];
// Indexed by entity number minus BOT_AGENT_FIRST_ENTITY.
BotBrain s_agentBrains[BOT_MAX_AGENTS];

// The entity whose turn it is, and whether a full search has already run. While the flag is set, a
// bot cannot hand the turn on by its own number.
struct BotThinkTurn {
  int entity;
  bool fullSearchRan;
};
BotThinkTurn s_turn;

// A flag row has a bit and index -1; a value row has bit 0 and an index into difficultyValues.
// Rows are found by name, so their order here is free, but the count must stay at
// BOT_DIFFICULTY_ROWS: a missing row would leave a null name for BotDifficulty_FindField to hash.
const BotDifficultyField kFields[BOT_DIFFICULTY_ROWS] = {
    {"allowGrenades", 0x1, -1},
    {"adsAllowed", 0x2, -1},
    {"adsDelayFireIn", 0x4, -1},
    {"adsDelayFireOut", 0x8, -1},
    {"adsDelayFireFullAuto", 0x10, -1},
    {"advancedPersonality", 0x20, -1},
    {"quickPistolSwitch", 0x40, -1},
    {"meleeReactAllowed", 0x80, -1},
    {"minInaccuracy", 0, BOT_DV_MIN_INACCURACY},
    {"maxInaccuracy", 0, BOT_DV_MAX_INACCURACY},
    {"sniperInaccuracyScale", 0, BOT_DV_SNIPER_INACCURACY_SCALE},
    {"minAimResponse", 0, BOT_DV_MIN_AIM_RESPONSE},
    {"maxAimResponse", 0, BOT_DV_MAX_AIM_RESPONSE},
    {"minNonAutoFireDelay", 0, BOT_DV_MIN_NON_AUTO_FIRE_DELAY},
    {"maxNonAutoFireDelay", 0, BOT_DV_MAX_NON_AUTO_FIRE_DELAY},
    {"adsDelayFireTime", 0, BOT_DV_ADS_DELAY_FIRE_TIME},
    {"adsDelayFireTimeScoped", 0, BOT_DV_ADS_DELAY_FIRE_TIME_SCOPED},
    {"minBurstFireTime", 0, BOT_DV_MIN_BURST_FIRE_TIME},
    {"maxBurstFireTime", 0, BOT_DV_MAX_BURST_FIRE_TIME},
    {"minTimeBetweenBursts", 0, BOT_DV_MIN_TIME_BETWEEN_BURSTS},
    {"maxTimeBetweenBursts", 0, BOT_DV_MAX_TIME_BETWEEN_BURSTS},
    {"fireAtDeadTime", 0, BOT_DV_FIRE_AT_DEAD_TIME},
    {"lookAtDeadTime", 0, BOT_DV_LOOK_AT_DEAD_TIME},
    {"averageEnemySightTime", 0, BOT_DV_AVERAGE_ENEMY_SIGHT_TIME},
    {"sightTurnAroundPenalty", 0, BOT_DV_SIGHT_TURN_AROUND_PENALTY},
    {"sightCloakPenalty", 0, BOT_DV_SIGHT_CLOAK_PENALTY},
    {"reactionTime", 0, BOT_DV_REACTION_TIME},
    {"meleeReactionTime", 0, BOT_DV_MELEE_REACTION_TIME},
    {"strafeChance", 0, BOT_DV_STRAFE_CHANCE},
    {"diveChance", 0, BOT_DV_DIVE_CHANCE},
    {"diveDelay", 0, BOT_DV_DIVE_DELAY},
    {"slideChance", 0, BOT_DV_SLIDE_CHANCE},
    {"cornerFireChance", 0, BOT_DV_CORNER_FIRE_CHANCE},
    {"cornerJumpChance", 0, BOT_DV_CORNER_JUMP_CHANCE},
    {"throwKnifeChance", 0, BOT_DV_THROW_KNIFE_CHANCE},
    {"meleeDist", 0, BOT_DV_MELEE_DIST},
    {"meleeChargeDist", 0, BOT_DV_MELEE_CHARGE_DIST},
    {"fireFromHipDist", 0, BOT_DV_FIRE_FROM_HIP_DIST},
    {"yawSpeed", 0, BOT_DV_YAW_SPEED},
    {"yawSpeedAds", 0, BOT_DV_YAW_SPEED_ADS},
    {"pitchSpeed", 0, BOT_DV_PITCH_SPEED},
    {"pitchSpeedAds", 0, BOT_DV_PITCH_SPEED_ADS},
    {"grenadeCookPrecision", 0, BOT_DV_GRENADE_COOK_PRECISION},
    {"grenadeDoubleTapChance", 0, BOT_DV_GRENADE_DOUBLE_TAP_CHANCE},
    {"breakMelee", 0, BOT_DV_BREAK_MELEE},
    {"hearingDeaf", 0, BOT_DV_HEARING_DEAF},
    {"visionBlinded", 0, BOT_DV_VISION_BLINDED},
    {"blindDiveChance", 0, BOT_DV_BLIND_DIVE_CHANCE},
    {"awareViewAngle", 0, BOT_DV_AWARE_VIEW_ANGLE},
    {"strategyLevel", 0, BOT_DV_STRATEGY_LEVEL},
    {"intelligentSprintLevel", 0, BOT_DV_INTELLIGENT_SPRINT_LEVEL},
    {"seeHardwareChance", 0, BOT_DV_SEE_HARDWARE_CHANCE},
    {"targetHardwareChance", 0, BOT_DV_TARGET_HARDWARE_CHANCE},
    {"targetVehicleChance", 0, BOT_DV_TARGET_VEHICLE_CHANCE},
    {"holdBreathChance", 0, BOT_DV_HOLD_BREATH_CHANCE},
    {"launcherRespawnChance", 0, BOT_DV_LAUNCHER_RESPAWN_CHANCE},
    {"avoidDangerousNodesChance", 0, BOT_DV_AVOID_DANGEROUS_NODES_CHANCE},
    {"intelligentReload", 0, BOT_DV_INTELLIGENT_RELOAD},
    {"avoidSkyPercent", 0, BOT_DV_AVOID_SKY_PERCENT},
    {"launcherCombatChance", 0, BOT_DV_LAUNCHER_COMBAT_CHANCE},
};

// Rows stand in BotPathStyle order. Undefined, beeline and scripted are all zero; the two hunt
// styles use the same two scales with opposite signs.
const float kPathStyleScales[BOT_PATH_STYLE_COUNT][4] = {
    {0, 0, 0, 0}, {4, 0, 0, 0}, {4, 0, 4, 0},  {4, 4, 0, 0},  {0, 0, 0, 0},
    {0, -4, -4, 0}, {0, 4, 4, 0}, {4, -4, 4, 0}, {4, 0, 4, 4}, {0, 0, 0, 0},
};

// A cell read as a number: only a whole decimal number counts; anything else reads as 0.
float CellNumber(const char* text) {
  if (!text || !text[0]) return 0.0f;
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  while (end && (*end == ' ' || *end == '\t' || *end == '\r')) end++;
  // Trailing blanks are allowed, so "0.5 " reads as 0.5 while "0.5x" reads as 0. The finite test
  // is needed because strtof also accepts "inf" and "nan".
  return end && *end == '\0' && std::isfinite(v) ? v : 0.0f;
}

// Makes no range check; the caller keeps the number inside the entity array.
GameEntity* Entity(int number) { return &G_GetEntities()[number]; }

}  // namespace

void Bot_RollLauncherCombat(BotBrain* brain) {
  brain->stateFlags &= ~BOT_STATE_LAUNCHERS_IN_COMBAT;
  float chance = brain->settings.difficultyValues[BOT_DV_LAUNCHER_COMBAT_CHANCE];
  // Encouragement adds to the table's chance, so 0.3 becomes 0.4 and even a chance of 0 becomes
  // 0.1.
  if (brain->botFlags & BOT_FLAG_ENCOURAGE_EXPLOSIVE_USE) chance += BOT_EXPLOSIVE_ENCOURAGEMENT;
  if (G_RandomFloat() < chance) brain->stateFlags |= BOT_STATE_LAUNCHERS_IN_COMBAT;
}

namespace {

// Null text matches nothing and gives count, like an unknown word. Callers that want another
// not-found value translate it themselves.
int Lookup(const char* const* names, int count, const char* text) {
  for (int i = 0; i < count; i++) {
    if (text && strcasecmp(names[i], text) == 0) return i;
  }
  return count;
}

}  // namespace

const float* BotPathStyle_Scales(int style) {
  // A style outside the table gets the all-zero undefined row, so the result is never null. The
  // not-found value 10 of BotName_ToPathStyle ends up there too.
  return kPathStyleScales[style >= 0 && style < BOT_PATH_STYLE_COUNT ? style : BOT_PATH_UNDEFINED];
}

BotBrain* BotBrain_ForEntity(const GameEntity* ent) {
  if (!ent) return nullptr;
  const int n = ent->s.number;
  // The client kind must be checked as well as the slot: a human player's slot has an entry in
  // s_clientBrains but must not be given a brain.
  if (n < g_svs.clientCount && n < SV_MAX_CLIENTS && g_svs.clients[n].clientKind == SV_CLIENT_KIND_BOT) {
    return &s_clientBrains[n];
  }
  // Entity 18 maps to agent brain 0 and entity 41 to brain 23.
  if (ent->agent && n >= BOT_AGENT_FIRST_ENTITY && n < BOT_AGENT_FIRST_ENTITY + BOT_MAX_AGENTS) {
    return &s_agentBrains[n - BOT_AGENT_FIRST_ENTITY];
  }
  return nullptr;
}

// The slot is the record's position in the client array. Unlike BotBrain_ForEntity this does not
// ask whether the client is a bot, so it gives the slot's brain for any client record.
BotBrain* BotBrain_ForClientRecord(const ServerClient* client) {
  const ptrdiff_t n = client - g_svs.clients;
  return n >= 0 && n < SV_MAX_CLIENTS ? &s_clientBrains[n] : nullptr;
}

// Zeroes everything but the settings, then writes each field whose empty value is not zero. A new
// field that needs another start value must be set after the memset.
void BotBrain_Init(BotBrain* brain, GameEntity* ent) {
  const BotBrainSettings kept = brain->settings;
  std::memset(brain, 0, sizeof(*brain));
  brain->settings = kept;
  brain->ent = ent;
  // Zero is a valid entity or node number, so "none" has to be written explicitly.
  brain->trackedEnt = -1;
  brain->hideFromEnt = -1;
  brain->search.node = brain->search.startNode = -1;
  brain->lastTargetScore = -2147483647;  // none
  // Clients and agents keep their player state in different places. Only a client has a last user
  // command, so prevCmd stays null for an agent.
  if (ent->client) {
    brain->ps = &ent->client->ps;
    const int n = ent->s.number;
    if (n >= 0 && n < SV_MAX_CLIENTS) brain->prevCmd = &g_svs.clients[n].lastUsercmd;
  } else if (ent->agent) {
    brain->ps = &ent->agent->ps;
  }
  // Links brain and sentient both ways and drops the enemy and nearest node the sentient held
  // before, so it does not start with choices made by the earlier state.
  if (Sentient* s = ent->sentient) {
    brain->sentient = s;
    brain->team = s->team;
    s->brain = brain;
    Sentient_SetEnemy(s, nullptr, false);
    Sentient_InvalidateNearestNode(s);
  }
  // Needs ent and ps to be set already, as the field of view is asked of the brain. 90 degrees
  // gives cos 45, about 0.707.
  const float fov = std::cos(Bot_GetFovDegrees(brain) * BOT_DEG_TO_RAD_HALF);
  brain->viewConeCos = brain->viewConeCosEngaged = fov;
  // Moves the cosine towards 1, which narrows the cone: 0.707 becomes about 0.836, roughly 33
  // degrees to each side instead of 45.
  brain->peripheralConeCos = fov * 0.56f + 0.44f;
  brain->maxsightdistsqrd = BOT_MAX_SIGHT_DIST_SQ;
  brain->farRecheckMs = 100;
  brain->splitSightTrace = 1;
  brain->memoryMs = 20000;
  // Squared distances of 128, 64, 200 and 512 units, in this order; the second ring is smaller
  // than the first.
  brain->perceptionDistSq[0] = 16384.0f;
  brain->perceptionDistSq[1] = 4096.0f;
  brain->perceptionDistSq[2] = 40000.0f;
  brain->perceptionDistSq[3] = 262144.0f;
  brain->perceptionScale = 0.75f;
  // Touches only the first byte of each record, which belongs to visible; the other fields keep
  // the zero from the memset.
  for (SentientInfo& info : brain->infos) reinterpret_cast<uint8_t*>(&info)[0] = 255;
  // Zero could be taken for a real level time, so "never" is a time far in the past.
  for (int32_t& t : brain->threatTimes) t = BOT_TIME_NEVER;
  brain->hearingScale = 1.0f;
  brain->scriptForcedTarget = BOT_ENTITY_NONE;
  brain->secondEntity = BOT_ENTITY_NONE;
  brain->attendEnt = BOT_ENTITY_NONE;
  brain->requestWords[0] = brain->requestWords[1] = -1;
  for (int32_t& t : brain->farTimes) t = BOT_TIME_FAR;
  brain->stateByte = 7;
  brain->goalNodeIndex = -1;
  brain->lastShotTime = BOT_TIME_NEVER;
  SV_BotClearSentientInfos(brain);
  brain->callingCard = brain->emblem = -1;
  // The chance comes from the kept settings, while botFlags was zeroed above, so encouragement
  // given before the initialisation does not count in this roll.
  Bot_RollLauncherCombat(brain);
}

// Does nothing for a brain that never had an entity. The path is cleared first, while its record
// is still intact, because BotBrain_Init overwrites it with zeroes.
void BotBrain_Reinit(BotBrain* brain) {
  GameEntity* ent = brain->ent;
  if (!ent) return;
  Path_Clear(&brain->path);
  BotBrain_Init(brain, ent);
  BotBrain_RegisterEvents(brain);
  if (brain->sentient && brain->sentient->node) Path_ReleaseNodeClaimNow(brain->sentient);
}

// The sentient's team is preferred to the brain's copy, since the copy is only as fresh as its
// last update. The team then decides the difficulty level.
void BotBrain_ResetForSpawn(BotBrain* brain) {
  const uint32_t team = brain->sentient ? brain->sentient->team : brain->team;
  const int level = SV_BotTeamDifficulty(team);
  if (level != brain->settings.difficulty) std::memset(brain->settings.spawnBytes, 0, sizeof(brain->settings.spawnBytes));
  brain->settings.difficulty = level;
  // Must come before the personality roll, which reads the advancedPersonality flag loaded here.
  BotBrain_LoadDifficulty(brain, level);
  // Without the flag only the first two personalities, default and run-and-gun, can be rolled; CQB
  // and camper need all four.
  const int kinds = (brain->settings.difficultyFlags & BOT_DIFF_ADVANCED_PERSONALITY) ? 4 : 2;
  // The unsigned casts keep the remainder from going negative: -1 becomes 4294967295, and modulo 4
  // that is 3, the camper.
  brain->settings.personality = static_cast<int32_t>(static_cast<uint32_t>(G_RandomInt()) % static_cast<uint32_t>(kinds));
  switch (brain->settings.personality) {
    case BOT_PERSONALITY_CQB:
      brain->moveStyle = BOT_PATH_CQB;
      break;
    case BOT_PERSONALITY_CAMPER:
      brain->moveStyle = BOT_PATH_DEFAULT;
      break;
    default:
      // Default and run-and-gun bots choose by the lowest random bit: odd hunts along edges, even
      // along traffic.
      brain->moveStyle = (G_RandomInt() & 1) ? BOT_PATH_HUNT_EDGES : BOT_PATH_HUNT_TRAFFIC;
      break;
  }
  std::memset(brain->settings.spawnBytes, 0xff, sizeof(brain->settings.spawnBytes));
}

void BotBrain_LoadDifficulty(BotBrain* brain, int level) {
  // A missing table leaves the values as they were: no default table stands in.
  BotBrain_LoadDifficultyFrom(brain, StringTable_GetIfLoaded(BOT_DIFFICULTY_TABLE), level);
}

// The flags are cleared before anything can fail, so with no table or no such column the bot has
// no difficulty flags but keeps its old values.
void BotBrain_LoadDifficultyFrom(BotBrain* brain, const StringTable* table, int level) {
  brain->settings.difficultyFlags = 0;
  if (!table) return;
  // Column 0 holds the names, so level 0 reads column 1 and level 3 reads column 4. The default
  // level 4 is read as level 1, which is column 2.
  const int column = (level == BOT_DIFFICULTY_DEFAULT_LEVEL ? 1 : level) + 1;
  if (column < 1 || column >= StringTable_GetColumnCount(table)) return;
  for (int row = 0; row < StringTable_GetRowCount(table); row++) {
    const char* name = StringTable_GetColumnValueForRow(table, row, 0);
    if (!name[0]) break;
    const BotDifficultyField* field = BotDifficulty_FindField(name);
    // An unknown name ends the load just as an empty one does, so rows below it are not read and
    // their values stay as they were.
    if (!field) break;
    const float v = CellNumber(StringTable_GetColumnValueForRow(table, row, column));
    // Any non-zero cell sets the flag. For value rows the number is stored as read, so an empty or
    // non-numeric cell stores 0.
    if (field->valueIndex < 0) {
      if (v != 0.0f) {
        brain->settings.difficultyFlags |= field->flag;
      } else {
        brain->settings.difficultyFlags &= ~field->flag;
      }
    } else {
      brain->settings.difficultyValues[field->valueIndex] = v;
    }
  }
}

const BotDifficultyField* BotDifficulty_FindField(const char* name) {
  // The hashes of the field names are worked out once, on the first call, and kept. This has no
  // lock and relies on the server thread being the only caller.
  static uint32_t s_hashes[BOT_DIFFICULTY_ROWS];
  static bool s_hashed;
  if (!s_hashed) {
    for (int i = 0; i < BOT_DIFFICULTY_ROWS; i++) s_hashes[i] = StringTable_HashString(kFields[i].name);
    s_hashed = true;
  }
  const uint32_t hash = StringTable_HashString(name);
  for (int i = 0; i < BOT_DIFFICULTY_ROWS; i++) {
    // The hash only rules names out quickly; two names may share one, so the text comparison
    // decides.
    if (s_hashes[i] == hash && strcasecmp(kFields[i].name, name) == 0) return &kFields[i];
  }
  return nullptr;
}

// Listens under the entity's number, first to the events that have a script name, then to those
// known only by their row index.
void BotBrain_RegisterEvents(BotBrain* brain) {
  if (!brain->ent) return;
  const uint32_t n = static_cast<uint32_t>(brain->ent->s.number);
  const uint32_t named[] = {scr_const.bulletwhizby,  scr_const.projectile_impact, scr_const.gunshot,
                            scr_const.gunshot_teammate, scr_const.silenced_shot, scr_const.explode,
                            scr_const.enemy,         scr_const.death,             scr_const.grenade_danger};
  for (uint32_t name : named) AI_AddEventListener(n, name);
  for (int event : BOT_UNNAMED_LISTENER_ROWS) AI_AddEventListenerByIndex(n, event);
}

void Bot_SetName(BotBrain* brain, const char* name) {
  if (!brain->ent) return;
  const int n = brain->ent->s.number;
  // Only client slots have a userinfo, so an entity numbered beyond them keeps its name.
  if (n < 0 || n >= SV_MAX_CLIENTS) return;
  char info[SV_USERINFO_SIZE];
  SV_GetUserinfo(n, info, sizeof(info));
  // A quote or a semicolon could end the text where the userinfo is quoted into a command.
  if (std::strpbrk(info, "\";")) std::snprintf(info, sizeof(info), "\\name\\badinfo");
  // With a null or empty name the old name stays, but the userinfo is still written back below,
  // including its replacement if it held a quote or semicolon.
  if (name && name[0]) {
    Info_RemoveKey(info, "name");
    Info_SetValueForKey(info, Info_HashKeyName("name"), name);
    if (GameClient* client = brain->ent->client) {
      // The client's own copy is cut to at most 31 characters and the terminator, or less if the
      // field is smaller.
      std::snprintf(client->name, sizeof(client->name) < 32 ? sizeof(client->name) : 32, "%s", name);
    }
  }
  SV_SetUserinfo(n, info);
}

// Called with -1 it moves the turn on unconditionally and wraps round. Called with an entity
// number it moves only if that entity holds the turn and no full search has run, so a bot that did
// not need its turn passes it to a later one.
void Bot_AdvanceThinkTurn(int entNum) {
  if (entNum >= 0 && (s_turn.entity != entNum || s_turn.fullSearchRan)) return;
  const int start = s_turn.entity;
  int turn = start;
  for (;;) {
    turn++;
    if (turn >= BOT_THINK_TURN_ENTITIES) {
      // A pass begun by an entity does not wrap: it parks the turn on slot 41, whoever is there.
      // The next call with -1 goes on from there to slot 0.
      if (entNum != -1) {
        turn = BOT_THINK_TURN_ENTITIES - 1;
        break;
      }
      turn = 0;
    }
    // Back at the start means no other entity qualifies; the turn stays where it was and the loop
    // ends.
    if (turn == start) break;
    const GameEntity* ent = Entity(turn);
    // Both tests are needed: a human player in the match passes the first one but has no brain.
    if (BotBrain_IsAIEntity(ent) && BotBrain_ForEntity(ent)) break;
  }
  s_turn.entity = turn;
}

int Bot_GetThinkTurn() { return s_turn.entity; }
void Bot_SetFullSearchRan(bool ran) { s_turn.fullSearchRan = ran; }
bool Bot_GetFullSearchRan() { return s_turn.fullSearchRan; }

void BotBrain_ClearActionTimer(BotBrain* brain, int action) {
  BotBrain_SetActionTimer(brain, action, -1);
}

// Actions 0, 6 and 7/8 stamp a time; 1..5, 7 and 8 also keep a flag bit. A negative duration
// clears the timer: the stamp becomes now and the bit goes.
void BotBrain_SetActionTimer(BotBrain* brain, int action, int32_t durationMs) {
  // Indexed by action, in the word order of BotName_ToButton. Use (0) and ads (6) have no bit and
  // live by their time stamp alone.
  static const uint32_t kBits[9] = {0, 1, 2, 4, 8, 16, 0, 32, 64};
  // A duration of 0 still counts as set: the bit goes on although the stamp is already now.
  const bool set = durationMs >= 0;
  const int32_t now = G_GetLevel()->time;
  // At time 5000 a duration of 300 gives 5300, and -1 gives 5000.
  const int32_t stamp = set ? now + durationMs : now;
  if (action == 0) brain->useUntil = stamp;
  if (action == 6) brain->adsUntil = stamp;
  // Lethal and tactical share one stamp, so the later request replaces the earlier one's time,
  // while their bits stay separate.
  if (action == 7 || action == 8) brain->throwHoldUntil = stamp;
  // The range test must come before the table is indexed. Actions 1 to 5 store no time here; only
  // the sign of their duration matters.
  if (action < 0 || action > 8 || !kBits[action]) return;
  if (set) {
    brain->actionFlags |= kBits[action];
  } else {
    brain->actionFlags &= ~kBits[action];
  }
}

int Bot_ScriptYes(BotBrain*) { return 1; }

// True for anyone actually playing on team 1 or 2, human players included; whether a brain exists
// is a separate question for BotBrain_ForEntity.
bool BotBrain_IsAIEntity(const GameEntity* ent) {
  if (!ent || !ent->inUse || !ent->sentient) return false;
  if (ent->client) {
    const int n = ent->s.number;
    // The slot must be in range before the client array is read.
    if (n < 0 || n >= SV_MAX_CLIENTS || g_svs.clients[n].state < CS_ACTIVE || ent->client->connected != 2) return false;
  } else if (!ent->agent || ent->s.eType != ET_AGENT || !Agent_IsActive(ent)) {
    return false;
  }
  if (ent->s.eType == ET_INVISIBLE) return false;
  if (ent->sentient->team != 1 && ent->sentient->team != 2) return false;
  // A client counts while playing as itself (a spectator's view follows another).
  return !ent->client || (ent->client->sessionstate == 0 && ent->client->ps.clientNum == ent->s.number);
}

// ---- name tables ----

int BotName_Lookup(const char* const* names, int count, const char* text) { return Lookup(names, count, text); }

// An unknown word gives 0, the same as "none", so the caller cannot tell the two apart.
int BotName_ToGoalPriority(const char* text) {
  static const char* const k[] = {"none", "hunt", "guard", "camp", "objective", "critical", "tactical"};
  const int i = Lookup(k, 7, text);
  return i == 7 ? 0 : i;
}
// The words must stay in BotPathStyle order, as the index is the style. Not found is 10, equal to
// BOT_PATH_STYLE_COUNT.
int BotName_ToPathStyle(const char* text) {
  static const char* const k[] = {"undefined", "default", "sneak", "cqb", "beeline", "hunt_traffic",
                                  "hunt_edges", "overwatch", "objective", "scripted"};
  return Lookup(k, 10, text);
}
int BotName_ToPathRequestKind(const char* text) {
  static const char* const k[] = {"code_path",  "code_search", "script_search", "code_seek",
                                  "script_seek", "code_forced", "script_forced"};
  return Lookup(k, 7, text);
}
int BotName_ToMemoryKind(const char* text) {
  static const char* const k[] = {"kill", "death", "known_enemy", "pathing_avoid_location",
                                  "pathing_avoid_radius_los"};
  return Lookup(k, 5, text);
}
// Gives a bit, not an index: "investigated" is 1 << 2, so 4. An unknown word gives 0, no bit at
// all.
int BotName_ToMemoryFlag(const char* text) {
  static const char* const k[] = {"killer_camper", "killer_died", "investigated"};
  const int i = Lookup(k, 3, text);
  return i == 3 ? 0 : 1 << i;
}
// The index matches the action numbers of BotBrain_SetActionTimer, so the two orders must change
// together. The not-found value 9 makes that function do nothing.
int BotName_ToButton(const char* text) {
  static const char* const k[] = {"use", "attack", "throw", "jump", "melee", "sprint", "ads", "lethal", "tactical"};
  return Lookup(k, 9, text);
}
// Gives the place in the list, not a bit position in botFlags: "encourage_explosive_use" is 15
// here, while BOT_FLAG_ENCOURAGE_EXPLOSIVE_USE is bit 17. Not found is 17.
int BotName_ToBotFlag(const char* text) {
  static const char* const k[] = {"separation",       "hide_indoors",      "disable_movement",
                                  "disable_rotation", "force_sprint",      "cautious",
                                  "grenade_objectives", "use_obj_path_style", "prefer_melee",
                                  "prefer_shield_out", "no_enemy_search",   "disable_attack",
                                  "always_allow_aerial_targeting", "melee_critical_path", "encourage_grenade_use",
                                  "encourage_explosive_use", "only_headshots"};
  return Lookup(k, 17, text);
}
int BotName_ToGrenadeKind(const char* text) {
  static const char* const k[] = {"none", "lethal", "tactical"};
  return Lookup(k, 3, text);
}
// 0 for greater, 1 for less; 2 means neither and has to be checked before use as a yes or no.
int BotName_ToComparison(const char* text) {
  static const char* const k[] = {">", "<"};
  return Lookup(k, 2, text);
}
int BotName_ToEntityRelation(const char* text) {
  static const char* const k[] = {"ally", "enemy", "enemy_known", "enemy_predict", "path_ally"};
  return Lookup(k, 5, text);
}
