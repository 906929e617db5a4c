#include "online/platform/zq_lobby_service.h"

namespace {
qvTeamsService* s_teamsService;
}  // namespace

// Not built yet: the middleware has no teams service, so none unless a test gives one.
qvTeamsService* zqLobbyService_GetTeamsService() { return s_teamsService; }
void zqLobbyService_SetTeamsServiceForTest(qvTeamsService* service) { s_teamsService = service; }
