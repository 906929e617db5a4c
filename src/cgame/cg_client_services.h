#pragma once
// Services of the client game's other shares that the state, command and sound code calls:
// the weapon effects, view models, fire loops, level ambience, art volumes, aim assist and
// vision slots.

#include <cstdint>

struct EffectDef;

// Not built yet: plays the effect bolted to the entity's bone.
void CG_PlayBoneEffect(int localClient, const EffectDef* def, int entityNum, uint8_t bone, bool bolt);
// Not built yet: the entity number of a hand's view model (2048 + hand).
int CG_ViewModelEntityNumber(int localClient, int hand);
// Not built yet: the automatic-fire loops of the entity stop (there are none).
void CG_StopFireLoopsForEntity(int localClient, int entityNum);
// Not built yet: an ambient pseudo entity's placement (index = entity number - 2048); only the
// dynamic ambience's records from 1280 on have one.
bool CG_GetAmbientSoundEntityPosition(int index, float* origin, float (*axis)[3]);
// Not built yet: switches to the sound zone of that name for the categories of the mask.
void CG_SetSoundZoneByName(int localClient, const char* zone, float seconds, uint32_t mask);
// Not built yet: a vision slot takes the vision of that name over ms; slot 0 also fades out.
void CG_SetVisionSlot(int localClient, int slot, const char* name, int ms);
void CG_FadeOutVisionSlot0(int localClient, int ms);
void CG_ClearVisionSlot0Fade(int localClient);
// Not built yet: the vision slot 5 on/off blend target over ms.
void CG_SetVisionSlot5Target(int localClient, float target, int ms);
