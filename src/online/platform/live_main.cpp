/*
 * Starts, steps and stops the online layer and runs its bandwidth test. Live_Init prepares the
 * modules and registers their settings, Live_Frame then steps them in a fixed order, and
 * Live_Shutdown takes part of them down. The state sits in s_live, together with the hooks through
 * which the layers above are called; an unset hook is skipped or answers with a default. A
 * bandwidth test begins when the lobby connects, is marked by a task, is polled each frame and,
 * after a failure, is scheduled again at a random delay.
 */
#include "online/platform/live_main.h"

#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/math/math_random.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "net/net_peer.h"
#include "online/community/analytics.h"
#include "online/community/clan_refresh.h"
#include "online/community/com_groups.h"
#include "online/community/friends_list.h"
#include "online/community/leaderboard.h"
#include "online/community/party_management.h"
#include "online/community/patch_streamer.h"
#include "online/community/playercard.h"
#include "online/community/recent_players.h"
#include "online/community/social_link.h"
#include "online/community/wayfarer.h"
#include "online/community/publisher_file_streamer.h"
#include "online/peer/qv_bandwidth_test.h"
#include "online/platform/live_counters.h"
#include "online/platform/live_disconnect.h"
#include "online/platform/live_error.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_friends.h"
#include "online/platform/live_getting_data.h"
#include "online/platform/live_migration.h"
#include "online/platform/live_online_data.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/live_match_attributes.h"
#include "online/platform/live_session.h"
#include "online/platform/live_tracker.h"
#include "online/platform/live_user.h"
#include "online/platform/online_endpoints.h"
#include "online/platform/qz_steam_stats_file.h"
#include "online/platform/online_groups.h"
#include "online/platform/online_net.h"
#include "online/platform/online_stats.h"
#include "online/platform/online_task.h"
#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_auth_ticket.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_location.h"
#include "platform/platform_client.h"

