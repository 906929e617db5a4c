/*
 * Holds the one qvLobbyService and hands out its sub-services. zqLobbyService_Get makes the
 * service on first use, and accessors such as zqLobbyService_GetService6 go through it, so asking
 * for a sub-service can create the lobby service while offline; zqLobbyService_Peek and
 * qvLobby_GetService do not. Some accessors answer null until the link is connected, others leave
 * that check to the caller. zqLobbyService_Frame pumps the link and sets the connection's state to
 * idle when the link is down, which lets the reconnect scheduler take over.
 */
#include "online/platform/zq_lobby_service.h"

#include "core/config/dvar.h"

#include "online/platform/live_main.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_event_handler.h"
#include "online/platform/zq_location.h"
#include "online/services/qv_content_streaming.h"
#include "online/services/qv_lobby_service.h"

namespace {

constexpr const char* ZQ_LOBBY_TITLE_PLATFORM = "q7mp_steam";

struct zqLobbyServiceGlobals {
  qvLobbyService* service;
  // A test's service is not the singleton's to delete.
  bool owned;
  Dvar* titlePlatform;
  qvTeamsService* teamsForTest;
  qvUserStorageService* userStorageForTest;
};
zqLobbyServiceGlobals s_lobby;

const char* TitlePlatform() {
  // Until zqLobbyService_RegisterSettings has run the built-in name is used; afterwards the
  // setting is read on each call.
  return s_lobby.titlePlatform ? Dvar_GetStringByHash(s_lobby.titlePlatform->hash) : ZQ_LOBBY_TITLE_PLATFORM;
}

// Looks at the link itself, not at the state in zqLobbyConnection: during the connect step the
// link can be up while that state is still idle.
bool IsConnected(const qvLobbyService* service) { return service && service->getStatus() == QV_LOBBY_CONNECTED; }

}  // namespace

qvLobbyService* zqLobbyService_Get(int controller) {
  // The controllers share one service. The first caller's number alone decides the handler, and
  // later calls return the same service whatever they pass.
  if (s_lobby.service) return s_lobby.service;
  s_lobby.service = new qvLobbyService();
  s_lobby.owned = true;
  // Controllers 0 to 3 register their own handler; a service made for another has none.
  if (controller >= 0 && controller < ZQ_LOBBY_HANDLER_CONTROLLERS)
    s_lobby.service->setEventHandler(zqLobbyEventHandler_Get(controller));
  return s_lobby.service;
}

qvLobbyService* zqLobbyService_Peek() { return s_lobby.service; }

void zqLobbyService_Frame(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  // Pumped before the status is read, so a link that drops during the pump is noticed in the same
  // frame.
  if (service) service->pump();
  if (!IsConnected(service)) {
    // For a connected lobby this records the lost link, and LiveConnection_Frame can then schedule
    // a new attempt. The connection's own steps also call this function and set their state after
    // it.
    zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
    return;
  }
  // In the frame where the link comes up the connection's state is still idle here, so location
  // and streaming work starts a frame later.
  if (!Live_IsLobbyConnected(controller)) return;
  zqLocation_Frame(controller);
  if (Live_IsContentServerReady(controller)) {
    if (qvContentStreaming* streaming = zqLobbyService_GetContentStreamingService(controller)) streaming->pump();
  }
}

void zqLobbyService_Destroy() {
  if (!s_lobby.service) return;
  // The bandwidth test is bound to the service and holds its task: it goes first.
  Live_DestroyBandwidthTest();
  // A test's service is let go without being deleted. The pointer is cleared either way, so the
  // next zqLobbyService_Get makes a new service.
  if (s_lobby.owned) delete s_lobby.service;
  s_lobby.service = nullptr;
  zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
}

// False, with out untouched, when there is no service. True can still come with 0, when the
// service has no task manager, so a caller must look at the value too.
bool zqLobbyService_GetUserId(int, uint64_t* out) {
  if (!s_lobby.service) return false;
  const qvRemoteTaskManager* tasks = s_lobby.service->getTaskManager();
  *out = tasks ? tasks->getUserId() : 0;
  return true;
}

qvLobbyService* qvLobby_GetService(int) {
  return IsConnected(s_lobby.service) ? s_lobby.service : nullptr;
}

void zqLobbyService_SetForTest(qvLobbyService* service) {
  // Deletes a service made by zqLobbyService_Get, but not a test's earlier one. Passing null lets
  // the next Get make a real one; no event handler is set on the service passed in.
  if (s_lobby.owned) delete s_lobby.service;
  s_lobby.service = service;
  s_lobby.owned = false;
}

