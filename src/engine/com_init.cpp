/*
 * Starts the engine, keeps its launch modes and front-end zones, and takes it down again. Com_Init
 * walks a table of named steps, runs the start-up command lines and then Com_PostInit, which is
 * also called after a recovered error. Much of the code is small adapters that Com_InitOnline and
 * its neighbours install as hooks, so that online, party and storage modules can ask about the
 * client, the menus and the game without calling them directly. A single static record holds the
 * command line, the progress flags and an optional hook that can skip steps. The shutdown
 * functions stop the other threads before freeing what those threads use.
 */
#include "core/platform/com_init.h"

#include <cstring>

#include "ai/ai_agent.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "cgame/cg_ddl.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_init.h"
#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_main.h"
#include "client/cl_scrn.h"
#include "client/cl_transient.h"
#include "client/con_channels.h"
#include "core/config/cmd_buffer.h"
#include "core/config/com_hardware.h"
#include "core/config/config_files.h"
#include "core/config/dvar.h"
#include "core/config/game_messages.h"
#include "core/config/localize.h"
#include "core/config/script_client_data.h"
#include "core/files/db_filesys.h"
#include "core/files/fs.h"
#include "core/files/stream_pack.h"
#include "core/input/gamepad.h"
#include "core/memory/hunk.h"
#include "core/memory/scratch.h"
#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/sys_info.h"
#include "core/platform/sys_language.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_terminal.h"
#include "core/platform/sys_thread.h"
#include "core/text/byte_order.h"
#include "core/text/com_helpers.h"
#include "core/text/q_string.h"
#include "database/db_stream.h"
#include "database/db_registry.h"
#include "database/db_mapzones.h"
#include "database/db_mark.h"
#include "database/db_thread.h"
#include "database/db_zonelist.h"
#include "database/db_progress.h"
#include "game/g_client.h"
#include "game/g_init.h"
#include "game/script/gsc_fixed_builtins.h"
#include "net/net_chan.h"
#include "net/net_const_strings.h"
#include "net/net_loopback.h"
#include "net/omnvar.h"
#include "net/net_reliable.h"
#include "net/net_socket.h"
#include "online/community/analytics.h"
#include "online/community/marketing.h"
#include "online/community/social_groups.h"
#include "online/community/clan.h"
#include "online/community/disk_cache.h"
#include "online/community/disk_cache_zone_fs.h"
#include "online/community/leaderboard.h"
#include "online/community/patch_manifest.h"
#include "online/community/patch_streamer.h"
#include "online/party/party_content_version.h"
#include "online/community/ffotd.h"
#include "online/community/iotd.h"
#include "online/community/publisher_file_streamer.h"
#include "online/community/clan_ops.h"
#include "online/community/clan_refresh.h"
#include "online/community/publisher_variables.h"
#include "online/community/user_groups.h"
#include "online/community/recent_players.h"
#include "online/community/wayfarer.h"
#include "online/community/com_groups.h"
#include "online/party/party_data.h"
#include "online/party/qos_probe.h"
#include "online/party/voice_chat.h"
#include "online/party/matchmaking_query.h"
#include "online/party/matchmaking_search.h"
#include "online/party/matchmaking_state.h"
#include "online/party/matchmaking_skill.h"
#include "ui/lui/ui_call_global.h"
#include "ui/menus/ui_menu_commands.h"
#include "online/party/party_bandwidth.h"
#include "online/party/party_frame.h"
#include "online/party/party_host.h"
#include "playerdata/match_rules_party.h"
#include "online/party/party_host_members.h"
#include "online/party/party_migration.h"
#include "online/party/party_join.h"
#include "online/party/party_matchmaking.h"
#include "online/platform/data_centre_ping.h"
#include "online/platform/hardware_survey_upload.h"
#include "online/platform/live_friends.h"
#include "online/party/party_session.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party.h"
#include "online/platform/live_disconnect.h"
#include "online/platform/live_game_session.h"
#include "online/platform/live_main.h"
#include "online/platform/live_party.h"
#include "online/platform/zq_location.h"
#include "online/platform/live_online_data.h"
#include "online/platform/live_pending_join.h"
#include "render/resources/cinematic/r_cinematic.h"
#include "online/platform/live_match_attributes.h"
#include "online/platform/live_queries.h"
#include "online/platform/live_session.h"
#include "online/platform/p2p_auth.h"
#include "online/platform/online_stats.h"
#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_lobby.h"
#include "online/platform/server_acquire.h"
#include "online/platform/steam_apps.h"
#include "online/platform/zq_lobby_event_handler.h"
#include "online/platform/zq_memory.h"
#include "online/services/foundation/qv_memory.h"
#include "physics/phys_world.h"
#include "physics/ragdoll.h"
#include "platform/msgbox.h"
#include "platform/clock.h"
#include "game/script/gsc_player_client.h"
#include "playerdata/division.h"
#include "playerdata/breadcrumbs.h"
#include "playerdata/grants.h"
#include "playerdata/inventory.h"
#include "playerdata/kit.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_init.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/live_storage_tasks.h"
#include "playerdata/live_storage_content_server.h"
#include "playerdata/loot.h"
#include "playerdata/match_data.h"
#include "playerdata/player_data.h"
#include "playerdata/player_data_sections.h"
#include "render/backend/r_init.h"
#include "render/frontend/r_workers.h"
#include "render/resources/r_image_stream.h"
#include "render/resources/r_image_jpeg.h"
#include "online/community/content_version.h"
#include "script/scr_exec.h"
#include "script/scr_memory.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "server/sv_init.h"
#include "server/sv_game.h"
#include "server/sv_main.h"
#include "server/sv_match_end.h"
#include "server/sv_migration.h"
#include "server/sv_spawn.h"
#include "sound/snd_init.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_lobby_loadout.h"
#include "ui/lui/lui_main.h"
#include "ui/menus/ui_error.h"
#include "ui/menus/ui_expression.h"
#include "ui/menus/ui_start.h"
#include "ui/menus/ui_services.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_jpeg_upload.h"
#include "ui/menus/ui_find_game.h"
#include "ui/menus/ui_context.h"
#include "online/community/social_link.h"
#include "online/community/playercard_sources.h"
#include "online/platform/zq_single_identity.h"
#include "playerdata/live_storage_card.h"
#include "playerdata/live_storage.h"
#include "online/platform/live_user.h"
#include "cgame/cg_client_queries.h"

// Room for one command with its newline and terminator.
static constexpr int COM_STARTUP_LINE_SIZE = 1024;

// A failed make-host request: its text becomes the pending error and its menu opens.
static void Com_ShowMakeHostFailed(const char* text, const char* menu) {
  Com_ShowErrorMessage(text);
  UI_OpenMenuByName(0, menu);
}
static constexpr uint32_t COM_DVAR_AFFINITY_MODE = 0x6CF16C3B;
static constexpr uint32_t COM_DVAR_DEPOT_STATE = 0xBE8267BD;
static constexpr uint32_t COM_DVAR_LOBBY_ZONE_STATE = 0x9AF8E1F4;
static constexpr uint32_t COM_DVAR_GAME_TYPE = 0x8B8C71AD;
static constexpr uint32_t COM_DVAR_GAME_TYPE_2 = 0x39DDE3CE;
static constexpr uint32_t COM_DVAR_MAP = 0x64DE9623;
static constexpr uint32_t COM_DVAR_MAP_EXTRA = 0x4E5326AC;
static constexpr uint32_t COM_DVAR_READ_ONLY_VERSION_FLAGS = 0x2400;
static constexpr uint32_t COM_DVAR_VERSION_FLAG = 0xA13CD952;
// Holds bit 0x2, the front-end flag below, but not bit 0x1, so zones marked permanent are outside
// the mask.
static constexpr uint32_t COM_ZONE_UNLOAD_FRONT_END = 0x15E;
// Both of its bits are also part of the front-end mask, so unloading the front end covers these
// zones too.
static constexpr uint32_t COM_ZONE_UNLOAD_DEPOT = 0x140;
static constexpr uint32_t COM_ZONE_FLAG_PERMANENT = 0x1;
static constexpr uint32_t COM_ZONE_FLAG_FRONT_END = 0x2;
static constexpr int COM_ZONE_SYNC = 1;
static constexpr int COM_ZONE_ASYNC = 0;
static constexpr int COM_VMEM_STACK_0 = 0;
static constexpr int COM_VMEM_STACK_1 = 1;
static constexpr float COM_DISK_CACHE_BUTTON_PRESSED = 0.5f;
static constexpr int COM_MAX_INT = 0x7FFFFFFF;
static constexpr uint64_t COM_QPORT_MASK = 0xFFFF;

// The null entry ends the list. The setting is registered with index 0, "none", as its default.
static const char* const s_affinityModes[] = {"none", "minimal", "all", nullptr};

// The first entry has only empty strings. Lookups by text must therefore refuse empty input, or
// they would match it.
static const LaunchModeInfo s_launchModes[] = {
    {0, 1, 0, "", "", "", "", "", "", "", "", "", "", "", "", 2},
    {1, 2, 0, "+coReMode 1", "coReMode", "common_core_mp", "common_core_dlc_mp", "mp_", "MP",
     "startMultiplayer\n", "", "war", "mp_shipment", "exec start_up_core_mp.cfg",
     "switch_to_core_mp.cfg", 3},
};
// Index into the table above, not a mode id.
static constexpr int COM_ACTIVE_LAUNCH_MODE = 1;

// Static, so flags and pointers start as false and null. The command records are kept here to stay
// valid for the whole run.
static struct {
  char* commandLine;
  bool engineInitialized;
  bool codeZoneRequested;
  bool soundRunning;
  // Asked with a step's name before it runs; false skips that step. With no hook installed, the
  // steps all run.
  bool (*stepHook)(const char* step);
  CmdFunction unattendedCmd;
  CmdFunction quitCmd;
} s_comInit;

