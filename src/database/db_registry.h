#pragma once
// The asset database's zone bookkeeping that the frame and the start-up drive.

// Not built yet: finishes, on the main thread, the zones that the idle database thread loaded.
void DB_FrameUpdate();
// Not built yet: whether a zone of that name is loaded (with wait 0: completely loaded).
bool DB_IsZoneLoaded(const char* zoneName, int wait);
// Not built yet: sets the asset database up and starts the database thread in slot 13.
void DB_InitThread();
