// The client game's answers to the sound system.
#include "cgame/art/cg_sound_tables.h"
#include "cgame/entities/cg_sound.h"
#include "cgame/entities/cg_sound_helpers.h"
#include "sound/snd_client_game.h"

const SndClientGameHooks g_sndClientGame = {
    CG_ShowSubtitle,           CG_EntitySoundDuration,       CG_GetListenerView,
    CG_GetEntityOriginAndAxis, CG_GetSoundEntityPosition,    CG_GetSoundEntityOrientation,
    CG_GetSoundContextAtPoint, CG_IsSoundTableSection,
};
