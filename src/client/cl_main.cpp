#include "client/cl_main.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <vector>

#include "anim/dobj.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_restart_archive.h"
#include "cgame/cg_server_handlers.h"
#include "client/cl_cgame.h"
#include "client/cl_chat.h"
#include "client/cl_connect.h"
#include "client/cl_controller.h"
#include "client/cl_disconnect.h"
#include "client/cl_gamemsg.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_init.h"
#include "client/cl_input.h"
#include "client/cl_keys.h"
#include "client/cl_scrn.h"
#include "client/cl_local.h"
#include "client/cl_migration.h"
#include "client/cl_online_cmds.h"
#include "client/cl_usercmd.h"
#include "client/cl_userinfo.h"
#include "core/config/cmd_action.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/config/dvar_info.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_console.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "database/db_stream.h"
#include "database/db_thread.h"
#include "database/db_zonelist.h"
#include "database/db_transient_sync.h"
#include "net/net_chan.h"
#include "online/party/party_data.h"
#include "online/party/party_frame.h"
#include "online/party/party_host.h"
#include "online/party/party_join.h"
#include "online/party/party_voice.h"
#include "online/party/voice_chat.h"
#include "online/platform/live_main.h"
#include "online/platform/live_user.h"
#include "online/platform/server_acquire.h"
#include "online/platform/p2p_auth.h"
#include "playerdata/division.h"
#include "playerdata/live_storage_init.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/live_storage_tasks.h"
#include "physics/phys_dobj.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_init.h"
#include "render/backend/r_shader_preupload.h"
#include "render/backend/r_ui3d.h"
#include "render/backend/r_vidmode.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material.h"
#include "platform/vmem.h"
#include "playerdata/customization.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_memory.h"
#include "ui/menus/ui_start.h"

ClientRuntime g_clRuntime;
ClientFlags g_clFlags;
LocalClientStatus g_clLocal[CL_MAX_LOCAL_CLIENTS];
ClientConnection g_clConn[CL_MAX_LOCAL_CLIENTS];
Configstrings g_clConfigstrings[CL_MAX_LOCAL_CLIENTS];
ClientSnapshotState g_clSnap[CL_MAX_LOCAL_CLIENTS];
ClientBaselines g_clBaselines[CL_MAX_LOCAL_CLIENTS];
ClientMatchList g_clMatchList;
ClientMatchData g_clMatchData;