bool Com_IsSafeMode() { return Sys_IsSafeModeChosen(); }
bool Com_IsSoundRunning() { return s_comInit.soundRunning; }
bool Com_IsEngineInitialized() { return s_comInit.engineInitialized; }
void Com_SetInitStepHook(bool (*hook)(const char* step)) { s_comInit.stepHook = hook; }

// ---- launch modes ----

const LaunchModeInfo* Com_GetGameModeInfo() { return &s_launchModes[COM_ACTIVE_LAUNCH_MODE]; }

uint32_t Com_GetGameModeId() { return Com_GetGameModeInfo()->gameModeId; }

bool Com_IsLaunchModeName(const char* text) {
  // An empty name would equal the empty command name of the first table entry.
  if (!text || !text[0]) return false;
  for (const LaunchModeInfo& mode : s_launchModes) {
    if (!strcmp(mode.serverCommandName, text)) return true;
  }
  return false;
}

// Returns the first match in table order, or 0 when no entry has this party mode.
uint32_t Com_GetLaunchModeForPartyMode(uint32_t partyModeId) {
  for (const LaunchModeInfo& mode : s_launchModes) {
    if (mode.partyModeId == partyModeId) return mode.modeId;
  }
  return 0;
}

uint32_t Com_GetLaunchModeForGameModeId(uint32_t gameModeId) {
  for (const LaunchModeInfo& mode : s_launchModes) {
    if (mode.gameModeId == gameModeId) return mode.modeId;
  }
  return 0;
}

// Unlike the lookups by id, an unknown name here raises a drop error; the 0 after it only serves
// the case that the error call returns.
uint32_t Com_GetLaunchModeForServerCommand(const char* name) {
  for (const LaunchModeInfo& mode : s_launchModes) {
    if (!I_strcmp(mode.serverCommandName, name)) return mode.modeId;
  }
  Com_Error(ERR_DROP, "Could not find MP Launch Mode for server command, %s.\n", name);
  return 0;
}

// Picks the mode with the longest matching map prefix, ignoring case: "mp_shipment" matches "mp_"
// with length 3. Without a match the answer is 0.
uint32_t Com_GetLaunchModeForCommand(const char* text) {
  if (!text || !text[0]) return 0;
  uint32_t found = 0;
  int foundLen = 0;
  for (const LaunchModeInfo& mode : s_launchModes) {
    const int len = static_cast<int>(strlen(mode.mapPrefix));
    // The strict comparison with a length that starts at 0 keeps an empty prefix from matching
    // everything.
    if (len > foundLen && I_strnicmp(text, mode.mapPrefix, len) == 0) {
      found = mode.modeId;
      foundLen = len;
    }
  }
  return found;
}

// ---- settings ----

// The common settings, in their registration order.
void Com_InitDvars() {
  // The whole list may be registered a second time, after the configuration files have left
  // latched changes, so nothing here may depend on running once.
  Dvar_RegisterBool(0x9CDD4562, "", false, 0);
  Dvar_RegisterBool(0xF19B6082, "", false, DVAR_SAVED);
  Dvar_RegisterInt(0xE2CFFDDD, "", 0, 0, COM_MAX_INT, 0);
  // The default of 85 makes Com_CalcMinFrameMsec return 11 ms. The lower bound 0 is a valid choice
  // and means no cap.
  Dvar_RegisterInt(COM_DVAR_MAX_FPS, "", 85, 0, 100, 0);
  Dvar_RegisterBool(0x1E19075E, "", true, 0);
  Dvar_RegisterEnum(COM_DVAR_AFFINITY_MODE, "", s_affinityModes, 0, 0);
  // Worked out from the processor count at start-up and read-only afterwards.
  Dvar_RegisterBool(0x9D559CCC, "", Sys_GetCpuCount() >= 2, DVAR_READONLY);
  Dvar_RegisterBool(0x5717086E, "", true, 0);
  // 0 leaves real time in charge. Any other value becomes the length in milliseconds of each
  // scaled frame, whatever the time scale says.
  Dvar_RegisterInt(COM_DVAR_FIXED_FRAME_TIME, "", 0, 0, 1000, DVAR_PROTECTED);
  // Longest step in milliseconds a measured frame may take while a local server runs; without one,
  // a constant in the frame code applies.
  Dvar_RegisterInt(COM_DVAR_MAX_FRAME_TIME, "", 100, 50, 5000, 0);
  Dvar_RegisterInt(0xB37EEDEF, "", 0, 0, 2, DVAR_INIT);
  Dvar_RegisterInt(0x58E43615, "", 0, 0, 2, DVAR_INIT);
  Dvar_RegisterInt(0x6E6F259F, "", 0, 0, 2, 0x10000);
  // Both packet loops branch on this setting: while it is true the client side leaves the sockets
  // to the server side.
  Dvar_RegisterBool(COM_DVAR_SERVER_RUNNING, "", false, DVAR_INIT);
  Dvar_RegisterBool(0x50B84A05, "", false, 0);
  // Starts as true and is cleared by the last start-up step. Being archived, it can carry over to
  // the next run.
  Dvar_RegisterBool(COM_DVAR_INIT_PENDING, "", true, DVAR_ARCHIVE);
  Dvar_RegisterBool(COM_DVAR_ANIMTREE_OPTION, "", false, 0);
  Dvar_RegisterBool(0x8C464DB5, "", true, DVAR_INIT);
  Dvar_RegisterBool(0x8A5F4350, "", true, DVAR_INIT);
  Dvar_RegisterBool(0x83FDF099, "", false, 0x40);
  Dvar_RegisterString(0xAD5D40BE, "", "", DVAR_INIT);
  Dvar_RegisterString(0xB68A762A, "", "", DVAR_INIT);
  Dvar_RegisterString(0xBE195624, "", "playlists.info", 0);
  Dvar_RegisterInt(0xE78D7294, "", 1, 0, 1, 0);
  Dvar_RegisterString(0x0B5C8E27, "", "playlists_tu1.aggr", 0);
  Dvar_RegisterInt(0xD8C2373F, "", 5, 5, COM_MAX_INT, 0);
  Dvar_RegisterBool(0x9DB1BF66, "", true, 0);
  Dvar_RegisterInt(0x31F3B3B3, "", 32, 0, COM_MAX_INT, 0);
  Dvar_RegisterInt(COM_DVAR_HOST_BANDWIDTH_2, "", 64000, 0, COM_MAX_INT, 0);
  Dvar_RegisterInt(COM_DVAR_HOST_BANDWIDTH_4, "", 128000, 0, COM_MAX_INT, 0);
  Dvar_RegisterInt(COM_DVAR_HOST_BANDWIDTH_8, "", 256000, 0, COM_MAX_INT, 0);
  Dvar_RegisterInt(COM_DVAR_HOST_BANDWIDTH_12, "", 576000, 0, COM_MAX_INT, 0);
  Dvar_RegisterInt(COM_DVAR_HOST_BANDWIDTH_18, "", 725000, 0, COM_MAX_INT, 0);
  Dvar_RegisterFloat(COM_DVAR_HOST_GHZ_8, "", 5.7f, 0.0f, 1000.0f, 0);
  Dvar_RegisterFloat(COM_DVAR_HOST_GHZ_12, "", 6.0f, 0.0f, 1000.0f, 0);
  Dvar_RegisterFloat(COM_DVAR_HOST_GHZ_18, "", 9.0f, 0.0f, 1000.0f, 0);
  Dvar_RegisterInt(0xA4ED7026, "", 0, 0, 2, 0);
  Dvar_RegisterBool(0xC29B6247, "", false, 0);
  Dvar_RegisterBool(0xC94753C2, "", false, 0);
  // Master switch for the lobby and depot zones: Com_UpdateSharedZones and Com_ReloadFrontEndZones
  // request none of them while it is false.
  Dvar_RegisterBool(COM_DVAR_DEPOT_ENABLED, "", false, 0);
  // Name of the first lobby zone. The second one's name is this text plus a fixed suffix, so
  // changing it changes both.
  Dvar_RegisterString(COM_DVAR_VLOBBY_ZONE, "", "mp_vlobby_room", 0);
  Dvar_RegisterBool(COM_DVAR_DEPOT_STATE, "", false, 0);
  Dvar_RegisterBool(COM_DVAR_LOBBY_ZONE_STATE, "", false, 0);
  Dvar_RegisterBool(0xB60CB531, "", false, 0);
  Dvar_RegisterBool(COM_DVAR_DEPOT, "", false, 0);
  // Set to true by Com_UpdateSharedZones once the depot zone is found loaded.
  Dvar_RegisterBool(COM_DVAR_DEPOT_READY, "", false, 0);
  Dvar_RegisterInt(0x208A2453, "", 1, 0, 1, 0);
  Dvar_RegisterString(0x6F8BA306, "", "", 0);
  Dvar_RegisterInt(0xA8B875E4, "", 0, 0, COM_MAX_INT, 0);
  Dvar_RegisterInt(0x0A824B2C, "", 30000, 0, COM_MAX_INT, 0);
  Dvar_RegisterInt(0xCE35BE20, "", 5, 5, 30000, 0);
  Dvar_RegisterBool(0xBFAB372B, "", false, 0);
  Dvar_RegisterInt(0x0D0AF371, "", 1, 0, 1, 0);
  Dvar_RegisterBool(0x44E674C0, "", false, 0);
  Sys_RegisterTerminalDvars();
}

// ---- start-up steps ----

// The terminal's "quit": the same road as closing the window.
static void Com_Quit_f() { Sys_RequestQuit(); }

static void Com_InitParseCommandLine() { Com_ParseCommandLine(s_comInit.commandLine); }

static void Com_InitBuiltinCommands() {
  Cmd_InitBuiltins();
  // The command record is static storage, so it remains valid after this function returns.
  Cmd_AddCommand("quit", Com_Quit_f, &s_comInit.quitCmd);
}

// The middleware's memory module, without its own hooks: the game's follow in the next step,
// before any middleware object exists.
static void Com_InitMiddlewareMemory() { qvMemory::initialise(false); }

