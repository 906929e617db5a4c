// Player links: the builtins check their arguments and fill the link view state; the tag link
// code makes the link and moves the player with it.
#include "game/script/gsc_player_link.h"

#include <algorithm>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "core/math/math_quat.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_rider.h"
#include "game/g_scr_fields.h"
#include "game/g_taglink.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "vehicles/veh_control.h"
#include "vehicles/veh_seat.h"

namespace {

// The blend tolerance is added to the time, not multiplied.
constexpr float kBlendTolerance = 1.0000005f;

// One slot per client number in both arrays. The view holds the settings of the current link, and
// the blend holds the pose and times from which a blended link starts. The builtins below write
// them before they make the link.
struct PlayerLinkGlobals {
  PlayerLinkView view[MAX_GAME_CLIENTS];
  PlayerLinkBlend blend[MAX_GAME_CLIENTS];
};
PlayerLinkGlobals s_playerLink;

// The upper limit of 180 is applied first and the lower one second: 200 becomes 180, and -20
// becomes 0 when lo is 0 but stays -20 when lo is -180.
float ClampArc(float v, float lo) { return std::max(lo, std::min(180.0f, v)); }

// An arc left out counts as 180 degrees, the widest value.
float ArcArg(uint32_t index, float lo) {
  return ClampArc(index < Scr_GetNumParam() ? Scr_GetFloat(index) : 180.0f, lo);
}

float FloatArg(uint32_t index, float fallback) { return index < Scr_GetNumParam() ? Scr_GetFloat(index) : fallback; }

// The count is tested first, so a missing option reads as off without asking the script for an
// argument it did not pass.
bool IntArgSet(uint32_t index) { return index < Scr_GetNumParam() && Scr_GetInt(index) != 0; }

// Targets −right, left, −top, bottom; with no lerp, start and current take them too.
void SetClampTargets(PlayerViewClamp* c, float right, float left, float top, float bottom) {
  // Row 0 holds the lower limits and row 1 the upper ones, with the vertical axis first. Right 30,
  // left 40, top 20 and bottom 10 give {-20, -30} and {10, 40}.
  c->target[0][0] = -top;
  c->target[0][1] = -right;
  c->target[1][0] = bottom;
  c->target[1][1] = left;
}

void SetClampNoLerp(PlayerViewClamp* c, float right, float left, float top, float bottom) {
  SetClampTargets(c, right, left, top, bottom);
  // Both copies take their values from target, so the targets have to be set before them. With
  // start, current and target equal and the times zero, there is nothing left to blend.
  std::memcpy(c->start, c->target, sizeof(c->target));
  std::memcpy(c->current, c->target, sizeof(c->target));
  c->accel = c->decel = c->duration = c->startTime = 0.0f;
}

// Moves the limits from where they stand now to the targets, which the caller sets beforehand with
// SetClampTargets. That call leaves current alone, so a second lerp begun halfway starts from the
// limits reached by then.
void SetClampLerp(PlayerViewClamp* c, float time, float accel, float decel) {
  c->accel = accel;
  c->decel = decel;
  c->duration = time;
  // Level time counts in milliseconds and the blend in seconds: 12500 becomes 12.5.
  c->startTime = static_cast<float>(G_GetLevel()->time) * 0.001f;
  std::memcpy(c->start, c->current, sizeof(c->current));
}

// time, accel and decel of a blend: each >= 0; a ramp longer than the time is allowed up to the
// tolerance, and then lengthens the time by it. False after the script error.
bool CheckBlendTimes(float* time, float accel, float decel) {
  // Written as negated comparisons so that a NaN is refused together with negative values.
  if (!(*time >= 0.0f) || !(accel >= 0.0f) || !(decel >= 0.0f)) {
    Scr_Error();
    return false;
  }
  // With time 1, accel 0.8 and decel 0.4 the sum 1.2 is over the time but under 2.0000005, so the
  // call passes and the time becomes 2.0000005. A sum of 2.5 raises the error. The caller must use
  // the changed time afterwards.
  if (accel + decel > *time) {
    if (accel + decel > *time + kBlendTolerance) {
      Scr_Error();
      return false;
    }
    *time = *time + kBlendTolerance;
  }
  return true;
}

// Records the pose from which the blend starts. It has to run before LinkAndApply, which moves the
// player and would replace the origin, velocity and angles read here.
void FillBlend(GameEntity* ent, float time, float accel, float decel) {
  PlayerLinkBlend* b = G_GetPlayerLinkBlend(ent);
  const PlayerState& ps = ent->client->ps;
  std::memcpy(b->startOrigin, ps.origin, sizeof(b->startOrigin));
  float angles[3] = {ps.viewAngles[0], ps.viewAngles[1], ps.viewAngles[2]};
  // For a player who is already linked, deltaAngles are added to the view angles: yaw 30 with a
  // delta of 90 starts the blend at 120. The test looks at the old link, another reason to fill
  // the blend before linking.
  if (G_EntityIsLinked(ent)) {
    for (int i = 0; i < 3; i++) angles[i] += ps.deltaAngles[i];
  }
  Math_AnglesToQuat(angles, b->startQuat);
  std::memcpy(b->startVelocity, ps.velocity, sizeof(b->startVelocity));
  b->accel = accel;
  b->decel = decel;
  b->duration = time;
  b->startTime = static_cast<float>(G_GetLevel()->time) * 0.001f;
  b->blending = 1;
}

GameEntity* ParentArg() {
  GameEntity* parent = Scr_GetEntityArgOrNull(0);
  if (!parent) Scr_Error();
  return parent;
}

// Argument 1 when given and defined; "" means no tag.
uint32_t TagArg() {
  // The count is checked before the type, so a missing argument and an undefined one both mean no
  // tag.
  if (Scr_GetNumParam() < 2 || Scr_GetType(1) == VAR_UNDEFINED) return 0;
  const uint32_t tag = Scr_GetConstString(1);
  return tag == SL_FindString("") ? 0 : tag;
}

void SetLinkMode(PlayerState* ps, uint16_t set, uint16_t clear) {
  // Bits are cleared first and set second, so a bit named in both ends up set. Flags 0x6 with
  // clear 0x4 and set 0x1 become 0x3. The unsigned casts keep the sign of the 16-bit field out of
  // the bit work.
  ps->linkFlags = static_cast<int16_t>((static_cast<uint16_t>(ps->linkFlags) & ~clear) | set);
}

bool LinkAndApply(GameEntity* ent, GameEntity* parent, uint32_t tag) {
  if (!G_LinkEntityToTag(ent, parent, tag)) {
    Scr_Error();
    return false;
  }
  // Updates the player in the same call, so the link takes effect at once. A true result tells the
  // blend builtins that they may use ent->tagLink.
  G_UpdateLinkedPlayer(ent);
  return true;
}

void PmoveFlagRule(GameEntity* ent, const GameEntity* parent) {
  // The 0x4 move flag is cleared for a parent with the slide flag; with other parents it keeps its
  // value.
  if (parent->flags & G_GAMEFLAG_SLIDE) ent->client->ps.moveFlags &= ~0x4u;
}

// Common body of the three arc links: mode 0 is the plain one, mode 1 follows the tag and mode 2
// locks the view. Arguments 0 and 1 are parent and tag, 2 is the fraction, and 3 to 6 are the
// right, left, top and bottom arcs. The meaning of 7 and 8 depends on the mode.
void LinkWorker(uint32_t entref, int mode) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  GameEntity* parent = ParentArg();
  if (!parent) return;
  const uint32_t tag = TagArg();
  // Mode 2 accepts no tag but "tag_player". This is checked before the unlink below, so a refused
  // call leaves the present link in place.
  if (mode == 2 && tag != SL_FindString("tag_player")) {
    Scr_Error();
    return;
  }
  G_EntityUnlinkFromParent(ent);
  PlayerState* ps = &ent->client->ps;
  PlayerLinkView* v = G_GetPlayerLinkView(ent);
  // Cleared for every mode, because an earlier link may have left it set; mode 1 sets it again
  // when argument 8 asks for it.
  SetLinkMode(ps, 0, G_LINKMODE_FOLLOW_BIT10);
  if (mode == 0) {
    SetLinkMode(ps, 0, G_LINKMODE_VIEW_LOCKED);
    v->followTag = 0;
    v->anglesToDelta = 1;
    v->optionC = IntArgSet(7) ? 1 : 0;
  } else if (mode == 1) {
    SetLinkMode(ps, IntArgSet(8) ? G_LINKMODE_FOLLOW_BIT10 : 0, G_LINKMODE_VIEW_LOCKED);
    v->followTag = 1;
    v->anglesToDelta = IntArgSet(7) ? 1 : 0;
    v->optionC = 0;
  } else {
    // The angles must be saved before the player is linked and moved at the end of this function.
    std::memcpy(v->savedViewAngles, ps->viewAngles, sizeof(v->savedViewAngles));
    SetLinkMode(ps, G_LINKMODE_VIEW_LOCKED | G_LINKMODE_BIT8, 0);
    v->followTag = 0;
    v->anglesToDelta = IntArgSet(7) ? 1 : 0;
    v->optionC = 0;
    v->viewLockEntity = parent->s.number;
    // Takes this player's bit out of the parent's mask: client 3 clears 0x8. The & 31 keeps the
    // shift inside the 32-bit word.
    parent->s.clientMask &= ~(1u << (ent->s.clientNum & 31));
  }
  v->viewLock = 0;
  v->fraction = FloatArg(2, 0.0f);
  // Together with the G_LINKMODE_FULL clear below, this removes both marks that
  // GScr_PlayerLinkToFull sets; they live in different fields.
  v->linkWord &= ~G_CLIENT_LINK_FULL;
  SetClampNoLerp(&v->clamp, ArcArg(3, -180.0f), ArcArg(4, -180.0f), ArcArg(5, -180.0f), ArcArg(6, -180.0f));
  SetLinkMode(ps, 0, G_LINKMODE_FULL);
  v->optionA = 0;
  PmoveFlagRule(ent, parent);
  // Comes last so that the view settings and arcs are in place when the player is first updated on
  // the new link.
  LinkAndApply(ent, parent, tag);
}