// The online layer's start, frame and stop.
namespace {
constexpr int LIVE_INT_MAX = 0x7fffffff;

enum LiveSettingKind { LIVE_SETTING_INT, LIVE_SETTING_BOOL, LIVE_SETTING_STRING };

// One row shape serves all three kinds: min and max are read for integers only, text for strings
// only, and value for integers and booleans.
struct LiveSettingRow {
  uint32_t hash;
  const char* name;
  LiveSettingKind kind;
  int value;  // int default, or bool default as 0/1
  int min, max;
  const char* text;  // string default
  uint32_t flags;
};

// The core's own settings; most are read by the modules named beside them, some only by
// configuration files and the UI scripts.
const LiveSettingRow s_coreSettings[] = {
    {0x27142c5d, "", LIVE_SETTING_INT, 1, 0, LIVE_INT_MAX, nullptr, 0},  // cached content
    {0x17ff21cf, "", LIVE_SETTING_INT, 25, 0, 100, nullptr, 0},
    {0x4f9d11c3, "", LIVE_SETTING_INT, 1000, 0, LIVE_INT_MAX, nullptr, 0},
    {0x7828c7eb, "", LIVE_SETTING_INT, 250, 0, LIVE_INT_MAX, nullptr, 0},
    {0x9b88648e, "", LIVE_SETTING_INT, 30000, 0, 120000, nullptr, 0},  // location lookup grace
    {0xdd91b7da, "", LIVE_SETTING_INT, 1, 0, 1, nullptr, 0},
    {0xe2edc4a0, "", LIVE_SETTING_INT, 1, 0, 1, nullptr, 0},
    {0x187dc191, "", LIVE_SETTING_STRING, 0, 0, 0, "store_disabled", 0},
    {0x90aa1f0a, "", LIVE_SETTING_BOOL, 0, 0, 0, nullptr, 0},
    {0x42586ca6, "live_trackerLoginTime", LIVE_SETTING_INT, 1, 0, 1, nullptr, 0},
    {0x5a7f8480, "live_reportInvalidPlayer", LIVE_SETTING_INT, 1, 0, 1, nullptr, 0},
    {LIVE_DVAR_BANDWIDTH_TEST_TIMEOUT, "live_bandwidthTestTimeoutMs", LIVE_SETTING_INT, 30000, 0,
     LIVE_INT_MAX, nullptr, 0},
};

// Registered after the core's: parties, voice, the kind of game, the lobby watchdog, the
// network layer's address registry.
const LiveSettingRow s_sessionSettings[] = {
    {0x04056e70, "", LIVE_SETTING_STRING, 0, 0, 0, "", 0},
    {0x8dfef53f, "", LIVE_SETTING_STRING, 0, 0, 0, "", 0},
    {LIVE_DVAR_SIGNED_IN, "live_signedIn", LIVE_SETTING_BOOL, 0, 0, 0, nullptr, 0},
    {0x9e489cb8, "", LIVE_SETTING_INT, 100, 0, LIVE_INT_MAX, nullptr, 0},
    {0xb4347d7e, "", LIVE_SETTING_INT, 20, 0, LIVE_INT_MAX, nullptr, 0},
    {LIVE_DVAR_PRIVATE_MATCH, "live_privateMatch", LIVE_SETTING_BOOL, 0, 0, 0, nullptr, 0},
    {0x3db7c79e, "", LIVE_SETTING_BOOL, 0, 0, 0, nullptr, 0},
    {LIVE_DVAR_SYSTEM_LINK, "systemlink", LIVE_SETTING_BOOL, 0, 0, 0, nullptr, DVAR_INIT},
    {0xd5d98a41, "", LIVE_SETTING_BOOL, 0, 0, 0, nullptr, DVAR_INIT | DVAR_SAVED},
    {LIVE_DVAR_SPLITSCREEN, "splitscreen", LIVE_SETTING_BOOL, 0, 0, 0, nullptr, DVAR_INIT},
    {0xecb4b76c, "live_asyncSessions", LIVE_SETTING_BOOL, 1, 0, 0, nullptr, DVAR_INIT},
    {0xd06abd6b, "", LIVE_SETTING_BOOL, 0, 0, 0, nullptr, 0},
    {0xd40d28bf, "live_connectionStableMs", LIVE_SETTING_INT, 5000, 0, LIVE_INT_MAX, nullptr, 0},
    {0xe5c15cb5, "", LIVE_SETTING_INT, 5000, 0, LIVE_INT_MAX, nullptr, 0},
};

// The one bandwidth test of the process and what it measured.
struct LiveBandwidth {
  // Owned here: created by the first start, reused by later ones and deleted in
  // Live_DestroyBandwidthTest.
  qvBandwidthTest* test;
  bool measured;
  uint32_t nextTry;  // ms, 0: none scheduled
  uint32_t start;    // ms, when the running test began
  // A failed or cancelled test leaves both rates as they were and clears only the measured mark,
  // so check that mark before taking them as current.
  int32_t upload;    // bits per second
  int32_t download;
};

struct LiveCoreGlobals {
  // Holds the marker task of a running bandwidth test. Polling, cancelling and
  // Live_IsBandwidthTestRunning all find the test through it.
  OnlineTaskSet tasks;
  bool initialised;
  uint8_t overlayActive;
  uint32_t diskCacheReady;
  LiveCoreHooks hooks;
  LiveFrameHooks frame;
  LiveLobbyHooks lobby;
  LiveShutdownHooks shutdown;
  // Replaces InternetRouteExists when set; null uses the real check.
  bool (*routeCheck)();
  bool playlistsUpdated;
  LiveStorageHooks storage;
  LivePartyEndedHooks partyEnded;
  LiveBandwidth bandwidth;
};
LiveCoreGlobals s_live;

// The hook's parameter types and the given argument types are deduced separately, so an argument
// may convert at the call: a plain 0 can be passed to a hook that takes another integer type.
template <typename... Args, typename... Given>
void RunHook(void (*hook)(Args...), Given... args) {
  if (hook) hook(args...);
}

void RegisterSettings(const LiveSettingRow* rows, int count) {
  for (int i = 0; i < count; i++) {
    const LiveSettingRow& r = rows[i];
    switch (r.kind) {
      case LIVE_SETTING_INT: Dvar_RegisterInt(r.hash, r.name, r.value, r.min, r.max, r.flags); break;
      case LIVE_SETTING_BOOL: Dvar_RegisterBool(r.hash, r.name, r.value != 0, r.flags); break;
      case LIVE_SETTING_STRING: Dvar_RegisterString(r.hash, r.name, r.text, r.flags); break;
    }
  }
}

// The route is looked up towards the lobby's host and port, so the answer concerns that endpoint
// and not the internet in general.
bool InternetRouteExists() {
  return PlatformClient_HasInternetRoute(OnlineEndpoints_GetLobbyHost(),
                                         static_cast<int>(OnlineEndpoints_GetLobbyPort()));
}

bool MenuIsOpen(const char* menu) { return Live_IsMenuOpen(menu); }

// Frame step 4: losing the internet inside the online flow ends both parties.
void Live_WatchInternetConnection() {
  // Outside the online flow a missing route is no error, and the check is not even made.
  if (!Live_IsInOnlineFlow()) return;
  bool (*check)() = s_live.routeCheck ? s_live.routeCheck : InternetRouteExists;
  if (check()) return;
  // Cleared before the error is raised. Live_IsInOnlineFlow reads this setting, so unless another
  // of its conditions holds, the next frame no longer sees the flow and does not end the parties
  // again.
  Live_SetOnlineGame(false);
  Live_StopParties();
  Live_RaiseError(ERR_DROP, "XBOXLIVE_NETCONNECTION");
}

// Frame step 3: with the peer-network switch on, the stack is started for local play until the
// lobby connection is up (which waits for a running stack), then restarted for online play. The
// network layer then takes over the stack's state; a peer network started for a hosted session or
// a join needs its frames whether or not the switch is on.
void Live_HandPeerNetworkToNet() {
  if (Dvar_GetBoolByHash(LIVE_DVAR_USE_PEER_NETWORK)) {
    // The argument is true for online play. A system link game passes false even while the lobby
    // connection is up.
    NET_StartPeerNetwork(!Live_IsSystemLink() && zqLobbyConnection_GetStatus(0) == 2);
  }
  Net_PeerStackUpkeep();
}

// Frame step 5.7: what runs while online.
void Live_OnlineSteps() {
  RunHook(s_live.frame.onlineSteps, 0);
  Live_BandwidthTestUpkeep(0);
  Tracker_Frame(0);
  LiveCounter_Frame(0);
  Live_OnlineDataFrame(0);
  Live_FindGameFrame(0);
}

// Frame step 5: the signed-in mirror follows the platform's log-on.
void Live_MirrorSignedIn() {
  const bool loggedOn = QZSteam_IsLoggedOn();
  Dvar* signedIn = Dvar_FindByHash(LIVE_DVAR_SIGNED_IN);
  // Written only when the value differs, so an unchanged log-on does not set the setting again
  // each frame.
  if (signedIn && Dvar_GetBool(signedIn) != loggedOn) Dvar_SetBool(signedIn, loggedOn);
  // Playlist updates and the storage hook need just the platform log-on; the online steps below
  // also need what Live_IsOnline asks for, such as the lobby connection.
  if (!loggedOn) return;
  Live_ApplyPlaylistUpdate();
  if (s_live.storage.signedInFrame) s_live.storage.signedInFrame(0);
  if (Live_IsOnline()) Live_OnlineSteps();
}

uint32_t Live_NowMs() {
  // 0 means "none scheduled": a clock at 0 reads as 1.
  const uint32_t now = Sys_GetTimeMs();
  return now ? now : 1;
}

// The signed difference keeps this right when the clock wraps: with when at 0xFFFFFFF0 and now at
// 0x10 the difference is 32, so the time is reached. It holds while the two are less than 2^31 ms
// (about 24 days) apart.
bool Live_Reached(uint32_t now, uint32_t when) { return static_cast<int32_t>(now - when) >= 0; }

// Reset and closed, so that the next start can open it again.
void Live_StopBandwidthTest() {
  // The object itself is kept, so stopping is harmless when no test was ever created and a later
  // start can reuse it.
  if (!s_live.bandwidth.test) return;
  s_live.bandwidth.test->reset();
  s_live.bandwidth.test->close();
}

// The rate is scaled by 1000 and its fraction dropped: 512.5 gives 512500.
int32_t Live_BitsPerSecond(const qvBandwidthStats& stats) { return static_cast<int32_t>(stats.getRate() * 1000.0f); }

// The marker task's test has finished or failed (or timed out): its outcome is kept, the task
// released.
void Live_FinishBandwidthTest(OnlineTask* task, bool succeeded) {
  LiveBandwidth& b = s_live.bandwidth;
  // The rates are read before Live_StopBandwidthTest below resets the test they come from.
  if (succeeded) {
    b.upload = Live_BitsPerSecond(b.test->getUploadStats());
    b.download = Live_BitsPerSecond(b.test->getDownloadStats());
    // An upload of 0 counts as no usable result. Both rates, the measured download included, are
    // replaced by what the hook requires for the fallback number of players, or by 0 without a
    // hook.
    if (b.upload == 0) {
      const int required =
          s_live.hooks.requiredBandwidth ? s_live.hooks.requiredBandwidth(LIVE_BANDWIDTH_FALLBACK_PLAYERS) : 0;
      b.upload = b.download = required;
    }
    b.measured = true;
    b.nextTry = 0;
  }
  // Done for success and failure alike, before the task is released, so that neither outcome
  // leaves the test open.
  Live_StopBandwidthTest();
  TaskManager_ReleaseTask(task);
  if (succeeded) {
    OnlineStats_SetPendingRates(b.download, b.upload);
    return;
  }
  b.measured = false;
  const uint32_t delay =
      static_cast<uint32_t>(Math_RandomIntRange(LIVE_BANDWIDTH_RETRY_FIRST_MS, LIVE_BANDWIDTH_RETRY_LAST_MS));
  b.nextTry = Live_NowMs() + delay;
  // The sum can wrap to exactly 0, which would mean that no try is scheduled. At 1000 ms before
  // the wrap, a delay of 1000 gives 0 and becomes 1.
  if (!b.nextTry) b.nextTry = 1;
}
}  // namespace

