#include "sound/snd.h"

// Not built yet: no sound plays and no stream file is open.
void SND_CloseStreamFiles() {}
void SND_SyncStreamThread() {}
