/*
 * Carries a server through its map starts, fast restarts and shutdown. A start cleans and checks
 * the map name, then SV_SpawnServer tears down the old level, sets up the slots and configstrings,
 * loads the collision map, runs the game module and connects the held clients again. A fast
 * restart keeps the loaded map and runs the level again, unless the game type, the client limit or
 * a force flag calls for a full spawn. Both paths move g_sv.state from SS_LOADING to SS_GAME
 * through SV_FinishSpawn, and both change g_svServerId before the game module publishes it.
 * Pending requests and saved costumes wait in s_svSpawn between the steps.
 */
#include "server/sv_spawn.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "ai/ai_agent.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/config/dvar_info.h"
#include "core/files/fs.h"
#include "core/platform/com_frame.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_paths.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "database/db_mapzones.h"
#include "database/db_registry.h"
#include "database/db_server_stream.h"
#include "database/db_zonelist.h"
#include "game/g_client.h"
#include "game/g_cmds.h"
#include "game/g_level.h"
#include "game/g_utils.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_gametype.h"
#include "net/net_chan.h"
#include "net/net_const_baselines.h"
#include "net/net_const_strings.h"
#include "net/net_loopback.h"
#include "net/net_reliable.h"
#include "net/net_signature.h"
#include "online/party/party.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_main.h"
#include "online/platform/live_presence.h"
#include "online/platform/live_session.h"
#include "online/platform/online_net.h"
#include "online/platform/qz_steam_server.h"
#include "playerdata/costume_models.h"
#include "render/backend/r_shader_preupload.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_archive.h"
#include "server/sv_client_state.h"
#include "server/sv_commands.h"
#include "server/sv_configstring.h"
#include "server/sv_configvalue.h"
#include "server/sv_connectionless.h"
#include "server/sv_drop.h"
#include "server/sv_match_end.h"
#include "server/sv_game.h"
#include "server/sv_init.h"
#include "server/sv_main.h"
#include "server/sv_maplist.h"
#include "server/sv_migration.h"
#include "server/sv_snapshot.h"
#include "sound/snd.h"

namespace {

constexpr int SV_MAP_NAME_SIZE = 64;
constexpr int SV_SETTLE_TICKS = 3;
constexpr int SV_NEW_MAP_NOTICE_MSEC = 250;
// The server id is one byte: the high four bits change with each map spawn, the low four with each
// fast restart, so a spawn adds 16.
constexpr uint32_t SV_SERVER_ID_SPAWN_STEP = 16;

// A restart asked for now and carried out by SV_CheckFastRestart. SV_SpawnServer and
// SV_FastRestart both reset the whole record, so a request doesn't outlive the restart that serves
// it.
struct PendingFastRestart {
  bool pending;
  int32_t force;
  uint8_t restore;  // also the restore flag of the next SV_StartMap
};

struct SvSpawnGlobals {
  PendingFastRestart fastRestart;
  bool gameLoaded;
  bool virtualLobbyRequested;
  bool fieldTablesReady;
  uint32_t spawnToggle;
  CustomizationCostume savedCostumes[SV_STREAM_SAVED_COSTUMES];
};

SvSpawnGlobals s_svSpawn;

bool SV_ServerRunning() { return Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING); }

// Takes the costumes out of the stream into savedCostumes before SV_StreamSpawnServer or the level
// restart runs; SV_RestoreStreamCostumes adds them back once the clients are connected again. The
// two calls belong in pairs, as the array holds one set.
void SV_SaveStreamCostumes() { SV_StreamRemoveCostumes(s_svSpawn.savedCostumes); }
void SV_RestoreStreamCostumes() { SV_StreamAddCostumes(s_svSpawn.savedCostumes); }

// The snapshot stores start again with the map: every ring counter from 0, every client's
// delta base gone, the archive empty.
void SV_ResetSnapshotCounters() {
  g_svs.nextSnapshotEntities = 0;
  g_svs.nextSnapshotClients = 0;
  g_svs.nextSnapshotAgents = 0;
  SV_InitSnapshotEntityPool();
  SV_ResetSnapshotArchive();
  SV_CopyServerStaticHeader();
  // With -1 no earlier message serves as a delta base, which matters because the ring counters
  // above have just gone back to 0.
  for (int i = 0; i < g_svs.clientCount; i++) g_svs.clients[i].deltaMessage = -1;
}