void Live_SetCoreHooks(const LiveCoreHooks& hooks) { s_live.hooks = hooks; }
void Live_SetFrameHooks(const LiveFrameHooks& hooks) { s_live.frame = hooks; }
void Live_SetShutdownHooks(const LiveShutdownHooks& hooks) { s_live.shutdown = hooks; }

void Live_SetStorageHooks(const LiveStorageHooks& hooks) { s_live.storage = hooks; }

bool Live_IsContentServerReady(int controller) {
  // Without the hook the content server counts as not ready.
  return s_live.storage.isContentServerReady && s_live.storage.isContentServerReady(controller);
}

// Live_SetPlaylistsUpdated and Live_SetPlaylistUpdatePending write this same flag; the first can
// only raise it, the second can also lower it.
bool Live_IsPlaylistUpdatePending() { return s_live.playlistsUpdated; }
void Live_SetPlaylistsUpdated() { s_live.playlistsUpdated = true; }
void Live_SetPlaylistUpdatePending(bool pending) { s_live.playlistsUpdated = pending; }
void Live_ClearPlaylistsUpdatedForTest() { s_live.playlistsUpdated = false; }

bool Live_IsBandwidthTestRunning() { return TaskManager_IsTaskActive(&s_live.tasks, LIVE_TASK_BANDWIDTH_TEST); }

