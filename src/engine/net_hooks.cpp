// The network's answers from the folders above it.
#include "net/net_hooks.h"

#include "cgame/predict/cg_predict.h"
#include "client/cl_controller.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_predict.h"
#include "game/g_omnvar.h"
#include "online/party/party.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_main.h"
#include "online/platform/online_net.h"
#include "server/sv_client_kick.h"
#include "server/sv_main.h"

namespace {

constexpr char NET_RELIABLE_LOST_REASON[] = "EXE_LOSTRELIABLECOMMANDS";
constexpr int NET_RELIABLE_KICK_LEVEL = 2;

// Acts only while this machine hosts the lobby, and ignores an address that matches no member.
void Com_ReliablePeerLost(const NetAdr& address) {
  if (!Party_LobbyHostingFlag()) return;
  PartyData* party = Party_GetLobbyParty();
  int member = Party_FindMemberByAddress(party, address);
  if (member < 0) return;
  // With a real match running, the server is asked to kick the member; with no server, or only the
  // virtual lobby, the member leaves the party directly. Both give the same reason text.
  if (SV_IsLocalServerRunning() && !SV_VirtualLobbyMode()) {
    SV_RequestKick(member, NET_RELIABLE_KICK_LEVEL, NET_RELIABLE_LOST_REASON);
  } else {
    Party_RemoveMember(party, member, 1, NET_RELIABLE_LOST_REASON);
  }
}

// An active party lobby always forbids the restart. Without one, either the virtual lobby or a
// disconnected client 0 is enough.
bool Com_VideoRestartAllowed() {
  return !Party_LobbyIsActive() && (SV_VirtualLobbyMode() || CL_GetConnectionState(0) == CA_DISCONNECTED);
}

}  // namespace

// Filled by position: entries must keep the order of the fields in NetHooks.
const NetHooks g_netHooks = {
    CG_PredictedPlayerState,
    CG_GetPredictedPlayerStateTimeBase,
    CL_GetPredictedPlayerStateAtTime,
    CL_GetLocalClientForController,
    G_GetGlobalOmnvars,
    G_GetClientOmnvars,
    Online_GetNetStack,
    Online_WaitForNetStack,
    Online_GetConnectionManager,
    Online_GetAddressMap,
    Online_GetLocalPeerAddress,
    Online_GetKeyStore,
    Online_GetQoSProber,
    Live_IsSystemLink,
    Com_ReliablePeerLost,
    Com_VideoRestartAllowed,
};
