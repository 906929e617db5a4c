/*
 * Answers single questions from the client game's current records: entities, the predicted player
 * state, view-model trees, fog tables and the trace world. The corpse checks share two helpers,
 * one that fetches an entity only while it is valid and one that steps from it to its parent. The
 * view turn and the camera point write into the caller's arrays, and the last setter stores one
 * byte in the view state.
 */
#include "cgame/cg_local_answers.h"

#include "anim/xanim.h"
#include "bgame/bg_entity_types.h"
#include "cgame/art/cg_art_fog.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_module.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/view/cg_view.h"
#include "cgame/weapons/cg_view_model.h"
#include "collision/cm_trace.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"

namespace {

constexpr int kWorldEntity = 2046;

// The entity tables of the local client whose snapshot the client game is working on.
const ClientEntity* ValidEntity(int entityNum) {
  // Between frames the current client can be negative; the lookup then falls back to client 0.
  const int lc = CG_GetCurrentLocalClient() >= 0 ? CG_GetCurrentLocalClient() : 0;
  const ClientEntity* cent = CG_GetClientEntity(lc, entityNum);
  return cent && (cent->flags & CG_CENT_VALID) ? cent : nullptr;
}

bool IsPlayerCorpse(int entityNum) {
  return entityNum >= CG_CORPSE_FIRST && entityNum < CG_CORPSE_FIRST + CG_CORPSE_RECORDS;
}

// The parent of a valid linked entity; -1 when it has none.
int ParentOf(const ClientEntity* cent) { return cent ? CG_LinkParent(&cent->currentState) : -1; }

}  // namespace

bool CG_IsLinkedToCorpse(const PlayerState* ps) {
  if (!ps || !(static_cast<uint32_t>(ps->linkFlags) & CG_PS_LINKED)) return false;
  const int linked = ParentOf(ValidEntity(ps->clientNum));
  if (IsPlayerCorpse(linked)) return true;
  // One more step up and no further: a player linked to an entity that is itself linked to a
  // corpse counts, a corpse three links away does not.
  const int next = ParentOf(ValidEntity(linked));
  return IsPlayerCorpse(next) && ValidEntity(next);
}

bool CG_IsCorpseOnMissile(const PlayerState* ps) {
  if (!ps || ps->corpseIndex < 0 || ps->corpseIndex >= CG_CORPSE_RECORDS) return false;
  // The corpse record index becomes an entity number first. Corpse and parent both have to be
  // valid, so stale entity data cannot answer yes.
  const ClientEntity* missile = ValidEntity(ParentOf(ValidEntity(CG_CORPSE_FIRST + ps->corpseIndex)));
  return missile && missile->currentState.eType == ET_MISSILE;
}

bool CG_IsPlayerCarryingCorpse(int localClient, const ClientEntity* cent) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs || !cent) return false;
  const PlayerState& ps = cgs->localPredictedState;
  const EntityState& es = cent->currentState;
  // All conditions hold together: using the body is not enough until the carrying flag and the
  // first hand's state agree.
  return ps.usedEntityNum == es.number && es.number <= kWorldEntity && (ps.weapFlags & CG_WEAPON_FLAG_CARRYING) &&
         ps.hands[0].weaponState == CG_WEAPON_STATE_CARRYING && (es.eType == ET_CORPSE || es.eType == ET_AGENT_CORPSE);
}

float CG_GetViewModelAnimTime(int localClient, int hand, int anim) {
  const CgViewModelInfo* info = CG_GetViewModelInfo(localClient);
  if (!info || hand < 0 || hand >= CG_VIEWMODEL_HANDS) return -1.0f;
  const XAnimTree* tree = info->hands[hand].tree;
  // An animation with weight can stand at time 0, so -1 keeps "not playing" apart from "just
  // started".
  if (!tree || XAnim_GetWeight(tree, anim) == 0.0f) return -1.0f;
  return XAnim_GetTime(tree, anim);
}

const VisionSetFog* CG_ResolveFogRecord(const VisionSetFog* fog) {
  // An override at or past the table size means the record stands for itself. The override is
  // followed once; the chosen record's own override is not read.
  if (!fog || fog->hdrOverride >= CG_MAX_VISION_SET_FOGS) return fog;
  return &CG_GetVisionSetFogTable()->fogs[fog->hdrOverride];
}

void CG_ApplyGroundEntityRotation(int localClient, float* angles, const PlayerState* ps) {
  // The entity the player stands on; one he is attached to (held or linked) turns his view
  // through the linked-view roll instead, and turning by both would roll him twice.
  if (!ps || ps->groundEntityNum == CG_ENTITY_NONE) return;
  const ClientEntity* ground = CG_GetClientEntity(localClient, ps->groundEntityNum);
  if (!ground) return;
  const float* turn = ground->lerpAngles;
  // Leaving early keeps the angles exactly as they were, without the rounding of a trip through
  // matrices.
  if (turn[0] == 0.0f && turn[1] == 0.0f && turn[2] == 0.0f) return;
  Mat33 view, by, turned;
  Math_AnglesToAxis(angles, view);
  Math_AnglesToAxis(turn, by);
  // The rotations are composed as matrices because adding angles is right only in special cases,
  // such as two pure yaws. The operand order matters: swapping them gives another view.
  Mat33_Multiply(view, by, turned);
  Math_AxisToAngles(turned, angles);
}

void CG_TraceCameraPoint(int playerNum, const float* start, const float* end, uint32_t mask, float raise, float* out) {
  const Bounds box = {{0, 0, 0}, {CG_CAMERA_POINT_HALF_SIZE, CG_CAMERA_POINT_HALF_SIZE, CG_CAMERA_POINT_HALF_SIZE}};
  const uint16_t skip = static_cast<uint16_t>(playerNum);
  TraceResult tr{};
  CG_TraceBox(&tr, start, end, &box, skip, mask, 0);
  if (tr.startSolid) {
    out[0] = start[0];
    out[1] = start[1];
    out[2] = start[2] + raise;
    return;
  }
  if (tr.fraction >= 1.0f) {
    for (int i = 0; i < 3; i++) out[i] = end[i];
    return;
  }
  // Blocked: aim over the obstacle, the higher the sooner it was met.
  float raised[3];
  // With a fraction of 0.25 the point lies a quarter of the way along and rises by 0.75 * 32 = 24
  // units.
  for (int i = 0; i < 3; i++) raised[i] = start[i] + (end[i] - start[i]) * tr.fraction;
  raised[2] += (1.0f - tr.fraction) * CG_CAMERA_POINT_LIFT;
  TraceResult second{};
  // The lifted point may itself be behind a wall or ceiling, so the box is swept again from the
  // start and the answer stops where that sweep does.
  CG_TraceBox(&second, start, raised, &box, skip, mask, 0);
  for (int i = 0; i < 3; i++) out[i] = start[i] + (raised[i] - start[i]) * second.fraction;
}

void CG_SetSceneSubViewByte(int localClient, uint8_t value) {
  if (CgViewState* view = CG_GetViewState(localClient)) view->scene.secondaryViewRect = value;
}
