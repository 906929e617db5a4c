/*
 * Owns the storage of the level (its record, entities, clients and agents) and takes it from start
 * to shutdown. G_InitLevel clears the record, sets up physics and scripts, zeroes the entities and
 * fills them from an archive or from the map's spawn strings; G_ShutdownLevel takes this down
 * again. The arrays are static, so pointers from the accessors stay valid from one level to the
 * next while the contents are reset. The shared rules reach the entities through a thread context,
 * which G_InitLevel installs before it loads the scripts and removes at its end.
 */
#include "game/script/gsc_match_data.h"
#include "bgame/bg_placement.h"
#include "game/script/gsc_player_link.h"
#include "game/script/gsc_player_view.h"
#include "game/g_level.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/ai_agent.h"
#include "ai/ai_events.h"
#include "ai/ai_sentient.h"
#include "ai/ai_threatbias.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_map.h"
#include "bgame/bg_match.h"
#include "ai/bot/bot_perceive.h"
#include "ai/path/path_nodes.h"
#include "ai/ai_badplace.h"
#include "ai/ai_perception.h"
#include "ai/path/path_disconnect.h"
#include "ai/path/path_sightlines.h"
#include "ai/sv_bot.h"
#include "anim/ik_chain.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_penetration.h"
#include "bgame/bg_settings.h"
#include "bgame/bg_shellshock.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/cm_area.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "game/g_archive.h"
#include "game/g_bullet.h"
#include "game/g_client.h"
#include "game/g_cmds.h"
#include "game/g_corpse.h"
#include "game/g_damage.h"
#include "game/g_entity.h"
#include "game/g_entity_link.h"
#include "game/g_glass.h"
#include "game/g_init.h"
#include "game/g_item.h"
#include "game/g_level_local.h"
#include "game/g_missile.h"
#include "game/g_model.h"
#include "game/g_module.h"
#include "game/g_mover.h"
#include "game/g_player_anim.h"
#include "game/g_player_models.h"
#include "game/g_riotshield.h"
#include "game/g_scriptable.h"
#include "game/g_sound_queue.h"
#include "game/g_spawn.h"
#include "game/g_spawnvars.h"
#include "game/g_svcmds.h"
#include "game/g_turret.h"
#include "game/g_use.h"
#include "game/g_utils.h"
#include "game/g_weapon_fire.h"
#include "game/script/gsc_anim_class.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_fixed_builtins.h"
#include "game/script/gsc_hud_elem.h"
#include "game/script/gsc_match.h"
#include "game/script/gsc_objectives.h"
#include "game/script/gsc_player_identity.h"
#include "net/net_const_strings.h"
#include "physics/phys_body.h"
#include "physics/phys_world.h"
#include "physics/phys_worldmap.h"
#include "playerdata/match_rules.h"
#include "script/scr_class.h"
#include "server/sv_configstring.h"
#include "server/sv_game.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_physics.h"
#include "vehicles/veh_record.h"

