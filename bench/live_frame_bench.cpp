// The online frame with every module idle (offline, no session, no join, no groups) against
// the same calls made one after another in a loop: the frame's own cost is its order and its
// checks, which should add little.

#include <benchmark/benchmark.h>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "net/net_peer.h"
#include "online/platform/live_disconnect.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_getting_data.h"
#include "online/platform/live_main.h"
#include "online/platform/live_match_attributes.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "online/platform/online_groups.h"
#include "online/platform/online_net.h"
#include "online/platform/qz_steam.h"
#include "online/platform/zq_lobby_connection.h"

namespace {

void Ready() {
  static const bool ready = [] {
    Sys_InitMainThread();
    Live_RegisterCoreSettings();
    Live_RegisterSessionSettings();
    Session_Init();
    QZSteam_Init();
    return true;
  }();
  (void)ready;
}

void BM_LiveFrame(benchmark::State& state) {
  Ready();
  for (auto _ : state) Live_Frame(16);
}

void BM_SameCallsInALoop(benchmark::State& state) {
  Ready();
  for (auto _ : state) {
    LiveConnection_Frame(0);
    Live_WatchLobbyConnection(0);
    if (Dvar_GetBoolByHash(LIVE_DVAR_USE_PEER_NETWORK)) Net_PeerStackUpkeep();
    benchmark::DoNotOptimize(Live_IsInOnlineFlow());
    const bool loggedOn = QZSteam_IsLoggedOn();
    Dvar* signedIn = Dvar_FindByHash(LIVE_DVAR_SIGNED_IN);
    if (signedIn && Dvar_GetBool(signedIn) != loggedOn) Dvar_SetBool(signedIn, loggedOn);
    QZSteam_RunCallbacks();
    Live_InitLocalUser();
    Live_PollBandwidthTest();
    Session_PollTasks();
    Session_UpdateGameSessionMembers();
    if (Live_GetPendingJoinState() == 2) Live_ProcessPendingJoin();
    OnlineGroupsManager_Get()->Frame();
    Live_PopupFrame();
    MatchAttributes_Publish();
    benchmark::DoNotOptimize(Live_IsOnline());
  }
}

}  // namespace

BENCHMARK(BM_LiveFrame);
BENCHMARK(BM_SameCallsInALoop);
BENCHMARK_MAIN();
