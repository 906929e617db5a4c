// Turret methods store what scripts ask for; the turret's think, use and fire code acts on it.
// Every row wants a turret record on self unless it says otherwise.
#include "game/script/gsc_turret_methods.h"

#include <cmath>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "collision/sv_world.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_turret.h"
#include "game/g_use.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_class.h"
#include "script/scr_vm.h"

namespace {

constexpr uint32_t GSC_TURRET_EF_NO_FIRE = 0x2000000;
constexpr uint32_t GSC_TURRET_USE_BOX_CONTENTS = 0x2040;
constexpr uint8_t GSC_TURRET_SV_BOX = 0x4;

// The gate for the turret rows: null tells the caller to return without pushing or storing
// anything. A self without a turret record also raises the script error.
GameEntity* GScr_TurretSelf(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return nullptr;
  if (!ent->turret) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

// For rows that need only the record. A non-null result has already passed the turret check, so
// callers use it directly.
TurretInfo* GScr_TurretInfoSelf(uint32_t entref) {
  GameEntity* ent = GScr_TurretSelf(entref);
  return ent ? ent->turret : nullptr;
}

// Changes only the given bits and leaves the rest of the flags as they were.
void GScr_SetTurretFlags(uint32_t entref, uint32_t bits, bool on) {
  if (TurretInfo* t = GScr_TurretInfoSelf(entref)) t->flags = on ? t->flags | bits : t->flags & ~bits;
}

// False means the script error is already raised, so callers just stop.
bool GScr_ExactlyOneArg() {
  if (Scr_GetNumParam() == 1) return true;
  Scr_Error();
  return false;
}


// Stores the target in argument 0 and the optional offset in argument 1. Nothing is written until
// both have been accepted, so a refused call keeps the earlier target. A call without an offset
// resets it to zero and does not inherit the previous one.
bool GScr_TargetArgs(GameEntity* turret, bool finiteOffset) {
  GameEntity* target = Scr_GetEntityArg(0);
  if (!target) return false;
  float offset[3] = {0.0f, 0.0f, 0.0f};
  if (Scr_GetNumParam() > 1) Scr_GetVector(1, offset);
  // Only the row that aims at once asks for this check, so a NaN or infinite offset never reaches
  // the snap.
  if (finiteOffset && !(std::isfinite(offset[0]) && std::isfinite(offset[1]) && std::isfinite(offset[2]))) {
    Scr_Error();
    return false;
  }
  TurretInfo* t = turret->turret;
  EntHandle_SetEnt(&t->scriptTarget, target);
  for (int i = 0; i < 3; i++) t->scriptTargetOffset[i] = offset[i];
  return true;
}

// A player self and a turret argument: the rows a player runs on a turret.
GameEntity* GScr_PlayerAndTurretArg(uint32_t entref, GameEntity** player) {
  *player = Scr_GetPlayerSelf(entref);
  // The player may be set even when the result is null, so callers test the turret: a non-null
  // turret means both are there.
  if (!*player) return nullptr;
  GameEntity* turret = Scr_GetEntityArg(0);
  if (turret && !turret->turret) {
    Scr_Error();
    return nullptr;
  }
  return turret;
}

// The user of the turret, which must have a client: the owner of the owner-value rows.
GameEntity* GScr_TurretClientUser(GameEntity* turret) {
  GameEntity* user = EntHandle_GetEnt(&turret->turretUser);
  if (!user || !user->client) {
    Scr_Error();
    return nullptr;
  }
  return user;
}

}  // namespace

// Scripts give the upward arc as a positive number and the record keeps it as a negative pitch: 30
// is stored as -30. A negative argument is clamped, so -10 gives 0 and minPitch never rises above
// 0.
void GScr_SetTopArc(uint32_t entref, uint32_t) {
  if (TurretInfo* t = GScr_TurretInfoSelf(entref)) t->minPitch = std::fmin(-Scr_GetFloat(0), 0.0f);
}

// Downward is the positive side, so the sign is kept: 30 stays 30 and -10 becomes 0.
void GScr_SetBottomArc(uint32_t entref, uint32_t) {
  if (TurretInfo* t = GScr_TurretInfoSelf(entref)) t->maxPitch = std::fmax(Scr_GetFloat(0), 0.0f);
}

// Right is the negative yaw side: 45 is stored as -45, and a negative argument as 0.
void GScr_SetRightArc(uint32_t entref, uint32_t) {
  if (TurretInfo* t = GScr_TurretInfoSelf(entref)) t->minYaw = std::fmin(-Scr_GetFloat(0), 0.0f);
}

void GScr_SetLeftArc(uint32_t entref, uint32_t) {
  if (TurretInfo* t = GScr_TurretInfoSelf(entref)) t->maxYaw = std::fmax(Scr_GetFloat(0), 0.0f);
}

// Turns the stored sign back, so a script reads the positive number it set.
void GScr_GetTopArc(uint32_t entref, uint32_t) {
  if (const TurretInfo* t = GScr_TurretInfoSelf(entref)) Scr_AddFloat(-t->minPitch);
}

void GScr_GetBottomArc(uint32_t entref, uint32_t) {
  if (const TurretInfo* t = GScr_TurretInfoSelf(entref)) Scr_AddFloat(t->maxPitch);
}

// Takes seconds and stores milliseconds for one axis, yaw unless argument 1 names the other. The
// names are compared with case, and an unknown one raises the script error with both times
// unchanged.
void GScr_SetTurretTurnTime(uint32_t entref, uint32_t) {
  TurretInfo* t = GScr_TurretInfoSelf(entref);
  if (!t) return;
  const int32_t ms = Scr_SecondsToMsTruncated(Scr_GetFloat(0));
  const char* axis = Scr_GetNumParam() > 1 ? Scr_GetString(1) : "yaw";
  if (!axis) return;
  if (std::strcmp(axis, "yaw") == 0) {
    t->yawConvergenceTime = ms;
  } else if (std::strcmp(axis, "pitch") == 0) {
    t->pitchConvergenceTime = ms;
  } else {
    Scr_Error();
  }
}

void GScr_SetTurretTeam(uint32_t entref, uint32_t) {
  TurretInfo* t = GScr_TurretInfoSelf(entref);
  if (!t) return;
  // Compares interned string ids, not characters. A name other than the two below is an error and
  // leaves the team alone.
  const uint32_t team = Scr_GetConstString(0);
  if (team == scr_const.axis) {
    t->team = 1;
  } else if (team == scr_const.allies) {
    t->team = 2;
  } else {
    Scr_Error();
  }
}

void GScr_SetTargetEntity(uint32_t entref, uint32_t) {
  if (GameEntity* turret = GScr_TurretSelf(entref)) GScr_TargetArgs(turret, false);
}

void GScr_SetTargetEntityAndAim(uint32_t entref, uint32_t) {
  GameEntity* turret = GScr_TurretSelf(entref);
  // The snap has to follow the store, and is skipped when the arguments were refused.
  if (turret && GScr_TargetArgs(turret, true)) G_TurretSnapToTarget(turret);
}

// Only the handle is cleared. The old offset stays in the record until the next target call
// overwrites it.
void GScr_ClearTargetEntity(uint32_t entref, uint32_t) {
  if (TurretInfo* t = GScr_TurretInfoSelf(entref)) EntHandle_SetEnt(&t->scriptTarget, nullptr);
}

void GScr_GetTurretTarget(uint32_t entref, uint32_t) {
  const TurretInfo* t = GScr_TurretInfoSelf(entref);
  if (!t) return;
  // A true argument 0 narrows the answer to a turret that also has TURRET_HAS_AIM set. Without a
  // fitting target nothing is pushed.
  const bool requireSet = Scr_GetInt(0) != 0;
  GameEntity* target = EntHandle_GetEnt(&t->target);
  if (!target || (requireSet && !(t->flags & TURRET_HAS_AIM))) return;
  Scr_PushEntity(target);
}

void GScr_GetTurretOwner(uint32_t entref, uint32_t) {
  GameEntity* turret = GScr_TurretSelf(entref);
  // No active use pushes nothing at all, whereas an active use whose user handle is empty pushes
  // ENTITYNUM_NONE.
  if (!turret || !G_GetActiveUse(turret)) return;
  const GameEntity* user = EntHandle_GetEnt(&turret->turretUser);
  Scr_AddEntityNum(user ? user->s.number : ENTITYNUM_NONE, CLASS_NUM_ENTITY);
}

// With no user the turret fires for itself, as an unmanned turret's shot does.
void GScr_ShootTurret(uint32_t entref, uint32_t) {
  GameEntity* turret = GScr_TurretSelf(entref);
  if (turret) G_TurretTryFire(turret, EntHandle_GetEnt(&turret->turretUser));
}

void GScr_SetTurretFlag10(uint32_t entref, uint32_t) { GScr_SetTurretFlags(entref, TURRET_FIRE_AT_SCRIPT_TARGET, true); }
void GScr_ClearTurretFlag10(uint32_t entref, uint32_t) { GScr_SetTurretFlags(entref, TURRET_FIRE_AT_SCRIPT_TARGET, false); }
void GScr_ClearTurretFlag200(uint32_t entref, uint32_t) { GScr_SetTurretFlags(entref, TURRET_NO_TAKE, false); }
void GScr_SetTurretFlag200(uint32_t entref, uint32_t) { GScr_SetTurretFlags(entref, TURRET_NO_TAKE, true); }

// Goes through the turret code's setter, unlike the flag rows above, which write the bit directly.
void GScr_SetTurretFlag100000(uint32_t entref, uint32_t) {
  if (GameEntity* turret = GScr_TurretSelf(entref)) G_TurretSetKeepWindUp(turret, true);
}

void GScr_ClearTurretFlag100000(uint32_t entref, uint32_t) {
  if (GameEntity* turret = GScr_TurretSelf(entref)) G_TurretSetKeepWindUp(turret, false);
}

// The no-fire state is held twice, in the turret record and in the entity state's flags, and the
// two are set together.
void GScr_SetTurretFlag2(uint32_t entref, uint32_t) {
  GameEntity* turret = GScr_TurretSelf(entref);
  if (!turret) return;
  turret->turret->flags |= TURRET_NO_FIRE;
  turret->s.eFlags |= static_cast<int32_t>(GSC_TURRET_EF_NO_FIRE);
}

void GScr_SetTurretUsable(uint32_t entref, uint32_t) {
  GameEntity* turret = GScr_TurretSelf(entref);
  if (!turret) return;
  const bool on = Scr_GetInt(0) != 0;
  // Without argument 1 the kind is passed on as null.
  const char* kind = Scr_GetNumParam() > 1 ? Scr_GetString(1) : nullptr;
  G_TurretSetBuddyFlag(turret, on, kind);
}

// Sets or clears the owner of an automatic or sentry turret; other turrets raise the script error.
void GScr_SetTurretRelatedPlayer(uint32_t entref, uint32_t) {
  GameEntity* turret = GScr_TurretSelf(entref);
  if (!turret) return;
  if (!(turret->turret->flags & (TURRET_AUTO | TURRET_SENTRY))) {
    Scr_Error();
    return;
  }
  if (Scr_GetType(0) == VAR_UNDEFINED) {
    // Undefined asks to clear the owner, which is refused while this state field is non-zero.
    if (turret->s.typeData[6] != 0) {
      Scr_Error();
      return;
    }
    G_TurretSetOwner(turret, nullptr);
    return;
  }
  if (GameEntity* player = Scr_GetPlayerEntityArg(0)) G_TurretSetOwner(turret, player);
}

// Stricter than GScr_SetTurretRelatedPlayer: TURRET_AUTO alone is not enough, the turret must be a
// sentry.
void GScr_SetTurretUseRestricted(uint32_t entref, uint32_t) {
  GameEntity* turret = GScr_TurretSelf(entref);
  if (!turret) return;
  if (!(turret->turret->flags & TURRET_SENTRY)) {
    Scr_Error();
    return;
  }
  GameEntity* player = nullptr;
  if (Scr_GetType(0) != VAR_UNDEFINED) {
    player = Scr_GetPlayerEntityArg(0);
    // Stopping here keeps a bad argument from passing as undefined, since a null player is what
    // clears the link below.
    if (!player) return;
  }
  if (!G_TurretSetOwnerLink(turret, player)) Scr_Error();
}

// Only exactly 1 turns the mode on; 2 or -1 store 0, unlike the rows that take any non-zero number
// as true.
void GScr_SetTurretStoredUserMode(uint32_t entref, uint32_t) {
  TurretInfo* t = GScr_TurretInfoSelf(entref);
  if (t && GScr_ExactlyOneArg()) t->remoteControl = Scr_GetInt(0) == 1 ? 1 : 0;
}

// An empty or gone stored user has nobody to attach: refused.
void GScr_UseTurretStoredUser(uint32_t entref, uint32_t) {
  GameEntity* turret = GScr_TurretSelf(entref);
  if (!turret) return;
  // The stored user counts only while remoteControl is set; otherwise it is taken as none and ends
  // in the same error.
  GameEntity* user = turret->turret->remoteControl ? EntHandle_GetEnt(&turret->turret->remoteUser) : nullptr;
  if (!user || !G_GetClientOrAgentState(user)) {
    Scr_Error();
    return;
  }
  G_TurretAttachUser(turret, user);
}

// Works only while remoteControl is set, the same condition GScr_UseTurretStoredUser applies. It
// just changes the two fields and moves no user itself.
void GScr_RestoreTurretStoredUser(uint32_t entref, uint32_t) {
  TurretInfo* t = GScr_TurretInfoSelf(entref);
  if (!t) return;
  if (!t->remoteControl) {
    Scr_Error();
    return;
  }
  t->detachPending = 0;
  t->notifyReturned = 1;
}

void GScr_SetTurretValueG(uint32_t entref, uint32_t) {
  if (TurretInfo* t = GScr_TurretInfoSelf(entref)) t->spread = Scr_GetFloat(0);
}

void GScr_SetTurretFraction(uint32_t entref, uint32_t) {
  TurretInfo* t = GScr_TurretInfoSelf(entref);
  if (!t || !GScr_ExactlyOneArg()) return;
  const float fraction = Scr_GetFloat(0);
  // Written as a negated range so that NaN, which fails every comparison, is refused too. The ends
  // 0 and 1 are accepted, and a refused value such as 1.2 leaves the stored fraction alone.
  if (!(fraction >= 0.0f && fraction <= 1.0f)) {
    Scr_Error();
    return;
  }
  t->aimHeightFraction = fraction;
}

void GScr_SetTurretTurnValueA(uint32_t entref, uint32_t) {
  GameEntity* turret = GScr_TurretSelf(entref);
  if (turret && GScr_ExactlyOneArg()) G_TurretSetIdleTurnRate(turret, Scr_GetFloat(0));
}

// The argument must still be passed although its value is not used: a call without one is a script
// error.
void GScr_ResetTurretTurnValueA(uint32_t entref, uint32_t) {
  GameEntity* turret = GScr_TurretSelf(entref);
  if (!turret || !GScr_ExactlyOneArg()) return;
  Scr_GetFloat(0);  // read as the row reads it; the rate is the fixed one
  G_TurretResetIdleTurnRate(turret);
}

// Sets the drop pitch by hand; GScr_ComputeTurretRestAim has the turret code find it instead.
void GScr_SetTurretTurnValueB(uint32_t entref, uint32_t) {
  GameEntity* turret = GScr_TurretSelf(entref);
  if (turret && GScr_ExactlyOneArg()) G_TurretSetDropPitch(turret, Scr_GetFloat(0));
}

void GScr_SetTurretDelay(uint32_t entref, uint32_t) {
  GameEntity* turret = GScr_TurretSelf(entref);
  if (!turret) return;
  const float seconds = Scr_GetFloat(0);
  // The negated test refuses NaN along with negative times; 0 is accepted.
  if (!(seconds >= 0.0f)) {
    Scr_Error();
    return;
  }
  G_TurretSetWindUpHold(turret, Scr_SecondsToMsRounded(seconds));
}

void GScr_ComputeTurretRestAim(uint32_t entref, uint32_t) {
  GameEntity* turret = GScr_TurretSelf(entref);
  if (!turret) return;
  // This row takes no arguments, and even one is an error.
  if (Scr_GetNumParam() != 0) {
    Scr_Error();
    return;
  }
  G_TurretFindDropPitch(turret);
}

void GScr_GetTurretValueC(uint32_t entref, uint32_t) {
  if (const TurretInfo* t = GScr_TurretInfoSelf(entref)) Scr_AddFloat(t->windUp);
}

void GScr_GetTurretValueD(uint32_t entref, uint32_t) {
  if (const TurretInfo* t = GScr_TurretInfoSelf(entref)) Scr_AddFloat(t->spare);
}

// The user is looked up only as a condition: the value pushed comes from the turret's own record.
// Without a user that has a client the script error is raised and nothing is pushed.
void GScr_GetTurretOwnerValueE(uint32_t entref, uint32_t) {
  GameEntity* turret = GScr_TurretSelf(entref);
  if (turret && GScr_TurretClientUser(turret)) Scr_AddFloat(turret->turret->yawSpeed);
}

void GScr_GetTurretOwnerValueF(uint32_t entref, uint32_t) {
  GameEntity* turret = GScr_TurretSelf(entref);
  if (turret && GScr_TurretClientUser(turret)) Scr_AddFloat(turret->turret->pitchSpeed);
}

void GScr_IsTurretFiring(uint32_t entref, uint32_t) {
  if (const TurretInfo* t = GScr_TurretInfoSelf(entref)) Scr_AddBool(t->fireState != 0);
}

// The turret may not fire again until its next-fire time: that is when it is disabled until.
void GScr_IsTurretDisabled(uint32_t entref, uint32_t) {
  GameEntity* turret = Scr_GetEntitySelf(entref);
  if (!turret) return;
  // Goes by the entity type and not by the turret record, which is why it does not start with
  // GScr_TurretSelf.
  if (turret->s.eType != ET_TURRET) {
    Scr_Error();
    return;
  }
  // The boundary counts as disabled: with a next-fire time of 5000 the answer is true at level
  // time 5000 and false at 5001.
  Scr_AddBool(G_TurretNextFireTime(turret) >= G_GetLevel()->time);
}

// Self is the player and argument 0 the turret; arguments 1 and 2 are an optional pitch and yaw.
void GScr_UseTurret(uint32_t entref, uint32_t) {
  GameEntity* player = nullptr;
  GameEntity* turret = GScr_PlayerAndTurretArg(entref, &player);
  if (!turret) return;
  const uint32_t n = Scr_GetNumParam();
  float pitch = 0.0f, yaw = 0.0f;
  if (n > 1) pitch = Scr_GetFloat(1);
  if (n > 2) yaw = Scr_GetFloat(2);
  // A null pointer says the angle was not given, which a plain 0 could not express. With two
  // arguments the pitch is passed and the yaw is null.
  G_TurretUseFromAfar(turret, player, n > 1 ? &pitch : nullptr, n > 2 ? &yaw : nullptr);
}

void GScr_StopUsingTurret(uint32_t entref, uint32_t) {
  GameEntity* player = nullptr;
  if (GameEntity* turret = GScr_PlayerAndTurretArg(entref, &player)) G_TurretStopUseFromAfar(turret, player);
}

void GScr_SetTurretUseBox(uint32_t entref, uint32_t) {
  GameEntity* turret = GScr_TurretSelf(entref);
  if (!turret) return;
  // Bit 0 is taken out and 0x2040 put in, so contents of 0x1 become 0x2040; other bits stay.
  turret->contents = (turret->contents & ~1u) | GSC_TURRET_USE_BOX_CONTENTS;
  turret->svFlags |= GSC_TURRET_SV_BOX;
  // Midpoint and half sizes: 14 to each side, and 0 to 56 above the origin.
  turret->box = {{0.0f, 0.0f, 28.0f}, {14.0f, 14.0f, 28.0f}};
  // Linking comes last so that it works with the new contents, flags and box.
  SV_LinkEntity(turret);
}
