/*
 * Registers the server's settings and console commands, and sizes the client slots together with
 * the snapshot stores that depend on their count. SV_Init fills g_svDvars, which the server thread
 * reads for its turn rate, so it has to run before that thread starts. SV_InitClientSlots then
 * settles the frame backup, the slot count and the store sizes in that order, and
 * SV_ChangeMaxClients walks the same path again while keeping connected clients at their indexes.
 * The virtual lobby mode kept in s_svInit steers these choices, so switching it alters sizes only
 * at the next of these two calls.
 */
#include "server/sv_init.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "ai/sv_bot.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "core/text/info_string.h"
#include "database/db_server_stream.h"
#include "game/g_level.h"
#include "game/g_svcmds.h"
#include "net/net_peer.h"
#include "online/platform/live_main.h"
#include "script/scr_stringlist.h"
#include "server/server.h"
#include "server/sv_main.h"
#include "server/sv_maplist.h"
#include "server/sv_platform_auth.h"
#include "server/sv_drop.h"
#include "server/sv_migration.h"
#include "server/sv_snapshot.h"
#include "server/sv_spawn.h"

ServerDvars g_svDvars;
uint32_t g_svServerId;

constexpr int SV_COMMAND_COUNT = 5;  // the console commands SV_AddCommands adds

struct ServerInitGlobals {
  bool commandsAdded;
  // Each name is added twice, as a console command and as a server command, and each registration
  // gets a CmdFunction of its own by address, hence two arrays with static lifetime.
  CmdFunction consoleCommands[SV_COMMAND_COUNT];
  CmdFunction serverCommands[SV_COMMAND_COUNT];
  // Read by the sizing functions and SV_GetClientStats; separate from virtualLobbyServer, which
  // the tick and the map list ask for.
  bool virtualLobbyMode;
  bool virtualLobbyServer;
};

static ServerInitGlobals s_svInit;

// The null ends the list. SV_Init registers the setting with index 3, so it starts as "mp";
// inserting a name before that one shifts the default.
static const char* const s_svGameModeNames[] = {"none", "sp", "so", "mp", nullptr};

// Settings registered only for their readers elsewhere, or for nobody at all.
static void SV_RegisterUnreadDvars() {
  Dvar_RegisterBool(0xA53653A3, "sv_unused_bool_1", false, 0);
  Dvar_RegisterString(0xD32F06B5, "sv_unused_string_1", "", 0);
  Dvar_RegisterString(0x01EF5123, "sv_unused_string_2", "", 0);
  Dvar_RegisterString(0x79532B50, "sv_unused_string_3", "", 0);
  Dvar_RegisterString(0x335D7303, "sv_unused_string_4", "", 0);
  Dvar_RegisterBool(0x0075E6E8, "sv_unused_bool_2", false, 0);
  Dvar_RegisterFloat(0x1638EF33, "sv_unused_float_1", 300.0f, 0.0f, 3600.0f, 0);
  Dvar_RegisterBool(0xD95AF344, "sv_unused_bool_3", true, 0);
  Dvar_RegisterFloat(0xB79EC80C, "sv_unused_float_2", 50.0f, 0.0f, 3.4028235e38f, 0);
}