// Linked with link mode 0x4, else the script error.
PlayerLinkView* ViewLockedSelf(uint32_t entref) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return nullptr;
  // The link is tested as well as the mode bit, because the bit alone does not prove that the
  // player is still linked.
  if (!G_EntityIsLinked(ent) || !(ent->client->ps.linkFlags & G_LINKMODE_VIEW_LOCKED)) {
    Scr_Error();
    return nullptr;
  }
  return G_GetPlayerLinkView(ent);
}

}  // namespace

void G_ClearPlayerLinkViews() {
  s_playerLink = {};
  for (PlayerLinkView& v : s_playerLink.view) {
    // Zero is a valid entity number, so the cleared fields need ENTITYNUM_NONE to mean that no
    // entity is set.
    v.vehicleEntity = v.viewLockEntity = v.remoteControlEntity = v.remoteViewEntity = ENTITYNUM_NONE;
  }
}

PlayerLinkView* G_GetPlayerLinkView(const GameEntity* player) {
  // The remainder keeps the index inside the array; a client's own number is below the limit and
  // passes unchanged.
  return &s_playerLink.view[player->s.number % MAX_GAME_CLIENTS];
}

PlayerLinkBlend* G_GetPlayerLinkBlend(const GameEntity* player) {
  return &s_playerLink.blend[player->s.number % MAX_GAME_CLIENTS];
}

