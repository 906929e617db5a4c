/*
 * Holds the global sound state, puts it into its start condition, and finds or hands out the
 * parameter record of an entity. A reset zeroes everything first, so the start values must be
 * written after it.
 */
#include <cstring>

#include "sound/snd_voice.h"

SndGlobals g_snd;

void SND_ClearEntityParamTable() {
  for (SndEntityParams& p : g_snd.entityParams) p = {SND_FREE_ENTITY, -1.0f, 1.0f, -1.0f, 1.0f};
}

void SND_ResetSoundState(uint32_t now) {
  std::memset(&g_snd, 0, sizeof(g_snd));
  for (int i = 0; i < SND_MAX_VOICES; i++) g_snd.voiceBus[i] = -1;
  SND_ClearEntityParamTable();
  for (int32_t& slot : g_snd.slotVoices) slot = -1;
  SndReverbLevel& base = g_snd.reverbLevels[0];
  base.dryCurrent = base.dryTarget = 1.0f;
  base.active = 1;
  g_snd.currentReverbLevel = 0;
  g_snd.masterFade = SND_StillFade(1.0f);
  g_snd.nextPlayId = 1;
  g_snd.timeMs = now;
  g_snd.keepAliveStamp = now;
  SND_ResetBusFades();
}

SndEntityParams* SND_FindEntityParams(uint32_t entityNumber) {
  const int start = static_cast<int>(entityNumber % SND_MAX_ENTITY_PARAMS);
  // The search covers the whole table and doesn't stop at a free record, because
  // SND_GetEntityParams takes the first free one from the table's start, which may lie anywhere
  // relative to this starting point.
  for (int i = 0; i < SND_MAX_ENTITY_PARAMS; i++) {
    SndEntityParams* p = &g_snd.entityParams[(start + i) % SND_MAX_ENTITY_PARAMS];
    if (p->entityNumber == entityNumber) return p;
  }
  return nullptr;
}

SndEntityParams* SND_GetEntityParams(uint32_t entityNumber) {
  if (SndEntityParams* found = SND_FindEntityParams(entityNumber)) return found;
  for (SndEntityParams& p : g_snd.entityParams) {
    if (p.entityNumber == SND_FREE_ENTITY) {
      p.entityNumber = entityNumber;
      return &p;
    }
  }
  return nullptr;
}
