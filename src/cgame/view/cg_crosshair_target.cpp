/*
 * Finds what a local client's crosshair rests on and marks it as friend or enemy.
 * CG_UpdateCrosshairTarget first clears the earlier answer, then traces one line along the view
 * and hands a hit player or vehicle to its classifier. The classifiers record the result in the
 * predicted player state, the HUD's flags and the per-client crosshair state. Because the clearing
 * comes first, an early return leaves no target behind. The functions at the end are separate
 * helpers for fading, HUD records and action slots.
 */
#include "cgame/view/cg_crosshair_target.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "bgame/bg_crosshair_fields.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_queries.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_player_answers.h"
#include "cgame/cg_scores.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/hud/cg_weapon_panel.h"
#include "cgame/view/cg_shellshock.h"
#include "cgame/view/cg_view.h"
#include "collision/cm_trace.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/memory/mem_file.h"
#include "fx/fx_sight.h"

namespace {

constexpr uint32_t kCrosshairBits = CG_WEAPFLAG_CROSSHAIR_FRIENDLY | CG_WEAPFLAG_CROSSHAIR_ENEMY;

struct CrosshairGlobals {
  CgCrosshairState states[CG_MAX_LOCAL_CLIENTS];
};
CrosshairGlobals s_crosshair;

void HitPoint(const float* start, const float* end, float fraction, float* out) {
  for (int i = 0; i < 3; i++) out[i] = start[i] + (end[i] - start[i]) * fraction;
}

// Only adds a bit, so friend and enemy stay exclusive because the update clears both beforehand
// and each classifier sets at most one. The two flag words must change together.
void SetBit(int localClient, CgCrosshairState* state, uint32_t bit, int entityNum) {
  CG_GetLocalClientGlobals(localClient)->localPredictedState.weapFlags |= bit;
  CG_ClientGameState(localClient)->crosshairFlags |= bit;
  state->targetEntity = static_cast<uint8_t>(entityNum);
}

const CgClientInfo* LocalInfo(int localClient) {
  return CG_GetClientInfo(localClient, CG_GetLocalClientGlobals(localClient)->clientNum);
}

// A missing client info reads as team 0, which the classifiers never treat as a shared team.
uint32_t LocalTeam(int localClient) {
  const CgClientInfo* me = LocalInfo(localClient);
  return me ? me->team : 0;
}

}  // namespace

CgCrosshairState* CG_GetCrosshairState(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_crosshair.states[localClient] : nullptr;
}

void CG_UpdateCrosshairTarget(int localClient) {
  CgCrosshairState* state = CG_GetCrosshairState(localClient);
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!state || !cgs) return;
  PlayerState* ps = &cgs->localPredictedState;
  CgClientGameState* hud = CG_ClientGameState(localClient);
  ps->weapFlags &= ~kCrosshairBits;
  hud->crosshairFlags &= ~kCrosshairBits;
  state->targetEntity = CG_CROSSHAIR_NO_TARGET;
  hud->crosshairTraceDistance = 0;
  // Only a client game in a match has a world to trace.
  const CgViewState* view = CG_GetViewState(localClient);
  if (!cgs->nextSnapshot || !view || view->missileCamera) return;
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  const bool alt = (ps->weapFlags & CG_WEAPON_FLAG_ALT_MODE) != 0;
  const bool blinded = CG_GetFlashbangedRemainingTime(localClient) > 0;
  // A blinded player goes on only if the weapon's field allows it, and then only as far as the
  // trace distance; the later blinded test returns before a target is classified.
  if (blinded && !BG_GetWeaponCrosshairFields(weapon, alt).keepTargetWhileBlinded) return;
  float forward[3];
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  memcpy(forward, frame->scene.viewAxis[0], sizeof(forward));
  // While the kick step offsets the pitch, the crosshair stays on the base angles' line.
  if (view->angles[0] != view->baseAngles[0]) {
    float right[3], up[3];
    Math_AngleVectors(view->baseAngles, forward, right, up);
  }
  const float* start = frame->scene.viewOrigin;
  float end[3];
  for (int i = 0; i < 3; i++) end[i] = start[i] + forward[i] * CG_CROSSHAIR_TRACE_LENGTH;
  TraceResult tr;
  CG_TracePoint(&tr, start, end, cgs->clientNum, CG_CROSSHAIR_CONTENTS);
  if (tr.fraction >= 1.0f) return;
  // Only reached on a hit, so a distance of 0 also stands for nothing hit. The cast drops the
  // fraction of a unit.
  hud->crosshairTraceDistance = static_cast<int32_t>(tr.fraction * CG_CROSSHAIR_TRACE_LENGTH);
  if (blinded) return;
  const int hit = Trace_GetEntityHitId(&tr);
  // The entity number picks the classifier: low numbers are characters, and of the other entities
  // only helicopters and vehicles count. Anything else keeps its trace distance but gets no
  // target.
  if (hit < MAX_CHARACTERS) {
    CG_ClassifyPlayerTarget(localClient, state, hit, start, end, tr.fraction);
  } else if (hit < CG_MAX_ENTITIES) {
    const ClientEntity* cent = CG_GetClientEntity(localClient, hit);
    if (cent->currentState.eType == ET_HELICOPTER || cent->currentState.eType == ET_VEHICLE)
      CG_ClassifyVehicleTarget(localClient, state, hit, start, end, tr.fraction);
  }
}