void Live_RegisterCoreSettings() {
  RegisterSettings(s_coreSettings, static_cast<int>(sizeof(s_coreSettings) / sizeof(s_coreSettings[0])));
}

void Live_RegisterSessionSettings() {
  RegisterSettings(s_sessionSettings, static_cast<int>(sizeof(s_sessionSettings) / sizeof(s_sessionSettings[0])));
}

void Live_Init() {
  // A set that already has its number is not constructed again, so a repeated Live_Init does not
  // rebuild it under tasks still in it.
  if (!s_live.tasks.setNumber) TaskManager_ConstructTaskSet(&s_live.tasks, "Live_Init");
  Session_Init();
  MatchAttributes_Reset();
  OnlineGroupsManager_Get()->OnlineGroupManager_Init();
  Live_InitLocalUser();
  Live_RegisterCoreSettings();
  Live_RegisterSessionSettings();
  Tracker_Init();
  Live_RegisterFlowSettings();
  ComGroups_Init();
  zqLobbyConnection_RegisterSettings();
  LiveCounter_Init();
  QZSteam_InstallAuthTicketSource();
  zqLocation_RegisterSettings();
  Friends_InitPlatform();
  FriendsList_Clear();
  Presence_Init();
  Clan_Init();
  PartyManagement_Reset();
  PlayerCard_Init();
  RecentPlayers_Init();
  SocialLink_Init();
  SocialLink_RegisterCommands();
  SocialFriends_Init();
  QZSteam_RegisterStatsFileSettings();
  Wayfarer_Init();
  // Set last, since Live_Shutdown does nothing until this is true.
  s_live.initialised = true;
}