// Resets just the fraction, the full link marks and follow bit 10. The clamp, the entity numbers
// and the other options keep their values.
void G_ResetPlayerLinkView(GameEntity* player) {
  PlayerLinkView* v = G_GetPlayerLinkView(player);
  v->fraction = 0.0f;
  v->linkWord &= ~G_CLIENT_LINK_FULL;
  SetLinkMode(&player->client->ps, 0, G_LINKMODE_FULL | G_LINKMODE_FOLLOW_BIT10);
}

void GScr_PlayerLinkToArcs(uint32_t entref, uint32_t) { LinkWorker(entref, 0); }
void GScr_PlayerLinkToArcsFollowTag(uint32_t entref, uint32_t) { LinkWorker(entref, 1); }
void GScr_PlayerLinkToArcsLockView(uint32_t entref, uint32_t) { LinkWorker(entref, 2); }

void GScr_PlayerLinkToFull(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  GameEntity* parent = ParentArg();
  if (!parent) return;
  const uint32_t tag = TagArg();
  PlayerLinkView* v = G_GetPlayerLinkView(ent);
  v->fraction = 1.0f;
  // The full link is marked in linkWord and in the player's linkFlags, and the arc links clear
  // both.
  v->linkWord |= G_CLIENT_LINK_FULL;
  SetLinkMode(&ent->client->ps, G_LINKMODE_FULL, G_LINKMODE_VIEW_LOCKED | G_LINKMODE_FOLLOW_BIT10);
  v->followTag = 1;
  v->anglesToDelta = 1;
  v->viewLock = 0;
  // No arcs are written on this path, so the clamp still holds whatever an earlier call put there.
  LinkAndApply(ent, parent, tag);
}

