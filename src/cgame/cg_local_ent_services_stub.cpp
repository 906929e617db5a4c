// Stand-ins for the client view's weapon code and the weapon fire sounds that the local
// entities and lasers reach. Each reports that it was reached.

#include <cmath>

#include "cgame/cg_event_services.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_local_ent_services.h"
#include "cgame/cg_local_ents.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "sound/snd_types.h"

namespace {
// Alias lists without aliases that the loop sounds hand back, so that callers keep and stop them.
SndAliasList s_loopAlias{"attachment_loop", nullptr, nullptr, 0, 0, {}};
SndAliasList s_hitLoopAlias{"attachment_hit_loop", nullptr, nullptr, 0, 0, {}};
}  // namespace

// Not built yet: the beam leaves the entity's origin along its angles' forward axis and hits
// nothing.
bool CG_GetLaserTagPoints(int localClientNum, int entityNum, WeaponValue, bool, uint32_t, uint32_t, uint32_t, uint8_t,
                          uint8_t, int, float* start, float* end, float* fraction) {
  const ClientEntity* ce = CG_GetClientEntity(localClientNum, entityNum);
  if (!ce) return false;
  float forward[3];
  Math_AngleVectors(ce->lerpAngles, forward, nullptr, nullptr);
  Vec3_Copy(ce->lerpOrigin, start);
  Vec3_MA(start, 8192.0f, forward, end);
  *fraction = 1.0f;
  CG_ReportEventStep(entityNum, "CG_GetLaserTagPoints");
  return true;
}

// Not built yet: the loop sounds are only reported.
SndAliasList* CG_StartAttachmentLoop(int, int entityNum, WeaponValue, bool, uint8_t, uint32_t, const float*) {
  CG_ReportEventStep(entityNum, "CG_StartAttachmentLoop");
  return &s_loopAlias;
}
void CG_UpdateAttachmentEndSound(int, int entityNum, WeaponValue, bool, SndAliasList*, const float*) {
  CG_ReportEventStep(entityNum, "CG_UpdateAttachmentEndSound");
}
void CG_PlayAttachmentEndSound(int, int entityNum, WeaponValue, bool, uint8_t, SndAliasList** hitLoopAlias,
                               const float*) {
  if (!*hitLoopAlias) *hitLoopAlias = &s_hitLoopAlias;
  CG_ReportEventStep(entityNum, "CG_PlayAttachmentEndSound");
}
void CG_StopAttachmentLoop(int localClientNum, int entityNum, WeaponValue, bool, uint8_t, SndAliasList* loopAlias,
                           const float*) {
  CG_StopSoundAliasOnEntity(localClientNum, entityNum, loopAlias);
  CG_ReportEventStep(entityNum, "CG_StopAttachmentLoop");
}
// Not built yet: only reported.
void CG_StopEffectOnTag(int, const EffectDef*, int entityNum, uint32_t, uint32_t) {
  CG_ReportEventStep(entityNum, "CG_StopEffectOnTag");
}
