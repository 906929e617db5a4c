/*
 * Match data is cleared in one global record whatever client index comes in; the invitation flag
 * starts false.
 */
#include "client/cl_ui_records.h"

#include <cstring>

#include "client/cl_local.h"

namespace {
bool s_inviteAccepted;
}  // namespace

// One local client: one record.
void CL_ClearClientMatchData(int) { memset(&g_clMatchData, 0, sizeof(g_clMatchData)); }

bool CL_InviteAccepted() { return s_inviteAccepted; }
void CL_SetInviteAccepted(bool accepted) { s_inviteAccepted = accepted; }