namespace {

constexpr float FLOAT_MAX = 3.4028235e38f;

enum ClDvarType { CLD_BOOL, CLD_FLOAT, CLD_INT, CLD_STRING };

struct ClientDvarRow {
  uint32_t hash;
  ClDvarType type;
  float value;  // bool, int and float defaults
  float min;
  float max;
  const char* text;  // string default
  uint32_t flags;
};

// Registered in this order; the online-game flag goes in after 0xA3C69226.
constexpr ClientDvarRow kClientDvars[] = {
    {0xF89F9273, CLD_BOOL, 0, 0, 0, nullptr, 0},
    {0x544E4843, CLD_BOOL, 1, 0, 0, nullptr, 0},
    {0xF673C9A7, CLD_BOOL, 0, 0, 0, nullptr, 0},
    {0xA3C69226, CLD_BOOL, 0, 0, 0, nullptr, 128},
    {0xE09552A9, CLD_BOOL, 1, 0, 0, nullptr, 0},
    {VOICE_DVAR_ENABLED, CLD_BOOL, 1, 0, 0, nullptr, 513},
    {0x17E45E5C, CLD_BOOL, 1, 0, 0, nullptr, 1},
    {0x9497514D, CLD_BOOL, 1, 0, 0, nullptr, 1},
    {CL_DVAR_TIMEOUT, CLD_FLOAT, 20, 0, 3600, nullptr, 0},
    {CL_DVAR_CONNECT_TIMEOUT, CLD_FLOAT, 120, 0, 3600, nullptr, 0},
    {CL_DVAR_CONNECT_TRIES, CLD_INT, 25, 0, 1200, nullptr, 0},
    {0x7CD88178, CLD_INT, 1, 0, 1, nullptr, 0},
    {0x1C667E1C, CLD_FLOAT, 40, 0, 3600, nullptr, 0},
    {0xED8ABFD3, CLD_FLOAT, 140, -FLOAT_MAX, FLOAT_MAX, nullptr, 1},
    {0x60C080AA, CLD_FLOAT, 140, -FLOAT_MAX, FLOAT_MAX, nullptr, 1},
    {0x36848F92, CLD_FLOAT, 1.5f, 0, FLOAT_MAX, nullptr, 0},
    {0x106AD2E2, CLD_FLOAT, 0.05f, 0.01f, FLOAT_MAX, nullptr, 0},
    {0xAF2D07A4, CLD_INT, 30, 15, 100, nullptr, 0},
    {0x3E71F912, CLD_INT, 8, 0, 16, nullptr, 0},
    {0xE8241C5A, CLD_INT, 2, 0, 5, nullptr, 1},
    {0xBC3E3CAE, CLD_FLOAT, 5, 0.01f, 100, nullptr, 1},
    {0x064A1942, CLD_FLOAT, 0, 0, 100, nullptr, 1},
    {0xD722A9F0, CLD_BOOL, 1, 0, 0, nullptr, 1},
    {0x3427A7B3, CLD_BOOL, 0, 0, 0, nullptr, 0},
    {0x905EA57E, CLD_BOOL, 1, 0, 0, nullptr, 1},
    {0x98498A74, CLD_INT, 750, 0, 3600, nullptr, 0},
    {0xFFAB0A96, CLD_BOOL, 0, 0, 0, nullptr, 0},
    {0x226A6F8F, CLD_FLOAT, 0.022f, -1, 1, nullptr, 1},
    {0x2BEBA78E, CLD_FLOAT, 0.022f, -1, 1, nullptr, 1},
    {0xCAFB8AA2, CLD_FLOAT, 0.25f, -1, 1, nullptr, 1},
    {0x4E6A8832, CLD_FLOAT, 0.25f, -1, 1, nullptr, 1},
    {0x9B8E6AB9, CLD_BOOL, 0, 0, 0, nullptr, 1},
    {0x4E41C464, CLD_STRING, 0, 0, 0, "", 8192},
    {0x2FFF4636, CLD_BOOL, 0, 0, 0, nullptr, 0},
    {CL_DVAR_ACTIVE_MIRROR, CLD_BOOL, 0, 0, 0, nullptr, 0x12000},
    {0x4459F337, CLD_INT, 800, 20, 2000, nullptr, 1},
    {0x10BCF89C, CLD_BOOL, 0, 0, 0, nullptr, 0},
    {0xCE3A6324, CLD_STRING, 0, 0, 0, "Unknown Soldier", 512},
    {0xB5C49919, CLD_INT, 25000, 1000, 2147483647.0f, nullptr, 513},
    {0x100A5EE4, CLD_STRING, 0, 0, 0, "", 512},
    {0x531EF9AC, CLD_BOOL, 1, 0, 0, nullptr, 1},
    {0x787077E1, CLD_STRING, 0, 0, 0, "", 0},
    {0x9F769F80, CLD_BOOL, 0, 0, 0, nullptr, 0},
};

void CL_RegisterDvarRow(const ClientDvarRow& row) {
  switch (row.type) {
    case CLD_BOOL: Dvar_RegisterBool(row.hash, "", row.value != 0, row.flags); break;
    case CLD_FLOAT: Dvar_RegisterFloat(row.hash, "", row.value, row.min, row.max, row.flags); break;
    case CLD_INT:
      Dvar_RegisterInt(row.hash, "", static_cast<int>(row.value), static_cast<int>(row.min),
                       row.max >= 2147483647.0f ? 0x7FFFFFFF : static_cast<int>(row.max), row.flags);
      break;
    case CLD_STRING: Dvar_RegisterString(row.hash, "", row.text, row.flags); break;
  }
}

// The server-command twins of the console markers.
void CL_VidRestart_f() { CL_VidRestart(); }
void CL_VidReconfig_f() { CL_RequestVideoReconfig(); }
void CL_VidResize_f() { CL_RequestVideoResize(); }
void CL_Disconnect_f() { CL_Disconnect(0, 0); }
void CL_Ignore_f() {}
void CL_Connect_f() {
  if (Cmd_Argc() > 1) CL_ConnectToAddress(Cmd_GetArg(1));
}
CmdFunction s_clConnectCommand;

// The movement and fire commands typed on the console (or read from an input script) run the
// bound command of that name, as a key of their own bound to it would: "+name" presses,
// "-name" releases.
constexpr int CL_CONSOLE_BUTTON_KEY = 0xC0DE;
struct ConsoleButton {
  const char* press;
  const char* release;
  CmdFunction pressCommand;
  CmdFunction releaseCommand;
};
ConsoleButton s_clConsoleButtons[] = {
    {"+forward", "-forward", {}, {}}, {"+back", "-back", {}, {}},     {"+moveleft", "-moveleft", {}, {}},
    {"+moveright", "-moveright", {}, {}}, {"+attack", "-attack", {}, {}},     {"+activate", "-activate", {}, {}},
};
void CL_ConsoleButton_f() {
  const char* name = Cmd_GetArg(0);
  CL_ExecuteBinding(0, Cmd_FindActionCommand(name), CL_CONSOLE_BUTTON_KEY, name[0] == '-');
}

struct ClientCommand {
  const char* name;
  CmdHandler serverHandler;  // null: a console command only
  CmdFunction console;
  CmdFunction server;
};

ClientCommand s_clCommands[] = {
    {"vid_restart", CL_VidRestart_f, {}, {}}, {"vid_reconfig", CL_VidReconfig_f, {}, {}},
    {"vid_resize", CL_VidResize_f, {}, {}},   {"vid_sync", CL_Ignore_f, {}, {}},
    {"snd_restart", CL_VidRestart_f, {}, {}}, {"disconnect", CL_Disconnect_f, {}, {}},
};

const char* const kSplitScreenCommands[] = {"incnosplitscreencontrol", "decnosplitscreencontrol",
                                            "forcenosplitscreencontrol", "forcesplitscreencontrol"};
CmdFunction s_clSplitScreen[4];

const char* const kRemovedAtShutdown[] = {"cmd",       "vid_restart", "snd_restart", "disconnect",
                                          "record",    "demo",        "autocinematic", "cinematic",
                                          "stoprecord", "connect",    "startSingleplayer", "closemenu"};

// Per-frame skeleton memory: two halves, one per frame parity.
alignas(16) uint8_t s_clSkeletonArea[CL_SKELETON_AREA_SIZE];
std::atomic<uint32_t> s_clSkeletonUsed;
uint32_t s_clSkeletonStamp;
uint8_t* s_clSkeletonHalf = s_clSkeletonArea;

std::atomic<bool> s_clErrorPopupRequest;

}  // namespace

