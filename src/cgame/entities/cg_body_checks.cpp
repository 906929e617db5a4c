/*
 * Finds the height of a character's stance and decides whether the weapon on a player's back may
 * be shown. For the second, CG_UpdateStowedModels empties the queue of throttled entities and, for
 * a valid player, looks up the stowed weapon's model in a short rule table. A model with a rule is
 * placed at its tag and tested with one or two traces against the walls. The outcome is kept in
 * the client info as stowFailed, and a change of it asks for a rebuild of the player's models.
 */
#include "cgame/entities/cg_body_checks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/entities/cg_tags.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/weapons/cg_player_weapons.h"
#include "core/config/dvar.h"

// The model's own head height wins over the settings. Prone is tested before crouching, so an
// entity carrying both flags gets the prone height.
float CG_GetEntityStanceHeight(ClientEntity* cent) {
  if (!cent) return 0.0f;
  const int type = cent->currentState.eType;
  if (type != ET_PLAYER && type != ET_AGENT) return 0.0f;
  float height = 0.0f;
  if (CG_GetHeadHeight(cent, &height)) return height;
  const int32_t flags = cent->currentState.eFlags;
  if (flags & CG_EF_PRONE) return Dvar_GetFloat(g_cgMarkerDvars.cg_stanceHeightProne);
  if (flags & CG_EF_CROUCHING) return Dvar_GetFloat(g_cgMarkerDvars.cg_stanceHeightCrouch);
  return Dvar_GetFloat(g_cgMarkerDvars.cg_stanceHeightStand);
}

// Traces a segment along the model's axis past the place where it hangs. If that is blocked, a
// second trace from the segment's start to the view has the last word: a clear line there still
// counts as placed. Bad arguments give false.
bool CG_CheckStowedModelPlacement(int localClient, const ClientEntity* cent, const XModel* model,
                                  const float* position, const float* direction, int axisIndex) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!cg || !cent || !model || axisIndex < 0 || axisIndex > 2) return false;
  XModelBounds bounds;
  XModel_GetBounds(model, &bounds);
  const float mins = bounds.centre[axisIndex] - bounds.halfSize[axisIndex];
  const float maxs = bounds.centre[axisIndex] + bounds.halfSize[axisIndex];
  const XModelBaseMat* base = XModel_GetBaseMats(model);
  const float t = base ? base[0].trans[axisIndex] : 0.0f;
  // With mins -4, maxs 10 and a base translation of 2, d is -16 and e is 17: the segment starts 16
  // behind the position and ends 1 ahead of it.
  const float d = mins - maxs - t;
  const float e = 2.0f * maxs - 3.0f;
  float s[3], f[3];
  for (int i = 0; i < 3; i++) s[i] = position[i] + direction[i] * d;
  for (int i = 0; i < 3; i++) f[i] = s[i] + direction[i] * e;
  // The start stays inside the body so that the test never begins in a neighbouring wall.
  const float* o = cent->lerpOrigin;
  // The end was worked out from the unclamped start, so clamping moves the start alone and may
  // tilt the segment.
  for (int i = 0; i < 2; i++) s[i] = std::clamp(s[i], o[i] - CG_STOW_REACH, o[i] + CG_STOW_REACH);
  s[2] = std::clamp(s[2], o[2] + CG_STOW_FLOOR, o[2] + CG_STOW_CEILING);
  if (!CG_TraceFirstHit(localClient, s, f, CG_STOW_TRACE_MASK)) return true;
  const float* view = cg->scene.viewOrigin;
  float away[3] = {s[0] - view[0], s[1] - view[1], s[2] - view[2]};
  const float distance = std::sqrt(away[0] * away[0] + away[1] * away[1] + away[2] * away[2]);
  // A start 4096 from the view is scaled by 0.5 and lands 2048 away on the same line. The test
  // also keeps a zero distance out of the division.
  if (distance > CG_STOW_VIEW_LIMIT) {
    for (int i = 0; i < 3; i++) s[i] = view[i] + away[i] * (CG_STOW_VIEW_LIMIT / distance);
  }
  return !CG_TraceFirstHit(localClient, s, view, CG_STOW_TRACE_MASK);
}

