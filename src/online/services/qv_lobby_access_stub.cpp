#include "online/services/qv_text_check.h"

// Not built yet: the lobby connection is never up.
qvLobbyService* qvLobby_GetService(int) { return nullptr; }