// Time

int CL_ComputeClientMsec(int now) {
  const int elapsed = now - g_clRuntime.lastFrameTime;
  g_clRuntime.lastFrameTime = now;
  if (elapsed == 0) return 1;
  return elapsed < CL_FRAME_MSEC_CAP ? elapsed : CL_FRAME_MSEC_CAP;
}

int CL_GetRealTime() { return g_clRuntime.realtime; }

// Records

void CL_ClearSnapshotState(ClientSnapshotState* state) {
  memset(state, 0, sizeof(*state));
  state->snapshotCount = CL_PACKET_BACKUP;
  state->snapshotMask = CL_PACKET_MASK;
  state->entityCapacity = CL_MAX_PARSE_ENTITIES;
  state->clientCapacity = CL_MAX_PARSE_CLIENTS;
  state->agentCapacity = CL_MAX_PARSE_AGENTS;
  state->omnvarCapacity = CL_MAX_PARSE_OMNVARS;
  state->sideBlockCapacity = CL_SIDE_BLOCK_RING;
  const int localClient = static_cast<int>(state - g_clSnap);
  if (localClient >= 0 && localClient < CL_MAX_LOCAL_CLIENTS) {
    memset(&g_clBaselines[localClient], 0, sizeof(g_clBaselines[localClient]));
    // The last server's clock goes with its snapshots: kept, it would date every command of a
    // server whose clock is behind in that server's future. The client game's life stays.
    ClientGameTime* t = &g_clCGameTime[localClient];
    t->serverTime = 0;
    t->oldServerTime = 0;
    t->serverTimeDelta = 0;
    t->extrapolatedSnapshot = 0;
    t->previousSnapshotServerTime = 0;
    t->snapshotIntervalCount = 0;
    t->snapshotIntervalSum = 0;
    t->snapshotIntervalSamples = 0;
  }
}

void CL_ClearState(int localClient) { CL_ClearSnapshotState(&g_clSnap[localClient]); }

// Start-up

void CL_InitClient() {
  srand(static_cast<unsigned>(time(nullptr)));
  for (const ClientDvarRow& row : kClientDvars) CL_RegisterDvarRow(row);
  Dvar_SetUserInfoBuilder(CL_AddUserInfo);
  for (ClientCommand& command : s_clCommands) {
    Cmd_AddCommand(command.name, Cmd_ServerMarker, &command.console);
    Cmd_AddServerCommand(command.name, command.serverHandler, &command.server);
  }
  for (int i = 0; i < 4; i++) Cmd_AddCommand(kSplitScreenCommands[i], CL_Ignore_f, &s_clSplitScreen[i]);
  Cmd_AddCommand("connect", CL_Connect_f, &s_clConnectCommand);
  for (ConsoleButton& b : s_clConsoleButtons) {
    Cmd_AddCommand(b.press, CL_ConsoleButton_f, &b.pressCommand);
    Cmd_AddCommand(b.release, CL_ConsoleButton_f, &b.releaseCommand);
  }
  CL_RegisterOnlineCommands();
  ServerAcquire_Init();
  CL_ResetMemberPings();
  GamerProfile_RegisterDvars();
  GamerProfile_RegisterCommands();
  CL_RegisterChatCommands();
  CL_RegisterCinematicCommands();
  CG_RegisterDvars();
  g_clFlags.screenUpdateEnabled = 1;
  for (int i = 0; i < CL_MAX_LOCAL_CLIENTS; i++) CL_ClearSnapshotState(&g_clSnap[i]);
  // After the configuration files: the profile's settings files are read over the defaults.
  GamerProfile_Init();
  GamerProfile_Load(0);
  CL_InitVoice();
}