qvContentStreaming* zqLobbyService_GetContentStreamingService(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return service ? service->getContentStreaming() : nullptr;
}

qvService23* zqLobbyService_GetCountersService(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  // Null while the link is down, even though the service exists. Accessors without this test, such
  // as zqLobbyService_GetLocationService, ask the service whatever the link's status.
  return IsConnected(service) ? service->getService23() : nullptr;
}

qvTeamsService* zqLobbyService_GetTeamsService(int controller) {
  // Checked before zqLobbyService_Get, so a test's teams service works without a lobby service
  // being made.
  if (s_lobby.teamsForTest) return s_lobby.teamsForTest;
  qvLobbyService* service = zqLobbyService_Get(controller);
  return service ? service->getTeamsService("") : nullptr;
}
void zqLobbyService_SetTeamsServiceForTest(qvTeamsService* service) { s_lobby.teamsForTest = service; }

qvService27* zqLobbyService_GetLocationService(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return service ? service->getService27() : nullptr;
}

qvService4* zqLobbyService_GetLeaderboardQueryService(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return service ? service->getService4() : nullptr;
}

qvUserStorageService* zqLobbyService_GetUserStorageService(int controller, const char* contextName) {
  if (s_lobby.userStorageForTest) return s_lobby.userStorageForTest;
  qvLobbyService* service = zqLobbyService_Get(controller);
  return service ? service->getUserStorageService(contextName) : nullptr;
}

void zqLobbyService_SetUserStorageServiceForTest(qvUserStorageService* service) {
  s_lobby.userStorageForTest = service;
}

qvService52* zqLobbyService_GetService52(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return IsConnected(service) ? service->getService52() : nullptr;
}

qvLiveGroupsService* zqLobbyService_GetContentListingService(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return IsConnected(service) ? service->getLiveGroupsService() : nullptr;
}

qvMessagingService* zqLobbyService_GetMessagingService(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return IsConnected(service) ? service->getMessagingService("") : nullptr;
}

qvMarketingCommsService* zqLobbyService_GetMarketingService(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return IsConnected(service) ? service->getMarketingCommsService("") : nullptr;
}

// Hands out the user-group service; the leaderboard queries of service 4 come from
// zqLobbyService_GetLeaderboardQueryService.
qvUserGroupService* zqLobbyService_GetLeaderboardService(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return service ? service->getUserGroupService() : nullptr;
}

qvService12* zqLobbyService_GetService12(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return IsConnected(service) ? service->getService12() : nullptr;
}

qvService6* zqLobbyService_GetService6(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return IsConnected(service) ? service->getService6() : nullptr;
}

qvService8* zqLobbyService_GetService8(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return IsConnected(service) ? service->getService8() : nullptr;
}

qvService68* zqLobbyService_GetService68(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return service ? service->getService68() : nullptr;
}

qvService86* zqLobbyService_GetService86(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return service ? service->getService86() : nullptr;
}

qvService95* zqLobbyService_GetService95(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return service ? service->getService95("r1") : nullptr;
}

qvAccountLinkingService* zqLobbyService_GetAccountLinkingService(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return service ? service->getAccountLinkingService() : nullptr;
}

// Takes the service itself, so unlike its neighbours it never creates one; null in gives null out.
qvDataRecordService* zqLobbyService_GetDataRecordService(qvLobbyService* service) {
  return service ? service->getDataRecordService(true) : nullptr;
}

qvMatchmakingService* zqLobbyService_GetMatchmakingService(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return service ? service->getMatchmakingService("") : nullptr;
}

qvMarketplaceService* zqLobbyService_GetMarketplaceService(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return service ? service->getMarketplaceService(TitlePlatform()) : nullptr;
}

qvCommerceService* zqLobbyService_GetCommerceService(int controller) {
  qvLobbyService* service = zqLobbyService_Get(controller);
  return service ? service->getCommerceService(TitlePlatform()) : nullptr;
}

void zqLobbyService_RegisterSettings() {
  const uint32_t hash = Dvar_HashName("zq_titlePlatform");
  // A variable that already exists is taken over with its value; the default goes only to one
  // registered here.
  s_lobby.titlePlatform = Dvar_FindByHash(hash);
  if (!s_lobby.titlePlatform) s_lobby.titlePlatform = Dvar_RegisterString(hash, "zq_titlePlatform", ZQ_LOBBY_TITLE_PLATFORM, 0);
}

