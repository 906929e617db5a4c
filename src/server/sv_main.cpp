#include "server/sv_main.h"

#include <atomic>
#include <cstring>

#include "ai/agent_frame.h"
#include "ai/sv_bot.h"
#include "bgame/bg_match.h"
#include "bgame/weapons/bg_weapon_models.h"
#include "bgame/weapons/bg_weapons.h"
#include "client/cl_init.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/config/dvar_info.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "database/db_server_stream.h"
#include "database/db_thread.h"
#include "game/g_client.h"
#include "online/party/party_lobby.h"
#include "render/frontend/r_workers.h"
#include "server/server.h"
#include "server/sv_configstring.h"
#include "server/sv_configvalue.h"
#include "server/sv_drop.h"
#include "server/sv_game.h"
#include "server/sv_init.h"
#include "server/sv_migration.h"
#include "server/sv_snapshot.h"
#include "server/sv_spawn.h"

// Counters of the snapshot stores end the server before they wrap.
constexpr int32_t SV_RESTART_TIME_LIMIT = 0x70000001;
constexpr int32_t SV_COUNTER_LIMIT = 0x7FFFFFFE;

struct ServerThreadGlobals {
  bool created;
  // Set by the frame when it released ticks, cleared by the wait; read by both threads.
  std::atomic<uint32_t> framePending;
  // The server thread's own.
  uint32_t tookTurn;
  int32_t turnDeadline;
  std::atomic<uint32_t> inWork;
};

static ServerThreadGlobals s_svThread;

// The main thread sets the run flag while the server thread may be reading it.
static void SV_StoreRunFlag(uint8_t value) { __atomic_store_n(&g_sv.runFlag, value, __ATOMIC_RELEASE); }

static void SV_SetFramePending(bool pending) {
  s_svThread.framePending.store(pending ? 1 : 0);
  Sys_MarkServerTickPending(pending);
}

bool SV_IsInServerWork() { return s_svThread.inWork.load() != 0; }

void SV_RequestKill(const char* reason) {
  if (!Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING)) return;
  g_sv.killRequested = 1;
  g_sv.killReason = reason;
}

void SV_BeginLocalServer() { CL_SetLocalServerRunning(true); }
void SV_EndLocalServer() { CL_SetLocalServerRunning(false); }

void SV_CheckRestartCounters() {
  if (g_svs.time >= SV_RESTART_TIME_LIMIT) Com_Error(ERR_DROP, "EXE_SERVERRESTARTTIMEWRAP");
  const struct {
    const char* name;
    bool wraps;
  } counters[] = {
      {"numSnapshotEntities", g_svs.nextSnapshotEntities >= SV_COUNTER_LIMIT - g_svs.numSnapshotEntities},
      {"nextCachedSnapshotEntities", g_svs.nextCachedSnapshotEntities >= 0x7FFFD5CE},
      {"nextCachedSnapshotClients", g_svs.nextCachedSnapshotClients >= 0x7FFFFEBA},
      {"nextArchivedSnapshotFrames", g_svs.nextArchivedSnapshotFrames >= 0x7FFFFB4E},
      {"nextCachedSnapshotFrames", g_svs.nextCachedSnapshotFrames >= 0x7FFFFDFE},
      {"numSnapshotClients", g_svs.nextSnapshotClients >= SV_COUNTER_LIMIT - g_svs.numSnapshotClients},
      {"numSnapshotAgents", g_svs.nextSnapshotAgents >= SV_COUNTER_LIMIT - g_svs.numSnapshotAgents},
      {"scriptableSnapshots.snapNextIndex",
       g_svs.nextSnapshotScriptables >= static_cast<uint32_t>(SV_COUNTER_LIMIT - g_svs.numSnapshotScriptables)},
      {"scriptableSnapshots.cachedSnapNextIndex", g_svs.nextCachedSnapshotScriptables >= 0x7FFFFFEC},
  };
  for (const auto& counter : counters) {
    if (counter.wraps) Com_Error(ERR_DROP, "EXE_SERVERRESTARTMISC\x1f%s", counter.name);
  }
}

// The frame

static void SV_CarryOutKill() {
  const char* reason = g_sv.killReason;
  if (SV_IsMigrationInProgress() && !(SV_MigrationFlags() & SV_MIGRATION_FLAG_REQUESTED)) {
    Com_SyncThreads();
    SV_SetServerThreadState(false);
    CL_ShutdownRendererMedia();
    SV_Shutdown(reason);
    Com_ShutdownForRestart();
    CL_InitRendererMedia();
    CL_StartFrontEnd();
  } else {
    Com_ReturnToMainMenu(reason && reason[0] ? reason : "EXE_SERVERKILLED");
  }
  g_sv.killRequested = 0;
  g_sv.killReason = nullptr;
}