namespace {

constexpr float FLOAT_MAX = 3.4028235e38f;

// Outlives a single level: G_InitLevel zeroes level and rebuilds context, but levelTime is a copy
// of two clock fields and goes stale until G_SyncLevelTime runs after a change of level.time.
struct GameGlobals {
  GameLevel level;
  GameLevelTime levelTime;
  // Set in the middle of G_InitLevel, so it already reads true while entities spawn and scripts
  // start.
  bool running;
  GameModuleContext context;
};
GameGlobals s_game;
GameEntity s_entities[MAX_GENTITIES];
GameClient s_clients[MAX_GAME_CLIENTS];
AgentRecord s_agents[MAX_GAME_AGENTS];

// On a number out of range or a free entity, out is left untouched, so a caller must test the
// result before using the angles.
bool G_GetEntityAnglesForRules(int entityNum, float* out) {
  if (entityNum < 0 || entityNum >= MAX_GENTITIES || !s_entities[entityNum].inUse) return false;
  for (int i = 0; i < 3; i++) out[i] = s_entities[entityNum].currentAngles[i];
  return true;
}

// Physics asks for the time through this function, so it follows level.time directly and needs no
// G_SyncLevelTime.
int G_ServerPhysicsClock() { return s_game.level.time; }

// Each game type gets a setting of its own: "war" with the score format gives scr_war_scorelimit.
// It starts at 0 and accepts the whole int range.
void G_RegisterScoreLimit(const char* format, const char* gametype) {
  char name[GAME_LIMIT_NAME_SIZE];
  std::snprintf(name, sizeof(name), format, gametype);
  Dvar_RegisterInt(G_LimitNameHash(name), name, 0, INT_MIN, INT_MAX, 0x180);
}

// Ties the first maxclients entities to their client records. The entity array must be zeroed
// beforehand, since the client pointers of other entities are not touched here.
void G_ClearClients() {
  GameLevel* level = &s_game.level;
  std::memset(s_clients, 0, sizeof(s_clients));
  level->clients = s_clients;
  level->maxclients = Dvar_GetIntByHash(G_DVAR_MAX_CLIENTS);
  for (int i = 0; i < level->maxclients && i < MAX_GAME_CLIENTS; i++) s_entities[i].client = &s_clients[i];
}

void G_ClearAgents() {
  GameLevel* level = &s_game.level;
  const MatchRulesData* rules = MatchRules_GetActiveData();
  // No active match rules means no agents, and a larger count in the rules is cut to the size of
  // the array.
  level->maxagents = rules ? std::min<int>(rules->agents, MAX_GAME_AGENTS) : 0;
  std::memset(s_agents, 0, sizeof(s_agents));
  // Zeroing alone would leave agentNum at 0, which is a real entity number. ENTITYNUM_NONE marks
  // the record as free, and lag compensation skips an agent whose agentNum is not its own slot.
  for (AgentRecord& agent : s_agents) agent.state.agentNum = ENTITYNUM_NONE;
  level->agents = s_agents;
  SV_AgentsResetAll();
}

}  // namespace

bool G_GetEntityOrigin(int, int entityNum, float* out) {
  if (entityNum < 0 || entityNum >= MAX_GENTITIES || !s_entities[entityNum].inUse) return false;
  for (int i = 0; i < 3; i++) out[i] = s_entities[entityNum].currentOrigin[i];
  return true;
}

EntityState* G_GetEntityState(int, int entityNum) {
  // A free slot answers null just like a number out of range, so a state pointer is handed out
  // only for an entity in use.
  if (entityNum < 0 || entityNum >= MAX_GENTITIES || !s_entities[entityNum].inUse) return nullptr;
  return &s_entities[entityNum].s;
}

GameLevel* G_GetLevel() { return &s_game.level; }
GameEntity* G_GetEntities() { return s_entities; }
GameLevelTime* G_LevelTime() { return &s_game.levelTime; }
bool G_LevelIsRunning() { return s_game.running; }

void G_InstallGameContext() { BG_SetThreadGameContext(&s_game.context); }
void G_RemoveGameContext() { BG_SetThreadGameContext(nullptr); }

void G_SyncLevelTime() {
  s_game.levelTime.time = s_game.level.time;
  s_game.levelTime.previousTime = s_game.level.previousTime;
}

// Accepts a name that is already a hash written as hex text: "0x1EB0FF97" is parsed to that value,
// while "scr_war_scorelimit" is hashed. A prefix with no hex digits after it gives 0.
uint32_t G_LimitNameHash(const char* name) {
  if (name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    return static_cast<uint32_t>(std::strtoul(name + 2, nullptr, 16));
  }
  return Dvar_HashName(name);
}

void G_RegisterScoreAndRoundLimits(const char* gametype) {
  G_RegisterScoreLimit("scr_%s_scorelimit", gametype);
  G_RegisterScoreLimit("scr_%s_roundlimit", gametype);
}

