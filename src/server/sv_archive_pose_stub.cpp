#include "server/sv_snapshot.h"

// Not built yet: no snapshot is current on any thread.
void SV_ClearCurrentSnapshot() {}
// Not built yet: no pose is archived with the snapshots, so hit-box traces use the live ones.
bool SV_AllowArchivedPoses() { return false; }
bool SV_GetArchivedClientPose(int, SvArchivedPose*) { return false; }