static bool Com_IsLocalClientInGame() { return !CL_IsNotInGame(); }

// The clan operations' popups.
static void Com_ClanOpenMenu(int controller, const char* menu) { LUI_OpenMenu(controller, menu, false, false, 0, nullptr); }
static void Com_ClanLeaveMenu(int controller, const char* menu) { UI_LeaveLUIMenu(controller, menu, false); }
// The party error is shown without regard to a controller, so the argument is dropped.
static void Com_ClanShowPartyError(int, const char* key) { Live_ShowPartyError(key); }
static bool Com_ClanNameIsOffensive(const char* text) { return CL_IsTextOffensive(0, text); }

// The peer authentication's view of the parties, the client and the network.
static bool Com_IsLobbyPartyMigrating() { return Party_IsMigrating(Party_GetLobbyParty()); }
static bool Com_IsLobbyPartyInUse() { return Party_IsInUse(Party_GetLobbyParty()); }
static bool Com_IsLobbyPartyHosted() { return Party_IsHosting(Party_GetLobbyParty()); }
// The client has one command source, and it is live.
static bool Com_IsCommandSourceLive() { return true; }
// -1 stands for "no host", which covers a lobby party that is not in use.
static int Com_GetLobbyPartyHostSlot() {
  const PartyData* party = Party_GetLobbyParty();
  return Party_IsInUse(party) ? party->hostSlot : -1;
}
// Points into the party record itself, so the bytes change with it. Null while the party is not in
// use. The size of the block is checked in Com_InitPeerAuth.
static const uint8_t* Com_GetLobbyPartyHostData() {
  const PartyData* party = Party_GetLobbyParty();
  return Party_IsInUse(party) ? reinterpret_cast<const uint8_t*>(&party->sessionInfo) : nullptr;
}
static int Com_GetLocalClientConnectionState() { return CL_GetConnectionState(0); }
static void Com_SendReliableFromClient(const NetAdr& to, const NetMsg* msg) {
  NET_ReliableSendMsg(to, msg, NET_SourceForLocalClient(0));
}

// The report goes out for controller 0, the first argument added here.
static void Com_ReportPeerAuthFailure(uint64_t reporter, uint64_t host, uint64_t accused, uint32_t kind, int32_t extra) {
  LiveStorage_ReportPeerAuthFailure(0, reporter, host, accused, kind, extra);
}

static void Com_InitPeerAuth() {
  // The host data is passed on as a bare byte pointer without a length, so a change in the
  // struct's size has to stop the build here.
  static_assert(sizeof(PartySessionInfo) == P2PAUTH_HOST_DATA_SIZE);
  P2PAuthHooks hooks = {};
  hooks.isLobbyPartyMigrating = Com_IsLobbyPartyMigrating;
  hooks.isCommandSourceLive = Com_IsCommandSourceLive;
  hooks.isLobbyPartyInParty = Com_IsLobbyPartyInUse;
  hooks.isLobbyPartyHosted = Com_IsLobbyPartyHosted;
  hooks.lobbyPartyHostSlot = Com_GetLobbyPartyHostSlot;
  hooks.lobbyPartyHostData = Com_GetLobbyPartyHostData;
  hooks.isClientInGame = Com_IsLocalClientInGame;
  hooks.clientConnectionState = Com_GetLocalClientConnectionState;
  hooks.sendConnectionless = Com_SendReliableFromClient;
  hooks.sendFailureReport = Com_ReportPeerAuthFailure;
  // Only the exact answer 1 counts as connected; other results are taken as not connected. The
  // slots are those of the game session, not of the lobby party.
  hooks.arePeersConnected = [](int localSlot, int slot) {
    return Party_ArePeersConnected(Session_GetGameSession(), localSlot, slot) == 1;
  };
  // Hooks go in before the start, so that P2PAuth_Init already finds them.
  P2PAuth_SetHooks(hooks);
  P2PAuth_Init();
}

static bool Com_IsLocalClientDisconnected() { return CL_GetConnectionState(0) == CA_DISCONNECTED; }

// A platform service that was named but does not answer stops the start.
static void Com_InitPlatformClient() {
  QZSteamLobbyHooks lobby = {};
  lobby.isLocalClientDisconnected = Com_IsLocalClientDisconnected;
  // The platform lobby mirrors the hosted record: its id goes out with the party's state.
  lobby.setPartyLobbyId = Party_SetPlatformLobbyId;
  // The hooks and the in-game query are set before the platform client starts, since it may call
  // them from then on.
  QZSteam_SetLobbyHooks(lobby);
  QZSteam_SetInGameQuery(Com_IsLocalClientInGame);
  // The file system's start asks the platform client's game language before the system's.
  Sys_SetPlatformLanguageQuery(SteamApps_GetCurrentGameLanguage);
  // Peer authentication is set up only when the platform client came up. The success path leaves
  // here; everything below is the failure path.
  if (QZSteam_Init()) {
    Com_InitPeerAuth();
    return;
  }
  // The message is shown before quitting, so the player learns why the game did not start.
  Sys_MessageBox("Steam must be running to play this game.", "Fatal Error", PLAT_MB_ICONERROR, 0);
  Sys_Quit();
}

// The first allocations of the virtual-memory regions, each in a scope of its own.
static void Com_InitAllocationScopes() {
  // Scopes close in the reverse order of their opening, the inner one first, though the two belong
  // to different stacks.
  VMem_BeginScope("$init", COM_VMEM_STACK_0);
  VMem_BeginScope("$init2", COM_VMEM_STACK_1);
  VMem_EndScope("$init2", COM_VMEM_STACK_1);
  VMem_EndScope("$init", COM_VMEM_STACK_0);
  VMem_BeginScope("LUI_PC_Main", COM_VMEM_STACK_0);
  // Must stay between the begin and end calls, so that the block is allocated within its own named
  // scope.
  LUI_AllocMainBlock();
  VMem_EndScope("LUI_PC_Main", COM_VMEM_STACK_0);
  // Installed here because zones are loaded by later steps; a front-end zone that loaded earlier
  // would go unnoticed by the Lua UI.
  DB_SetFrontEndZoneHooks(LUI_FrontendZoneLoaded, LUI_FrontendZoneUnloaded);
}

// Adds the current start to the count before its outcome is known. Com_Init resets the counter on
// success, so only a start that does not get that far stays counted.
void Com_CountFailedStart() { DiskCache_CountStartup(); }

// Leaving the lobby ends the publisher's fetches for this connection.
static void Com_OnLobbyLeft(int controller) {
  PublisherVariables_CancelTasks(controller);
  IOTD_Cancel();
}

static void Com_InitDiskCache() {
  // Settings are registered before the cache starts, and the zone file system is replaced only if
  // it did start.
  DiskCache_RegisterDvars();
  // A zone downloaded into the patch cache replaces the shipped one.
  if (DiskCache_Init()) DiskCache_InstallZoneFileSys();
  PatchManifest_RegisterDvars();
  PatchManifest_LoadKey();
  // Counted before the downloaded patches are applied, so a start that dies in that step or later
  // is still on record next time.
  Com_CountFailedStart();
  PatchStreamer_ApplyAtStartup();
  PatchStreamer_Reset();
  PublisherFiles_Reset();
  IOTD_AllocBuffers();
}

static void Com_InitConfigFiles() {
  // Safe mode is passed on to the configuration run. The bind commands are registered by an
  // earlier step, because a key file executed here needs them.
  Com_ExecStartupConfigs(0, Com_IsSafeMode());
  // A latched change from the files takes effect by registering again.
  if (Dvar_GetModifiedFlags() & DVAR_LATCH) Com_InitDvars();
}

// Applies hardware-based settings on the first run or when the configure file changed, and again
// when the hardware itself changed. It follows the configuration files in the step table, so the
// archived "configured" mark has been read by then.
static void Com_InitRecommendedSettings() {
  Dvar* configured = Dvar_RegisterBool(COM_DVAR_CONFIGURED, "", false, DVAR_ARCHIVE);
  // Read before the mark is set below, because the survey needs to know whether this machine had
  // been configured earlier.
  const bool wasConfigured = Dvar_GetBool(configured);
  if (!wasConfigured || Com_CheckConfigureFileChanged()) {
    Com_ConfigureFromHardware(0, 0);
    HardwareSurvey_Run(HardwareSurvey_Get(), wasConfigured);
    Dvar_SetBool(configured, true);
  }
  // Checked apart from the first case, so both blocks can run in the same start.
  if (Sys_CheckHardwareChanged()) {
    Com_ConfigureFromHardware(0, 0);
    HardwareSurvey_Run(HardwareSurvey_Get(), true);
  }
}

// True for a plain member only; the host of the lobby party is in use as well but does not count
// as joined.
static bool Com_IsLobbyPartyJoined() {
  const PartyData* lobby = Party_GetLobbyParty();
  return lobby->inUse && !lobby->hosting;
}

static bool Com_IsMenuOpenForActiveClient(const char* menu) {
  int localClient = 0;
  // The menu test runs only if the lookup succeeded, so the initial 0 in localClient is not taken
  // for an answer.
  return CL_GetActiveLocalClient(CL_GetFirstActiveControllerIndex(), &localClient) &&
         UI_IsMenuOpen(localClient, menu);
}

static void Com_StopParties() {
  Party_Stop(Party_GetLobbyParty());
  Party_Stop(Party_GetPartyRecord());
}

// Data counts as missing while a read is still pending, even if older statistics are valid.
static bool Com_IsPlayerDataMissing(int controller) {
  return LiveStorage_IsStatsReadPending(controller) || !LiveStorage_AreStatsValid(controller);
}

// The country publisher file waits for the location answer.
static void Com_FetchCountryPublisherFile(int controller) {
  PublisherVariables_Fetch(controller, PUBLISHER_FILE_MM_COUNTRY);
}

static bool Com_ArePublisherVariablesMissing(int) { return !PublisherVariables_AreReady(); }
static bool Com_IsFastFileOfTheDayMissing(int) { return !FFOTD_IsReady(); }