void G_RegisterDvars() {
  Brain_RegisterDvars();
  VEH_RegisterSettings();
  BG_RegisterPlacementDvars();
  Dvar_RegisterString(G_DVAR_GAMENAME, "", "Q7", 0x2400);
  Dvar_RegisterString(G_DVAR_BUILD_DATE, "", "Nov  2 2016", 0x2000);
  Dvar_RegisterString(G_DVAR_GAMETYPE, "", "war", 0x482);
  // Read by the party's team balance: 1 balances head counts first, any other value skill.
  Dvar_RegisterInt(Dvar_HashName("party_teamBalanceMode"), "party_teamBalanceMode", 1, 0, 2, 0);
  Dvar_RegisterBool(0xE2153CF7, "", false, 0x480);
  Dvar_RegisterBool(0xC4595650, "", false, 0x480);
  G_RegisterMissileDvars();
  Dvar_RegisterBool(0x25DB28BE, "", false, 0x480);
  // Registered before the client count because its current value is passed on as that setting's
  // maximum: with a bound of 12, the count's range is 1 to 12.
  const Dvar* bound = Dvar_RegisterInt(G_DVAR_MAX_CLIENTS_BOUND, "", 18, 1, 18, 0x3);
  Dvar_RegisterInt(G_DVAR_MAX_CLIENTS, "", 18, 1, bound->current.integer, 0x482);
  Dvar_RegisterString(0xB552A254, "", "", 0x80);
  Dvar_RegisterString(G_DVAR_BAN_IPS, "g_banIPs", "", 0x81);
  Dvar_RegisterFloat(0x9C36096A, "", 1000.0f, -FLOAT_MAX, FLOAT_MAX, 0x80);
  // G_DVAR_DROPPED_WEAPON_LIMIT in g_item.h. Its maximum of 64 equals MAX_DROPPED_WEAPON_ITEMS, so
  // the two must change together.
  Dvar_RegisterInt(0x976E9E96, "", 16, 2, 64, 0x80);
  Dvar_RegisterInt(0xFBEE35B1, "", 0, 0, INT_MAX, 0x80);
  Dvar_RegisterInt(0x0A4DB26C, "", 25, 0, 32000, 0x81);
  // This and the next three are the throw settings of g_item.h, in the order forward speed, up
  // speed, random part of the up speed and random part of the side speed.
  Dvar_RegisterFloat(0x8F2FDE26, "", 10.0f, 0.0f, 1000.0f, 0x81);
  Dvar_RegisterFloat(0x115CA9BD, "", 10.0f, 0.0f, 1000.0f, 0x81);
  Dvar_RegisterFloat(0x6D49AF39, "", 5.0f, 0.0f, 1000.0f, 0x81);
  Dvar_RegisterFloat(0x148FCCBB, "", 100.0f, 0.0f, 1000.0f, 0x81);
  Dvar_RegisterFloat(0xA13B0970, "", 80.0f, 0.0f, FLOAT_MAX, 0x81);
  Dvar_RegisterBool(0xF7F04D2A, "", true, 0x80);
  Dvar_RegisterBool(G_DVAR_ONE_SHOT, "", false, 0x80);
  Dvar_RegisterBool(0x3BC906A9, "", false, 0x81);
  Dvar_RegisterInt(0xC69214D7, "", 500, 0, 10000, 0x81);
  Dvar_RegisterFloat(0x0EE8674E, "", 256.0f, 0.0f, 15000.0f, 0x84);
  Dvar_RegisterFloat(0xE22142C9, "", 15000.0f, 0.0f, 15000.0f, 0x84);
  Dvar_RegisterFloat(0x8470C3B4, "", 90.0f, 0.0f, FLOAT_MAX, 0x84);
  Dvar_RegisterFloat(0xE628A4EB, "", 160.0f, 0.0f, FLOAT_MAX, 0x84);
  Dvar_RegisterFloat(0x0E9C2024, "", 128.0f, 0.0f, FLOAT_MAX, 0xC4);
  Dvar_RegisterFloat(0x24242056, "", 128.0f, 0.0f, FLOAT_MAX, 0x84);
  Dvar_RegisterFloat(0x73F7C5C3, "", 400.0f, 0.0f, FLOAT_MAX, 0x84);
  Dvar_RegisterInt(0x9F9EE1EA, "", 250, 0, INT_MAX, 0x80);
  Dvar_RegisterInt(0x0AAC5937, "", 0, 0, INT_MAX, 0x80);
  Dvar_RegisterInt(0xF5E8A269, "", 500, 0, 1000, 0x84);
  Dvar_RegisterBool(0xE85CAB83, "", true, 0x84);
  Dvar_RegisterInt(0x8E1C8688, "", 500, 0, 60000, 0x84);
  Dvar_RegisterInt(0xF1AC6694, "", 0, INT_MIN, INT_MAX, 0x480);
  Dvar_RegisterInt(0x8D37716B, "", 0, INT_MIN, INT_MAX, 0x480);
  Dvar_RegisterBool(0xD3218DCC, "", false, 0x4);
  Dvar_RegisterBool(0x86BAEDAF, "", false, 0x2084);
  G_RegisterDamageDvars();
  G_RegisterGlassDvars();
  G_RegisterBulletDvars();
  G_RegisterMatchRecordDvar();
}