// Keeps a record in g_svDvars for settings that are read through a pointer; the others are only
// registered here and are reached by hash.
static void SV_RegisterTableDvars() {
  ServerDvars& d = g_svDvars;
  d.gameType = Dvar_RegisterString(SV_DVAR_GAME_TYPE, "g_gametype", "war", 0x482);
  Dvar_RegisterBool(SV_DVAR_GAME_MODE_1, "sv_gameModeOne", false, 0x480);
  Dvar_RegisterBool(SV_DVAR_GAME_MODE_2, "sv_gameModeTwo", false, 0x480);
  Dvar_RegisterBool(SV_DVAR_PUBLISHED_FLAG, "sv_publishedFlag", false, 0x480);
  // Default, minimum and maximum are the same number, so the range leaves no other value.
  d.protocol = Dvar_RegisterInt(SV_DVAR_PROTOCOL, "protocol", SV_PROTOCOL, SV_PROTOCOL, SV_PROTOCOL, 0x2400);
  d.mapName = Dvar_RegisterString(SV_DVAR_MAP_NAME, "mapname", "", 0x2400);
  Dvar_RegisterInt(SV_DVAR_PUBLISHED_PRIVATE_SLOTS, "sv_publishedPrivateSlots", 0, 0, SV_MAX_CLIENTS, 0x400);
  d.maxClients = Dvar_RegisterInt(SV_DVAR_MAX_CLIENTS, "sv_maxclients", SV_MAX_CLIENTS, 1, SV_MAX_CLIENTS, 0x480);
  // Read back instead of assuming the default, since the value bounds the private slots and seeds
  // the limit below. With 12 here, sv_privateClients ranges from 0 to 12 and the limit starts at
  // 12.
  const int maxClients = Dvar_GetInt(d.maxClients);
  d.privateSlots = Dvar_RegisterInt(SV_DVAR_PRIVATE_SLOTS, "sv_privateClients", 0, 0, maxClients, 0x400);
  Dvar_RegisterInt(SV_DVAR_MAX_CLIENTS_LIMIT, "sv_maxclientsLimit", maxClients, 1, SV_MAX_CLIENTS, 0x4000);
  d.hostName = Dvar_RegisterString(SV_DVAR_HOST_NAME, "sv_hostname", "Zel4Host", 0x401);
  Dvar_RegisterInt(SV_DVAR_MIGRATION_BAD_TICKS, "sv_migrationBadTicks", 200, 0, 300, 0);
  Dvar_RegisterInt(SV_DVAR_MIGRATION_GRACE, "sv_migrationGrace", 20000, 0, 30000, 0);
  Dvar_RegisterBool(SV_DVAR_SHUT_DOWN, "sv_shutdown", false, 0x400);
  Dvar_RegisterInt(SV_DVAR_TIMEOUT, "sv_timeout", 30, 0, 1800, 0);
  Dvar_RegisterInt(SV_DVAR_CONNECT_TIMEOUT, "sv_connectTimeout", 60, 0, 1800, 0);
  Dvar_RegisterInt(SV_DVAR_KICK_WAIT, "sv_kickWait", 5, 0, 1800, 0);
  Dvar_RegisterInt(SV_DVAR_ZOMBIE_TIME, "sv_zombietime", 2, 0, 1800, 0);
  d.reconnectLimit = Dvar_RegisterInt(SV_DVAR_RECONNECT_LIMIT, "sv_reconnectlimit", 3, 0, 1800, 0);
  d.pingGrowth = Dvar_RegisterInt(SV_DVAR_PING_GROWTH, "sv_pingGrowth", 100, 50, 200, 0);
  d.snapshotAdvance = Dvar_RegisterInt(SV_DVAR_SNAPSHOT_ADVANCE, "sv_snapshotAdvance", 100, 50, 100, 0);
  d.snapshotAdvanceUnacked =
      Dvar_RegisterInt(SV_DVAR_SNAPSHOT_ADVANCE_UNACKED, "sv_snapshotAdvanceUnacked", 15, 0, 16, 0);
  d.movementBudget = Dvar_RegisterInt(SV_DVAR_MOVEMENT_BUDGET, "sv_movementBudget", 100, 75, INT_MAX, 0);
  Dvar_RegisterInt(SV_DVAR_GAMESTATE_MARK, "sv_gamestateMark", 1, 0, 1, 0);
  d.localThrottleClients =
      Dvar_RegisterInt(SV_DVAR_LOCAL_THROTTLE_CLIENTS, "sv_localThrottleClients", 4, 0, SV_MAX_CLIENTS, 0);
  // Sets how long the server thread waits per turn, not the tick length: 1000 / 50 gives 20 ms,
  // and the range 20 to 200 gives 50 down to 5 ms. Ticks still advance by SV_TICK_MSEC.
  d.frameRate = Dvar_RegisterInt(SV_DVAR_FRAME_RATE, "sv_fps", 50, 20, 200, DVAR_PROTECTED);
  d.largePacket = Dvar_RegisterInt(SV_DVAR_LARGE_PACKET, "sv_largePacket", 4000, 0, INT_MAX, 0);
  Dvar_RegisterString(SV_DVAR_MAP_RESTART, "sv_mapRestart", "", 0);
}