void GScr_PlayerLinkToBlend(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() < 1) {
    Scr_Error();
    return;
  }
  GameEntity* parent = ParentArg();
  if (!parent) return;
  const uint32_t tag = TagArg();
  float time = FloatArg(2, 1.0f);
  const float accel = FloatArg(3, 0.0f), decel = FloatArg(4, 0.0f);
  // The times are checked before any link state is written, so a refused call changes nothing.
  // CheckBlendTimes may lengthen time, and FillBlend then stores the longer value.
  if (!CheckBlendTimes(&time, accel, decel)) return;
  FillBlend(ent, time, accel, decel);
  PlayerLinkView* v = G_GetPlayerLinkView(ent);
  v->fraction = 1.0f;
  v->optionA = 0;
  v->followTag = 1;
  v->anglesToDelta = 1;
  v->viewLock = 0;
  SetLinkMode(&ent->client->ps, G_LINKMODE_FULL, G_LINKMODE_VIEW_LOCKED);
  // The blend mark belongs to the tag link, so it is set after the link has been made and not at
  // all when linking failed.
  if (LinkAndApply(ent, parent, tag)) ent->tagLink->blend = 1;
}

void GScr_PlayerLinkToBlendArcs(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  GameEntity* parent = ParentArg();
  if (!parent) return;
  const uint32_t tag = TagArg();
  float time = FloatArg(3, 1.0f);
  const float accel = FloatArg(4, 0.0f), decel = FloatArg(5, 0.0f);
  if (!CheckBlendTimes(&time, accel, decel)) return;
  // Argument 9 is both D's integer and the bottom arc.
  const uint8_t d = Scr_GetNumParam() > 9 && Scr_GetInt(9) != 0 ? 1 : 0;
  const float right = ArcArg(6, -180.0f), left = ArcArg(7, -180.0f), top = ArcArg(8, -180.0f),
              bottom = ArcArg(9, -180.0f);
  FillBlend(ent, time, accel, decel);
  PlayerLinkView* v = G_GetPlayerLinkView(ent);
  v->fraction = FloatArg(2, 0.0f);
  v->followTag = 1;
  v->optionC = 0;
  v->anglesToDelta = d;
  v->viewLock = 0;
  v->optionA = 0;
  SetLinkMode(&ent->client->ps, 0, G_LINKMODE_FULL | G_LINKMODE_VIEW_LOCKED | G_LINKMODE_FOLLOW_BIT10);
  if (IntArgSet(10)) SetLinkMode(&ent->client->ps, G_LINKMODE_FOLLOW_BIT10, 0);
  v->linkWord &= ~G_CLIENT_LINK_FULL;
  PmoveFlagRule(ent, parent);
  // The order of these three calls matters. The first opens the limits fully, the second sets the
  // wanted arcs as targets and the third starts the move. With a right arc of 40 the right limit
  // goes from -180 to -40 over the blend time.
  SetClampNoLerp(&v->clamp, 180.0f, 180.0f, 180.0f, 180.0f);
  SetClampTargets(&v->clamp, right, left, top, bottom);
  SetClampLerp(&v->clamp, time, accel, decel);
  if (LinkAndApply(ent, parent, tag)) ent->tagLink->blend = 1;
}

