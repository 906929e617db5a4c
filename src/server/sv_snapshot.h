#pragma once
// The server's snapshots as the server core and the error recovery reach them, and the
// archived player poses that hit-box traces may use.

#include "server/sv_history.h"

// A player's pose as the snapshot archive keeps it.
struct SvArchivedPose {
  PositionHistoryBone bones[SV_HISTORY_BONES];
};

// Not built yet: clears the calling thread's current-snapshot pointer.
void SV_ClearCurrentSnapshot();
// Not built yet: registers the snapshot settings.
void SV_RegisterSnapshotDvars();
// Not built yet: after every tick, sends each due client its message; resets every slot's
// movement budget.
void SV_SendClientMessages();
// Not built yet: whether hit-box traces may use archived player poses (the server's setting).
bool SV_AllowArchivedPoses();
// Not built yet: the player's pose interpolated between the two archived snapshots around the
// time the shooting client saw; false when the archive has none.
bool SV_GetArchivedClientPose(int entityNum, SvArchivedPose* out);
// Not built yet: whether the client's last acknowledged snapshot exists, is not a flag-0x8
// snapshot and has a server time at or after the given time.
bool SV_ClientAcknowledgedSince(int clientNum, int serverTime);