// True when the pause holds the server where it is.
static bool SV_CheckPause() {
  if (!Dvar_GetIntByHash(SV_DVAR_PAUSE)) return false;
  int present = 0;
  for (int i = 0; i < g_svs.clientCount; i++) {
    if (g_svs.clients[i].state >= CS_CONNECTED) present++;
  }
  if (present >= 2) {
    Dvar_SetIntByHash(SV_DVAR_PAUSE_ACK, "", 0);
    return false;
  }
  Dvar_SetIntByHash(SV_DVAR_PAUSE_ACK, "", 1);
  SV_WaitForServerThread();
  Com_UnwindIfErrorPending();
  return true;
}

void SV_Frame(int msec) {
  if (g_sv.killRequested) {
    SV_CarryOutKill();
    return;
  }
  if (!Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING) || SV_CheckFastRestart()) return;
  if (SV_CheckPause()) return;
  const int32_t behind = g_sv.targetTime - g_svs.time;
  if (msec && behind > SV_TICK_MSEC) {
    msec = static_cast<int>(static_cast<int64_t>(msec) * SV_TICK_MSEC / behind);
    if (msec < 1) msec = 1;
  }
  g_sv.timeResidual += msec;
  if (g_sv.timeResidual < SV_TICK_MSEC) return;
  SV_CheckRestartCounters();
  do {
    g_sv.timeResidual -= SV_TICK_MSEC;
    g_sv.targetTime += SV_TICK_MSEC;
  } while (g_sv.timeResidual >= SV_TICK_MSEC);
  SV_SetFramePending(true);
  Sys_ReleaseServerHold();
  SV_StoreRunFlag(1);
  if (s_svThread.created) Sys_WakeServerThread();
}

void SV_SetServerThreadState(bool running) {
  if (!s_svThread.created) {
    SV_StoreRunFlag(running ? 1 : 0);
    return;
  }
  if (!running) {
    Sys_WaitServerIdle();
    Sys_ResetServerRunEvent();
  }
  SV_StoreRunFlag(running ? 1 : 0);
  Sys_WakeServerThread();
}

void SV_WaitForServerThread() {
  if (!s_svThread.framePending.load()) return;
  SV_SetFramePending(false);
  if (s_svThread.created) {
    Sys_WaitServerIdle();
    Sys_ResetServerRunEvent();
    SV_StoreRunFlag(0);
    Sys_WakeServerThread();
  } else {
    SV_StoreRunFlag(0);
  }
  for (;;) {
    if (Sys_TryHoldServer()) {
      if (g_svs.time == g_sv.targetTime || Com_ErrorIsPending() || !s_svThread.created) return;
      Sys_ReleaseServerHold();
    }
    DB_FinishLoadedZonesIfIdle();
    Sys_Sleep(1);
  }
}

// The tick

void SV_EndTick() {
  const uint32_t modified = Dvar_GetModifiedFlags();
  if (modified & DVAR_SERVERINFO) {
    SV_SetConfigstring(SV_CONFIGSTRING_SERVER_INFO, Dvar_InfoString(0, DVAR_SERVERINFO));
    Dvar_ClearModifiedFlags(DVAR_SERVERINFO);
  }
  if (modified & DVAR_SYSTEMINFO) {
    Dvar_SetConfigValuesForFlags(SV_CONFIGSTRING_SYSTEM_KEYS, SV_SYSTEM_CONFIG_PAIRS, DVAR_SYSTEMINFO);
    Dvar_ClearModifiedFlags(DVAR_SYSTEMINFO);
  }
  Dvar_ClearModifiedFlags(DVAR_SAVED);
  if (!SV_IsVirtualLobbyServer()) {
    SV_CheckTimeouts();
    if (Party_TakeBackoutRequest() && !SV_IsMigrationInProgress()) {
      CmdBuf_AddText(0, "hostmigration_start_backout\n");
    }
    SV_MigrationFrame();
  }
  // The settle ticks of a map start or fast restart run while the game has not yet taken the
  // connected slots back (their game clients are blank): a frame built then would carry them
  // all as client 0.
  if (g_sv.state == SS_GAME) SV_SendClientMessages();
}