void CL_InitLocalClient(int localClient) {
  CL_ClearState(localClient);
  memset(&g_clInput[localClient], 0, sizeof(g_clInput[localClient]));
  g_clInput[localClient].cgSensitivity = 1.0f;
  LocalClientStatus* status = &g_clLocal[localClient];
  status->connectionState = CA_DISCONNECTED;
  status->active = 1;
  CmdBuf_Execute(localClient, CL_GetLocalClientControllerIndex(localClient));
  status->initialised = 1;
}

bool CL_AnyLocalClientInitialised() { return g_clLocal[0].initialised != 0; }

// Frames

void CL_RunClientFrame(int msec, float seconds) {
  if (!g_clRuntime.onlineFramePassed) {
    g_clRuntime.onlineFramePassed = 1;
  } else {
    Live_Frame(msec);
    ServerAcquire_Frame();
    P2PAuth_Frame(msec);
    Division_CheckSeason(CL_GetLocalClientControllerIndex(0));
  }
  // The renderer's frame synchronisation, unless the client game or the loading step ran it.
  if (!g_clRuntime.rendererSynced) R_WaitForBackEnd(nullptr);
  g_clRuntime.realtime += msec;
  g_clRuntime.frameMsec = msec;
  g_clRuntime.frameSeconds = seconds;
  g_clRuntime.rendererSynced = 0;
  g_clRuntime.mouseUpdated = 0;
  g_clRuntime.clientMsec = CL_ComputeClientMsec(g_clRuntime.realtime);
  g_clInput[0].frameTime = static_cast<uint32_t>(Com_GetFrameTime());
  // The model instances' physics parts step on their own clock, one frame at a time.
  DObjPhysics_AdvanceClock(msec);
  // The streaming job queued by the last screen update is collected; with none, the stream
  // step is woken (no render thread wakes it once a frame yet). The material links of the
  // last frame were applied when the job was queued.
  DB_StreamEndFrame(true);
  DB_StreamClearLinks();
  LUI_QueueGarbageCollection();
}

void CL_RequestErrorPopup() { s_clErrorPopupRequest.store(true); }

void CL_RunLocalClientFrame(int localClient) {
  if (!CL_IsPrimaryLocalClient(localClient)) return;
  s_clErrorPopupRequest.exchange(false);
  LocalClientStatus* status = &g_clLocal[localClient];
  if (status->initialised) CL_MigrationFrame(localClient);
  if (!status->initialised || status->migrationMode == 2) return;
  const int startState = status->connectionState;
  CL_SendChangedUserinfo(localClient);
  CL_RunQueuedLobbyStarts(startState);
  DB_TransientSyncFrame(localClient);
  CL_CheckForResend(localClient);
  CL_CheckTimeouts(localClient);
  Dvar* active = Dvar_FindByHash(CL_DVAR_ACTIVE_MIRROR);
  const bool isActive = status->connectionState == CA_ACTIVE;
  if (active && Dvar_GetBool(active) != isActive) Dvar_SetBool(active, isActive);
  if (CL_HasKeyFocus(localClient, CL_FOCUS_MENUS | CL_FOCUS_LUI)) {
    CL_GamepadRepeatHeld(localClient, CL_GetLocalClientControllerIndex(localClient));
  }
  // The level is loaded with the game state: the client game starts at once.
  if (status->connectionState == CA_LOADING && g_clFlags.mapMediaLoaded) CL_StartClientGame(localClient);
  CL_SetCGameTime(localClient);
  if (CL_IsCGameRunning(localClient) && status->connectionState >= CA_SENDINGSTATS) CG_UpdateSplashes(localClient);
  if (startState >= CA_CONNECTED && startState <= CA_PRIMED) {
    CL_StoreNewUserCmd(localClient);
    CL_SendPacketIfDue(localClient);
  }
  Voice_Frame(localClient);
}