// Sends to every slot at or above the state.
void SV_PrintToSlots(int minState, const char* text) {
  for (int i = 0; i < g_svs.clientCount; i++) {
    const ServerClient* client = &g_svs.clients[i];
    if (client->state >= minState && client->clientKind != SV_CLIENT_KIND_BOT) {
      NET_OutOfBandPrint(NETSRC_SERVER, client->netchan.remoteAddress, text);
    }
  }
}

// The game client asked again after a restart; a refusal drops the slot.
bool SV_ReconnectToGame(ServerClient* client) {
  // ClientConnect answers null when the client is accepted and a reason text otherwise; that text
  // becomes the drop reason. Callers must not go on setting up the client after a false result.
  if (const char* refusal = ClientConnect(SV_ClientNumFor(client), client->scriptId)) {
    SV_DropClient(client, refusal, true);
    return false;
  }
  return true;
}

// Adds one to the high four bits and skips zero there, so a spawn never gives an id below 0x10.
// The low bits are carried over: 0x23 becomes 0x33, while 0xF3 wraps to 0x03 and is stepped once
// more to 0x13.
void SV_NextSpawnServerId() {
  g_svServerId = (g_svServerId + SV_SERVER_ID_SPAWN_STEP) & 0xFF;
  if ((g_svServerId & 0xF0) == 0) g_svServerId = (g_svServerId + SV_SERVER_ID_SPAWN_STEP) & 0xFF;
}

// A map counts as present if the zone database finds it, or if its .ff file opens for reading
// under the manifest folder of the base path. The file is closed again at once; nothing is loaded
// here.
bool SV_MapZoneExists(const char* name) {
  if (DB_ZoneFileExists(name)) return true;
  char path[256];
  char file[SV_MAP_NAME_SIZE + 16];
  snprintf(file, sizeof(file), "%s.ff", name);
  Sys_BuildBasePath(path, sizeof(path), 0, file, "manifest");
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

// Seeds the game's random generator from the raw clock as a side effect, then mixes two draws with
// the millisecond time.
uint32_t SV_NewChecksumFeed() {
  const uint32_t raw = static_cast<uint32_t>(Sys_GetTimeMsRaw());
  G_SeedRandom(raw);
  const uint32_t r1 = G_RandomNext();
  const uint32_t r2 = G_RandomNext();
  return Sys_GetTimeMs() ^ ((r1 << 16) ^ r2);
}

}  // namespace

// Turns a map path into a bare lower-case name of at most 63 characters. The prefix "maps/mp/"
// goes first, then seven characters at the end if the name ends in "bsp": "maps/mp/MP_Test.d3dbsp"
// gives "mp_test". Percent signs become underscores, so the name holds no format specifiers.
void SV_CleanMapName(const char* name, char* out, int size) {
  if (I_striStartsWith(name, "maps/mp/")) name += 8;
  I_strncpy(out, name, size < SV_MAP_NAME_SIZE ? size : SV_MAP_NAME_SIZE);
  const size_t length = strlen(out);
  if (length >= 7 && I_striEndsWith(out, "bsp")) out[length - 7] = 0;
  for (char* p = out; *p; p++) {
    if (*p == '%') *p = '_';
    *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  }
}

bool SV_MapExists(const char* name) {
  char clean[SV_MAP_NAME_SIZE];
  SV_CleanMapName(name, clean, sizeof(clean));
  return SV_MapZoneExists(clean);
}

// Game type

