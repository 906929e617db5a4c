#include "server/sv_snapshot.h"

#include "server/server.h"
#include "server/sv_drop.h"

// Not built yet: no snapshot is built.
void SV_ClearCurrentSnapshot() {}
// Not built yet: there are no snapshot settings.
void SV_RegisterSnapshotDvars() {}
// Not built yet: nothing is sent; the budgets restart and pending drops are carried out.
void SV_SendClientMessages() {
  for (int i = 0; i < g_svs.clientCount; i++) {
    ServerClient* client = &g_svs.clients[i];
    client->budgetUsed = 0;
    if (client->pendingDropReason && client->state != CS_ZOMBIE) {
      SV_DropClient(client, client->pendingDropReason, true);
    }
  }
}

// Not built yet: there is no snapshot archive, so no pose is archived.
bool SV_AllowArchivedPoses() { return false; }
bool SV_GetArchivedClientPose(int, SvArchivedPose*) { return false; }
// Not built yet: without snapshots nothing waits on an acknowledgement.
bool SV_ClientAcknowledgedSince(int, int) { return true; }