// The renderer's window parameters (its display size, square pixels) place the screen.
void CL_RefreshScreenPlacement() {
  const GfxVidConfig* vid = R_GetVidConfig();
  g_clRuntime.screenWidth = static_cast<int32_t>(vid->displayWidth);
  g_clRuntime.screenHeight = static_cast<int32_t>(vid->displayHeight);
  g_clRuntime.aspectFactor = 1.0f;
  CL_RebuildScreenMappings();
}

void CL_RequestVideoReconfig() { g_clFlags.vidReconfigPending = 1; }
void CL_RequestVideoResize() { g_clFlags.vidResizePending = 1; }
bool CL_IsVideoChangePending() { return g_clFlags.vidReconfigPending || g_clFlags.vidResizePending; }

void CL_ApplyVideoReconfig() {
  CL_ReleaseAllKeys(0);
  R_Reconfigure(&g_clRuntime.vidConfig);
}

void CL_ApplyVideoResize() { R_Resize(&g_clRuntime.vidConfig); }

int CL_ApplyPendingVideoChange() {
  // A reconfigure covers a resize asked for in the same frame.
  int applied = 0;
  if (g_clFlags.vidReconfigPending) {
    CL_ApplyVideoReconfig();
    applied = 2;
  } else if (g_clFlags.vidResizePending) {
    CL_ApplyVideoResize();
    applied = 1;
  }
  g_clFlags.vidReconfigPending = 0;
  g_clFlags.vidResizePending = 0;
  if (applied) {
    CL_RefreshScreenPlacement();
    LUI_SetupRoots();
  }
  return applied;
}

// A map's zones hold the GPU objects of its assets and cannot be unloaded while its server's
// scripts hold their files: with a map loaded the renderer restarts or ends on the same device.
static bool CL_CanEndRendererWhole() { return !DB_AnyZoneLoadedWithFlags(DB_ZONE_FLAG_MAP); }

// The client game's state is written into a region this large and kept in a block of exactly
// the written size while the renderer restarts.
constexpr uint64_t CL_RESTART_ARCHIVE_SIZE = 0xA00000;

static std::vector<uint8_t> CL_ArchiveClientGameState(int localClient) {
  std::vector<uint8_t> kept;
  if (!CL_IsCGameRunning(localClient)) return kept;
  auto* region = static_cast<uint8_t*>(Plat_VirtualReserve(CL_RESTART_ARCHIVE_SIZE));
  if (!region || !Plat_VirtualCommit(region, CL_RESTART_ARCHIVE_SIZE)) {
    if (region) Plat_VirtualRelease(region, CL_RESTART_ARCHIVE_SIZE);
    Sys_Print("vid_restart: no memory for the client game's state; it restarts as it is\n");
    return kept;
  }
  MemFile file;
  MemFile_InitForWriting(&file, CL_RESTART_ARCHIVE_SIZE, region, false, false);
  CG_ArchiveStateForRestart(localClient, &file);
  MemFile_StartSegment(&file, -1, MEMFILE_CODING_RAW);
  if (file.failed)
    Sys_Print("vid_restart: the client game's state is larger than 10 MiB; it restarts as it is\n");
  else
    kept.assign(region, region + file.size);
  Plat_VirtualRelease(region, CL_RESTART_ARCHIVE_SIZE);
  return kept;
}

static void CL_RestoreClientGameState(int localClient, std::vector<uint8_t>* kept) {
  if (!kept->empty() && CL_IsCGameRunning(localClient)) {
    MemFile file;
    MemFile_InitForReading(&file, kept->size(), kept->data(), false);
    CG_ArchiveStateForRestart(localClient, &file);
    MemFile_BeginSegmentRead(&file, -1);
  }
  std::vector<uint8_t>().swap(*kept);
}

void CL_VidRestart() {
  if (g_clFlags.localServerRunning) CL_KillLocalServer(1);
  g_clFlags.rendererRestartPending = 0;
  const int state = g_clLocal[0].connectionState;
  std::vector<uint8_t> archived = CL_ArchiveClientGameState(0);
  g_clFlags.loadZoneRequested = 0;
  g_clFlags.mapMediaLoaded = 0;
  CL_ShutdownClientMedia();
  // A zone still being read and the stream steps write into the renderer's images and device:
  // they end first, while the render thread runs, and streaming waits for the new renderer (also
  // when an error unwinds the restart).
  struct StreamingStop {
    bool stopped = DB_StopForRendererRestart();
    ~StreamingStop() { DB_ResumeAfterRendererRestart(stopped); }
  } streaming;
  R_PauseRenderThread();
  CL_ShutdownRendererMedia();
  // The renderer goes whole, device and window, and comes back as at the start.
  const bool whole = CL_CanEndRendererWhole();
  R_Shutdown(whole, 0);
  CL_SendVideoRestartCommand();
  Dvar_SetIntByHash(CL_DVAR_PAUSE, "", 0);
  if (whole) CL_StartRenderer();
  CL_InitRendererMedia();
  g_clRuntime.rendererStarted = 1;
  CL_StartMediaIfReady();
  // The restart read the zones again: the player-data sections take their definitions anew.
  LiveStorage_InitSections();
  // The server took "vdr" as a data reset and drops a player whose checksums do not follow. A
  // player still loading sends them when its load ends.
  if (state >= CA_PRIMED) CL_SendAssetChecksums(0);
  // Another restart asked for meanwhile: the player data is read again.
  if (g_clFlags.rendererRestartPending) LiveStorage_StartStatsRead(0);
  CL_RestoreClientGameState(0, &archived);
}

