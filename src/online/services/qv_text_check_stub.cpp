#include "online/services/qv_text_check.h"

// Not built yet: the lobby connection is never up, so no validation starts.
qvLobbyService* qvLobby_GetService(int) { return nullptr; }
qvPeerStack* qvPeer_GetStack() { return nullptr; }
int qvPeer_GetState(const qvPeerStack*) { return 0; }
void qvPeer_Pump(qvPeerStack*) {}
qvRemoteTask* qvLobby_ValidateText(qvLobbyService*, uint64_t, const char*, int, qvTextValidationResult*) {
  return nullptr;
}
