#include "server/sv_snapshot.h"

// Not built yet: no snapshot is built.
void SV_ClearCurrentSnapshot() {}

// Not built yet: there is no snapshot archive, so no pose is archived.
bool SV_AllowArchivedPoses() { return false; }
bool SV_GetArchivedClientPose(int, SvArchivedPose*) { return false; }
// Not built yet: without snapshots nothing waits on an acknowledgement.
bool SV_ClientAcknowledgedSince(int, int) { return true; }