void SV_RefreshGameType() {
  // Settles the game type and writes it back to the dvar. While a running server keeps its script
  // data, the type in play wins over the dvar, so a change made meanwhile is overwritten;
  // otherwise the dvar's value is taken. An unknown type falls back to "dm".
  g_svDvars.gameType = Dvar_RegisterString(SV_DVAR_GAME_TYPE, "g_gametype", "war", 0x482);
  const bool mode1 = Dvar_GetBool(Dvar_RegisterBool(SV_DVAR_GAME_MODE_1, "sv_gameModeOne", false, 0x480));
  const bool mode2 = Dvar_GetBool(Dvar_RegisterBool(SV_DVAR_GAME_MODE_2, "sv_gameModeTwo", false, 0x480));
  char type[SV_GAME_TYPE_SIZE];
  const bool running = SV_ServerRunning() && G_GetKeepScriptData() && g_sv.gameType[0];
  I_strncpy(type, running ? g_sv.gameType : Dvar_GetString(g_svDvars.gameType), sizeof(type));
  I_strlwr(type);
  if (!GScr_GameTypeExists(type)) I_strncpy(type, "dm", sizeof(type));
  Dvar_SetString(g_svDvars.gameType, type);
  // The first mode wins if both are set: the session gets 1 for it, 2 for the second alone and 0
  // for neither.
  if (Live_IsGameSessionActive()) Session_SetGameType(type, mode1 ? 1 : (mode2 ? 2 : 0));
}

// The game module

void SV_ShutdownGame() {
  Com_SyncThreads();
  // The state goes to SS_DEAD before the level is taken down, so code that looks at it during
  // G_ShutdownLevel doesn't see a live game.
  g_sv.state = SS_DEAD;
  if (G_LevelIsRunning()) G_ShutdownLevel(true);
  s_svSpawn.gameLoaded = false;
}

// Sets up the level for a first load or a restart. The server id and game type must be settled by
// the caller, because both are recorded here. A restore returns before the settling ticks, so the
// time stays at g_svs.time.
void SV_InitGame(bool restart, bool keepLevel, bool restore) {
  SV_CopyServerStaticHeader();
  // The links to the old level's entities are dropped before the new level is made.
  for (int i = 0; i < g_svs.clientCount; i++) g_svs.clients[i].gentity = nullptr;
  SV_ResetSkeletonCache();
  // The game's weapons register only while a level sets up: the weapon table is made first,
  // from the zones' weapons (a server without any, as a bare test, keeps its empty table).
  if (DB_XAssetExists(ASSET_TYPE_WEAPON, "defaultweapon_mp")) {
    G_GetLevel()->initializing = 1;
    G_InitWeapons(restart);
    G_RegisterKnownWeapons();
  }
  G_InitLevel(g_svs.time, static_cast<uint32_t>(Sys_GetTimeMsRaw()), restart, keepLevel, restore);
  // The shellshocks the constant strings name load into the settings the level registered.
  if (NetConstStrings_IsLoaded()) G_RegisterConstantConfigstrings();
  g_sv.targetTime = g_svs.time;
  // This copy is what SV_RefreshGameType and SV_FastRestart later compare the dvar against.
  I_strncpy(g_sv.gameType, Dvar_GetString(g_svDvars.gameType), sizeof(g_sv.gameType));
  char id[16];
  snprintf(id, sizeof(id), "%i", static_cast<int>(g_svServerId));
  SV_SetConfigstring(SV_CONFIGSTRING_SERVER_ID, id);
  NET_FreeMigrationBuffer();
  if (restore) return;
  G_ClearMenuResponses();
  // The level settles on the calling thread before anyone sees it.
  for (int i = 0; i < SV_SETTLE_TICKS; i++) {
    g_sv.targetTime += SV_TICK_MSEC;
    SV_RunTick();
  }
}

void SV_InitGameProgs(bool restore) {
  s_svSpawn.gameLoaded = true;
  SV_InitGame(false, true, restore);
}

// The old level is shut down with false here, where SV_ShutdownGame passes true, and the set-up
// that follows is told it is a restart.
void SV_RestartGame(bool keepLevel, bool restore) {
  if (G_LevelIsRunning()) G_ShutdownLevel(false);
  SV_InitGame(true, keepLevel, restore);
}

// Publishes the dvars first and clears their modified flags after, so values already sent don't
// count as new changes. Only then does the state become SS_GAME.
void SV_FinishSpawn() {
  SV_SetConfigstring(SV_CONFIGSTRING_SERVER_INFO, Dvar_InfoString(0, DVAR_SERVERINFO));
  Dvar_SetConfigValuesForFlags(SV_CONFIGSTRING_SYSTEM_KEYS, SV_SYSTEM_CONFIG_PAIRS, DVAR_SYSTEMINFO);
  Dvar_ClearModifiedFlags(DVAR_SERVERINFO_BIG | DVAR_SERVERINFO | DVAR_SYSTEMINFO);
  g_sv.state = SS_GAME;
  g_sv.restarting = 0;
}

