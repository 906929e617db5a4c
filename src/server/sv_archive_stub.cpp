#include "server/sv_snapshot.h"

// Not built yet: no snapshot is current on any thread.
void SV_ClearCurrentSnapshot() {}
// Not built yet: there is no snapshot archive, so no pose is archived.
bool SV_AllowArchivedPoses() { return false; }
bool SV_GetArchivedClientPose(int, SvArchivedPose*) { return false; }
void SV_ArchiveTick() {}
bool SV_BuildArchivedSnapshotFrame(int) { return false; }