// The patch streamer has ended (failed or complete) and the publisher variables are in.
static bool Com_IsOnlineContentReady() {
  // The state is read once, so both comparisons judge the same moment. A failed streamer counts as
  // ended, or a failed patch would hold back whatever waits for this.
  const int streamer = PatchStreamer_GetState();
  return (streamer == PATCH_STATE_FAILED || streamer == PATCH_STATE_COMPLETE) && PublisherVariables_AreReady();
}

// The lobby party in a party, the party in use, or a join under way.
static bool Com_IsInOnlineParty() {
  const PartyData* party = Party_GetPartyRecord();
  // Any one of the three conditions is enough. The party record may be null, which the middle one
  // tests first.
  return Party_LobbyInPartyFlag() || (party && party->inUse) || PartyJoin_IsActive();
}

static bool Com_IsLobbyHost() {
  const PartyData* lobby = Party_GetLobbyParty();
  return lobby && lobby->hosting;
}

static bool Com_IsLobbyInUse() {
  const PartyData* lobby = Party_GetLobbyParty();
  return lobby && lobby->inUse;
}

static bool Com_TakeLobbyFlags(bool* flagA, bool* flagB) {
  // Reads all three flags in one call. The two outputs are written even when the result says that
  // nothing is pending, so the caller has to look at the result.
  const JoinBlockFlags flags = GScr_TakeJoinBlockFlags();
  *flagA = flags.primary;
  *flagB = flags.secondary;
  return flags.pending;
}

// The menus run as the front end while no local client is in a game.
static bool Com_IsFrontEnd() { return !Com_IsLocalClientInGame(); }

// Gives the dedicated-server search its view of the lobby. The hooks are set as one record, so a
// hook left out stays null from the empty initialiser.
static void Com_InitServerAcquire() {
  ServerAcquirePartyHooks hooks = {};
  hooks.isHost = Com_IsLobbyHost;
  hooks.usesAcquiredServer = Party_LobbyUsesAcquiredServer;
  hooks.partyInUse = Com_IsLobbyInUse;
  hooks.startServerSearch = Session_StartServerSearch;
  hooks.finishServerSearches = Session_FinishServerSearches;
  hooks.readServerList = Matchmaking_ReadServerList;
  hooks.takeLobbyFlags = Com_TakeLobbyFlags;
  // The hook carries only a slot and two values, so the lobby party is looked up at the moment of
  // the call rather than kept.
  hooks.setMemberServerResult = [](int slot, int valueA, int valueB) {
    Party_SetMemberServerResult(Party_GetLobbyParty(), slot, valueA, valueB);
  };
  hooks.serverStamp = Content_GetServerStamp;
  ServerAcquire_SetPartyHooks(hooks);
}

// Needs the background map in place and no load running; a front end that is still loading is not
// idle.
static bool Com_AreMenusIdle() {
  return (DB_GetLoadedZoneFlags() & DB_ZONE_FLAG_BACKGROUND_MAP) != 0 && DB_IsLoadProgressIdle();
}

// On failure root is left untouched. The context has to be filled first, because its definition is
// what the root state is made from.
static bool Com_GetCommonData(int controller, DDLContext* context, DDLState* root) {
  if (!LiveStorage_GetPlayerDataRoot(context, controller, PLAYERDATA_SECTION_COMMON)) return false;
  LiveStorage_GetSectionRootState(context->def, root, PLAYERDATA_SECTION_COMMON);
  return true;
}

static int Com_GetPrimaryController() { return CL_GetLocalClientControllerIndex(0); }

static void Com_MarkStatsChangedAndUpload(int controller) {
  LiveStorage_MarkStatsChanged(controller);
  LiveStorage_UploadStats(controller);
}

// The online frame's party steps: the lobby party, then the party.
static void Com_RunParties(int controller, int msec) {
  Party_Frame(Party_GetLobbyParty(), controller, msec);
  Party_Frame(Party_GetPartyRecord(), controller, msec);
}

// The party error popup takes the keys of local client 0.
static void Com_GiveErrorKeyFocus() {
  // Tested first, so repeated calls while the popup is open do not add the focus again.
  if (!CL_HasKeyFocus(0, 64)) CL_AddKeyFocus(0, 64);
}
static void Com_OpenErrorMenu(const char* menu) { UI_OpenLUIMenu(0, menu, true, false, false); }

static void Com_OpenPopupForController(int controller, const char* menu) {
  LUI_OpenPopupMenu(controller, menu, false, LUI_GetLuaState());
}

// Play time counts while local client 0 plays, outside a host migration.
static bool Com_IsLootTimeCounting() {
  // All three must hold. Time in menus, after the match's end or during a host migration is not
  // counted.
  return !MatchEndedFlag && Com_IsLocalClientInGame() && CL_GetHostMigrationState(0) == 0;
}
static bool Com_IsMatchEnded() { return MatchEndedFlag != 0; }
// A leaving client's player, by its game session member slot.
static void Com_OnClientLeft(int clientNum) {
  // A member id of 0 means there is no player in the slot, and nothing is reported.
  if (const uint64_t id = Session_GetMemberXuid(Session_GetGameSession(), clientNum)) Loot_OnPlayerLeft(id);
}
// A game session member's slot is its client number.
static bool Com_IsPlayerInParty(uint64_t userId) {
  const int member = Session_FindMemberByXuid(Session_GetGameSession(), userId);
  // The search gives a negative slot for an unknown player; the test in front keeps that from
  // reaching the server as a client number.
  return member >= 0 && SV_IsGroupMateActive(member);
}

// A game session ended outside a host migration: the loot reports and the expiry check.
static void Com_OnGameSessionEnded(int controller) {
  // During a migration the match goes on under another host, so the end-of-session reports would
  // be too early.
  if (CL_GetHostMigrationState(0) != 0) return;
  Loot_OnSessionEnded(controller);
  Inventory_OnSessionEnded(controller);
}

// The loot service's frame, the inventory's (its first fetch asked once online), then the
// progression grants of the one controller.
static void Com_RunLoot() {
  Loot_Frame();
  // Called on each online frame; fetching just once is left to the inventory itself.
  if (Live_IsOnline()) Inventory_RequestInitialFetch(0);
  // Told whether a match is being played: in a game, and the match has not ended.
  Inventory_Frame(Com_IsLocalClientInGame() && !MatchEndedFlag);
  Grants_Frame(0);
}

static void Com_RunMatchmakingSkill() { Matchmaking_SkillFrame(Com_GetPrimaryController()); }
static void Com_RunMatchmaking() { Matchmaking_Frame(Com_GetPrimaryController()); }
static void Com_KillLocalServerWithRestore() { CL_KillLocalServer(1); }
static void Com_OpenModalPopupForController(int controller, const char* menu) {
  LUI_OpenModalPopupMenu(controller, menu, LUI_GetLuaState());
}
// A UI event of the online flows: the controller, at once.
static void Com_SendOnlineUiEvent(int controller, const char* name) {
  lua_State* L = LUI_GetLuaState();
  // An event that could not begin must not be given fields or be ended, so a failure leaves here
  // and the event is lost without notice.
  if (!LUI_BeginEvent(CL_GetLocalClientForController(controller), name, L)) return;
  LUI_SetFieldInt("controller", controller, L);
  LUI_SetFieldBool("immediate", true, L);
  LUI_EndEvent(L);
}
static void Com_LeavePopupForController(int controller, const char* menu) {
  LUI_LeaveNamedMenu(controller, menu, false, LUI_GetLuaState());
}
// False when the Lua UI could not take the event.
static bool Com_SendWayfarerEvent(int controller, const char* name) {
  lua_State* L = LUI_GetLuaState();
  // The Lua state may be missing this early or late in the run; the caller learns from false that
  // the event was not delivered.
  if (!L || !LUI_BeginEvent(CL_GetLocalClientForController(controller), name, L)) return false;
  LUI_SetFieldInt("controller", controller, L);
  LUI_EndEvent(L);
  return true;
}
// The party-ended menu needs the Lua UI; it opens over the main menu for the active client.
static bool Com_MayShowPartyEndedMenu() { return LUI_GetLuaState() != nullptr; }
// Closes the open menus first, then puts up the main menu, then the popup, so that the popup lies
// on top.
static void Com_OpenPartyEndedMenu() {
  const int controller = CL_GetFirstActiveControllerIndex();
  int localClient = 0;
  // The result is not tested: if no active client is found, the initial 0 stands and local client
  // 0 is used.
  CL_GetActiveLocalClient(controller, &localClient);
  UI_CloseAllMenus(localClient);
  UI_SetActiveMenu(localClient, 1);
  Com_OpenPopupForController(controller, "menu_xboxlive_partyended");
}
// The count includes the local player, so another member exists only from 2 upwards.
static bool Com_PartyHasOtherMembers() { return Party_CountMembersIfRunning(Party_GetPartyRecord()) > 1; }
// Relies on the order of the connection states: anything at or past CA_CONNECTED counts, including
// the later loading and playing states.
static bool Com_IsLocalClientConnected() { return CL_GetConnectionState(0) >= CA_CONNECTED; }
static void Com_DisconnectLocalClient() { CL_DisconnectLocalClient(0); }
static bool Com_IsStatsReadPending() { return LiveStorage_IsStatsReadPending(CL_GetFirstActiveControllerIndex()); }
// The menu change runs under the Lua UI lock, named after its user. Unlock must follow on each
// path out, so no early return belongs between the two calls.
static void Com_SetActiveMenuLocked(int localClient, int menu) {
  LUI_Lock("Live_PendingJoin");
  UI_SetActiveMenu(localClient, menu);
  LUI_Unlock();
}
static void Com_AcceptInvite(int controller, const SessionInfo* info, bool isInvite, int onlineGameAtJoin) {
  PartySessionInfo host;
  // Guards the byte copy below. It proves equal sizes only; the fields of the two types must also
  // stay in the same order.
  static_assert(sizeof(host) == sizeof(*info));
  memcpy(&host, info, sizeof(host));
  PartyAtomic_AcceptInviteMP_1(controller, &host, isInvite, onlineGameAtJoin);
}