void G_RegisterFogDvars() {
  constexpr uint32_t F = 0x2044;
  Dvar_RegisterBool(0xEE34B7F1, "", false, 0x4);
  // Not a fog value: g_item.h reads this hash as G_DVAR_ANNOUNCE_AMMO_PICKUP, so the item code
  // depends on this function having run too.
  Dvar_RegisterBool(0xCDDB8D65, "", false, 0x4);
  Dvar_RegisterColor(0x864ED956, "", 1.0f, 0.0f, 0.0f, 1.0f, F);
  Dvar_RegisterFloat(0xF0269E49, "", 1.0f, 0.0f, FLOAT_MAX, F);
  Dvar_RegisterFloat(0x8AAE58B9, "", 0.0f, 0.0f, FLOAT_MAX, F);
  Dvar_RegisterFloat(0x041FB9E2, "", 0.1f, 0.0f, FLOAT_MAX, F);
  Dvar_RegisterFloat(0x0CE8A90E, "", 1.0f, 0.0f, 1.0f, F);
  Dvar_RegisterBool(0x58349D6E, "", false, F);
  Dvar_RegisterColor(0x4C95DD0E, "", 1.0f, 0.0f, 0.0f, 1.0f, F);
  Dvar_RegisterFloat(0x63C67C31, "", 1.0f, 0.0f, FLOAT_MAX, F);
  Dvar_RegisterVec3(0x04638F24, "", 1.0f, 0.0f, 0.0f, -1.0f, 1.0f, F);
  Dvar_RegisterFloat(0x8D334883, "", 0.0f, 0.0f, 180.0f, F);
  Dvar_RegisterFloat(0x07CDBEAB, "", 180.0f, 0.0f, 180.0f, F);
  Dvar_RegisterFloat(0x05AE6243, "", 1.0f, 0.0f, 100.0f, F);
  Dvar_RegisterBool(0xB68853F1, "", false, F);
  Dvar_RegisterFloat(0xAF48A7D6, "", 0.0f, -10000.0f, 10000.0f, F);
  Dvar_RegisterFloat(0xC23BF07A, "", 1000.0f, 1.0f, 10000.0f, F);
  Dvar_RegisterBool(0x4862B822, "", false, F);
  Dvar_RegisterVec3Color(0x709E9654, "", 0.5f, 0.5f, 0.5f, 1.0f, F);
  Dvar_RegisterVec3Color(0x3BF359A4, "", 0.5f, 0.5f, 0.5f, 1.0f, F);
  Dvar_RegisterFloat(0xCAF47B1C, "", 0.5f, 0.0f, 1.0f, F);
  Dvar_RegisterFloat(0xA7822DA0, "", 0.25f, 0.0f, 1.0f, F);
  Dvar_RegisterFloat(0xE1CAE06B, "", 1.0f, 0.0f, 1.0f, F);
  Dvar_RegisterFloat(0x4A202653, "", 0.0f, -8.0f, 30.0f, F);
  Dvar_RegisterFloat(0x36A2DFD9, "", 5000.0f, 1.0f, 300000.0f, F);
  Dvar_RegisterFloat(0x472EFFD4, "", 0.0f, -1000.0f, 100000.0f, F);
  Dvar_RegisterFloat(0x37C1164C, "", 1.0f, 0.0f, 10.0f, F);
  Dvar_RegisterFloat(0x9198EA9D, "", 100000.0f, 0.0f, 100000.0f, F);
  Dvar_RegisterBool(0xF6FBBAA9, "", false, F);
  Dvar_RegisterFloat(0x9B874F27, "", 0.0f, -90.0f, 90.0f, F);
  Dvar_RegisterFloat(0x8C82D4F0, "", 90.0f, 0.0f, 720.0f, F);
  Dvar_RegisterVec3(0xFBD0AD9A, "", 0.0f, 0.0f, 1.0f, -1.0f, 1.0f, F);
  Dvar_RegisterBool(0x208AA73B, "", false, F);
  Dvar_RegisterFloat(0xA1417C5C, "", 0.0f, -10000.0f, 10000.0f, F);
  Dvar_RegisterFloat(0xC8E5AF20, "", 1000.0f, 1.0f, 10000.0f, F);
}