// Map start

void SV_SpawnServer(const char* name, bool keepZones, bool restore, bool clientFlag) {
  Live_SetMapPresence(name);
  GScr_MarkGameTypeListDirty();
  Com_SyncThreads();
  SV_BeginLocalServer();
  // Read before the teardown: it decides whether clients are warned of the new map and whether the
  // slots are resized or made from scratch.
  const bool wasRunning = SV_ServerRunning();
  // Held in a local across SV_ClearServer and put back once the map is loaded. A start that keeps
  // its zones keeps its old feed; otherwise a new one is drawn.
  int32_t checksumFeed = g_sv.checksumFeed;
  if (!keepZones) checksumFeed = static_cast<int32_t>(SV_NewChecksumFeed());
  SV_RefreshGameType();
  s_svSpawn.fastRestart = PendingFastRestart{};
  SV_ClearMigration();
  if (wasRunning) {
    char text[SV_RELIABLE_COMMAND_SIZE];
    snprintf(text, sizeof(text), "loadingnewmap\n%s\n%s", name, Dvar_GetString(g_svDvars.gameType));
    SV_PrintToSlots(CS_PRIMED, text);
    // The calling thread waits a quarter of a second between the notice and the teardown of the
    // old level.
    Sys_Sleep(SV_NEW_MAP_NOTICE_MSEC);
  }
  Dvar_SetStringByHash(SV_DVAR_MAP_NAME, "", name);
  if (!SV_IsVirtualLobbyServer()) Dvar_SetStringByHash(SV_DVAR_CLIENT_MAP_NAME, "", name);
  Dvar_SetIntByHash(SV_DVAR_MAP_INDEX, "", MapList_GetSortedMapIndex(name));
  SV_ShutdownGame();
  QZSteamServer_Stop();
  for (int i = 0; i < g_svs.clientCount; i++) {
    ServerClient* client = &g_svs.clients[i];
    if (client->clientKind == SV_CLIENT_KIND_BOT && client->state >= CS_ZOMBIE) {
      SV_DropClient(client, "EXE_PLAYERKICKED", false);
    }
  }
  SV_ClearServer();
  SV_ForgetContentChecksum();
  // Skipped in one case only: the zones are kept, nothing is restored and this isn't the virtual
  // lobby. The virtual lobby therefore goes through it even though it keeps its zones.
  if (!(keepZones && !restore && !SV_IsVirtualLobbyServer())) Com_ShutdownForRestart();
  s_svSpawn.spawnToggle ^= 1;
  if (!keepZones) {
    R_ShaderUpload_StartMapLoad(name);
    DB_LoadMapZones(name, 0);
  }
  if (wasRunning) {
    SV_ChangeMaxClients();
  } else {
    SV_InitClientSlots();
  }
  SV_InitConfigstrings();
  // A restore or a full spawn from a fast restart keeps the constant strings; after a reset they
  // are loaded again further down, before the level needs them.
  if (!restore && !clientFlag) NetConstStrings_Reset();
  SV_StreamSpawnServer(restore, clientFlag);
  Dvar_SetIntByHash(SV_DVAR_PUBLISHED_PRIVATE_SLOTS, "", Dvar_GetInt(g_svDvars.privateSlots));
  SV_ResetSnapshotCounters();
  // The bit is flipped, not set, so two starts in a row still give different values and a client
  // can tell that the server began again.
  g_svs.snapFlagBits ^= SNAPFLAG_SERVERCOUNT;
  g_svs.spawnToggle ^= 1;
  Dvar_SetStringByHash(SV_DVAR_MAP_RESTART, "", "map_restart");
  Dvar_SetIntByHash(SV_DVAR_PAUSE, "", 0);
  char path[SV_MAP_NAME_SIZE + 32];
  FS_BuildMapPath(path, sizeof(path), name);
  uint32_t checksum = 0;
  CM_LoadMap(path, &checksum);
  CM_LoadAddonMapEnts(name);
  // The entity-state set-up: the map's constant baselines for this game type, if it has any.
  ConstBaselines_Load(name, Dvar_GetString(g_svDvars.gameType));
  g_sv.mapChecksum = static_cast<int32_t>(checksum);
  g_sv.checksumFeed = checksumFeed;
  // Must come before SV_InitGameProgs, which writes the id into its configstring.
  SV_NextSpawnServerId();
  g_sv.state = SS_LOADING;
  if (!SV_IsVirtualLobbyServer()) {
    SV_PublishPartyMembers();
    char id[17];
    Com_Int64ToHexStringLowFirst(Session_GetGameSessionId(), id);
    SV_SetConfigstring(SV_CONFIGSTRING_SESSION_ID, id);
  }
  if (!restore) SV_SaveStreamCostumes();
  // The level reads the constant strings while it loads (the weapons they name, the animation
  // classes the scripts register): they come from the new zones first. A server without any
  // lists in its zones, as a bare test, starts without them.
  if (!NetConstStrings_IsLoaded() && DB_CollectXAssetsOfType(ASSET_TYPE_NETCONSTSTRINGS, nullptr, 0) > 0) {
    NetConstStrings_Load(nullptr);
  }
  SV_AgentClearRecords();
  SV_AgentSetMaxAgents();
  // The bots of the last level: the new level's scripts may add bots of their own while it
  // settles, and those stay.
  bool lastLevelBot[SV_MAX_CLIENTS] = {};
  for (int i = 0; i < g_svs.clientCount && i < SV_MAX_CLIENTS; i++) {
    lastLevelBot[i] = g_svs.clients[i].state >= CS_CONNECTED && g_svs.clients[i].clientKind == SV_CLIENT_KIND_BOT;
  }
  SV_InitGameProgs(restore);
  if (!restore) {
    for (int i = 0; i < g_svs.clientCount; i++) {
      ServerClient* client = &g_svs.clients[i];
      // Free and zombie slots are left alone. Bots carried over from the last level are dropped,
      // and everyone else is put through ClientConnect again.
      if (client->state < CS_CONNECTED) continue;
      if (client->clientKind == SV_CLIENT_KIND_BOT) {
        if (i < SV_MAX_CLIENTS && !lastLevelBot[i]) continue;
        ClientApplyUserinfo(i);
        SV_DropClient(client, "", false);
        // Overrides whatever state the drop left, so the slot is free at once.
        client->state = CS_FREE;
        continue;
      }
      client->initialSnapshotAcked = 0;
      client->snapshotAcked = 0;
      // An accepted client starts over at CS_CONNECTED, even if it was active on the old map; a
      // refused one keeps the state its drop gave it.
      if (SV_ReconnectToGame(client)) client->state = CS_CONNECTED;
    }
    SV_RestoreStreamCostumes();
  }
  SV_FinishSpawn();
  QZSteamServer_Start();
  // A dvar value above the limit counts as the limit.
  g_sv.migrationGraceDeadline =
      g_svs.time + std::min(Dvar_GetIntByHash(SV_DVAR_MIGRATION_GRACE), SV_MIGRATION_GRACE_LIMIT);
  Com_ResetFrameTimes();
  g_sv.restartFrame = static_cast<uint32_t>(Com_GetFrameTime());
}

