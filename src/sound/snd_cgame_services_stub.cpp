#include "sound/snd_cgame_services.h"

// Not built yet: these sound services change nothing.
void SND_NotePlayedAlias(const SndAlias*, int, int) {}
void SND_UpdateEntityAlias(uint32_t, const char*, float) {}
void SND_FadeChannel(int, float, int) {}
void SND_SetCurveDistances(float, float, float) {}
void SND_SetCurveValues(float, float, float) {}
void SND_StartAmbientComponent(const char*, const float*, float, const char*) {}
void SND_StopAmbientComponent(const char*) {}
// Not built yet: the sound system keeps no per-level sound records.
void SND_ResetLevelSoundRecords() {}
int32_t SND_GetAliasListLengthMs(const SndAliasList*) { return 0; }
