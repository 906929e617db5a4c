/*
 * Answers questions about a local client, its entities and its weapons, mostly from the predicted
 * player state and the entity records, and carries out a few per-client updates. Entity lookups
 * build on each other: a number becomes a record, a second step can demand the valid flag, and the
 * link, bone and view functions start from there. Viewpoint and alternate-mode answers use the
 * predicted state rather than the last snapshot. The updates at the end drop a corpse record,
 * cycle the weapon and set the shellshock blur.
 */
#include "cgame/cg_helpers.h"

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "anim/xmodel_types.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_models.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_scene_entities.h"
#include "cgame/entities/cg_tags.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/hud/cg_weapon_panel.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_aim_assist.h"
#include "cgame/view/cg_render_state.h"
#include "cgame/view/cg_shellshock.h"
#include "cgame/view/cg_view_effects.h"
#include "cgame/view/cg_view_helpers.h"
#include "cgame/weapons/cg_weapon_cycle.h"
#include "cgame/weapons/cg_weapon_helpers.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "collision/cm_trace.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/platform/com_error.h"
#include "physics/phys_entity_body.h"
#include "render/frontend/r_scene_ents.h"
#include "script/scr_stringlist.h"
#include "server/sv_init.h"

namespace {

// Tested as a group: any one of these bits moves the eye from the player to the entity being used.
constexpr int32_t CG_EFLAGS_ON_TURRET_OR_VEHICLE = 0x3800;
constexpr uint32_t CG_STATUS_FOLLOWS = 0x4000 | 0x8000;
constexpr uint32_t CG_LINK_FIELD_MASK = 0x7FF;
constexpr int CG_VIEWPORT_ROWS = 4;
constexpr int CG_VIEWPORT_WORDS = 6;
constexpr int CG_THERMAL_BLEND_DEFAULT = 250;
constexpr int CG_THERMAL_BLEND_MAX = 10000;
// The ground probe: from a little above the feet to well below them, against what the
// prediction's mover search hits (the world and solid entities, not characters).
constexpr float CG_GROUND_PROBE_ABOVE = 10.0f;
constexpr float CG_GROUND_PROBE_BELOW = 200.0f;
constexpr uint32_t CG_GROUND_PROBE_CONTENTS = 0x810011;
constexpr int32_t CG_EF_ON_GROUND = 0x1;
// Entity flags and model flags the render flags follow.
constexpr int32_t CG_EF_SHADOW_KEPT = 0x400;
constexpr int32_t CG_EF_MOTION_BLUR = 0x10000000;  // bit 28
constexpr int32_t CG_EF_POST_RESOLVE = 0x8000000;  // bit 27
constexpr uint32_t CG_FLICKER_BITS = CG_FLICKER_VANISHING | CG_FLICKER_RUNNING;
constexpr uint16_t CG_XMODEL_FLAG_LIT_A = 0x40;
constexpr uint16_t CG_XMODEL_FLAG_LIT_B = 0x8000;  // the flags word read as negative
constexpr uint32_t CG_RF_MODEL_LIT_A = 0x80000;
constexpr uint32_t CG_RF_MODEL_LIT_B = 0x40000;

const char* const kTeamNames[] = {"TEAM_FREE", "TEAM_AXIS", "TEAM_ALLIES", "TEAM_SPECTATOR"};
// Same indices as the table above with the two playing sides exchanged; the free and spectator
// entries stay themselves.
const char* const kOpposingTeamNames[] = {"TEAM_FREE", "TEAM_ALLIES", "TEAM_AXIS", "TEAM_SPECTATOR"};

struct CgHelperGlobals {
  // The two view-model pseudo entities: right hand, left hand.
  ClientEntity viewModels[CG_MAX_LOCAL_CLIENTS][2];
  // The least blur while the thermal view is on: through a thermal sight, with thermal vision.
  const Dvar* thermalSightBlend;
  const Dvar* thermalVisionBlend;
};
CgHelperGlobals s_cgHelpers;

// Row 0 is the whole screen; the further rows hold no rectangle (every bit set), as there is
// only ever one local client.
float CG_ViewportRow(int row, int word) {
  static const float kWhole[CG_VIEWPORT_WORDS] = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  if (row == 0) return kWhole[word];
  const uint32_t none = 0xFFFFFFFFu;
  float f;
  // Copies the bits, as converting the integer would give about 4.29e9. With every bit set the
  // float is a NaN, so ordered comparisons with it are false.
  memcpy(&f, &none, sizeof(f));
  return f;
}

// Null in the virtual lobby, before the connection is primed and while the client's record is not
// valid. The team-name functions answer TEAM_FREE in those cases.
const CgClientInfo* CG_LocalClientInfo(int localClientNum) {
  if (SV_IsVirtualLobbyServer() || CL_GetConnectionState(localClientNum) < CA_PRIMED) return nullptr;
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  const CgClientInfo* ci = cgs ? CG_GetClientInfo(localClientNum, cgs->clientNum) : nullptr;
  return ci && ci->valid ? ci : nullptr;
}

}  // namespace