// Returns without touching the running server if the map has no zone. The check is made on the
// cleaned name, before backslashes and colons become slashes.
void SV_StartMapInternal(int, const char* name, bool keepZones) {
  char clean[SV_MAP_NAME_SIZE];
  SV_CleanMapName(name, clean, sizeof(clean));
  if (!SV_MapZoneExists(clean)) return;
  for (char* p = clean; *p; p++) {
    if (*p == '\\' || *p == ':') *p = '/';
  }
  // Read here because SV_SpawnServer clears the record. The one value serves as both its restore
  // and its client flag.
  const uint8_t restore = s_svSpawn.fastRestart.restore;
  SV_SpawnServer(clean, keepZones, restore != 0, restore != 0);
}

void SV_StartMap(int controller, const char* name, bool keepZones, bool restore) {
  s_svSpawn.fastRestart.restore = restore ? 1 : 0;
  SV_StartMapInternal(controller, name, keepZones);
}

// Fast restart

void SV_RequestFastRestart() {
  SND_StopSounds(0);
  s_svSpawn.fastRestart.pending = true;
  s_svSpawn.fastRestart.force = 0;
  s_svSpawn.fastRestart.restore = 0;
  // With no server running, the call merely clears the request just made, so it can't fire on a
  // later server.
  if (!SV_ServerRunning()) SV_FastRestart(false, false);
}