// Acts only on the shell shock range, 3416 to 3431, where the offset is the parameter slot: index
// 3418 fills slot 2. The file is loaded first because the slot is then filled from the settings.
// Empty text leaves the slot as it is, and a name that cannot be loaded is a drop error.
void G_ConfigstringChanged(int index, const char* text) {
  if (index >= GAME_SHOCK_CONFIGSTRINGS && index < GAME_SHOCK_CONFIGSTRINGS + GAME_MAX_SHOCKS) {
    if (text[0] && !BG_LoadShellshockFile(text)) {
      Com_Error(ERR_DROP, "Couldn't find shell shock '%s' -- see console\n", text);
    }
    if (text[0]) BG_SetShellshockParmsFromSettings(BG_GetShellshockParms(index - GAME_SHOCK_CONFIGSTRINGS));
  }
  // Model configstrings load their model once the game's model table is built.
}

void G_RegisterConstantConfigstrings() {
  NetConstStrings_ForEachShock(
      false, [](int index, const char* text, void*) { G_ConfigstringChanged(index, text); }, nullptr);
}

// All three words must match. Otherwise the message shows each pair with its result, such as 5!=7,
// 0==0, 0==0, so the differing word can be picked out.
void G_CheckArchiveScriptChecksums(const uint32_t* stored, const uint32_t* loaded) {
  if (stored[0] == loaded[0] && stored[1] == loaded[1] && stored[2] == loaded[2]) return;
  auto eq = [&](int i) { return stored[i] == loaded[i] ? "==" : "!="; };
  Com_Error(ERR_DROP, "Save game saved with different script files (%d%s%d, %d%s%d, %d%s%d)",
            static_cast<int>(stored[0]), eq(0), static_cast<int>(loaded[0]), static_cast<int>(stored[1]), eq(1),
            static_cast<int>(loaded[1]), static_cast<int>(stored[2]), eq(2), static_cast<int>(loaded[2]));
}

