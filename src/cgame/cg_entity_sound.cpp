// The client game's plays of an entity's sounds through the sound system.

#include "cgame/cg_sound.h"
#include "sound/snd_alias.h"
#include "sound/snd_request.h"
#include "sound/snd_voice_control.h"

// Picks an alias from the list, passing the entity number to the pick, and returns what the sound
// system gives for the play. A null list or an empty pick gives -1.
int32_t CG_PlayEntitySound(int, int entityNumber, const float* origin, SndAliasList* aliasList, float volume,
                           float pitch) {
  const SndAlias* alias = aliasList ? SND_PickSoundAlias(aliasList, static_cast<uint32_t>(entityNumber)) : nullptr;
  if (!alias) return -1;
  return SND_PlaySoundAlias(alias, volume, pitch, static_cast<uint32_t>(entityNumber), origin, 0, 0);
}

// Same pick and same -1 as the unflagged play; only the final sound call differs.
int32_t CG_PlayEntitySoundFlagged(int, int entityNumber, const float* origin, SndAliasList* aliasList, float volume,
                                  float pitch) {
  const SndAlias* alias = aliasList ? SND_PickSoundAlias(aliasList, static_cast<uint32_t>(entityNumber)) : nullptr;
  if (!alias) return -1;
  return SND_PlaySoundAliasFlagged(alias, volume, pitch, static_cast<uint32_t>(entityNumber), origin, 0, 0);
}

// Finds the sound by entity number and list name, so callers need not keep the play's result. A
// null list is ignored.
void CG_FadeEntitySoundAlias(int, int entityNumber, const SndAliasList* aliasList, int ms) {
  if (aliasList) SND_FadeOutSoundAliasOnEnt(static_cast<uint32_t>(entityNumber), aliasList->name, ms);
}
