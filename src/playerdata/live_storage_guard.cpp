#include "client/cl_main.h"
#include "core/platform/com_error.h"
#include "playerdata/player_data_sections.h"

namespace {
constexpr int LIVESTORAGE_CONNECTING_STATE = 3;
}

void LiveStorage_ErrorIfConnected(int localClient, const char* caller) {
  const int state = CL_GetConnectionState(localClient);
  if (state < LIVESTORAGE_CONNECTING_STATE || CL_IsLocalServerRunning()) return;
  Com_Error(ERR_DROP, "Trying to set persistent player data while connected to a server (%s, clcState = %i)!", caller,
            state);
}