// The order of the steps carries the dependencies: settings are registered before they are read,
// the physics world exists before scripts load, and the entities are zeroed before clients are
// tied to them. A null archive means a fresh start from the map, whether or not one was asked for.
void G_InitLevel(int levelTime, uint32_t seed, bool restart, bool registerDvars, bool loadArchive) {
  GameLevel* level = &s_game.level;
  // Wipes the whole record, the flag behind G_GetKeepScriptData included, so a caller that needs
  // an old value must read it before this call.
  std::memset(level, 0, sizeof(*level));
  G_ResetWeaponFireSlots();
  GScr_ClearJoinBlockFlags();
  GScr_ResetMatchDataRecords();
  if (registerDvars) {
    G_RegisterDvars();
    G_RegisterFogDvars();
    BG_RegisterShellshockSettings();
  }
  BG_RegisterLevelDvars();
  level->initializing = 1;
  SV_SetConfigstring(GAME_MIGRATION_CONFIGSTRING, "0 0 0 1");
  GameStateArchive* archive = nullptr;
  uint32_t archivedServerId = 0;
  // Opened early but applied late: until G_FinishGameStateLoad, only the script checksums in its
  // header are read.
  if (loadArchive) G_LoadGameStateArchive(&archive, &archivedServerId);
  G_SeedRandom(seed);
  G_LoadIPFilters();
  G_RegisterScoreAndRoundLimits(Dvar_GetStringByHash(G_DVAR_GAMETYPE));
  level->reservedEntityNum = ENTITYNUM_NONE;
  level->time = levelTime;
  level->startTime = levelTime;
  // Equal to time, so a level started at 5000 does not see a first step of 5000 ms.
  level->previousTime = levelTime;
  level->currentEntityThink = -1;
  level->count = 24;
  G_ClearMissileAttractors();
  G_ResetObjectives();
  G_ClearMoverPushes();
  G_ResetEntityLinks();
  // Until this call, G_LevelTime still shows the clock of the level before.
  G_SyncLevelTime();
  G_InitCanonicalStrings();
  // The model configstrings start empty with the level: so does their table.
  G_ClearModelTable();
  G_LoadHitLocationTable();
  BG_LoadBulletPenetrationTable();
  G_GlassInit(Dvar_GetStringByHash(G_DVAR_MAPNAME));
  // Filled in here but not yet visible to the shared rules; G_InstallGameContext below hands out
  // its address once the callbacks are in place.
  s_game.context = {};
  s_game.context.module = GAME_MODULE_GAME;
  s_game.context.localClient = -1;
  s_game.context.getEntityAngles = G_GetEntityAnglesForRules;
  G_SetPlayerModelCallbacks(&s_game.context);
  level->logFile = nullptr;
  level->memoryReservation = nullptr;
  BG_InitMantleAnims(GAME_MODULE_GAME);
  IK_InitLeftHandChain();
  // The clock, the world map and the model source are all set before the server world is created.
  Phys_SetTimeSources(nullptr, G_ServerPhysicsClock);
  Phys_SetWorldmap(Phys_FindWorldmap(Dvar_GetStringByHash(G_DVAR_MAPNAME)));
  Phys_SetModelSource(G_PhysicsModelForIndex);
  Phys_CreateServerWorld();
  VEH_ClearDefCache();
  VEH_InitLevel();
  if (restart) VEH_RestoreDefCache();
  G_InstallGameContext();
  G_LoadLevelScripts(restart);
  if (archive) {
    // Only the first word has a value on this side. The other two are 0, so an archive must hold 0
    // there as well to be accepted.
    const uint32_t loaded[3] = {Scr_GetChecksum().checksum, 0, 0};
    uint32_t stored[3];
    std::memcpy(stored, archive->header + G_ARCHIVE_HDR_SCRIPT_CHECK, sizeof(stored));
    G_CheckArchiveScriptChecksums(loaded, stored);
  }
  // Overwrites the entities without releasing them. Whatever the last level's entities held has to
  // be given back earlier, as G_ShutdownLevel does through G_ReleaseAllEntities.
  std::memset(s_entities, 0, sizeof(s_entities));
  EntHandle_Init();
  G_ClearDroppedWeaponItems();
  G_ClearPlayerLinkViews();
  G_ClearHudSlotIcons();
  G_ClearScriptedUseEntities();
  G_ClearTurrets();
  G_LoadTurretDefs();
  G_ClearRiotShieldStates();
  G_InitCorpseSlots();
  G_SoundQueueClearAll();
  G_ClearAnimClassModes();
  G_ClearTeamStates();
  SV_BotClearFlaggedEntities();
  // The cleared entities leave the old level's links behind, and a tree never reset has no
  // free nodes and no world box to split: every link would pile up in the root.
  CM_InitAreaTree();
  level->gentities = s_entities;
  G_ClearClients();
  G_ClearAgents();
  G_ClearMatchMembers();
  G_ResetPartyGroupSnapshot();
  Sentient_InitLevel();
  AI_ClearEventListeners();
  // One number is set aside for each fixed entity name: 3 names make the count start at
  // FIRST_REUSED_ENTITY + 3.
  level->num_entities = FIRST_REUSED_ENTITY + static_cast<int>(CM_GetFixedEntityNameCount());
  level->firstFreeEnt = nullptr;
  level->lastFreeEnt = nullptr;
  // Hands the server the arrays and the entity count, so it has to follow the steps that clear the
  // clients and set the count.
  SV_LocateGameData(s_entities, level->num_entities, s_clients, GAME_CLIENT_SIZE);
  s_game.running = true;
  G_InitScriptables();
  const CollisionMap* map = CM_GetCollisionMap();
  const AddonMapEntities* addon = CM_GetAddonMapEnts();
  // Either string may be null, when there is no map, no entity text or no add-on.
  G_SetSpawnStrings(map && map->mapEnts ? map->mapEnts->entityString : nullptr,
                    addon ? addon->entityString : nullptr);
  G_ResetSpawnCursor();
  G_SetWeaponCountConfigstring();
  G_SetWeaponNameConfigstrings();
  Path_InitDisconnectPool();
  Path_InitNodes();
  // The bots' stamps of when each node was last passed belong to the last level's nodes.
  Bot_ClearNodeTouches();
  SV_BotLevelStart();
  if (archive) {
    // The archive holds the entities but not the path nodes: those come from the map again.
    G_SpawnPathNodes();
    Path_InitZoneNodes();
    G_FinishGameStateLoad(archive);
    Path_ResolveParents();
    // Without the start's disconnections (the archive holds them): only the bots' path set-up.
    if (BG_BotsEnabled()) Bot_PathSetUp();
  } else {
    // The fresh start spawns first and works out the paths from the result. Scripts start last,
    // when entities, path data and the start's disconnections are in place.
    SpawnEntities();
    VEH_LinkCollmaps();
    Path_InitZoneNodes();
    Path_ResolveParents();
    Path_InitSightLines();
    Path_DisconnectStartEntities();
    Path_NotifyBotsAtStart();
    G_RegisterScriptableBotDangers();
    G_SetAtmosphere("0", G_ATMOSPHERE_TEXT_SIZE, false);
    G_StartLevelScripts();
  }
  (void)archivedServerId;  // the server keeps its own id for the restored level
  level->initializing = 0;
  // Removed only after spawning and script start, which run with it installed. Later code that
  // uses the shared rules has to install it again.
  G_RemoveGameContext();
}