void CG_ClassifyPlayerTarget(int localClient, CgCrosshairState* state, int entityNum, const float* start,
                             const float* end, float fraction) {
  float point[3];
  HitPoint(start, end, fraction, point);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!FX_IsSightClear(localClient, start, point) || BG_IsPlayerEmpJammed(&cgs->localPredictedState)) return;
  const uint32_t team = LocalTeam(localClient);
  // A spectator gets the target entity without a friend or enemy bit, and before the hidden flag
  // is looked at.
  if (team == CG_TEAM_SPECTATOR) {
    state->targetEntity = static_cast<uint8_t>(entityNum);
    return;
  }
  const ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (cent->currentState.eFlags & CG_EF_CROSSHAIR_HIDDEN) return;
  // The local player's own agent is friendly whatever the teams are, so this must come before the
  // team test, which fails for team 0.
  if (cent->currentState.eType == ET_AGENT && cent->currentState.otherEntityNum == cgs->clientNum) {
    SetBit(localClient, state, CG_WEAPFLAG_CROSSHAIR_FRIENDLY, entityNum);
    return;
  }
  const CgClientInfo* ci = CG_GetClientInfo(localClient, entityNum);
  // Without client info the target is no teammate and goes on to the enemy checks.
  const bool teammate = ci && team != 0 && ci->team == team;
  if (teammate) {
    SetBit(localClient, state, CG_WEAPFLAG_CROSSHAIR_FRIENDLY, entityNum);
    return;
  }
  if (ci && (ci->characterWord & CG_CHARACTER_HIDDEN_FROM_CROSSHAIR)) return;
  const PlayerState* ps = &cgs->localPredictedState;
  const float range =
      BG_GetWeaponCrosshairFields(BG_GetPlayerActiveWeapon(ps), (ps->weapFlags & CG_WEAPON_FLAG_ALT_MODE) != 0)
          .enemyCrosshairRange;
  // The range limits only the enemy mark, as teammates have already returned. A range of 0 or less
  // means no limit.
  if (range > 0.0f && fraction * CG_CROSSHAIR_TRACE_LENGTH > range) return;
  SetBit(localClient, state, CG_WEAPFLAG_CROSSHAIR_ENEMY, entityNum);
}

// The side comes from the owner in otherEntityNum, so a vehicle without a valid owner gets no
// mark. Unlike with players, a spectator gets no target here, and no weapon range applies.
void CG_ClassifyVehicleTarget(int localClient, CgCrosshairState* state, int entityNum, const float* start,
                              const float* end, float fraction) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const uint32_t team = LocalTeam(localClient);
  if (team == CG_TEAM_SPECTATOR || BG_IsPlayerEmpJammed(&cgs->localPredictedState)) return;
  const ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (cent->currentState.eFlags & CG_EF_CROSSHAIR_HIDDEN) return;
  const int owner = cent->currentState.otherEntityNum;
  const CgClientInfo* ci = owner >= 0 && owner < CG_MAX_CLIENTS ? CG_GetClientInfo(localClient, owner) : nullptr;
  if (!ci || !ci->valid) return;
  float point[3];
  HitPoint(start, end, fraction, point);
  if (!FX_IsSightClear(localClient, start, point)) return;
  // The owner test keeps the player's own vehicle friendly when the team is 0.
  const bool friendly = (team != 0 && ci->team == team) || owner == cgs->clientNum;
  SetBit(localClient, state, friendly ? CG_WEAPFLAG_CROSSHAIR_FRIENDLY : CG_WEAPFLAG_CROSSHAIR_ENEMY, entityNum);
}

// Falls smoothly from 1 at the start time to 0 when the duration has passed, flat at both ends.
// With start 1000, duration 400 and now 1100, f is 0.25, t is 0.75 and the result is about 0.896.
// A duration of 0 or less drops straight to 0 once now is past the start.
float CG_FadeCurve(int32_t startTime, int32_t now, int32_t duration) {
  if (now < 0 || now <= startTime) return 1.0f;
  float f = duration > 0 ? static_cast<float>(now - startTime) / static_cast<float>(duration) : 1.0f;
  f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
  const float t = 1.0f - f;
  return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);
}

// The order of values, vectors and tail is the stream's layout, so data stored in one order can't
// be read back in another.
void CG_SerializeHudRecord(MemFile* stream, CgHudRecord* record) {
  for (uint32_t& v : record->values) MemFile_Transfer(stream, sizeof(v), &v);
  for (float(&v)[3] : record->vectors) MemFile_Transfer(stream, sizeof(v), v);
  for (uint32_t& v : record->tail) MemFile_Transfer(stream, sizeof(v), &v);
}

void CG_ClearHudRecord(CgHudRecord* record) { memset(record, 0, sizeof(*record)); }

void CG_ClearLocalClientSlot(int localClient) {
  if (uint8_t* pressed = CG_GetActionSlotPressed(localClient)) memset(pressed, 0, CG_ACTION_SLOTS);
}
