#pragma once
// Reverb priority levels: six levels of room reverb; level 0 is the base and always active,
// the highest active level is heard and decides the mixer's preset and every voice's dry and
// wet sends. Main thread, under the sound lock.

void SND_SetReverb(int level, const char* presetName, float dryLevel, float wetLevel, int fadeMs);
void SND_SetReverbBlend(int level, const char* presetName0, const char* presetName1, float dry0, float dry1,
                        float wet0, float wet1, float blend);
// Levels 1 to 5; level 0 is never deactivated.
void SND_DeactivateReverb(int level, int fadeMs);
// The preset of that name (else "default") as the mixer's reverb, reached over fadeMs.
void SND_ApplyReverbPreset(const char* name, int fadeMs);
bool SND_IsReverbLevelActive(int level);
void SND_UpdateReverbLevels(float msec);