// Goes through G_ReleaseEntity one by one so that each entity gives up what it holds. The handles,
// the count and the free list ends are reset after the loop, so no change a release makes to them
// survives.
void G_ReleaseAllEntities() {
  GameLevel* level = &s_game.level;
  for (int i = 0; i < MAX_GENTITIES; i++) {
    if (s_entities[i].inUse) G_ReleaseEntity(&s_entities[i]);
  }
  std::memset(level->entityHandles, 0, sizeof(level->entityHandles));
  level->num_entities = 0;
  level->firstFreeEnt = nullptr;
  level->lastFreeEnt = nullptr;
}

void G_ReleaseFlaggedEntities() {
  // Scans the whole array, so the result does not depend on num_entities being current.
  for (int i = 0; i < MAX_GENTITIES; i++) {
    if (s_entities[i].inUse && (s_entities[i].flags & 0x200000u)) G_ReleaseEntity(&s_entities[i]);
  }
}

// Publishes the first two level values again as configstrings 4 and 5. The buffer holds any int:
// the longest, -2147483648, takes 11 characters and the terminator.
void G_AfterHostMigration() {
  char text[16];
  std::snprintf(text, sizeof(text), "%i", s_game.level.levelValues[0]);
  SV_SetConfigstring(4, text);
  std::snprintf(text, sizeof(text), "%i", s_game.level.levelValues[1]);
  SV_SetConfigstring(5, text);
  G_ReleaseFlaggedEntities();
}

// Entities go before the physics world, because releasing one destroys its body in that world.
// Scripts are ended before G_FreeLevelResources may unload them, and running drops last, so
// G_LevelIsRunning stays true during the teardown.
void G_ShutdownLevel(bool freeAll) {
  G_RemoveGameContext();
  SV_BotLevelShutdown();
  SV_AgentsShutdownAll();
  Path_ConnectAllSets();
  G_ReleaseAllEntities();
  VEH_ShutdownLevel();
  Path_ClearSightLines();
  Path_ShutdownNodes();
  HudElem_FreeAll();
  ThreatBias_ClearAll();
  BadPlace_ClearAll();
  G_GlassShutdown();
  GScr_ClearTagCache();
  Phys_DestroyServerWorld();
  Phys_SetWorldmap(nullptr);
  VEH_PhysicsReset();
  G_EndLevelScripts();
  // Without freeAll the scripts, animation data and weapon table stay loaded, which lets a restart
  // keep its scripts.
  if (freeAll) G_FreeLevelResources();
  s_game.running = false;
}