void GScr_PlayerLinkToVehicleRider(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  GameEntity* vehicle = Scr_GetEntityArgOrNull(0);
  if (!vehicle || !vehicle->vehicle) {
    Scr_Error();
    return;
  }
  PlayerLinkView* v = G_GetPlayerLinkView(ent);
  // The lower bound is 0 here, not -180 as in the other links, so the range still includes
  // straight ahead: a right arc of -30 becomes 0.
  const float right = ArcArg(1, 0.0f), left = ArcArg(2, 0.0f), top = ArcArg(3, 0.0f), bottom = ArcArg(4, 0.0f);
  v->anglesToDelta = IntArgSet(5) ? 1 : 0;
  v->viewLock = 0;
  v->followTag = 1;
  v->fraction = 0.0f;
  v->optionA = 0;
  SetLinkMode(&ent->client->ps, 0, G_LINKMODE_FULL | G_LINKMODE_VIEW_LOCKED);
  // Remembered so that GScr_PlayerUnlinkFromVehicleRider can tell that the player was put on a
  // vehicle by this method.
  v->vehicleEntity = vehicle->s.number;
  SetClampNoLerp(&v->clamp, right, left, top, bottom);
  LinkAndApply(ent, vehicle, SL_FindString("tag_rider"));
}

void GScr_PlayerUnlinkFromVehicleRider(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  PlayerLinkView* v = G_GetPlayerLinkView(ent);
  // The number is compared with ENTITYNUM_NONE before it is used as an index. The entity must also
  // still have a vehicle, since that can have changed after the link was made.
  if (v->vehicleEntity >= ENTITYNUM_NONE || !G_GetEntities()[v->vehicleEntity].vehicle) {
    Scr_Error();
    return;
  }
  G_EntityUnlinkFromParent(ent);
  G_UpdateRiderGround(ent, false);
  v->vehicleEntity = ENTITYNUM_NONE;
}

void GScr_LerpViewClamp(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  const PlayerState& ps = ent->client->ps;
  // Needs exactly seven arguments, and either movement type 1 or a locked view. A fully linked
  // player is refused even if one of those holds.
  if (Scr_GetNumParam() != 7 || !(ps.pm_type == 1 || (ps.linkFlags & G_LINKMODE_VIEW_LOCKED)) ||
      (ps.linkFlags & G_LINKMODE_FULL)) {
    Scr_Error();
    return;
  }
  float time = Scr_GetFloat(0);
  const float accel = Scr_GetFloat(1), decel = Scr_GetFloat(2);
  if (!CheckBlendTimes(&time, accel, decel)) return;
  PlayerViewClamp* c = &G_GetPlayerLinkView(ent)->clamp;
  // Sets the targets alone; the lerp then starts from the limits in force now, so the view range
  // does not jump.
  SetClampTargets(c, ArcArg(3, -180.0f), ArcArg(4, -180.0f), ArcArg(5, -180.0f), ArcArg(6, -180.0f));
  SetClampLerp(c, time, accel, decel);
}

void GScr_SetLinkViewBit8(uint32_t entref, uint32_t) {
  if (!ViewLockedSelf(entref)) return;
  // The helper returns the view state and not the entity, so the entity is found again from the
  // script reference, which the helper has just accepted as a linked player.
  PlayerState* ps = &G_GetEntities()[ScriptEntityRef::FromWord(entref).entnum].client->ps;
  if (Scr_GetInt(0)) {
    SetLinkMode(ps, G_LINKMODE_BIT8, 0);
  } else {
    SetLinkMode(ps, 0, G_LINKMODE_BIT8);
  }
}

void GScr_SetLinkViewLock(uint32_t entref, uint32_t) {
  PlayerLinkView* v = ViewLockedSelf(entref);
  if (v) v->viewLock = Scr_GetInt(0) != 0 ? 1 : 0;
}

// One body for the set and the clear method. Unlike most links here it also serves agents, through
// their player state, and raises the error for an entity that has none or is not linked.
template <bool Set>
static void GScr_LinkBit2Row(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  PlayerState* ps = G_GetClientOrAgentState(ent);
  if (!ps || !G_EntityIsLinked(ent)) {
    Scr_Error();
    return;
  }
  SetLinkMode(ps, Set ? G_LINKMODE_OFFSET : 0, Set ? 0 : G_LINKMODE_OFFSET);
}

void GScr_SetLinkBit2(uint32_t entref, uint32_t) { GScr_LinkBit2Row<true>(entref); }
void GScr_ClearLinkBit2(uint32_t entref, uint32_t) { GScr_LinkBit2Row<false>(entref); }

