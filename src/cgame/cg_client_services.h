#pragma once
// Services of the client game's other shares that the state, command and sound code calls:
// the weapon effects, view models, fire loops, level ambience, art volumes, aim assist and
// vision slots.

#include <cstdint>

#include "cgame/art/cg_art_volumes.h"
#include "cgame/art/cg_vision.h"

struct EffectDef;

// Not built yet: the entity number of a hand's view model (2048 + hand).
int CG_ViewModelEntityNumber(int localClient, int hand);
// An ambient pseudo entity's placement (index = entity number - 2048), cg_level_fx.cpp.
bool CG_GetAmbientSoundEntityPosition(int index, float* origin, float (*axis)[3]);
// Not built yet: the fade-out of the frame's vision slot 0 and its flag.
void CG_FadeOutVisionSlot0(int localClient, int ms);
void CG_ClearVisionSlot0Fade(int localClient);
