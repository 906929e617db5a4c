#include "ai/ai_sentient.h"

#include "game/g_records.h"

static Sentient s_sentients[AI_MAX_SENTIENTS];

// Not built yet: a pool of records that know only their entity.
Sentient* Sentient_Alloc() {
  for (Sentient& s : s_sentients) {
    if (s.used) continue;
    s = Sentient{};
    s.used = true;
    return &s;
  }
  return nullptr;
}

void Sentient_Setup(Sentient* sentient, GameEntity* ent) {
  sentient->ent = ent;
  ent->sentient = sentient;
}

void Sentient_Free(Sentient* sentient) {
  if (!sentient) return;
  // Registered handles would otherwise be cleared later through the reused record.
  EntHandle_SetEnt(&sentient->enemy, nullptr);
  EntHandle_SetEnt(&sentient->syncedMeleeTarget, nullptr);
  EntHandle_SetEnt(&sentient->lastAttacker, nullptr);
  *sentient = Sentient{};
}

void Sentient_ResetAll() {
  for (Sentient& s : s_sentients) s = Sentient{};
}