// An unknown team gives an empty string rather than null, so the result can be printed directly.
const char* CG_GetTeamName(int team) { return team >= 0 && team < 4 ? kTeamNames[team] : ""; }
const char* CG_GetOpposingTeamName(int team) { return team >= 0 && team < 4 ? kOpposingTeamNames[team] : ""; }

const char* CG_GetLocalTeamName(int localClientNum) {
  const CgClientInfo* ci = CG_LocalClientInfo(localClientNum);
  return ci ? CG_GetTeamName(static_cast<int>(ci->team)) : kTeamNames[0];
}

const char* CG_GetLocalOpposingTeamName(int localClientNum) {
  const CgClientInfo* ci = CG_LocalClientInfo(localClientNum);
  return ci ? CG_GetOpposingTeamName(static_cast<int>(ci->team)) : kTeamNames[0];
}

ClientEntity* CG_GetEntity(int localClientNum, int entityNum) {
  if (localClientNum < 0 || localClientNum >= CG_MAX_LOCAL_CLIENTS || entityNum < 0) return nullptr;
  // View-model numbers are sorted out before the table lookup, which refuses anything from 2048
  // up. The first number is the right hand; each higher one gives the left.
  if (entityNum >= CG_VIEWMODEL_RIGHT_ENTITY) {
    return &s_cgHelpers.viewModels[localClientNum][entityNum == CG_VIEWMODEL_RIGHT_ENTITY ? 0 : 1];
  }
  return CG_GetClientEntity(localClientNum, entityNum);
}

// With requireValid false the record may be one that lacks the valid flag, so its contents may not
// describe a present entity. The view-model entities are returned without the flag test in either
// case.
ClientEntity* CG_GetValidEntity(int localClientNum, int entityNum, bool requireValid) {
  ClientEntity* cent = CG_GetEntity(localClientNum, entityNum);
  if (!cent || !requireValid || entityNum >= CG_VIEWMODEL_RIGHT_ENTITY) return cent;
  return (cent->flags & CG_CENT_VALID) ? cent : nullptr;
}

ClientEntity* CG_GetLinkedParentEntity(int localClientNum, const EntityState* es) {
  const uint32_t link = es->linkWord & CG_LINK_FIELD_MASK;
  if (link == 0) return nullptr;
  // The link field holds the parent's number plus one, leaving 0 for no parent: a field of 6 means
  // entity 5. A parent that is not valid counts as none.
  return CG_GetValidEntity(localClientNum, static_cast<int>(link) - 1, true);
}

// On foot the shared eye rules give the answer; on a turret or vehicle it is the world position of
// that entity's tag_player bone. Without client globals the command time stands in for the frame
// time.
void CG_GetPlayerViewOrigin(int localClientNum, const PlayerState* ps, float* out) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!(ps->eFlags & CG_EFLAGS_ON_TURRET_OR_VEHICLE)) {
    BG_GetPlayerEyePosition(0, ps, out, cgs ? cgs->time : ps->commandTime);
    return;
  }
  const int turret = ps->usedEntityNum;
  ClientEntity* cent = CG_GetValidEntity(localClientNum, turret, false);
  DObj* obj = cent ? Com_GetClientDObj(turret) : nullptr;
  // Made here when the entity pass has not made it (a turret it does not draw).
  if (cent && !obj) obj = CG_GetEntityModel(localClientNum, cent);
  // A model index that is not 0 means the entity should have a model, so a missing instance is
  // tolerated here. With no entity or no model index the code goes on to the error below.
  if (!obj && cent && CG_EntityModelIndex(&cent->currentState) != 0) {
    // A turret with a model whose instance this client cannot make yet (its level model is not
    // loaded here): the eye stays where the shared rules put it, rather than leave the match.
    BG_GetPlayerEyePosition(0, ps, out, cgs ? cgs->time : ps->commandTime);
    return;
  }
  // obj is used right after this, so the code relies on ERR_DROP not returning.
  if (!obj) Com_Error(ERR_DROP, "CG_GetPlayerViewOrigin: Unable to get DObj for turret entity %i", turret);
  float axis[3][3];
  // Only the bone's position is wanted: it goes straight to out, and the axis is discarded.
  if (!CG_DObjGetWorldBoneMatrixByName(cent, obj, SL_FindString("tag_player"), axis, out)) {
    const XModel* model = DObj_GetModel(obj, 0);
    Com_Error(ERR_DROP,
              "CG_GetPlayerViewOrigin: Couldn't find [tag_player] on turret, entity %i, type %i, model '%s', client %i \n",
              turret, cent->currentState.eType, model && model->name ? model->name : "", ps->clientNum);
  }
}