// The zone whose scripts the front end's UI runs.
static constexpr char CL_FRONT_END_ZONE[] = "ui_mp";

void CL_StartMediaIfReady() {
  if (!CL_AnyLocalClientInitialised()) return;
  // In a game the UI's scripts come from the level's zones; where they carry none there is no
  // UI to start (its start would end the process). A UI the front end started outlives the
  // media's shutdown, but not the front-end zone the restart loaded again: the flag alone does
  // not say whether it runs.
  if ((!g_clRuntime.uiStarted || !LUI_IsRunning()) && LUI_FindLuaFile(LUI_MAIN_FILE)) CL_StartUI();
  g_clRuntime.mediaStarted = 1;
}

void CL_ShutdownClientMedia() {
  if (!g_clRuntime.mediaStarted) return;
  CL_ShutdownUI();
  g_clRuntime.mediaStarted = 0;
}

void CL_StartFrontEnd() {
  if (!CL_AnyLocalClientInitialised()) return;
  // The UI starts from the front-end zone's scripts once that zone is read (after an error its
  // load was only just asked for); a game folder without it has no UI to start. The map's zones
  // took the front end's UI down with them: the flag alone does not say whether it runs.
  if ((!g_clRuntime.uiStarted || !LUI_IsRunning()) && DB_IsZoneLoaded(CL_FRONT_END_ZONE, 1)) CL_StartUI();
  Kit_LoadMapTables();
}

// Shutdown

void CL_ShutdownLocalClient(int localClient) {
  if (g_clFlags.localShutdownGuard) {
    Sys_Print("recursive shutdown\n");
    return;
  }
  g_clFlags.localShutdownGuard = 1;
  CL_DisconnectLocalClient(localClient);
  g_clFlags.localShutdownGuard = 0;
  g_clLocal[localClient].initialised = 0;
}

void CL_ShutdownOnceForAllClients() {
  if (g_clFlags.allShutdownGuard) {
    Sys_Print("recursive CL_ShutdownOnceForAllClients\n");
    return;
  }
  g_clFlags.allShutdownGuard = 1;
  CL_ShutdownClientMedia();
  CL_ShutdownVoice();
  for (const char* name : kRemovedAtShutdown) Cmd_RemoveCommand(name);
  memset(&g_clRuntime, 0, sizeof(g_clRuntime));
  g_clFlags.allShutdownGuard = 0;
}

void CL_ShutdownRendererForQuit() {
  R_PauseRenderThread();
  CL_ShutdownRendererMedia();
  R_Shutdown(CL_CanEndRendererWhole(), 0);
}

void CL_KillLocalServer(int copyPartySize) {
  if (copyPartySize) {
    const Dvar* partySize = Dvar_FindByHash(0xC8332E96);
    if (partySize) Dvar_SetIntByHash(CL_DVAR_MAX_CLIENTS, "", Dvar_GetInt(partySize));
  }
  if (g_clFlags.killSkip) {
    g_clFlags.killSkip = 0;
    return;
  }
  g_clFlags.localServerRestart = 0;
  if (!g_clFlags.localServerRunning) return;
  // The menus' return ends the server of this process; with none running there is nothing to
  // return from.
  if (Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING)) Com_ReturnToMainMenu("EXE_SERVERKILLED");
  g_clFlags.localServerRunning = 0;
  for (uint32_t hash : {0xBE8267BDu, 0x9AF8E1F4u, 0xB60CB531u, 0x0F2A5E83u, 0xB8382E36u, 0x096C90F4u}) {
    if (Dvar_FindByHash(hash)) Dvar_SetBoolByHash(hash, "", false);
  }
  if (Dvar_FindByHash(0x976E9E96)) Dvar_SetIntByHash(0x976E9E96, "", 16);
}

void CL_SetLocalServerRunning(bool running) { g_clFlags.localServerRunning = running ? 1 : 0; }
bool CL_IsLocalServerRunning() { return g_clFlags.localServerRunning != 0; }