static void SV_RegisterFurtherDvars() {
  Dvar_RegisterInt(SV_DVAR_LOOPBACK_SNAPSHOT_MSEC, "sv_loopbackSnapshotMsec", -1, -1, 100, 0);
  Dvar_RegisterInt(SV_DVAR_FIRST_SNAPSHOT_INTERVAL, "sv_firstSnapshotInterval", 200, 50, 1000, 0);
  Dvar_RegisterInt(SV_DVAR_DEFLATE_SIZE, "sv_deflateSize", 1200, 1, 16384, 0);
  Dvar_RegisterInt(SV_DVAR_OVERSIZE_DELAY, "sv_oversizeDelay", 200, 0, INT_MAX, 0);
  Dvar_RegisterInt(SV_DVAR_ENTITY_BLOCK_MULTIPLIER, "sv_entityBlockMultiplier", 4, 1, 512, 0);
  Dvar_RegisterBool(SV_DVAR_HISTORY_BONES, "sv_historyBones", true, 0);
  Dvar_RegisterInt(SV_DVAR_HISTORY_SOURCE, "sv_historySource", 1, 0, 1, 0);
  Dvar_RegisterBool(SV_DVAR_PLAYERSTATE_SWITCH_1, "sv_playerStateSwitchOne", true, 0);
  Dvar_RegisterBool(SV_DVAR_PLAYERSTATE_SWITCH_2, "sv_playerStateSwitchTwo", true, 0);
  Dvar_RegisterInt(SV_DVAR_ANTILAG_MAX, "sv_antilagMax", 400, 0, 400, 0);
  Dvar_RegisterBool(SV_DVAR_EFFECT_SCRIPTS, "cg_effectScripts", true, DVAR_PROTECTED);
  SV_RegisterUnreadDvars();
}

void SV_Init() {
  SV_AddCommands();
  SV_InitPlatformAuth();
  Dvar_RegisterEnum(SV_DVAR_UI_GAME_MODE, "ui_gamemode", s_svGameModeNames, 3, 0x2080);
  SV_BotRegisterDvars();
  SV_AgentInit();
  SV_StreamInit();
  SV_RegisterTableDvars();
  SV_RegisterFurtherDvars();
  SV_RegisterSnapshotDvars();
  MapList_RegisterSettings();
}

// Puts eight network settings back to their reset values. They are found by hash because five of
// them have no record in g_svDvars.
void SV_ResetNetSettings() {
  static const uint32_t hashes[] = {SV_DVAR_PING_GROWTH,   SV_DVAR_LOOPBACK_SNAPSHOT_MSEC,
                                    SV_DVAR_SNAPSHOT_ADVANCE, SV_DVAR_MOVEMENT_BUDGET,
                                    SV_DVAR_GAMESTATE_MARK, SV_DVAR_ANTILAG_MAX,
                                    SV_DVAR_HISTORY_SOURCE, SV_DVAR_MIGRATION_BAD_TICKS};
  for (uint32_t hash : hashes) {
    // A setting that is not registered yet is skipped, so the call does not depend on SV_Init
    // having run.
    if (Dvar* dvar = Dvar_FindByHash(hash)) Dvar_SetFromReset(dvar, DVAR_SOURCE_INTERNAL);
  }
}

// Console commands

static void SV_VirtualLobby_f() { SV_VirtualLobbyCommand(); }

// Shared body of the two migration commands. The optional argument is a number of flag bits, 1
// when absent and 0 when atoi finds no digits; extraFlags is then added with OR. Outside a running
// game, or while a migration is under way, the command does nothing.
static void SV_StartHostMigration(uint32_t extraFlags) {
  const int flags = Cmd_ServerArgc() > 1 ? atoi(Cmd_ServerArg(1)) : 1;
  if (g_sv.state == SS_GAME && !SV_IsMigrationInProgress()) {
    SV_MigrationStart(SV_GetMigrationKickReason(), static_cast<uint32_t>(flags) | extraFlags);
  }
}

static void SV_HostMigrationStart_f() { SV_StartHostMigration(0); }

// "map <name>": a listen server on the map, reachable by remote players through the peer
// network.
static void SV_Map_f() {
  // The count includes the command name, so fewer than 2 means that no map was given.
  if (Cmd_ServerArgc() < 2) return;
  NET_StartLocalPeerNetwork();
  SV_StartMap(0, Cmd_ServerArg(1), false, false);
}
static void SV_HostMigrationStartBackout_f() { SV_StartHostMigration(SV_MIGRATION_FLAG_BACKOUT); }

// "map_restart": the game again on the loaded map, at the start of the next server frame.
static void SV_MapRestart_f() { SV_RequestFastRestart(); }