// The social-network link's popups are old menus of the one local client.
static bool Com_SocialLinkCGameRunning() { return CL_IsCGameRunning(0); }
static void Com_SocialLinkOpenMenu(const char* name) { Menus_OpenByName(UI_GetUIContext(), name); }
static void Com_SocialLinkCloseMenu(const char* name) { Menus_CloseByName(UI_GetUIContext(), name); }
// The local player's card values: progression and costume from the player data, clan settings
// from the profile, the cross-platform account id when signed in to it.
static bool Com_PlayerCardLocalValues(int controller, PlayerCardLocalValues* out) {
  // The profile can be null. The three clan fields are then left as the caller had them, so the
  // caller should start from an initialised record.
  const GamerProfile* profile = GamerProfile_Get(controller);
  out->rank = static_cast<uint32_t>(LiveStorage_GetRank(controller));
  out->prestige = static_cast<uint32_t>(LiveStorage_GetPrestige(controller));
  // A missing user name becomes an empty string, since passing null to %s is undefined.
  snprintf(out->name, sizeof(out->name), "%s", Live_GetUserName(controller) ? Live_GetUserName(controller) : "");
  if (profile) {
    out->useClanTag = profile->useCobaltClanTag;
    // The precision stops the read at the array's size, so a tag that fills the array without a
    // terminator is still copied within bounds.
    snprintf(out->clanTagText, sizeof(out->clanTagText), "%.*s", static_cast<int>(sizeof(profile->cobaltClanTagText)),
             profile->cobaltClanTagText);
    // Clamped before the cast: a level of -1 would otherwise turn into 65535.
    out->clanLevel = static_cast<uint16_t>(profile->cobaltClanLevel < 0 ? 0 : profile->cobaltClanLevel);
  }
  out->emblem = static_cast<uint16_t>(LiveStorage_GetPatch(controller));
  out->callingCard = static_cast<uint16_t>(LiveStorage_GetBackground(controller));
  uint32_t costume[4] = {};
  LiveStorage_GetActiveCostume(controller, costume);
  // The order is reversed: A takes element 2, B element 1 and C element 0.
  out->costumeA = costume[2];
  out->costumeB = costume[1];
  out->costumeC = costume[0];
  const SorrelSession* sorrel = zqSingleIdentity_GetSorrelSession();
  // 0 stands for "not signed in", when there is no session to take the id from.
  out->accountId = sorrel ? sorrel->crossAccountId : 0;
  return true;
}
static uint32_t Com_PlayerCardGameTime() { return static_cast<uint32_t>(CG_GetTime(0)); }
static void Com_RecentPlayersOpenMenu(int localClient, const char* menu) {
  UI_OpenLUIMenu(localClient, menu, true, false, false);
}
// A player met through the party, unless the controller's statistics come from another source.
static void Com_RecordMetPlayer(int controller, uint64_t playerId, const char* name) {
  // Only this list is skipped for the system-link source; the card below is stored in either case.
  if (!LiveStorage_UsesSystemLinkSource(controller)) RecentPlayers_Add(controller, playerId, name);
  // His card came with the party state: cached as if downloaded.
  for (int instance : {PARTY_LOBBY_INSTANCE, PARTY_PRIVATE_INSTANCE}) {
    const PartyData* party = Party_GetInstance(instance);
    // Negative for a missing party as well as a player who is not in it, so one test on the slot
    // covers both.
    const int slot = party ? Party_FindMemberByXuid(party, playerId) : -1;
    if (const PartyLobbyMember* m = slot >= 0 ? Party_GetMember(party, slot) : nullptr) {
      PlayerCard_StoreFromParty(controller, playerId, m);
      // The lobby is tried first, and the first record that has the player wins, so his card is
      // stored once.
      break;
    }
  }
}

// Only a present member of the lobby party is answered.
static bool Com_SendToLobbyMember(int localClient, uint64_t playerId, const void* data, int size) {
  PartyData* lobby = Party_GetLobbyParty();
  // Looks for a present member only; someone who has left but still has an entry gives no slot.
  const int slot = lobby ? Party_FindPresentMemberByXuid(lobby, playerId) : -1;
  // False for an unknown player without any send being tried. Otherwise the result is that of the
  // send.
  return slot >= 0 && Voice_SendToMember(lobby->session, localClient, slot, data, size, false, true);
}

