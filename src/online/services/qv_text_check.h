#pragma once
// The controller's lobby service as the client's blocking checks reach it.

#include "online/services/qv_lobby_service.h"
#include "online/services/qv_remote_task.h"

// Not built yet: the controller's lobby-service object, null while the lobby connection is down.
qvLobbyService* qvLobby_GetService(int controller);
// Not built yet: the lobby service every controller gets, for tests; null for none.
void qvLobby_SetServiceForTest(qvLobbyService* service);