namespace {

// The stowed models that stand out from the body far enough to poke through a wall: the axis of
// the bone they lie along and how far along it they are placed.
struct StowedModelRule {
  const char* model;
  int axis;
  float offset;
};
constexpr StowedModelRule kStowedModelRules[] = {
    {"mp_trophy_system_folded_qz6", 2, 0.0f},
    {"weapon_uav_control_unit_qz6", 0, 6.0f},
    {"prop_ballistic_vest_qz6", 2, 0.0f},
};

// Names must match exactly; null means the model needs no wall test.
const StowedModelRule* FindStowedModelRule(const XModel* model) {
  const char* name = XModel_GetName(model);
  if (!name) return nullptr;
  for (const StowedModelRule& rule : kStowedModelRules) {
    if (strcmp(rule.model, name) == 0) return &rule;
  }
  return nullptr;
}

// Whether the player's stowed weapon sits in the clear: true when the player shows none.
bool StowedWeaponPlaced(int localClient, ClientEntity* cent, const ClientInfo* anim) {
  const WeaponValue stowed = anim->models.shownWeapons[1];
  if (BG_GetWeaponIndex(stowed) == 0 || BG_IsRiotShieldWeapon(stowed, false)) return true;
  bool variant = false;
  uint32_t camo = 0, emblem = 0;
  BG_GetWeaponWorldModelVariant(stowed, false, &variant, &camo, &emblem);
  const XModel* model = BG_GetWeaponWorldModel(stowed, false, variant ? 1 : 0);
  const StowedModelRule* rule = model ? FindStowedModelRule(model) : nullptr;
  if (!rule) return true;
  // The body carries it where its builder put it.
  const uint32_t tag = CG_GetStowedBackTag(stowed);
  float origin[3], axis[3][3];
  // Without a tag there is no place to test, and the weapon counts as placed rather than being
  // hidden.
  if (!CG_DObjGetWorldTagMatrix(localClient, cent, Com_GetClientDObj(cent->currentState.number), tag, origin, axis)) {
    return true;
  }
  float position[3];
  for (int i = 0; i < 3; i++) position[i] = origin[i] + axis[rule->axis][i] * rule->offset;
  return CG_CheckStowedModelPlacement(localClient, cent, model, position, axis[rule->axis], rule->axis);
}

}  // namespace

void CG_UpdateStowedModels(int localClientNum) {
  int queued[CG_MAX_THROTTLED_ENTITIES];
  // The queue is emptied here, so a player skipped below is looked at again after being queued
  // anew. The buffer needs the queue's full capacity because the take copies without a limit of
  // its own.
  const int count = CG_TakeThrottledEntities(localClientNum, queued);
  for (int i = 0; i < count; i++) {
    ClientEntity* cent = CG_GetClientEntity(localClientNum, queued[i]);
    if (!cent || !(cent->flags & CG_CENT_VALID) || cent->currentState.eType != ET_PLAYER) continue;
    const int clientNum = cent->currentState.clientNum;
    CgClientInfo* ci = CG_GetClientInfo(localClientNum, clientNum);
    // The scene may be set up on a thread without the client game's context: its own records.
    ClientInfo* anim = clientNum >= 0 && clientNum < CG_MAX_CLIENTS
                           ? &BG_GetPlayerAnimModule(GAME_MODULE_CGAME)->clientInfo[clientNum]
                           : nullptr;
    if (!ci || !ci->valid || !anim || !anim->valid) continue;
    const bool placed = StowedWeaponPlaced(localClientNum, cent, anim);
    // The instance the scene holds this frame stays: the next snapshot's rebuild follows.
    if (placed == !ci->stowFailed) continue;
    ci->stowFailed = placed ? 0 : 1;
    anim->rebuildModels = 1;
  }
}