// Skeleton memory

void CL_SkeletonFrameBegin() {
  if (++s_clSkeletonStamp == 0) s_clSkeletonStamp = 1;
  s_clSkeletonHalf = s_clSkeletonArea + (s_clSkeletonStamp & 1) * CL_SKELETON_HALF_SIZE;
  s_clSkeletonUsed.store(0);
}

void* CL_AllocSkeletonMemory(int size) {
  const uint32_t rounded = (static_cast<uint32_t>(size) + 15u) & ~15u;
  const uint32_t old = s_clSkeletonUsed.fetch_add(rounded);
  if (old + rounded > CL_SKELETON_HALF_LIMIT) return nullptr;
  return s_clSkeletonHalf + old;
}

uint32_t CL_GetSkeletonFrameStamp() { return s_clSkeletonStamp; }

bool CL_GetSkeletonMatrices(DObj* obj, const uint32_t* partMask, DObjAnimMat** out) {
  DObjSkelState* skel = &obj->skel;
  if (skel->timeStamp != s_clSkeletonStamp || !skel->mat) {
    void* memory = CL_AllocSkeletonMemory(static_cast<int>(obj->numBones * sizeof(DObjAnimMat)));
    if (!memory) Com_Error(ERR_FATAL, "TOO MANY ANIMATED BONES - check if the total game bone count can be reduced");
    memset(skel, 0, sizeof(*skel));
    skel->mat = static_cast<DObjAnimMat*>(memory);
    skel->timeStamp = s_clSkeletonStamp;
    *out = skel->mat;
    return false;
  }
  *out = skel->mat;
  for (int i = 0; i < 8; i++) {
    if (partMask[i] & ~skel->calculatedBones[i]) return false;
  }
  return true;
}

// Accessors

bool CL_IsActive() { return g_clLocal[0].connectionState == CA_ACTIVE; }
bool CL_IsActiveOnRemoteServer() { return !g_clFlags.localServerRunning && CL_IsActive(); }
bool CL_IsConnectedToRemoteServer() {
  return !g_clFlags.localServerRunning && g_clLocal[0].connectionState >= CA_CONNECTED;
}
bool CL_IsClientNumLocal(int clientNum) {
  return g_clLocal[0].connectionState >= CA_PRIMED && static_cast<int>(g_clConn[0].clientNum) == clientNum;
}
bool CL_IsInputAllowed() { return Dvar_GetBoolByHash(0xE09552A9) || !(g_clLocal[0].keyFocus & 16u); }
bool CL_IsUIFocused() { return (g_clLocal[0].keyFocus & 16u) != 0; }
bool CL_IsWaitingForServerLoad() { return g_clFlags.waitingForServerLoad != 0; }
// The client game's frame waits while a local map start or a reconnect is on its way.
bool CL_IsMapLoadPending() { return CL_IsWaitingForServerLoad(); }
bool CL_IsMapMediaLoaded() { return g_clFlags.mapMediaLoaded != 0; }
int CL_GetConnectionState(int localClient) { return g_clLocal[localClient].connectionState; }
int CL_GetServerId(int localClient) { return g_clConfigstrings[localClient].serverId; }

// Renderer and media

namespace {

bool s_clSoundRunning;
bool s_clStoragePumped;
bool s_clRumbleRunning;
char s_clLoadZone[64 + 8];

}  // namespace

void CL_StartRenderer() {
  static const char* const kZones[4] = {"code_post_gfx_mp", "ui_mp", "common_mp", "common_core_mp"};
  GfxConfiguration config = {};
  config.frontEndA = 1;
  config.modelLightingCapacity = 1;
  config.entityCount = 2048;
  config.entnumNone = 2047;
  config.entnumWorld = 2046;
  config.frontEndB = 20;
  config.frontEndC = 94;
  for (int i = 0; i < 4; i++) config.zoneNames[i] = kZones[i];
  config.fullscreenDefault = 1;
  config.fullscreenFlags = 1;  // archived
  R_SetConfiguration(&config);
  Dvar_SetIntByHash(CL_DVAR_PAUSE, "", 0);
}