bool CG_GetEntityViewDirections(int localClientNum, int entityNum, float* forward, float* right, float* up) {
  // A followed player's angles come from the prediction, which is newer than the client info used
  // for the others. This path exists for local client 0 alone.
  if (const PlayerState* followed = localClientNum == 0 ? CG_GetFollowedPlayerState(entityNum) : nullptr) {
    Math_AngleVectors(followed->viewAngles, forward, right, up);
    return true;
  }
  const ClientEntity* cent = CG_GetValidEntity(localClientNum, entityNum, true);
  if (!cent || entityNum >= CG_VIEWMODEL_RIGHT_ENTITY) return false;
  const EntityState& es = cent->currentState;
  // Only players and agents have a client info record to read angles from; for other types the
  // result is false and the vectors are not written.
  if (es.eType != ET_PLAYER && es.eType != ET_AGENT) return false;
  const ClientInfo* ci = BG_GetClientInfo(es.clientNum);
  if (!ci || !ci->valid) return false;
  Math_AngleVectors(ci->viewAngles, forward, right, up);
  return true;
}

// Non-null only while one of the follow bits is set and the predicted state belongs to that
// entity. The pointer leads into the live predicted state, so it changes with the next prediction.
const PlayerState* CG_GetFollowedPlayerState(int entityNum) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(0);
  const PlayerState& ps = cgs->localPredictedState;
  return (ps.statusFlags & CG_STATUS_FOLLOWS) && ps.clientNum == entityNum ? &ps : nullptr;
}

// bone is the string number of a bone name, as SL_FindString returns it, not an index into the
// skeleton.
bool CG_GetBoneWorldPosition(int localClientNum, int entityNum, uint32_t bone, float* out) {
  ClientEntity* cent = CG_GetValidEntity(localClientNum, entityNum, true);
  DObj* obj = cent ? Com_GetClientDObj(entityNum) : nullptr;
  float axis[3][3];
  return obj && CG_DObjGetWorldBoneMatrixByName(cent, obj, bone, axis, out);
}

bool CG_GetEntityBoneIndex(int localClientNum, int entityNum, uint32_t boneName, int* outIndex) {
  if (!CG_GetEntity(localClientNum, entityNum)) return false;
  const DObj* obj = Com_GetClientDObj(entityNum);
  uint8_t bone = DOBJ_NO_START_BONE;
  // The index is also checked against the bone count before it is handed out; outIndex keeps its
  // old value on failure.
  if (!obj || !DObj_GetBoneIndex(obj, boneName, &bone) || bone >= DObj_GetNumBones(obj)) return false;
  *outIndex = bone;
  return true;
}

bool CG_GetGroundEntityPose(int localClientNum, const ClientEntity* cent, float* outPosition, float* outAngles) {
  // Both results are zeroed first, so a false return still leaves defined values.
  memset(outPosition, 0, 3 * sizeof(float));
  memset(outAngles, 0, 3 * sizeof(float));
  if (!(cent->currentState.eFlags & CG_EF_ON_GROUND)) return false;
  const float* p = cent->lerpOrigin;
  const float start[3] = {p[0], p[1], p[2] + CG_GROUND_PROBE_ABOVE};
  // With the feet at height 100 the probe runs from 110 down to -100. Starting above the feet lets
  // it meet a surface they have sunk into slightly.
  const float end[3] = {p[0], p[1], p[2] - CG_GROUND_PROBE_BELOW};
  TraceResult tr;
  CG_TracePoint(&tr, start, end, cent->currentState.number, CG_GROUND_PROBE_CONTENTS);
  const int hit = Trace_GetEntityHitId(&tr);
  // Only hits numbered below the world's are entities with a pose of their own, such as a mover;
  // standing on plain world geometry gives false.
  if (hit >= CM_ENTITY_WORLD) return false;
  const ClientEntity* ground = CG_GetClientEntity(localClientNum, hit);
  if (!ground) return false;
  memcpy(outPosition, ground->lerpOrigin, 3 * sizeof(float));
  memcpy(outAngles, ground->lerpAngles, 3 * sizeof(float));
  return true;
}

