#pragma once
// The server's snapshots as the server core and the error recovery reach them.

// Not built yet: clears the calling thread's current-snapshot pointer.
void SV_ClearCurrentSnapshot();
// Not built yet: registers the snapshot settings.
void SV_RegisterSnapshotDvars();
// Not built yet: after every tick, sends each due client its message; resets every slot's
// movement budget.
void SV_SendClientMessages();