void CL_InitRendererMedia() {
  g_clRuntime.rendererStarted = 1;
  R_Init(&g_clRuntime.vidConfig);
  CL_RefreshScreenPlacement();
  LUI_SetupRoots();
  static const char* const kMaterials[CL_CONSOLE_MATERIAL_COUNT] = {"white", "console", "loading_animation"};
  for (int i = 0; i < CL_CONSOLE_MATERIAL_COUNT; i++) {
    g_clRuntime.consoleMaterials[i] = R_RegisterMaterial(kMaterials[i], 3);
  }
  g_clRuntime.consoleFonts[0] = R_RegisterFont("fonts/fira_mono_regular.ttf", 18);
  g_clRuntime.consoleFonts[1] = R_RegisterFont("fonts/fira_mono_regular.ttf", 12);
  g_clRuntime.consoleFonts[2] = R_RegisterFont("fonts/fira_mono_bold.ttf", 24);
  g_clRuntime.consoleBottom = g_clRuntime.screenHeight - 48;
  CL_UpdateGameMessageLayout(CL_GetViewScreenMapping(0));
  UI_Init(0);
}

// The virtual 480-line screen's vertical scale, from the parameters the renderer started with.
float CL_GetScreenScale() { return static_cast<float>(g_clRuntime.vidConfig.displayHeight) / 480.0f; }

void CL_ShutdownRendererMedia() { g_clRuntime.rendererStarted = 0; }

bool CL_AreRendererMediaReady() { return g_clRuntime.rendererStarted != 0; }

void CL_ShutdownRendererAndMedia(int keepDevice) {
  R_PauseRenderThread();
  CL_ShutdownClientMedia();
  if (!g_clRuntime.rendererStarted) return;
  CL_ShutdownRendererMedia();
  R_Shutdown(false, keepDevice);
}

bool CL_StartUI() {
  R_InitUI3DWindows(R_UI3D_TEXTURE_WIDTH, R_UI3D_TEXTURE_HEIGHT);
  LUI_Init(CL_IsNotInGame());
  g_clRuntime.uiStarted = 1;
  return true;
}

bool CL_ShutdownUI() {
  if (!g_clRuntime.uiStarted) return false;
  LUI_Shutdown();
  g_clLocal[0].keyFocus &= ~(16u | 64u);
  R_ShutdownUI3DWindows();
  g_clRuntime.uiStarted = 0;
  return true;
}

void CL_LoadMapLoadZone(const char* mapName) {
  char map[64];
  I_strncpy(map, mapName, sizeof(map));
  snprintf(s_clLoadZone, sizeof(s_clLoadZone), "%s_load", map);
  g_clFlags.loadZoneRequested = 1;
}

const char* CL_GetRequestedLoadZone() { return s_clLoadZone; }

void CL_LoadMapMedia(const char* mapName) {
  CL_ShutdownRendererAndMedia(1);
  R_ShaderUpload_StartMapLoad(mapName);
  CL_InitRendererMedia();
  if (CL_AnyLocalClientInitialised()) CL_StartMediaIfReady();
}

void CL_KillLocalServerForRecovery() {
  if (g_clFlags.localServerRunning) CL_KillLocalServer(1);
  if (Dvar_GetBoolByHash(0xA0C4C40D)) g_clFlags.localServerRestart = 1;
}

// Both run the sound system's deferred work under the sound lock, once at a time.
void CL_SoundStopPendingLocked() {
  if (s_clSoundRunning) return;
  Sys_EnterCriticalSection(CRITSECT_SOUND_MIX);
  s_clSoundRunning = true;
  s_clSoundRunning = false;
  Sys_LeaveCriticalSection(CRITSECT_SOUND_MIX);
}

void CL_SoundUpdateLocked(int) {
  if (s_clSoundRunning) return;
  Sys_EnterCriticalSection(CRITSECT_SOUND_MIX);
  s_clSoundRunning = true;
  CL_SoundFrame(0);
  s_clSoundRunning = false;
  Sys_LeaveCriticalSection(CRITSECT_SOUND_MIX);
}

void CL_PumpStorageBeforeMapLoad() { s_clStoragePumped = true; }
void CL_ResetStoragePump() { s_clStoragePumped = false; }

void CL_SyncRendererFrame(int) {
  g_clRuntime.rendererSynced = 1;
  R_WaitForBackEnd(nullptr);
}

void CL_UpdateRumble() {
  s_clRumbleRunning = g_clLocal[0].connectionState == CA_ACTIVE && Dvar_GetIntByHash(CL_DVAR_PAUSE) == 0;
}

bool CL_IsRumbleRunning() { return s_clRumbleRunning; }

void CL_OnControllerRestored(int controller) {
  if (!CL_IsControllerActive(controller)) return;
}

void CL_OnControllerLost(int controller) {
  if (!CL_IsControllerActive(controller)) return;
  CL_ReleaseAllKeys(0);
}

void CL_NotifyPlayerJoined(int) {}

const char* CL_GetInfoConfigstring() { return CL_GetConfigstring(0, 1191); }

uint64_t CL_GetControllerXuid(int controller) { return Live_GetXuid(controller); }