uint32_t CG_GetEntityLightingFlags(int localClientNum, const ClientEntity* cent, const DObj* model,
                                   int32_t entityFlags) {
  // This bit has the same position in the entity flags and the render flags, so it passes through
  // unchanged, while the others are translated one by one.
  uint32_t flags = static_cast<uint32_t>(entityFlags & CG_EF_SHADOW_KEPT);
  if (entityFlags & CG_EF_MOTION_BLUR) flags |= GFX_RF_MOTION_BLUR;
  if ((cent && (cent->flickerState & CG_FLICKER_BITS)) || (entityFlags & CG_EF_POST_RESOLVE)) {
    flags |= GFX_RF_POST_RESOLVE;
  }
  const XModel* xmodel = model ? DObj_GetModel(model, 0) : nullptr;
  // The model's own lighting bits count only while the scene's switches are on; the first model of
  // the instance decides for the whole entity.
  if (xmodel && CG_SceneModelLightingSwitchesOn(localClientNum)) {
    if (xmodel->flags & CG_XMODEL_FLAG_LIT_A) flags |= CG_RF_MODEL_LIT_A;
    if (xmodel->flags & CG_XMODEL_FLAG_LIT_B) flags |= CG_RF_MODEL_LIT_B;
  }
  return flags;
}

void CG_UpdateAimAssistTargets(int localClientNum) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!cg || !ps) return;
  float eye[3], viewAngles[3];
  // The eye and the view origin are passed on separately, as the drawn view need not sit at the
  // player's eye.
  CG_GetPlayerViewOrigin(localClientNum, ps, eye);
  Math_AxisToAngles(cg->scene.viewAxis, viewAngles);
  AimAssist_UpdateScreenTargets(localClientNum, eye, cg->scene.viewOrigin, viewAngles, cg->scene.tanHalfFovX,
                                cg->scene.tanHalfFovY);
}

// Returns the opacity in the top byte with the colour bytes 0. Fading from 1 to 0 over 1000 ms
// from 5000, the time 5250 gives 0.75, which truncates to 191 and yields 0xBF000000. A duration of
// 0 or less takes the end value at once, avoiding the division.
uint32_t CG_ClientColorAlpha(const CgCorpseFade* colour, int32_t now) {
  float alpha = colour->endAlpha;
  if (colour->time > 0) {
    float t = static_cast<float>(now - colour->start) / static_cast<float>(colour->time);
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    alpha = colour->startAlpha + (colour->endAlpha - colour->startAlpha) * t;
  }
  alpha = !(alpha > 0.0f) ? 0.0f : alpha > 1.0f ? 1.0f : alpha;  // a NaN counts as 0
  return static_cast<uint32_t>(alpha * 255.0f) << 24;
}

int32_t CG_GetClipSize(int localClientNum) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!cgs) return 0;
  const PlayerState& ps = cgs->localPredictedState;
  return BG_GetClipSize(&ps, ps.weapon, (ps.weapFlags & CG_WEAPON_FLAG_ALT_MODE) != 0);
}

// Reads one 32-bit word, chosen by index, from the ammo record of the displayed weapon. A bad
// index, a missing client or a weapon without a record gives 0.
int32_t CG_GetAmmoRecordValue(int localClientNum, int index) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!cgs || index < 0 || index >= static_cast<int>(sizeof(PlayerAmmoRecord) / sizeof(int32_t))) return 0;
  const PlayerState& ps = cgs->localPredictedState;
  const WeaponValue weapon = CG_GetDisplayedWeapon(localClientNum);
  const int slot = BG_GetWeaponSlotIndex(&ps, weapon);
  // A weapon the player has no slot for has no record to read, so it counts as being in normal
  // mode.
  const bool alt = slot >= 0 && ps.weaponRecords[slot].altMode;
  const ClipKey key = BG_GetWeaponClipType(weapon, alt);
  for (const PlayerAmmoRecord& r : ps.ammoRecords) {
    // Both parts of the key must match, since the alternate mode can have a clip of its own.
    if (r.key.weapon != key.weapon || r.key.alt != key.alt) continue;
    int32_t words[sizeof(PlayerAmmoRecord) / sizeof(int32_t)];
    memcpy(words, &r, sizeof(words));
    return words[index];
  }
  return 0;
}