void SV_AddCommands() {
  // A second pass would hand the same CmdFunction records over again, so repeated calls end here.
  if (s_svInit.commandsAdded) return;
  s_svInit.commandsAdded = true;
  static const struct {
    const char* name;
    CmdHandler handler;
  } commands[] = {
      {"virtuallobby", SV_VirtualLobby_f},
      {"hostmigration_start", SV_HostMigrationStart_f},
      {"hostmigration_start_backout", SV_HostMigrationStartBackout_f},
      {"map", SV_Map_f},
      {"map_restart", SV_MapRestart_f},
  };
  // Ties the table to both CmdFunction arrays: a new row does not compile until SV_COMMAND_COUNT
  // grows with it.
  static_assert(sizeof(commands) / sizeof(commands[0]) == SV_COMMAND_COUNT);
  for (int i = 0; i < SV_COMMAND_COUNT; i++) {
    Cmd_AddCommand(commands[i].name, Cmd_ServerMarker, &s_svInit.consoleCommands[i]);
    Cmd_AddServerCommand(commands[i].name, commands[i].handler, &s_svInit.serverCommands[i]);
  }
}

// The state is tested first, so the game's handler is not entered before the game is up; false
// then means that nobody took the command.
bool SV_GameConsoleCommand() { return g_sv.state == SS_GAME && G_ServerConsoleCommand(); }

// Slots

void SV_ClampMaxClients(int needed) {
  // The limit comes first because its value is the upper bound handed to sv_maxclients just below.
  const Dvar* limit = Dvar_RegisterInt(SV_DVAR_MAX_CLIENTS_LIMIT, "sv_maxclientsLimit", SV_MAX_CLIENTS, 1,
                                       SV_MAX_CLIENTS, DVAR_ARCHIVE | DVAR_LATCH);
  Dvar* maxClients = Dvar_RegisterInt(SV_DVAR_MAX_CLIENTS, "sv_maxclients", SV_MAX_CLIENTS, 1, Dvar_GetInt(limit),
                                      0x482);
  // SV_WantedSlotCount reads the count through this pointer, so it is refreshed before the callers
  // ask for it.
  g_svDvars.maxClients = maxClients;
  Dvar_ClearModified(maxClients);
  // Only ever raises the setting: with 4 set and 7 needed it becomes 7, while 12 stays 12.
  if (Dvar_GetInt(maxClients) < needed) Dvar_SetInt(maxClients, needed);
}

// The virtual lobby outranks an online game, and the default holds when neither applies.
static void SV_SetFrameBackup() {
  int backup = SV_FRAME_BACKUP_DEFAULT;
  if (s_svInit.virtualLobbyMode) {
    backup = SV_FRAME_BACKUP_VLOBBY;
  } else if (Live_IsOnlineGame()) {
    backup = SV_FRAME_BACKUP_ONLINE;
  }
  g_svs.frameBackup = backup;
  // The mask works only while the backup counts are powers of two: 16 gives 15, and frame 35 & 15
  // lands in slot 3. A count such as 12 would make frames collide.
  g_svs.frameMask = backup - 1;
}

// The lobby takes the full slot count whatever the setting says. The clamp keeps the result within
// 1 to SV_MAX_CLIENTS, the range the loops over g_svs.clients rely on.
static int SV_WantedSlotCount() {
  int count = s_svInit.virtualLobbyMode ? SV_MAX_CLIENTS : Dvar_GetInt(g_svDvars.maxClients);
  if (count < 1) count = 1;
  if (count > SV_MAX_CLIENTS) count = SV_MAX_CLIENTS;
  return count;
}

// The stores that follow the slot count; the last three are set at the first start only.
static void SV_SetSnapshotStoreSizes(bool firstStart) {
  const int n = g_svs.clientCount;
  const int b = g_svs.frameBackup;
  // The division drops the remainder, so slots count in groups of four: 12 to 15 slots all give a
  // factor of 4, and with 8 frames that makes 4 * 8 * 1024 = 32768 entities.
  g_svs.numSnapshotEntities = (n / 4 + 1) * b * 1024;
  g_svs.numSnapshotEntityBlocks = (b * 300 + 724) * (n / 4 + 1);
  // Grows with the square of the slots: 12 slots and 8 frames make 12 * 12 * 8 = 1152.
  g_svs.numSnapshotClients = n * n * b;
  g_svs.numSnapshotAgents = n * b * 24;
  if (!firstStart) return;
  g_svs.numSnapshotScriptables = n * b;
  g_svs.numSnapshotOmnvars = n * b * 3 / 2;
  g_svs.snapshotHeaderValue = 1024;
}

