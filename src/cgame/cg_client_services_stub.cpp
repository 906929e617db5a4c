#include "cgame/cg_client_services.h"

#include "sound/env/snd_ambience.h"

// Not built yet: the view models, effects, fire loops, aim assist and the rest do nothing.
void CG_FadeOutVisionSlot0(int, int) {}
void CG_ClearVisionSlot0Fade(int) {}
