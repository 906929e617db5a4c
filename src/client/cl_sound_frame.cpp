#include "client/cl_main.h"
#include "sound/snd_update.h"

// Once per client frame: looping sounds nobody renewed end, the sound frame runs, then the
// voices started during it get their first update. The client has no pause of its own yet.
void CL_SoundFrame(int) {
  SND_RunFrame(false);
  SND_RunStartedVoices();
}