// The online platform, then the two party records it keeps (the lobby first).
static void Com_InitOnline() {
  // Hands each module its callbacks and starts them in dependency order. Hooks that the platform
  // code may call during its own start are set ahead of Live_Init, and the later modules likewise
  // get theirs ahead of their own start.
  PatchStreamer_ReInit();
  SocialGroups_Init();
  QosProbe_RegisterSettings();
  QosProbe_ClearState();
  Image_SetJpegUploader(UI_UploadJpegToImage);
  OnlineStats_SetHooks(
      {Com_GetCommonData, LiveStorage_CanModifyStats, Com_GetPrimaryController, Com_MarkStatsChangedAndUpload,
       LiveStorage_WriteStats});
  // These records are filled by position, so the functions must follow the member order of the
  // struct. Two of the same type in swapped places would compile without a complaint.
  Live_SetCoreHooks({Com_IsLobbyPartyJoined, Com_IsMenuOpenForActiveClient, Com_StopParties, Com_IsLocalClientInGame,
                     Party_GetRequiredBandwidth});
  zqLobbyEvent_SetHooks({Clan_RequestRefresh, UserGroups_RequestRefresh, Store_OnItemsGranted, Inventory_OnItemListPush,
                         Inventory_OnItemRecordsPush, Store_OnInventoryEventPush, SupplyDrop_OnActionPush,
                         PublisherFiles_OnFileChanged});
  // Named assignment on an empty record: a frame step not listed here stays at its default instead
  // of taking a neighbour's function.
  LiveFrameHooks frame = {};
  frame.partyJoin = PartyJoin_Frame;
  frame.parties = Com_RunParties;
  frame.loot = Com_RunLoot;
  frame.matchmakingSkill = Com_RunMatchmakingSkill;
  frame.matchmaking = Com_RunMatchmaking;
  frame.publisherVariables = PublisherVariables_Frame;
  frame.onlineSteps = ContentOfTheDay_Frame;
  // The hook takes no argument while the module wants a controller, so the lambda fixes it to 0.
  // Wayfarer and the community groups below do the same.
  frame.marketing = [] { Marketing_Frame(0); };
  frame.qosProbe = QosProbe_Frame;
  frame.communityGroups = [] {
    ComGroups_Frame(0);
    SocialGroups_Frame();
  };
  frame.wayfarer = [] { Wayfarer_Frame(0); };
  frame.contentServerOffline = LiveStorage_ContentServerOfflineFrame;
  Wayfarer_SetHooks({Com_OpenPopupForController, Com_LeavePopupForController, Com_SendWayfarerEvent});
  Live_SetFrameHooks(frame);
  Live_SetLobbyHooks({PublisherVariables_FetchInitial, Com_OnLobbyLeft});
  // Starts the country file's fetch from the location answer itself, so it cannot be requested
  // before the country is known.
  zqLocation_SetAnsweredHook(Com_FetchCountryPublisherFile);
  PublisherVariables_SetMatchCheck(Com_IsLocalClientInGame);
  Clan_SetInGameQuery(Com_IsLocalClientInGame);
  RecentPlayers_SetHooks({LiveStorage_ReadUserFile, LiveStorage_WriteUserFile, Com_IsLocalClientInGame,
                         Com_RecentPlayersOpenMenu});
  PartyHost_SetMetPlayerHook(Com_RecordMetPlayer);
  SocialLink_SetHooks({Com_SocialLinkCGameRunning, CL_AnyLocalClientActive, Com_SocialLinkOpenMenu, Com_SocialLinkCloseMenu});
  PlayerCard_SetSourceHooks({Com_PlayerCardLocalValues, Com_IsLocalClientInGame, Com_PlayerCardGameTime,
                             Com_IsMenuOpenForActiveClient, [] { return 1; }, CL_GetLocalClientControllerIndex,
                             CL_GetFirstActiveControllerIndex});
  MatchRules_SetPartyHooks();
  // These menu functions are passed directly; the pending-join hooks further down use the variant
  // that holds the Lua lock.
  PartyJoin_SetMenuHooks({UI_SetActiveMenu, UI_IsMenuOpen});
  PlayerData_SetLobbyRoomQuery(SV_IsVirtualLobbyServer);
  UserGroups_SetHooks({CL_GetLocalClientControllerIndex, Com_SendToLobbyMember});
  Clan_SetMenuHooks({Com_ClanOpenMenu, Com_ClanLeaveMenu, Com_ClanShowPartyError, Com_ClanNameIsOffensive});
  Clan_SetProfileHooks({GamerProfile_ClearCobaltClan, GamerProfile_UpdateCobaltClan, GamerProfile_UseCobaltClanTag,
                        GamerProfile_SetUseCobaltClanTag});
  Live_SetOnlinePartyCheck(Com_IsInOnlineParty);
  // The first hook is left null on purpose of having nothing to run there; the popup and the
  // statistics upload follow.
  Live_SetShutdownHooks({nullptr, Com_OpenPopupForController, LiveStorage_UploadStats});
  Live_SetPartyEndedHooks({Com_IsLocalClientInGame, Com_MayShowPartyEndedMenu, Com_OpenPartyEndedMenu});
  LiveDisconnectHooks disconnect = {};
  // Drops what the services hold for the controller that disconnects, so the next sign-in starts
  // from nothing left over.
  disconnect.resetControllerServices = [](int controller) {
    LiveStorage_ShutdownContentServer(controller);
    Marketing_CancelTasks(controller);
    // Takes no controller, so it ends the service as a whole, unlike its neighbours.
    Wayfarer_Shutdown();
    Loot_ResetController(controller);
    Inventory_ResetController(controller);
    Inventory_ResetExpiredItems(controller);
    Grants_ResetController(controller);
  };
  disconnect.cancelPartyJoin = PartyJoin_CancelActive;
  disconnect.killLocalServer = Com_KillLocalServerWithRestore;
  disconnect.disconnectLocalClient = Com_DisconnectLocalClient;
  disconnect.isClientInGame = Com_IsLocalClientInGame;
  disconnect.clearCompletionResolve = UI_ClearCompletionResolve;
  // The hook has no argument, so the action runs for local client 0. The online data hooks below
  // use the same action.
  disconnect.runCompletionResolve = []() { UI_RunCompletionResolveAction(0); };
  Live_SetDisconnectHooks(disconnect);
  LiveOnlineDataHooks data = {};
  data.sendUiEvent = Com_SendOnlineUiEvent;
  data.openPopup = Com_OpenPopupForController;
  data.isMenuOpen = Com_IsMenuOpenForActiveClient;
  data.isClientInGame = Com_IsLocalClientInGame;
  data.openModalPopup = Com_OpenModalPopupForController;
  data.runCompletionResolve = []() { UI_RunCompletionResolveAction(0); };
  data.checkNewerPlaylist = LiveStorage_UpdatePlaylistInfo;
  // A fetch due or under way takes the newest file.
  data.isPlaylistUpdateApplied = LiveStorage_IsPlaylistFetchBusy;
  data.applyPlaylists = [](int) { LiveStorage_MarkPlaylistsOutOfDate(); };
  data.isPartyJoinInProgress = PartyJoin_IsActive;
  // Turns the restart counter or flag into a plain yes or no: any value but 0 means a local server
  // restart is pending.
  data.isRestartPending = []() { return g_clFlags.localServerRestart != 0; };
  Live_SetOnlineDataHooks(data);
  LiveStorageMenuHooks storageMenus = {};
  // Storage code knows controllers while these UI calls take local clients, so the lambdas
  // translate one into the other at the time of the call.
  storageMenus.openExclusivePopup = [](int controller, const char* menu) {
    UI_OpenLUIMenu(CL_GetLocalClientForController(controller), menu, true, true, false);
  };
  storageMenus.isMenuOpen = [](int controller, const char* menu) {
    return UI_IsMenuOpen(CL_GetLocalClientForController(controller), menu);
  };
  storageMenus.closeMenu = Com_LeavePopupForController;
  storageMenus.notifyScript = Com_SendOnlineUiEvent;
  storageMenus.playerDataChanged = UI_NotifyPlayerDataChanged;
  LiveStorage_SetMenuHooks(storageMenus);
  LivePendingJoinHooks join = {};
  join.partyHasOtherMembers = Com_PartyHasOtherMembers;
  join.openPopup = Com_OpenPopupForController;
  join.isServerMigrating = SV_IsMigrationInProgress;
  join.isLocalClientConnected = Com_IsLocalClientConnected;
  join.disconnectLocalClient = Com_DisconnectLocalClient;
  join.isMenuOpen = Com_IsMenuOpenForActiveClient;
  join.cancelPartyJoin = PartyJoin_Cancel;
  join.resetPartyJoin = PartyJoin_Reset;
  join.refreshContentVersion = Party_UpdateContentVersionStamp;
  join.stopCinematic = R_Cinematic_Stop;
  join.closeMenu = UI_CloseMenuByName;
  join.getActiveMenu = UI_GetActiveMenu;
  // Unlike the plain function given to the party join, this one takes the Lua lock around the
  // change.
  join.setActiveMenu = Com_SetActiveMenuLocked;
  join.isPlayerDataReadPending = Com_IsStatsReadPending;
  join.patchStreamerState = PatchStreamer_GetState;
  // Goes through the adapter because the pending join keeps the session as SessionInfo, while the
  // party code wants a PartySessionInfo.
  join.acceptInvite = Com_AcceptInvite;
  join.showEndedPopup = Party_ShowEndedPopup;
  Live_SetPendingJoinHooks(join);
  MatchAttributesHooks attributes = {};
  attributes.isMigrating = SV_IsMigrationInProgress;
  // The advertised mode is the lobby's skill tier; a host suits this machine by the lobby's skill
  // window while skill matching is active, else by its tier.
  attributes.mode = Matchmaking_GetSkillTier;
  // The advertised skill is a 16-bit number, so the lobby's value is narrowed here, and the range
  // test below takes the same type.
  attributes.skillValue = []() { return static_cast<int16_t>(Matchmaking_GetLobbySkill()); };
  attributes.usesSkillRange = Matchmaking_IsSkillMatchingActive;
  attributes.isSkillInRange = [](int16_t skill) { return Matchmaking_IsSkillInWindow(skill); };
  attributes.isModeCompatible = Matchmaking_CanTierJoin;
  MatchAttributes_SetHooks(attributes);
  // A check answers true while its item is still missing, which is why the marketing and Wayfarer
  // lambdas negate their "done" and "ready" calls.
  Live_SetPrerequisiteCheck(LIVE_STATUS_NO_PLAYER_DATA, Com_IsPlayerDataMissing);
  Live_SetPrerequisiteCheck(LIVE_STATUS_NO_PUBLISHER_VARIABLES, Com_ArePublisherVariablesMissing);
  Live_SetPrerequisiteCheck(LIVE_STATUS_NO_FFOTD, Com_IsFastFileOfTheDayMissing);
  Live_SetPrerequisiteCheck(LIVE_STATUS_NO_MARKETING, [](int c) { return !Marketing_IsFetchDone(c); });
  Live_SetPrerequisiteCheck(LIVE_STATUS_CROSS_PLATFORM_REFUSED, [](int c) { return !Wayfarer_IsReady(c); });
  // Everything set above is in place by now. The modules started after it are the ones that build
  // on the online platform.
  Live_Init();
  LB_Init();
  Publisher_Variables();
  Inventory_Initialize();
  Live_LootService_Initialize();
  // The tuning settings are registered first, so that the start of the grants can read them.
  Grants_RegisterTuning();
  Grants_Init();
  Grants_SetProfileFlagReader(GamerProfile_TestBit);
  Breadcrumbs_Init();
  Loot_SetCommandSender(GScr_SendLootCommand);
  // The gate is asked for by the loot code and computed fresh, so no one has to tell it when a
  // match starts, ends or migrates.
  Loot_SetCountingGate(Com_IsLootTimeCounting);
  Loot_SetMatchEndedQuery(Com_IsMatchEnded);
  Loot_SetInPartyQuery(Com_IsPlayerInParty);
  // These three hooks bring the game's own events to the loot code: a client leaving, the match
  // ending and the session ending.
  G_SetClientLeaveHook(Com_OnClientLeft);
  SV_SetMatchEndHook(Loot_OnMatchEnd);
  Live_SetGameSessionEndedHook(Com_OnGameSessionEnded);
  // The last hook is unused and passed as null, so the list still spells out the full member
  // order.
  Matchmaking_SetHooks({UI_CallGlobalInt, UI_CallGlobalBool, UI_SendMatchmakingEvent, Com_IsLocalClientConnected, nullptr});
  PartyMigration_SetMenuHook(Com_ShowMakeHostFailed);
  Party_SetMapVoteHook(UI_SetMapVoteEntry);
  Party_SetLocalLoadoutHook(Lobby_GetLoadoutBlock);
  Party_SetLocalClanHooks(GamerProfile_UseCobaltClanTag, GamerProfile_GetCobaltClanTagText, GamerProfile_GetCobaltClanLevel);
  Matchmaking_SetPlayerRankHooks(LiveStorage_GetRank, LiveStorage_GetPrestige);
  // Settings first, then matchmaking itself, then its skill part.
  Matchmaking_RegisterTimelineSettings();
  Matchmaking_Init();
  Matchmaking_InitSkill();
  // Hooks precede the start, so the first ping round already waits for the online content, for
  // matchmaking and for idle menus.
  DataCentrePing_SetHooks({Com_IsOnlineContentReady, Matchmaking_IsActive, Com_AreMenusIdle});
  DataCentrePing_Startup();
  Com_InitServerAcquire();
  Friends_SetHooks({Com_IsFrontEnd, nullptr, nullptr, Com_OpenPopupForController, Com_IsLocalClientInGame,
                    Com_GiveErrorKeyFocus, Com_OpenErrorMenu});
  // The lobby instance comes before the general party start.
  Party_InitLobbyInstance();
  Party_Init();
}

static void Com_InitTimeScale() {
  Com_SetTimeScale(1.0f);
  // The configuration just read is not written straight back.
  Dvar_ClearModifiedFlags(DVAR_ARCHIVE);
}

static void Com_InitUnattendedCommand() {
  Cmd_AddCommand("unattended", Sys_Unattended_f, &s_comInit.unattendedCmd);
}

static void Com_InitVersion() {
  char version[256];
  // Gives "Q7 MP 1.4 build", the build date and "win64", separated by spaces.
  I_snprintf(version, sizeof(version), "%s %s build %s %s", "Q7 MP", "1.4",
             Com_GetBuildDateString(), "win64");
  Dvar* dvar = Dvar_RegisterString(COM_DVAR_VERSION, "", version, DVAR_INIT);
  // Set once more after registering, so this text holds even if the setting already existed with
  // another value.
  Dvar_SetString(dvar, version);
  Dvar_RegisterString(COM_DVAR_SHORT_VERSION, "", "1.4", COM_DVAR_READ_ONLY_VERSION_FLAGS);
  Dvar_RegisterBool(COM_DVAR_VERSION_FLAG, "", true, DVAR_PROTECTED);
}

static void Com_InitSound() {
  SND_Init();
  // Raised only after the sound system's start has returned. The frame code tests it before
  // running sound, so a skipped or failed step leaves sound alone.
  s_comInit.soundRunning = true;
}