bool SV_FastRestartPending() { return s_svSpawn.fastRestart.pending; }

bool SV_CheckFastRestart() {
  if (!s_svSpawn.fastRestart.pending) return false;
  // Both flags are passed by value, so they survive the reset of the record inside SV_FastRestart.
  SV_FastRestart(s_svSpawn.fastRestart.restore != 0, s_svSpawn.fastRestart.force != 0);
  return true;
}

void SV_FastRestart(bool restore, bool force) {
  Com_SyncThreads();
  s_svSpawn.fastRestart = PendingFastRestart{};
  if (!SV_ServerRunning()) return;
  SV_RefreshGameType();
  // Read once, before the level restarts, so the choice of level set-up and the command sent to
  // the clients agree.
  const bool keep = G_GetKeepScriptData();
  // These cases need a full spawn: a changed client limit, a game type other than the one in play,
  // or force. Script data is then given up and the zones are loaded again.
  if ((g_svDvars.maxClients && g_svDvars.maxClients->modified) ||
      I_stricmp(Dvar_GetString(g_svDvars.gameType), g_sv.gameType) || force) {
    G_SetKeepScriptData(false);
    char name[SV_MAP_NAME_SIZE];
    // A copy, because SV_SpawnServer writes the map name dvar while it still uses the name it was
    // given.
    I_strncpy(name, Dvar_GetString(g_svDvars.mapName), sizeof(name));
    SV_SpawnServer(name, false, restore, true);
    return;
  }
  const uint32_t frame = static_cast<uint32_t>(Com_GetFrameTime());
  // At most one light restart runs in a main frame, and none in the frame that spawned the map,
  // since both paths record the frame number at their end.
  if (g_sv.restartFrame == frame) return;
  SV_PrintToSlots(CS_CONNECTED, "fastrestart");
  SV_ResetSnapshotCounters();
  g_svs.snapFlagBits ^= SNAPFLAG_SERVERCOUNT;
  g_sv.restarting = 1;
  g_sv.state = SS_LOADING;
  g_sv.localClientSawOldServerId = 0;
  // Counts in the low four bits and leaves the high ones: 0x25 becomes 0x26, and 0x2F wraps to
  // 0x20.
  g_svServerId = (g_svServerId & 0xF0) | ((g_svServerId + 1) & 0x0F);
  SV_PublishPartyMembers();
  SV_SaveStreamCostumes();
  SV_StreamSpawnServer(false, false);
  // The level isn't kept in just one case: script data is kept and nothing is restored. A restore,
  // or a restart without script data, passes true.
  SV_RestartGame(!(keep && !restore), restore);
  for (int i = 0; i < g_svs.clientCount; i++) {
    ServerClient* client = &g_svs.clients[i];
    if (client->state < CS_CONNECTED) continue;
    SV_SendServerCommand(client, 1, "%c", keep ? 'k' : 'v');
    // Noted before ClientConnect runs. Clients that were active go straight back into the world
    // with their last command; others stay connected and enter later.
    const bool wasActive = client->state == CS_ACTIVE;
    client->priorState = 0;
    if (!SV_ReconnectToGame(client)) continue;
    if (wasActive) SV_ClientEnterWorld(client, &client->lastUsercmd);
  }
  SV_RestoreStreamCostumes();
  SV_FinishSpawn();
  Com_ResetFrameTimes();
  // Taken after the reset: the frame time then names this main frame until the next one.
  g_sv.restartFrame = static_cast<uint32_t>(Com_GetFrameTime());
}

// Shutdown