// The order matters: the sizes are computed from the frame backup and slot count, and the pool is
// set up after the sizes. The running flag goes last because SV_Frame starts releasing ticks once
// it is true.
void SV_InitClientSlots() {
  SV_ClampMaxClients(1);
  SV_SetFrameBackup();
  g_svs.clientCount = SV_WantedSlotCount();
  SV_SetSnapshotStoreSizes(true);
  SV_InitSnapshotEntityPool();
  Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", true);
}

// Slots at or past the connected state keep their records at their indexes; the count never
// falls below the highest of them.
void SV_ChangeMaxClients() {
  SV_SetFrameBackup();
  int needed = 1;
  for (int i = 0; i < g_svs.clientCount; i++) {
    // Ends as the highest occupied index plus one: with slots 0, 2 and 5 connected, needed is 6.
    if (g_svs.clients[i].state >= CS_CONNECTED) needed = i + 1;
  }
  SV_ClampMaxClients(needed);
  const int count = SV_WantedSlotCount();
  if (count == g_svs.clientCount) return;
  for (int i = 0; i < SV_MAX_CLIENTS; i++) {
    // Compares with the old count, so clientCount may change only after this loop. Slots the old
    // count did not cover are blanked as well, and a newly opened slot starts from zero.
    if (i >= g_svs.clientCount || g_svs.clients[i].state < CS_CONNECTED) {
      memset(&g_svs.clients[i], 0, sizeof(g_svs.clients[i]));
    }
  }
  g_svs.clientCount = count;
  SV_SetSnapshotStoreSizes(false);
  // Ring positions follow the sizes: what the stores held is no base any more.
  SV_InitSnapshotEntityPool();
  // Clients that stayed connected lose their delta base too, since the frames it referred to went
  // with the old ring positions.
  for (int i = 0; i < count; i++) g_svs.clients[i].deltaMessage = -1;
}

void SV_UpdateClientRate(ServerClient* client) {
  // A loopback client gets a fixed rate, and its userinfo is not consulted.
  if (client->netchan.remoteAddress.type == NA_LOOPBACK) {
    client->rate = SV_RATE_LOOPBACK;
    return;
  }
  const char* text = Info_ValueForKey(client->userinfo, SV_INFO_RATE);
  if (!text[0]) {
    client->rate = SV_RATE_DEFAULT;
    return;
  }
  // The range is checked on the long before narrowing. strtol saturates on overflow, so a huge
  // number ends at SV_RATE_MAX, and text without a leading number counts as 0 and takes the same
  // clamp.
  const long rate = strtol(text, nullptr, 10);
  if (rate < SV_RATE_MIN) {
    client->rate = SV_RATE_MIN;
  } else if (rate > SV_RATE_MAX) {
    client->rate = SV_RATE_MAX;
  } else {
    client->rate = static_cast<int32_t>(rate);
  }
}

// The pointer must point into g_svs.clients, as the index is plain pointer subtraction.
int SV_ClientNumFor(const ServerClient* client) { return static_cast<int>(client - g_svs.clients); }

uint8_t* SV_GetClientStats(int clientNum) {
  // Callers have to expect null in virtual lobby mode. The slot number itself is not
  // range-checked.
  if (s_svInit.virtualLobbyMode) return nullptr;
  return g_svs.clients[clientNum].stats;
}

void SV_SetPendingDrop(ServerClient* client, const char* reason) {
  // The first reason wins and a zombie is left alone. Only the pointer is kept, so the text must
  // outlive the pending drop.
  if (client->state == CS_ZOMBIE || client->pendingDropReason) return;
  client->pendingDropReason = reason;
}

void SV_ClearServer() {
  for (uint32_t& id : g_sv.configstrings) {
    // Id 0 marks an unset entry. The references go back before the memset, which would otherwise
    // lose the ids and leave the strings held.
    if (id) SL_RemoveRefToString(id);
  }
  if (g_sv.emptyConfigstring) SL_RemoveRefToString(g_sv.emptyConfigstring);
  // Wipes more than the map: the target time, the time residual, the run flag and a pending kill
  // request live in g_sv as well.
  memset(&g_sv, 0, sizeof(g_sv));
}

// The virtual lobby

void SV_SetVirtualLobbyMode(bool on) { s_svInit.virtualLobbyMode = on; }
bool SV_VirtualLobbyMode() { return s_svInit.virtualLobbyMode; }
void SV_SetVirtualLobbyServer(bool on) { s_svInit.virtualLobbyServer = on; }
bool SV_IsVirtualLobbyServer() { return s_svInit.virtualLobbyServer; }