void Live_Frame(int msec) {
  const LiveFrameHooks& up = s_live.frame;
  LiveConnection_Frame(0);
  Live_WatchLobbyConnection(0);
  Live_HandPeerNetworkToNet();
  Live_WatchInternetConnection();
  Live_MirrorSignedIn();
  QZSteam_RunCallbacks();
  Live_InitLocalUser();
  RunHook(up.marketing);
  RunHook(up.qosProbe);
  // Polled whether or not the game is online, unlike the upkeep that starts retries. A test whose
  // connection went away can therefore still fail or time out here and release its task.
  Live_PollBandwidthTest();
  RunHook(up.cachedContent);
  Session_PollTasks();
  Friends_RefreshStep(0);
  RunHook(up.leaderboards);
  LB_Frame();
  ComScore_Frame();
  RunHook(s_live.storage.pumpTasks);
  RunHook(up.partyJoin);
  RunHook(up.parties, 0, msec);
  Session_UpdateGameSessionMembers();
  RunHook(up.presence);
  Presence_Frame();
  RunHook(up.metPlayers);
  if (Live_IsJoinInProgress()) Live_ProcessPendingJoin();
  RunHook(up.clan);
  Clan_Frame(0);
  PlayerCard_Frame(0);
  RecentPlayers_Frame(0);
  OnlineGroupsManager_Get()->Frame();
  RunHook(up.socialLinks);
  SocialLink_Frame(0);
  SocialFriends_Frame(0);
  Live_PopupFrame();
  RunHook(up.communityGroups);
  RunHook(up.matchmakingTimer, msec);
  RunHook(up.matchmakingSkill);
  MatchAttributes_Publish();
  RunHook(up.loot);
  RunHook(up.matchmaking);
  RunHook(up.wayfarer);
  // The counterpart of the online steps: this hook runs in frames where log-on, lobby or a needed
  // network stack is missing.
  if (!Live_IsOnline()) RunHook(up.contentServerOffline, 0);
  RunHook(up.storesAndStreamers);
  PublisherFiles_Frame();
  PatchStreamer_Frame();
  RunHook(up.publisherVariables);
}

void Live_SetLobbyHooks(const LiveLobbyHooks& hooks) { s_live.lobby = hooks; }

void Live_OnLobbyConnected(int controller) {
  Wayfarer_OnSignIn(controller);
  zqLocation_Reset();
  ComGroups_ResetForController(controller);
  // This is the first attempt for a connection. Live_BandwidthTestUpkeep does not make it, because
  // it acts only on a scheduled time, and that is set only after a failure.
  Live_StartBandwidthTest(controller);
  ComScore_OnSignIn(controller);
  RunHook(s_live.lobby.onConnect, controller);
}

void Live_OnLobbyLeft(int controller) {
  // Reads under way have no lobby left to answer them.
  LB_CancelTasks(controller);
  RunHook(s_live.lobby.onLeave, controller);
}

bool Live_IsOnline() {
  if (!QZSteam_IsLoggedOn() || !Live_IsLobbyConnected(0)) return false;
  // The network stack matters only with the peer-network switch on; with it off, log-on and lobby
  // connection are enough.
  return !Dvar_GetBoolByHash(LIVE_DVAR_USE_PEER_NETWORK) || Online_IsNetStackReady();
}

bool Live_IsNetworkReady() {
  const int state = NET_GetPeerSetupState();
  return state == NET_PEER_SETUP_RUNNING_LOCAL || state == NET_PEER_SETUP_RUNNING_ONLINE;
}

void Live_Shutdown() {
  // Other threads and calls before Live_Init has completed change nothing.
  if (!s_live.initialised || !Sys_IsMainThread()) return;
  Live_ResetControllerOnline(0);
  RunHook(s_live.shutdown.socialGroupsShutdown);
  Presence_Shutdown();
  Clan_Shutdown();
  SocialLink_Shutdown();
  SocialFriends_Shutdown();
  zqLobbyConnection_ReleaseLookup();
  Live_DestroyBandwidthTest();
}

void Live_DestroyBandwidthTest() {
  // Cancelling first takes the marker task away before its test is deleted. It returns early when
  // no task is active, so the stop below is still needed for a test without one.
  Live_CancelBandwidthTest();
  Live_StopBandwidthTest();
  delete s_live.bandwidth.test;
  s_live.bandwidth.test = nullptr;
}