void G_FreeLevelResources() {
  BG_ShutdownMantleAnims();
  IK_ClearChain();
  G_FreePlayerAnimTrees();
  G_UnloadLevelScripts();
  // The next level registers its own weapons.
  BG_ReleaseWeaponTable(BG_WEAPON_TABLE_OWNER_GAME);
}

int G_GetSessionTeam(const GameClient* client) { return static_cast<int>(client->cs.csMember06); }

// Rebuilds the list from the slots in use, then orders it: connecting clients last, team 3 behind
// the other teams, higher scoreboard[0] first, then lower scoreboard[2], then lower slot. With
// equal first counters of 10, a second counter of 4 in slot 5 comes before a 6 in slot 2.
void G_SortClients() {
  GameLevel* level = &s_game.level;
  int count = 0;
  for (int i = 0; i < level->maxclients && i < MAX_GAME_CLIENTS; i++) {
    if (s_clients[i].connected != 0) level->sortedClients[count++] = static_cast<uint8_t>(i);
  }
  level->numConnectedClients = count;
  std::stable_sort(level->sortedClients, level->sortedClients + count, [](uint8_t a, uint8_t b) {
    const GameClient& ca = s_clients[a];
    const GameClient& cb = s_clients[b];
    const bool connectingA = ca.connected == 1, connectingB = cb.connected == 1;
    if (connectingA != connectingB) return connectingB;
    const bool specA = G_GetSessionTeam(&ca) == 3, specB = G_GetSessionTeam(&cb) == 3;
    if (specA != specB) return specB;
    // Between two clients of team 3 the scores are ignored and the slot alone decides.
    if (specA) return a < b;
    if (ca.scoreboard[0] != cb.scoreboard[0]) return ca.scoreboard[0] > cb.scoreboard[0];
    if (ca.scoreboard[2] != cb.scoreboard[2]) return ca.scoreboard[2] < cb.scoreboard[2];
    // The slot breaks the last tie, so the order is the same on every run, and a client never
    // sorts before itself, as std::stable_sort requires.
    return a < b;
  });
}

// Moves only 2 back to 1, so free slots stay free. At 1 a client sorts to the end of the list, and
// lag compensation does not move it.
void G_SetClientsConnecting() {
  for (GameClient& c : s_clients) {
    if (c.connected == 2) c.connected = 1;
  }
}

void G_ClearEntityReferencesTo(int entityNum) {
  for (GameEntity& e : s_entities) {
    // The field holds the entity number plus one so that 0 can mean no reference: entity 7 is
    // stored as 8.
    if (e.entityRef == entityNum + 1) e.entityRef = 0;
  }
}

// This and the accessors below do not check the range: clientNum must be 0 to MAX_GAME_CLIENTS -
// 1. The record exists even for an empty slot, so the pointer is never null, and connected tells
// whether it is in use.
GameClient* G_GetClient(int clientNum) { return &s_clients[clientNum]; }
ClientState* G_GetClientState(int clientNum) { return &s_clients[clientNum].cs; }
int G_GetClientArchiveTime(int clientNum) { return s_clients[clientNum].archivetime; }
void G_SetClientArchiveTime(int clientNum, int time) { s_clients[clientNum].archivetime = time; }
int G_GetClientScore(int clientNum) { return s_clients[clientNum].scoreboard[0]; }
int G_GetClientSecondCounter(int clientNum) { return s_clients[clientNum].scoreboard[2]; }
bool G_GetKeepScriptData() { return s_game.level.savePersist != 0; }
void G_SetKeepScriptData(bool keep) { s_game.level.savePersist = keep ? 1 : 0; }
