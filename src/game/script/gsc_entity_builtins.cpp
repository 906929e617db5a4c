#include "game/script/gsc_entity_builtins.h"

#include "bgame/bg_entity_types.h"
#include "core/math/math_angles.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_vm.h"

namespace {

constexpr uint32_t GSC_TRAJECTORY_TYPE_FIRST = 12;
constexpr uint32_t GSC_TRAJECTORY_TYPE_LAST = 14;

}  // namespace

void GScr_GetEntByNum() {
  const int32_t n = Scr_GetInt(0);
  if (n < 0 || n >= MAX_GENTITIES) return;
  GameEntity* ent = &G_GetEntities()[n];
  if (ent->inUse) Scr_PushEntityOrUndefined(ent);
}

void GScr_IsMissile() {
  const GameEntity* ent = Scr_GetEntityArgOrNull(0);
  Scr_AddInt(ent && ent->s.eType == ET_MISSILE);
}

void GScr_LocalToWorldCoords(uint32_t entref, uint32_t) {
  const GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  float local[3];
  Scr_GetVector(0, local);
  float axis[3][3];
  Math_AngleVectors(ent->currentAngles, axis[0], axis[1], axis[2]);
  float out[3];
  for (int i = 0; i < 3; i++) {
    out[i] = ent->currentOrigin[i] + local[0] * axis[0][i] + local[1] * axis[1][i] + local[2] * axis[2][i];
  }
  Scr_AddVector(out);
}

void GScr_IsTrajectoryType12To14(uint32_t entref, uint32_t) {
  const GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const uint32_t type = ent->s.pos.trType;
  Scr_AddInt(type >= GSC_TRAJECTORY_TYPE_FIRST && type <= GSC_TRAJECTORY_TYPE_LAST);
}