void Live_OnLeaveGame(int controller) {
  if (controller == 0) Presence_SetNotInGame(controller);
  if (controller == 0) RunHook(s_live.shutdown.leaveGame, controller);
}

void Live_OpenInviteOverlay(int controller) { QZSteam_OpenInviteOverlay(controller); }

void Live_ShowStore(int controller) {
  // The store opens in the platform's overlay. With the overlay disabled, the player gets a popup
  // through the hook instead, if one is installed.
  if (QZSteam_IsOverlayEnabled()) {
    QZSteam_OpenStoreOverlay(controller);
    return;
  }
  RunHook(s_live.shutdown.openPopup, controller, "steam_overlay_required");
}

int Live_FindLocalMemberInSession(int controller, const SessionData* session) {
  return Session_FindMemberByXuid(session, Live_GetXuid(controller));
}

void Live_StartBandwidthTest(int controller) {
  LiveBandwidth& b = s_live.bandwidth;
  const bool clientGame = s_live.hooks.isClientGameRunning && s_live.hooks.isClientGameRunning();
  // While a client game runs, a test may start only if the server-running setting is on. With no
  // client game, or no hook to tell of one, the setting is not asked.
  if (clientGame && !Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING)) return;
  qvLobbyService* service = zqLobbyService_Get(controller);
  if (!service) return;
  // The object is created once and opened again by init for each test. If init refuses, no task
  // has been allocated, so there is nothing to undo.
  if (!b.test && !(b.test = new qvBandwidthTest())) return;
  if (!b.test->init(service)) return;
  b.test->start(0);
  // A refused or untracked test is closed again: left open, no later test could be opened.
  if (b.test->getError() == QV_BANDWIDTH_REFUSED) {
    Live_StopBandwidthTest();
    return;
  }
  // From here on the task stands for the running test; without it Live_PollBandwidthTest would
  // never pump the test or see it end.
  if (!TaskManager_AllocTask(&s_live.tasks, static_cast<uint8_t>(controller), LIVE_TASK_BANDWIDTH_TEST)) {
    Live_StopBandwidthTest();
    return;
  }
  // The timeout in Live_PollBandwidthTest counts from this time.
  b.start = Live_NowMs();
}

void Live_CancelBandwidthTest() {
  // Without an active task nothing is touched, so a finished measurement and a scheduled retry
  // survive the call.
  if (!TaskManager_IsTaskActive(&s_live.tasks, LIVE_TASK_BANDWIDTH_TEST)) return;
  TaskManager_CancelTasksOfType(&s_live.tasks, LIVE_TASK_BANDWIDTH_TEST);
  Live_StopBandwidthTest();
  s_live.bandwidth.measured = false;
  s_live.bandwidth.nextTry = 0;
}

void Live_BandwidthTestUpkeep(int controller) {
  LiveBandwidth& b = s_live.bandwidth;
  // A retry needs a live connection, no valid measurement and a scheduled time that has come.
  // While offline the schedule is kept, so an overdue try starts once the game is online again.
  if (!Live_IsOnline() || b.measured || !b.nextTry || !Live_Reached(Live_NowMs(), b.nextTry)) return;
  // A test that is not idle leaves the scheduled time in place, and the question is asked again
  // next frame.
  if (b.test && b.test->getState() != QV_BANDWIDTH_IDLE) return;
  Live_StartBandwidthTest(controller);
  b.nextTry = 0;
}

void Live_PollBandwidthTest() {
  LiveBandwidth& b = s_live.bandwidth;
  // Held over the whole walk, finishing included, so every path through the loop must reach the
  // leave below; a return inside it would keep the section locked.
  Sys_EnterCriticalSection(CRITSECT_BANDWIDTH_TEST);
  for (OnlineTask& task : s_live.tasks.tasks) {
    if (!task.active || task.taskType != LIVE_TASK_BANDWIDTH_TEST) continue;
    // A marker task without a test could never finish, so it is released without recording a
    // result or scheduling a retry.
    if (!b.test) {
      TaskManager_ReleaseTask(&task);
      continue;
    }
    b.test->pump();
    if (!b.test->getError() && b.test->getState() == QV_BANDWIDTH_FINISHED) {
      Live_FinishBandwidthTest(&task, true);
      continue;
    }
    const int timeout = Dvar_GetIntByHash(LIVE_DVAR_BANDWIDTH_TEST_TIMEOUT);
    // A setting of 0 turns the timeout off. With 30000, a test begun at 5000 fails at 35000. The
    // unsigned difference stays right when the clock wraps.
    const bool timedOut = timeout >= 1 && Live_NowMs() - b.start >= static_cast<uint32_t>(timeout);
    if (b.test->getError() || timedOut) Live_FinishBandwidthTest(&task, false);
  }
  Sys_LeaveCriticalSection(CRITSECT_BANDWIDTH_TEST);
}