// Every process a qport of its own, so that two clients behind one address stay apart.
// The animation pool and the shared empty duplicate record live for the whole run; the
// instance registry is cleared again on every restart.
static void Com_InitAnimation() {
  XAnim_Init();
  DObj_InitDefaultDuplicates();
  Com_InitDObjs();
}

static void Com_InitNetchan() {
  NetConstStrings_Reset();
  // The counter's low 16 bits give a number from 0 to 65535; two processes started at different
  // moments are likely, though not certain, to differ.
  Netchan_Init(static_cast<int>(Plat_ReadTimeCounter() & COM_QPORT_MASK));
}

// Fits the one local client into the step table, whose functions take no arguments.
static void Com_InitLocalClient() { CL_InitLocalClient(0); }

// A quit typed or signalled while a long script step holds the main thread ends the step.
static void Com_InitScriptVm() {
  Scr_ResetVm();
  // The probe is set after the reset, so the fresh script machine is the one that gets it.
  Scr_SetStopProbe(Sys_IsQuitPending);
}

// The renderer gets its start-up record before the client starts.
static void Com_InitClient() {
  CL_StartRenderer();
  CL_InitClient();
}

// Before the configuration files: "keys_mp.cfg" runs through the bind commands.
static void Com_InitKeyBindings() {
  // Old bindings are cleared before the commands exist that can make new ones.
  CL_ClearAllBindings();
  CL_RegisterBindCommands();
}

// Must stay last in the table: it declares the engine initialised and lets the configuration be
// written, which an aborted start must not reach.
static void Com_InitEnd() {
  Dvar* pending = Dvar_FindByHash(COM_DVAR_INIT_PENDING);
  if (Dvar_GetBool(pending)) Dvar_SetBool(pending, false);
  s_comInit.engineInitialized = true;
  // Com_FrameBody tries to write the configuration on each frame; switching the writer on here,
  // after the files were read, keeps half-loaded settings from being saved.
  Com_SetConfigWriterEnabled(true);
  Dvar_SetStringByHash(COM_DVAR_MOTD, "", Loc_TranslateWithCopy("PLATFORM_NOMOTD_MP"));
}

// The name is what the step hook sees and need not be the function that runs: "LUI_Main" runs
// Com_InitAllocationScopes, for example.
struct ComInitStep {
  const char* name;
  void (*run)();
};

// The start-up order. Every step runs on the main thread under Com_Init's error jump point.
static const ComInitStep s_comInitSteps[] = {
    {"Com_ParseCommandLine", Com_InitParseCommandLine},
    {"SL_Init", SL_Init},
    {"Swap_Init", Swap_Init},
    {"CmdBuf_Init", CmdBuf_Init},
    {"Cmd_InitBuiltins", Com_InitBuiltinCommands},
    {"Com_InitDvars", Com_InitDvars},
    {"Hunk_Init", Hunk_Init},
    {"Scr_InitMemory", Scr_InitMemory},
    {"Scratch_Init", Scratch_Init},
    {"qvMemory::initialise", Com_InitMiddlewareMemory},
    {"zqMemory_InstallHooks", zqMemory_InstallHooks},
    {"CL_RegisterConsoleDvars", CL_RegisterConsoleDvars},
    {"Sys_CreateRenderWorkEvent", Sys_CreateRenderWorkEvent},
    {"VMem_Init", VMem_Init},
    {"QZSteam_Init", Com_InitPlatformClient},
    {"LUI_Main", Com_InitAllocationScopes},
    {"LUI_RegisterDvars", LUI_RegisterDvars},
    {"DB_InitFileSys", DB_InitFileSys},
    {"R_StartWorkerThreads", R_StartWorkerThreads},
    {"CL_RegisterBindCommands", Com_InitKeyBindings},
    {"FS_Start", FS_Start},
    {"Con_InitChannels", Con_InitChannels},
    {"Com_InitGameMessageKeys", Com_InitGameMessageKeys},
    {"LiveStorage_Init", LiveStorage_Init},
    {"Com_InitDDL", Com_InitDDL},
    {"DiskCache_Init", Com_InitDiskCache},
    {"DB_InitThread", DB_InitThread},
    {"Com_LoadCodePreGfxZone", Com_LoadCodePreGfxZone},
    {"Com_ExecStartupConfigs", Com_InitConfigFiles},
    {"Com_ConfigureFromHardware", Com_InitRecommendedSettings},
    {"Com_SetTimeScale", Com_InitTimeScale},
    {"Live_Init", Com_InitOnline},
    {"Division_Init", Division_Init},
    {"ComScore_Init", ComScore_Init},
    {"Sys_Unattended_f", Com_InitUnattendedCommand},
    {"Com_InitVersion", Com_InitVersion},
    {"Sys_InitPlatformChecks", Sys_InitPlatformChecks},
    {"Netchan_Init", Com_InitNetchan},
    {"Scr_ResetVm", Com_InitScriptVm},
    {"Com_InitDObjs", Com_InitAnimation},
    {"SV_Init", SV_Init},
    {"NET_Init", NET_Init},
    {"NET_ReliableInit", NET_ReliableInit},
    {"CL_InitScreenPlacement", CL_InitScreenPlacement},
    {"CL_InitClient", Com_InitClient},
    {"CL_InitLocalClient", Com_InitLocalClient},
    {"Com_InitFrameTimes", Com_InitFrameTimes},
    {"R_InitRenderer", R_InitRenderer},
    {"DB_ClearInUseMarks", DB_ClearInUseMarks},
    {"CL_InitRendererMedia", CL_InitRendererMedia},
    {"SND_Init", Com_InitSound},
    {"ScriptClientData_Init", ScriptClientData_Init},
    {"Omnvar_LoadDefinitions", Omnvar_LoadDefinitions},
    {"Customization_Init", Customization_Init},
    {"Kits_Init", Kits_Init},
    {"Phys_Startup", Phys_Startup},
    {"Ragdoll_Init", Ragdoll_Init},
    {"G_InitCanonicalStrings", G_InitCanonicalStrings},
    {"LiveStorage_InitSections", LiveStorage_InitSections},
    {"Marketing_Init", Marketing_Init},
    {"SV_CreateServerThread", SV_CreateServerThread},
    {"Com_InitEnd", Com_InitEnd},
};

static void Com_RunSteps(const ComInitStep* steps, int count) {
  for (int i = 0; i < count; i++) {
    // A refused step is passed over and the next one is still tried. Later steps get no sign that
    // an earlier one was skipped.
    if (s_comInit.stepHook && !s_comInit.stepHook(steps[i].name)) continue;
    steps[i].run();
  }
}

void Com_InitBody(char* commandLine) {
  // Stored before the table runs, because its first step parses the command line from here.
  s_comInit.commandLine = commandLine;
  Com_RunSteps(s_comInitSteps, static_cast<int>(sizeof(s_comInitSteps) / sizeof(s_comInitSteps[0])));
}

// ---- start-up commands ----

void Com_ExecStartupConfig() {
  const char* command = Com_GetGameModeInfo()->startupCommand;
  // A mode without a start-up command runs nothing, not even an empty line.
  if (!command[0]) return;
  char text[COM_STARTUP_LINE_SIZE];
  I_snprintf(text, sizeof(text), "%s\n", command);
  CmdBuf_ExecuteBuffer(0, 0, text);
}

// The mode's own configuration runs first and the command line after it, so what the player typed
// wins over the file.
static void Com_ExecStartupLines() {
  Com_ExecStartupConfig();
  for (int i = 0; i < Com_GetCommandLineCount(); i++) {
    const char* line = Com_GetCommandLineLine(i);
    // Empty lines are skipped, so no bare newline is executed.
    if (!line[0]) continue;
    char text[COM_STARTUP_LINE_SIZE];
    I_snprintf(text, sizeof(text), "%s\n", line);
    CmdBuf_ExecuteBuffer(0, 0, text);
  }
  // The lines run after the network came up: a game-socket setting among them (the port, the
  // address) takes effect now rather than never. Without one nothing changes.
  if (NET_IsStarted()) NET_Config(true);
}

// Has a try block of its own so that an error in a start-up line is recovered and the start goes
// on to Com_PostInit. Caught by Com_Init instead, it would end the process. The lines after the
// failing one are not run.
void Com_ExecStartupCommands() {
  try {
    ComErrorJumpPoint jumpPoint;
    Com_ExecStartupLines();
  } catch (const ComErrorJump&) {
    Com_ErrorRecovery();
  }
}

void Com_ExecSwitchToCoreConfig() {
  const LaunchModeInfo* mode = Com_GetGameModeInfo();
  // The file is optional; the settings below are reset to the mode's defaults with or without it.
  if (mode->switchConfigFile[0]) {
    char text[COM_STARTUP_LINE_SIZE];
    I_snprintf(text, sizeof(text), "exec %s\n", mode->switchConfigFile);
    CmdBuf_ExecuteBuffer(0, 0, text);
  }
  // Both game type settings get the same default, so they agree after the switch.
  Dvar_SetStringByHash(COM_DVAR_GAME_TYPE, "", mode->defaultGameType);
  Dvar_SetStringByHash(COM_DVAR_GAME_TYPE_2, "", mode->defaultGameType);
  Dvar_SetStringByHash(COM_DVAR_MAP, "", mode->defaultMap);
  // Cleared, since a leftover from the previous map would not belong to the default one.
  Dvar_SetStringByHash(COM_DVAR_MAP_EXTRA, "", "");
  SV_AgentSetMaxAgents();
}

// ---- zones ----

// A zone the game folder does not hold is not requested: the database would end the process,
// and the content has no zone files yet.
static bool Com_ZoneAvailable(const char* name) { return DB_ZoneFileExists(name); }