void GScr_RemoteControlEntity(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  GameEntity* target = Scr_GetEntityArg(0);
  if (!target) return;
  PlayerState* ps = &ent->client->ps;
  // A player controls one entity at a time: a second request is an error until
  // GScr_RemoteControlEntityStop has cleared the flag.
  if (ps->moveFlags & G_PMF_REMOTE_CONTROL) {
    Scr_Error();
    return;
  }
  ps->moveFlags |= G_PMF_REMOTE_CONTROL;
  G_GetPlayerLinkView(ent)->remoteControlEntity = target->s.number;
  // Other entity types are just recorded and flagged; the vehicle code is told about these two.
  if (target->s.eType == ET_HELICOPTER || target->s.eType == ET_VEHICLE) {
    VEH_StartRemoteControl(target, ent);
  }
}

void GScr_RemoteControlEntityStop(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  PlayerState* ps = &ent->client->ps;
  PlayerLinkView* v = G_GetPlayerLinkView(ent);
  if ((ps->moveFlags & G_PMF_REMOTE_CONTROL) && v->remoteControlEntity < ENTITYNUM_NONE) {
    GameEntity* target = &G_GetEntities()[v->remoteControlEntity];
    // The target may have been freed since control began, so it must still be in use and of a
    // vehicle type before the vehicle code is called.
    if (target->inUse && (target->s.eType == ET_HELICOPTER || target->s.eType == ET_VEHICLE)) {
      VEH_StopRemoteControl(target, ent);
    }
  }
  // Done even when the target is gone or nothing was controlled, so the player is released in each
  // case and a repeated stop does no harm.
  ps->moveFlags &= ~G_PMF_REMOTE_CONTROL;
  v->remoteControlEntity = ENTITYNUM_NONE;
}

void GScr_SetRemoteViewTag(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  GameEntity* target = Scr_GetEntityArg(0);
  if (!target) return;
  const int slot = G_TagNameIndex(Scr_GetString(1));
  // Slot 0 means that no tag was found. The error comes before the state is written, so the former
  // remote view stays as it was.
  if (slot == 0) {
    Scr_Error();
    return;
  }
  PlayerLinkView* v = G_GetPlayerLinkView(ent);
  v->remoteViewTag = static_cast<uint8_t>(slot);
  ent->client->ps.statusFlags |= G_STATUS_REMOTE_VIEW;
  v->remoteViewEntity = target->s.number;
}

void GScr_ClearRemoteViewTag(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  // Only the status bit ends the remote view; the stored tag and entity keep their old values
  // until the next set.
  if (ent) ent->client->ps.statusFlags &= ~G_STATUS_REMOTE_VIEW;
}

void GScr_VehicleTakeOwnership(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  GameEntity* vehicle = Scr_GetEntityArg(0);
  if (!vehicle || vehicle->s.eType != ET_VEHICLE) return;
  // Seated without a bone link, so that the release finds both owner handles.
  VEH_AttachPlayer(vehicle, ent);
  vehicle->s.eFlags |= 0x2000000;
  // This mode is how the release method recognises a vehicle that a script took over.
  VEH_SetControlMode(vehicle, VEH_CONTROL_SCRIPT_OWNER);
  VEH_SetIdle(vehicle, false);
}

void GScr_VehicleReleaseOwnership(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  GameEntity* vehicle = Scr_GetEntityArg(0);
  if (!vehicle || vehicle->s.eType != ET_VEHICLE) return;
  // The mode goes back to 0 only if it is still the one set by the take method, so a mode set by
  // something else is kept. Unlinking and idling happen in either case.
  if (VEH_GetControlMode(vehicle) == VEH_CONTROL_SCRIPT_OWNER) VEH_SetControlMode(vehicle, 0);
  VEH_UnlinkPlayer(vehicle, ent);
  VEH_SetIdle(vehicle, true);
}

void GScr_VehicleDisablePlayerContact(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (!ent->vehicle || Scr_GetNumParam() > 1) {
    Scr_Error();
    return;
  }
  // Only an explicit 0 turns contact back on. No argument, or a nonzero one, turns it off, and the
  // idle state gets the same value as contact.
  const bool enable = Scr_GetNumParam() == 1 && Scr_GetInt(0) == 0;
  VEH_SetIdle(ent, enable);
  VEH_SetPlayerContact(ent, enable ? 1 : 0);
}