uint32_t Live_GetUploadBandwidth() { return static_cast<uint32_t>(s_live.bandwidth.upload); }
void Live_SetUploadBandwidthForTest(uint32_t bitsPerSecond) {
  s_live.bandwidth.upload = static_cast<int32_t>(bitsPerSecond);
}
int32_t Live_GetDownloadBandwidth() { return s_live.bandwidth.download; }
bool Live_IsBandwidthMeasured() { return s_live.bandwidth.measured; }
uint32_t Live_GetNextBandwidthTry() { return s_live.bandwidth.nextTry; }

bool Live_IsInitialised() { return s_live.initialised; }

bool Live_IsMenuOpen(const char* menu) { return s_live.hooks.isMenuOpen && s_live.hooks.isMenuOpen(menu); }
void Live_StopParties() {
  if (s_live.hooks.stopParties) s_live.hooks.stopParties();
}

void Live_RaiseError(int level, const char* key) {
  // An error already pending is kept and this one is dropped, so the first cause is what the
  // player sees.
  if (Com_ErrorIsPending()) return;
  // The key goes in as an argument and not as the format, so a percent sign in it is not
  // interpreted.
  Com_Error(level, "%s", key);
}

// Any one condition is enough. The friends menu counts even when no online game is set, and a
// system link game counts only once the hook reports a joined lobby party.
bool Live_IsInOnlineFlow() {
  if (Live_IsOnlineGame() || Dvar_GetBoolByHash(LIVE_DVAR_MENU_ONLINE_FLOW)) return true;
  if (Dvar_GetIntByHash(LIVE_DVAR_ONLINE_DATA_REQUEST) == 1) return true;
  if (MenuIsOpen("FriendsMenu")) return true;
  return Live_IsSystemLink() && s_live.hooks.isLobbyPartyJoined && s_live.hooks.isLobbyPartyJoined();
}

bool Live_IsOverlayActive() { return s_live.overlayActive != 0; }
void Live_SetOverlayActive(bool active) { s_live.overlayActive = active ? 1 : 0; }
bool Live_IsDiskCacheReady() { return s_live.diskCacheReady != 0; }
void Live_SetDiskCacheReady() { s_live.diskCacheReady = 1; }

void Live_SetRouteCheckForTest(bool (*check)()) { s_live.routeCheck = check; }

void Live_SetPartyEndedHooks(const LivePartyEndedHooks& hooks) { s_live.partyEnded = hooks; }

void Live_ShowPartyEnded(const char* text) {
  const LivePartyEndedHooks& h = s_live.partyEnded;
  const bool inGame = h.isClientInGame && h.isClientInGame();
  // With neither hook set, the client counts as not in a game and the menu as allowed, so the menu
  // path below is taken.
  if (inGame || (h.mayShowMenu && !h.mayShowMenu())) {
    Live_RaiseError(ERR_DROP, text ? text : "");
    return;
  }
  Live_OpenPartyEndedMenu(text);
}

void Live_OpenPartyEndedMenu(const char* text) {
  const char* shown = "@XBOXLIVE_PARTYENDED";
  // Text starting with @ is shown as it stands; other non-empty text is translated first. Null or
  // empty text keeps the default key above.
  if (text && text[0] == '@') {
    shown = text;
  } else if (text && text[0]) {
    // Without a translation the key itself is kept.
    const char* translated = Loc_LocalizeTextMessage(text, "error message", 0);
    shown = translated ? translated : text;
  }
  // The reason is stored before the hook opens the menu, so it is already in place for whatever
  // the menu reads on opening.
  Dvar_SetStringByHash(Dvar_HashName("partyend_reason"), "partyend_reason", shown);
  if (Dvar* resolve = Dvar_FindByHash(LIVE_DVAR_ERROR_RESOLVE)) Dvar_SetString(resolve, "");
  RunHook(s_live.partyEnded.openMenu);
}