void Com_LoadCodePreGfxZone() {
  if (s_comInit.codeZoneRequested) return;
  // Set before the file is looked for, so a missing zone is not searched for again either, until
  // Com_ResetCodeZoneFlag allows it.
  s_comInit.codeZoneRequested = true;
  if (!Com_ZoneAvailable(COM_CODE_PRE_GFX_ZONE)) return;
  const ZoneLoadRequest request = {COM_CODE_PRE_GFX_ZONE, COM_ZONE_FLAG_PERMANENT, 0};
  // Loaded synchronously, so the steps after this one find its contents in place.
  DB_LoadZones(&request, 1, COM_ZONE_SYNC);
}

void Com_ResetCodeZoneFlag() { s_comInit.codeZoneRequested = false; }

void Com_LoadFrontEndZones() {
  // Loaded front-end zones make this a no-op, which also means that the shared zones are not
  // requested again.
  if (DB_GetLoadedZoneFlags() & COM_ZONE_FLAG_FRONT_END) return;
  // A request without a name loads nothing; the third field says which zones are to go.
  const ZoneLoadRequest unload = {nullptr, 0, COM_ZONE_UNLOAD_FRONT_END};
  DB_LoadZones(&unload, 1, COM_ZONE_ASYNC);
  if (Com_ZoneAvailable(COM_FRONT_END_ZONE)) {
    const ZoneLoadRequest load = {COM_FRONT_END_ZONE, COM_ZONE_FLAG_FRONT_END, 0};
    DB_LoadZones(&load, 1, COM_ZONE_ASYNC);
  }
  // Only leaves marks behind. Com_UpdateSharedZones acts on them in a later frame, once its own
  // conditions hold.
  Com_RequestSharedZones();
}

void Com_ReloadFrontEndZones() {
  if (!Dvar_GetBoolByHash(COM_DVAR_DEPOT_ENABLED)) return;
  // Both state settings are put back to false before the new request, so they do not describe
  // zones that are about to go.
  Dvar_SetBoolByHash(COM_DVAR_DEPOT_STATE, "", false);
  Dvar_SetBoolByHash(COM_DVAR_LOBBY_ZONE_STATE, "", false);
  // Marked before the unload below is queued; the marks stay until the frame code serves them, so
  // the lobby and depot come back afterwards.
  Com_RequestSharedZones();
  const ZoneLoadRequest unload = {nullptr, 0, COM_ZONE_UNLOAD_DEPOT};
  DB_LoadZones(&unload, 1, COM_ZONE_ASYNC);
}

// ---- init and post-init ----

void Com_CheckDiskCacheResetButtons() {
  static const uint32_t s_buttons[] = {0x20000000, 0x20000001, 0x10000100,
                                       0x10000200, 0x10000040, 0x10008000};
  // Without a connected pad there is nothing to read, and the start goes on.
  if (!Gamepad_IsConnected(0)) return;
  // The whole combination must be held at the same moment: one button below half its travel ends
  // the check.
  for (uint32_t button : s_buttons) {
    if (Gamepad_GetButtonValue(0, button) < COM_DISK_CACHE_BUTTON_PRESSED) return;
  }
  // Both cache instances are emptied before the restart, so the new process starts without the old
  // contents.
  DiskCache_Reset(0);
  DiskCache_Reset(1);
  Sys_RestartProcess();
}

// The main path is the step table, then the start-up lines, then the front end. An error that
// reaches the outer handler here is fatal, since there is no running engine yet to recover to.
void Com_Init(char* commandLine) {
  try {
    ComErrorJumpPoint jumpPoint;
    Com_InitBody(commandLine);
    Com_ExecStartupCommands();
    Com_PostInit();
    // The start got this far: it no longer counts as a failed one.
    DiskCache_ResetStartCounter(false);
    // Comes after the counter's reset, so the restart it may cause is not counted as a failed
    // start.
    Com_CheckDiskCacheResetButtons();
  } catch (const ComErrorJump&) {
    Sys_Error("Error during initialization:\n%s\n", Com_GetErrorText());
  }
}

static void Com_PostInitRendererMedia() {
  // At a normal start the step table has already done this, and the test avoids doing it twice.
  // After an error the media may be gone and are set up again.
  if (!CL_AreRendererMediaReady()) CL_InitRendererMedia();
}

// The menus are reset and the loading map is cleared before the front end starts, in the same
// order as in Com_ReturnToMainMenu.
static void Com_PostInitFrontEnd() {
  UI_ResetAfterError();
  UI_SetLoadingMap("", "");
  CL_StartFrontEnd();
}

// With no menu set and the client disconnected, Com_CheckMainMenuReturn picks the proper one in a
// following frame.
static void Com_PostInitMenu() { UI_SetActiveMenu(0, UIMENU_NONE); }

// Shared by the first start and by recovery after an error, so each step must work with things
// already in place. The step hook applies here as well.
static const ComInitStep s_comPostInitSteps[] = {
    {"CL_InitRendererMedia", Com_PostInitRendererMedia},
    {"Com_LoadFrontEndZones", Com_LoadFrontEndZones},
    {"CL_StartFrontEnd", Com_PostInitFrontEnd},
    {"UI_SetActiveMenu", Com_PostInitMenu},
    {"Sys_InputFrame", Sys_InputFrame},
};

void Com_PostInit() {
  // While a local server is running the game is not returning to the front end, so its zones and
  // menus are left alone.
  if (SV_IsLocalServerRunning()) return;
  try {
    ComErrorJumpPoint jumpPoint;
    Com_RunSteps(s_comPostInitSteps,
                 static_cast<int>(sizeof(s_comPostInitSteps) / sizeof(s_comPostInitSteps[0])));
  } catch (const ComErrorJump&) {
    // Fatal rather than recovered: Com_Frame calls this function after a recovery, so an error
    // here would otherwise lead back to the same place.
    Sys_Error("Failed init after: %s", Com_GetErrorText());
  }
  // Kept apart from the steps above, so an error raised by an event or packet does not end the
  // process.
  try {
    ComErrorJumpPoint jumpPoint;
    Com_EventLoop();
  } catch (const ComErrorJump&) {
    // Handled by the next frame.
  }
}

// ---- shutdown ----

void Com_SyncThreads() {
  // Brings the other threads to rest before data is freed: first the render thread, then the
  // server thread, then the queued worker jobs.
  R_PauseRenderThread();
  if (SV_IsLocalServerRunning()) {
    // The server thread is waited for before its state is switched off, so it is not stopped in
    // the middle of its work.
    SV_WaitForServerThread();
    SV_SetServerThreadState(false);
  }
  // Last, because the threads stopped above may have queued jobs until then.
  R_FinishAllWorkerCmds();
}

// The lighter of the two clean-ups: it empties per-match memory and state but leaves the zones
// loaded, which Com_ShutdownSubsystems unloads.
void Com_ShutdownForRestart() {
  SND_StopAllAndClearVoices();
  Hunk_Reset();
  Scratch_DecommitUnused();
  Stream_Shutdown();
  Com_ClearDisconnectRequested();
  Com_InitDObjs();
  Com_SetTimeScale(1.0f);
  // Equal ends stop both ramps and set the secondary scale too. Com_SetTimeScale alone touches
  // only the main scale, and a slow-motion ramp still running would change it again in the next
  // match.
  Com_SetTimeScaleRamp(1.0f, 1.0f, 0);
}

// Zones are unloaded before the image pack indexes are freed and the streams flushed. Everything
// loaded is gone afterwards, so this belongs to the quit path.
void Com_ShutdownSubsystems() {
  Hunk_Reset();
  Scratch_Clear();
  DB_UnloadAllZones();
  DB_FreeImagePackIndexes();
  Stream_Shutdown();
  R_StreamFlushAll();
}

void Com_ShutdownLocalServer(const char* reason) {
  // The client leaves before the server goes down, so it is not still connected to a server that
  // no longer exists. The reason text goes to the server's shutdown.
  CL_DisconnectLocalClient(0);
  SV_SetServerThreadState(false);
  SV_Shutdown(reason);
  Com_ShutdownForRestart();
}

void Com_ReturnToMainMenu(const char* message) {
  // The other threads must be at rest before the local server and the hunk are taken down below.
  Com_SyncThreads();
  Com_ShutdownLocalServer(message);
  // Media and front-end zones are prepared before the menus and the front end that show them.
  CL_InitRendererMedia();
  Com_LoadFrontEndZones();
  UI_ResetAfterError();
  UI_SetLoadingMap("", "");
  CL_StartFrontEnd();
}

void Com_Shutdown() {
  // The database thread may still read the front end's zones queued when a match was left: it
  // finishes them, and stops, while the render thread runs and before anything it reads into
  // (the client, the server, the renderer, the zones) is taken down.
  if (Sys_IsMainThread()) DB_StopForQuit();
  // Done by the main thread only, and while the render thread still runs.
  if (Sys_IsMainThread()) R_FinishAllWorkerCmds();
  R_PauseRenderThread();
  if (SV_IsLocalServerRunning()) SV_SetServerThreadState(false);
  // Repeated because the render thread may have queued more work before it paused, and the server
  // thread before it stopped.
  R_FinishAllWorkerCmds();
  // With an error pending the rest of the tear-down is skipped; the threads and jobs have been
  // stopped by then.
  if (Com_ErrorIsPending()) return;
  Hunk_ClearTempMemory();
  Hunk_ClearTempMemoryHigh();
  Sys_DestroySplashWindow();
  CL_ShutdownLocalClient(0);
  Live_SignOutController(0);
  CL_ShutdownLocalClient(0);
  CL_ShutdownOnceForAllClients();
  Con_ShutdownChannels();
  // Ends the client's connection and the server through the common path, after the console
  // channels are closed and before the script machine is freed.
  Com_ShutdownLocalServer("EXE_SHUTDOWN");
  Scr_FreeVmState();
  Live_Shutdown();
  // The renderer goes down before the zones do, because the next call unloads the assets it draws
  // from.
  CL_ShutdownRendererForQuit();
  Com_ShutdownSubsystems();
  SND_Shutdown();
  // Closed near the end, after the subsystems and the sound that may still have files open.
  FS_Shutdown();
  ScriptClientData_Shutdown();
}
