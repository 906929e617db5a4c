#include "client/cl_error.h"

#include "core/platform/com_error.h"

// Not built yet: no client connects; a disconnect notice only sets the common flag.
void CL_DisconnectNotify() { Com_SetDisconnectRequested(); }
bool CL_IsUIActiveOnMainThread() { return false; }
void CL_ClearScreenUpdateRunning() {}