bool CG_PlayerHasAmmoFor(const PlayerState* ps, WeaponValue weapon) {
  // The test for a non-zero weapon keeps "no weapon" from matching an empty off-hand slot. An
  // off-hand weapon is judged by its own state, not by a clip.
  if (weapon && weapon == ps->offHandWeapon) return ps->grenadeTimeLeft != 0 || ps->offHandSecondary != 0;
  const bool alt = (ps->weapFlags & CG_WEAPON_FLAG_ALT_MODE) != 0;
  return BG_GetPlayerClipAmmo(ps, weapon, alt, 0) > 0;
}

void CG_RemoveEntityBodies(int localClientNum) {
  // One local client: every entity body of the client worlds is its own.
  if (localClientNum != 0) return;
  for (int world = 0; world < CG_PHYSICS_WORLDS; world++) Phys_RemoveAllEntityBodies(world);
}

// The table is filled on the first call and returned by address, so the pointer stays good for the
// whole run. A client number outside the rows gets row 0, the whole screen.
const float* CG_GetLocalClientViewport(int localClientNum) {
  static float rows[CG_VIEWPORT_ROWS][CG_VIEWPORT_WORDS];
  static bool filled = false;
  if (!filled) {
    for (int r = 0; r < CG_VIEWPORT_ROWS; r++) {
      for (int w = 0; w < CG_VIEWPORT_WORDS; w++) rows[r][w] = CG_ViewportRow(r, w);
    }
    filled = true;
  }
  // One local client: row (1 - 1) + index.
  const int row = localClientNum >= 0 && localClientNum < CG_VIEWPORT_ROWS ? localClientNum : 0;
  return rows[row];
}

// Finds the farthest corpse in each class and returns the pick from the first class that has one,
// as an index into records, or -1. It changes nothing itself. direction must have unit length, or
// the cone test is wrong.
int CG_PickCorpseToInvalidate(int localClientNum, CgClientInfo* const* records, int count, int firstEntity,
                              const float* origin, const float* direction, bool horizontal) {
  // Classes in their order of preference: behind the view, outside the cone, any.
  int chosen[3] = {-1, -1, -1};
  // Starting below 0 lets a corpse at distance 0 qualify. The strict comparison below keeps the
  // earlier one on a tie.
  float best[3] = {-1.0f, -1.0f, -1.0f};
  for (int i = 0; i < count; i++) {
    const CgClientInfo* ci = records[i];
    if (!ci || static_cast<int32_t>(ci->characterNum) < 0 || !ci->valid) continue;
    const ClientEntity* cent = CG_GetClientEntity(localClientNum, firstEntity + i);
    if (!cent) continue;
    float d[3];
    for (int k = 0; k < 3; k++) d[k] = cent->lerpOrigin[k] - origin[k];
    if (horizontal) d[2] = 0.0f;
    const float D = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float p = d[0] * direction[0] + d[1] * direction[1] + d[2] * direction[2];
    // The middle test holds from 45 degrees off the direction, where the squared cosine is one
    // half: an offset of (100, 100) against direction (1, 0) gives 10000 >= 10000 and belongs,
    // while (200, 100) gives 25000 against 40000 and does not. A corpse may belong to several
    // classes.
    const bool member[3] = {p < 0.0f, D * 0.5f >= p * p, true};
    for (int c = 0; c < 3; c++) {
      if (member[c] && D > best[c]) {
        best[c] = D;
        chosen[c] = i;
      }
    }
  }
  for (int c : chosen) {
    // Class beats distance: a near corpse behind the view is taken before a far one in front.
    if (c >= 0) return c;
  }
  return -1;
}

