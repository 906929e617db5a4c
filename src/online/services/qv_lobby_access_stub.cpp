#include "online/services/qv_text_check.h"

namespace {

// Not built yet: no controller's lobby connection comes up; tests hand one in.
qvLobbyService* s_qvLobbyForTest = nullptr;

}  // namespace

qvLobbyService* qvLobby_GetService(int) { return s_qvLobbyForTest; }

void qvLobby_SetServiceForTest(qvLobbyService* service) { s_qvLobbyForTest = service; }
