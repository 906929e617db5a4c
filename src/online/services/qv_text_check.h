#pragma once
// The online service's text validation as the client's blocking check drives it: a remote
// task with a status and a shared result holder.

#include <cstdint>

#include "online/services/qv_lobby_service.h"
#include "online/services/qv_remote_task.h"

struct qvTextValidationResult {
  uint8_t offensive;
};

struct qvPeerStack;

// Not built yet: the controller's lobby-service object, null while the lobby connection is down.
qvLobbyService* qvLobby_GetService(int controller);
// Not built yet: the peer-network stack, its state (1 starting) and its pump.
qvPeerStack* qvPeer_GetStack();
int qvPeer_GetState(const qvPeerStack* stack);
void qvPeer_Pump(qvPeerStack* stack);
// Not built yet: starts a validation of length bytes; the caller receives one reference.
qvRemoteTask* qvLobby_ValidateText(qvLobbyService* service, uint64_t userId, const char* text, int length,
                                   qvTextValidationResult* result);