void CG_InvalidateCorpseForSkinCache(int localClientNum) {
  if (CL_GetConnectionState(localClientNum) < CA_ACTIVE) return;
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClientNum);
  if (!cgs || !frame) return;
  const float* origin = frame->scene.viewOrigin;
  const float* forward = frame->scene.viewAxis[0];
  float direction[3] = {forward[0], forward[1], 0.0f};
  const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1]);
  // Looking straight up or down leaves no level part to normalise. The full forward vector is used
  // then, and the corpse offsets keep their height to match it.
  const bool horizontal = length > 0.0f;
  if (horizontal) {
    direction[0] /= length;
    direction[1] /= length;
  } else {
    memcpy(direction, forward, sizeof(direction));
  }
  CgClientInfo* records[CG_CORPSE_RECORDS];
  // Agent corpses go first; player corpses are considered only when no agent corpse can be picked.
  const int firsts[2] = {CG_AGENT_CORPSE_FIRST, CG_CORPSE_FIRST};
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < CG_CORPSE_RECORDS; i++) {
      records[i] = pass == 0 ? CG_GetAgentCorpseInfo(localClientNum, firsts[pass] + i)
                             : CG_GetCorpseInfo(localClientNum, firsts[pass] + i);
    }
    const int pick =
        CG_PickCorpseToInvalidate(localClientNum, records, CG_CORPSE_RECORDS, firsts[pass], origin, direction, horizontal);
    if (pick >= 0) {
      // At most one record is given up per call, so freeing several takes several calls.
      records[pick]->valid = 0;
      return;
    }
  }
}

void CG_WeaponCycleOnProne(int localClientNum) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  const KillcamState* killcam = CG_GetKillcamState(localClientNum);
  // Needs a snapshot and live prediction: while a killcam runs, the predicted state is not the
  // player's own to act on.
  if (!cgs || !cg || !cgs->currentSnapshot || cg->noPrediction || (killcam && killcam->active)) return;
  const PlayerState& ps = cgs->localPredictedState;
  if (ps.pm_type >= PM_TYPE_DEAD) return;
  const bool currentAlt = (ps.weapFlags & CG_WEAPON_FLAG_ALT_MODE) != 0;
  // Both the held and the selected weapon must forbid prone. If the selected one already allows
  // it, a fitting switch is under way and another cycle would move past it.
  if (!BG_WeaponForbidsProne(ps.weapon, currentAlt) ||
      !BG_WeaponForbidsProne(cg->weaponSelect, cg->weaponSelectAlternate != 0)) {
    return;
  }
  CG_CycleWeapon(localClientNum, true, false, true, false);
}

// Until this has run both pointers are null, and the blend update then uses a floor of 0.
void CG_RegisterShellshockBlendDvars() {
  const char* const sight = "cg_thermalSightShockBlend";
  const char* const vision = "cg_thermalVisionShockBlend";
  s_cgHelpers.thermalSightBlend =
      Dvar_RegisterInt(Dvar_HashName(sight), sight, CG_THERMAL_BLEND_DEFAULT, 0, CG_THERMAL_BLEND_MAX, 0);
  s_cgHelpers.thermalVisionBlend =
      Dvar_RegisterInt(Dvar_HashName(vision), vision, CG_THERMAL_BLEND_DEFAULT, 0, CG_THERMAL_BLEND_MAX, 0);
}

// A flash takes over the screen and ends the update. Otherwise the blur amount is the blend time
// for a blurring shock and 0 for other types, then raised to the thermal floor if one applies.
// During an entity killcam nothing is updated.
void CG_UpdateShellshockBlend(int localClientNum) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!cgs || CG_IsKillCamEntityActive(localClientNum)) return;
  const int32_t b = CG_GetShellShockBlendTime(localClientNum);
  const ShellshockParms* shock = cgs->shellShock.params;
  const uint32_t type = shock ? shock->screenType : SHELLSHOCK_SCREEN_NONE;
  if (b > 0 && type == SHELLSHOCK_SCREEN_FLASHED) {
    CG_UpdateFlashbangScreen(localClientNum);
    return;
  }
  int32_t amount = type == SHELLSHOCK_SCREEN_BLURRED ? b : 0;
  if (b != 0 && CG_IsThermalActive(localClientNum)) {
    const PlayerState* ps = &cgs->localPredictedState;
    // The sight takes precedence when both apply. With neither the floor is 0.
    const Dvar* least = CG_IsUsingThermalSight(localClientNum, ps)              ? s_cgHelpers.thermalSightBlend
                        : (ps->statusFlags & CG_STATUS_THERMAL_VISION) ? s_cgHelpers.thermalVisionBlend
                                                                              : nullptr;
    const int32_t floor = least ? Dvar_GetInt(least) : 0;
    // With a floor of 250, a blend time of 100 becomes 250 while 400 stays. A shock that does not
    // blur starts from 0, so it too is raised to the floor.
    if (amount < floor) amount = floor;
  }
  // Also called with 0, so the blur is told when no amount is left.
  CG_UpdateShellShockBlur(localClientNum, amount);
}