void SV_RunTick() {
  SV_UpdatePingsAndMigrationWatch();
  SV_ResetSkeletonCache();
  if (g_sv.state == SS_GAME) {
    if (BG_BotsEnabled() || BG_AgentsEnabled()) SV_BotGlobalFrame();
    if (BG_BotsEnabled()) SV_BotClientFrame();
    if (SV_BotFillRuleHolds()) SV_BotFill();
    if (BG_AgentsEnabled()) SV_AgentsFrame();
  }
  g_svs.time += SV_TICK_MSEC;
  if (!SV_IsMigrationInProgress()) {
    G_RunLevelFrame(g_svs.time);
    SV_StreamFrame();
  }
  if (SV_IsVirtualLobbyServer()) SV_VirtualLobbyFrame();
  SV_EndTick();
}

// The server thread

// Without a server thread (tests, the settle ticks of a map start) the pass only reads.
void SV_WaitAndReadPackets() {
  const bool threaded = s_svThread.created && Sys_IsServerThread();
  if (threaded) {
    Sys_WaitServerRunEvent();
    Sys_BeginServerWork();
  }
  memset(g_sv.bytesSent, 0, sizeof(g_sv.bytesSent));
  g_sv.bytesSentTotal = 0;
  if (__atomic_load_n(&g_sv.runFlag, __ATOMIC_ACQUIRE)) {
    s_svThread.inWork.store(1);
    Com_ServerPacketLoop();
    s_svThread.inWork.store(0);
  }
  if (threaded) Sys_EndServerWork();
}

constexpr int SV_IDLE_TURN_MSEC = 1000;

// The turn: the lock for ticks, or the deadline passed. A turn kept from the last burst is
// taken again as soon as the frame releases new ticks. No worker job is ever queued for the
// thread to help with, so the try itself sleeps until the frame's release or the deadline.
static bool SV_TryTurn() {
  const int32_t left = s_svThread.turnDeadline - static_cast<int32_t>(Sys_GetTimeMs());
  if (Sys_TryBeginServerTick(left > 0 ? left : 0)) {
    s_svThread.tookTurn = 1;
    return true;
  }
  return static_cast<int32_t>(Sys_GetTimeMs()) - s_svThread.turnDeadline >= 0;
}

static void SV_RunOwedTicks() {
  for (;;) {
    s_svThread.inWork.store(1);
    SV_RunTick();
    if (g_svs.time - g_sv.targetTime >= 0) break;
    s_svThread.inWork.store(0);
    SV_WaitAndReadPackets();
  }
  Sys_SetServerStopFlag();
  s_svThread.inWork.store(0);
}

static void SV_ServerThreadLoop() {
  Sys_SetServerStopFlag();
  Sys_WakeServerThread();
  Sys_EndServerWork();
  while (!Sys_IsServerThread()) Sys_Sleep(1);
  s_svThread.inWork.store(0);
  Dvar_PublishServerThreadModifiedFlags();
  Dvar_ClearModifiedFlags(DVAR_ALL_FLAGS);
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS & ~(DVAR_USERINFO | DVAR_SERVERINFO_BIG));
  Sys_EndServerTick();
  int32_t t = static_cast<int32_t>(Sys_GetTimeMs());
  for (;;) {
    s_svThread.tookTurn = 0;
    int rate = Dvar_GetInt(g_svDvars.frameRate);
    if (rate < 1) rate = 50;
    // With no server running there is nothing to tick or read: the turn waits for the first
    // frame that releases ticks (the release wakes it); the long bound only keeps a lost wake
    // from holding it.
    const bool serving = Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING);
    s_svThread.turnDeadline = t + (serving ? 1000 / rate : SV_IDLE_TURN_MSEC);
    R_ProcessWorkerCmdsUntil(SV_TryTurn, 1);
    t = static_cast<int32_t>(Sys_GetTimeMs());
    SV_WaitAndReadPackets();
    if (s_svThread.tookTurn) SV_RunOwedTicks();
    Sys_EndServerTick();
  }
}

void SV_ServerThread(unsigned int) {
  for (;;) {
    try {
      ComErrorJumpPoint jumpPoint;
      SV_ServerThreadLoop();
    } catch (const ComErrorJump&) {
      // The main frame handles the error; the thread starts again.
    }
  }
}

void SV_CreateServerThread() {
  s_svThread.created = true;
  if (!Sys_StartServerThreadSlot(SV_ServerThread)) {
    s_svThread.created = false;
    Sys_Error("Failed to create server thread");
  }
}