void SV_SendFinalMessages(const char* reason) {
  // One buffer serves every client in turn, so each message must be transmitted before the next is
  // begun.
  static uint8_t s_message[SV_MESSAGE_BUFFER_SIZE];
  // Everyone is sent the final message twice, so one lost packet doesn't leave a client without
  // it.
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < g_svs.clientCount; i++) {
      ServerClient* client = &g_svs.clients[i];
      if (client->state < CS_CONNECTED) continue;
      // A loopback client gets no disconnect notice, but it still gets the closing message below.
      if (client->netchan.remoteAddress.type != NA_LOOPBACK) {
        if (client->clientKind != SV_CLIENT_KIND_BOT &&
            (!I_stricmp(reason, "hostquit") || !I_stricmp(reason, "roundsdone"))) {
          NET_ReliableSendString(client->netchan.remoteAddress, reason, NETSRC_SERVER);
        }
        SV_SendDisconnect(client, client->state, reason, client->name);
      }
      client->nextSnapshotTime = -1;
      const bool active = client->state == CS_ACTIVE;
      // Only active clients get a snapshot; those still connecting get a message without one.
      if (active) SV_BuildClientSnapshot(client);
      NetMsg msg;
      SV_BeginClientMessage(client, &msg, s_message);
      if (active) SV_WriteSnapshotToClient(client, &msg, true);
      SV_EndClientMessage(client, &msg, s_message);
      SV_TransmitClientMessage(&msg, client);
    }
  }
}

// Does nothing unless a server is running, so a second call is harmless. Final messages go out
// before the game module and the slots are torn down, as they need both.
void SV_Shutdown(const char* reason) {
  if (!SV_ServerRunning()) return;
  Com_SyncThreads();
  NET_FlushServerLoopback();
  Dvar_SetBoolByHash(SV_DVAR_SHUT_DOWN, "", true);
  SV_ClearMatchEnded();
  // During a migration the clients aren't sent the final messages; the migration is reset instead.
  if (SV_IsMigrationInProgress()) {
    SV_ResetMigration();
  } else {
    SV_SendFinalMessages(reason);
  }
  SV_ShutdownGame();
  for (int i = 0; i < g_svs.clientCount; i++) {
    if (g_svs.clients[i].state >= CS_MIGRATED) SV_DropClient(&g_svs.clients[i], "EXE_DISCONNECTED", true);
  }
  QZSteamServer_Stop();
  SV_DisconnectAllClients();
  SV_ClearServer();
  Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
  NetConstStrings_Reset();
  // The id outlives the wipe of g_svs, so the next spawn steps on from it rather than starting
  // from zero.
  const uint32_t keepServerId = g_svServerId;
  memset(&g_svs, 0, sizeof(g_svs));
  g_svServerId = keepServerId;
  // An error's recovery and the quit end the server without the client's kill: the client must
  // not go on taking a later remote server for its own.
  SV_EndLocalServer();
  if (!strcmp(reason, "EXE_SHUTDOWN")) PartyJoin_Cancel();
  if (Party_IsActive()) {
    PartyJoin_Cancel();
    Party_Stop(Party_GetLobbyParty());
  }
  // Ending the lobby takes precedence; the game session is reset here only when no lobby is active
  // and the game is neither online nor on system link.
  if (Party_LobbyIsActive()) {
    PartyJoin_Cancel();
    Party_EndLobby();
  } else if (!Live_IsOnlineGame() && !Live_IsSystemLink()) {
    Session_Reset(Session_GetGameSession());
  }
}

// The virtual lobby

void SV_VirtualLobbyCommand() {
  // Only records the wish. It is ignored if one is already waiting, if the virtual lobby already
  // runs, or outside virtual lobby mode.
  if (s_svSpawn.virtualLobbyRequested || SV_IsVirtualLobbyServer() || !SV_VirtualLobbyMode()) return;
  s_svSpawn.virtualLobbyRequested = true;
}

bool SV_VirtualLobbyRequested() { return s_svSpawn.virtualLobbyRequested; }

void SV_StartVirtualLobby() {
  s_svSpawn.virtualLobbyRequested = false;
  // Set before the start, since SV_SpawnServer tests it: the client map name, the party members
  // and the session id are then left alone.
  SV_SetVirtualLobbyServer(true);
  const char* map = Dvar_GetStringByHash(COM_DVAR_VLOBBY_ZONE);
  // An unset or empty dvar falls back to the built-in room. The zones are kept, so no map zones
  // are loaded by the spawn.
  SV_StartMapInternal(0, map && map[0] ? map : "mp_vlobby_room", true);
}
