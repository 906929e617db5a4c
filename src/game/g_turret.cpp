// Turret records, spawning and the turret's model pose; a player mounting, aiming and firing
// a turret and leaving it.

#include "game/g_turret.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_entity.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/bg_turret.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/sv_world.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "game/g_beam.h"
#include "game/g_bullet.h"
#include "game/g_client.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_spawn.h"
#include "game/g_taglink.h"
#include "game/g_trace.h"
#include "game/g_use.h"
#include "game/g_utils.h"
#include "game/g_weapon_fire.h"
#include "game/g_weapon_name.h"
#include "script/scr_canonical.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/sv_game.h"
#include "sound/snd_types.h"

namespace {

// Keeps a fixed pool of turret records, each tied both ways to its entity, and drives a turret
// from its user's view angles and buttons. Spawning claims a free record and fills it from the
// weapon and the map's spawn values; the first think then measures how far the gun can drop.
// Taking a turret attaches the user, after which G_TurretUpdateUser works through aim, body
// position, firing, speeds, wind-up, sounds and marker in that order until G_TurretDetachUser
// undoes the attachment. Aim, next fire time and wind-up state live in the entity state's typeData
// slots, which the pose and shot code read back.
constexpr int G_FRAME_MSEC = 50;
constexpr float G_TURRET_IDLE_TURN_RATE = 200.0f;
constexpr float G_TURRET_NO_DROP_PITCH = -90.0f;
constexpr int G_TURRET_WIND_UP_HOLD = 1000;
constexpr float G_TURRET_MOUNT_HEIGHT = 16.0f;
constexpr uint32_t G_DROP_PITCH_CONTENTS = 0x802811;
constexpr uint32_t G_TURRET_GAMEFLAG_LINKABLE = 0x20;
constexpr uint32_t EF_TURRET_USABLE = 0x200;
constexpr uint32_t EF_TURRET_BUDDY = 0x4000000;
constexpr uint32_t EF_TURRET_STAND = 0x1800;
constexpr uint32_t EF_TURRET_POSTURES = 0x3800;
constexpr uint32_t EF_TURRET_FIRED = 0x800000;
constexpr uint32_t EF_NO_INTERPOLATION = 0x2;
constexpr uint32_t G_STATUS_REMOTE_TURRET = 0x400000;
constexpr uint32_t BUTTON_ATTACK = 0x1;
constexpr uint32_t BUTTON_FIRE_BLOCK = 0x100000;
constexpr uint32_t BUTTON_WIND_UP = 0x801;
constexpr int G_SOUND_SLOT_FIRE_LOOP = 16;
constexpr int G_SOUND_SLOT_FIRE_STOP = 24;
constexpr int G_SOUND_SLOT_TURN_LOOP = 69;
constexpr float G_VIEW_HEIGHT_PRONE = 11.0f;
constexpr float G_VIEW_HEIGHT_CROUCH = 40.0f;

struct TurretGlobals {
  TurretInfo turrets[G_MAX_TURRETS];
};

TurretGlobals s_turret;

// (-180, 180]
float NormHalfOpen(float d) { return d - 360.0f * std::ceil(d / 360.0f - 0.5f); }
// Brings an angle into the turn that starts at 0: -90 gives floor(-0.25) = -1, so 360 is added and
// the result is 270.
float Wrap360(float a) { return a - 360.0f * std::floor(a / 360.0f); }

// Players and agents only.
uint8_t& G_TurretInUse(GameEntity* player) { return G_GetPlayerUseFields(player)->turretInUse; }

// Views a typeData slot as a float through its raw bits, with no conversion. Slots 0 to 2 hold aim
// pitch, aim yaw and pitch remainder, 3 the next fire time, 4 and 5 the wind-up's starting
// fraction and time, 6 the owner link and 9 the winding flag, so a new use must not land on one of
// these.
float& StateFloat(GameEntity* ent, int slot) { return reinterpret_cast<float&>(ent->s.typeData[slot]); }

uint32_t SpawnKey(const char* name) { return Scr_GetCanonicalId(name); }

// The spawn value by its name, else the fallback.
float SpawnFloat(bool fromMap, const char* name, float fallback) {
  float v;
  if (fromMap && G_GetSpawnFloat(SpawnKey(name), "", &v)) return v;
  return fallback;
}

void Notify(GameEntity* ent, uint32_t name) {
  if (Scr_IsSystemActive()) Scr_NotifyEntity(ent, name, 0);
}

// Returns 0 when the weapon has no alias for the slot; G_TurretUpdateSounds relies on that to skip
// the stop sound. Loops and one-shot sounds get their index from different functions, so the flag
// must match how the index is played.
uint16_t SoundIndex(WeaponValue w, int slot, bool loop) {
  const SndAliasList* alias = BG_GetWeaponSoundAlias(w, false, slot);
  if (!alias || !alias->name || !alias->name[0]) return 0;
  return static_cast<uint16_t>(loop ? G_LoopSoundIndex(alias->name) : G_SoundAliasIndex(alias->name));
}

// Turns four arc sizes into signed limits around the base: right 45 and left 60 give yaw -45 to
// 60, and top becomes the negative pitch limit. Capping each side at 0 keeps min <= 0 <= max even
// for a negative map value, which the std::clamp calls in NormaliseToArcs need.
void ReadArcs(TurretInfo* t, WeaponValue w, bool fromMap) {
  float arcs[4] = {};
  BG_GetWeaponDefTurretArcs(BG_GetWeaponDef(BG_GetWeaponIndex(w)), arcs);
  // The definition holds right, left, top and bottom arcs in this order.
  const float right = SpawnFloat(fromMap, "rightarc", arcs[0]);
  const float left = SpawnFloat(fromMap, "leftarc", arcs[1]);
  const float top = SpawnFloat(fromMap, "toparc", arcs[2]);
  const float bottom = SpawnFloat(fromMap, "bottomarc", arcs[3]);
  t->minYaw = std::min(-right, 0.0f);
  t->maxYaw = std::max(left, 0.0f);
  t->minPitch = std::min(-top, 0.0f);
  t->maxPitch = std::max(bottom, 0.0f);
}

// Rounds to the nearest millisecond, so 0.25 gives 250. Negative times become 0, and the sum is
// done in double so that a huge value can be capped at the largest int32 before the cast, which
// would otherwise be undefined.
int32_t ConvergenceMs(float seconds) {
  seconds = std::max(seconds, 0.0f);
  const double ms = std::trunc(static_cast<double>(seconds) * 1000.0 + 0.5);
  return ms > 2147483647.0 ? 2147483647 : static_cast<int32_t>(ms);
}

GameEntity* TurretUser(const GameEntity* turret) { return EntHandle_GetEnt(&turret->turretUser); }

// Makes the view relative to the base, takes the short way round, then clamps to the arcs. With
// base yaw 350 and view yaw 10 the difference -340 becomes 20; a maxYaw of 15 then holds it at 15.
// Without the wrap, the clamp would push the gun to the wrong side.
void NormaliseToArcs(const TurretInfo* t, const float* view, const float* base, float* out) {
  out[0] = std::clamp(NormHalfOpen(view[0] - base[0]), t->minPitch, t->maxPitch);
  out[1] = std::clamp(NormHalfOpen(view[1] - base[1]), t->minYaw, t->maxYaw);
}

}  // namespace

float& G_TurretAimPitch(GameEntity* ent) { return StateFloat(ent, 0); }
float& G_TurretAimYaw(GameEntity* ent) { return StateFloat(ent, 1); }
float& G_TurretPitchRemainder(GameEntity* ent) { return StateFloat(ent, 2); }
int32_t& G_TurretNextFireTime(GameEntity* ent) { return reinterpret_cast<int32_t&>(ent->s.typeData[3]); }

// An index outside the pool gives null, but a free record is still returned, so callers must look
// at inUse themselves.
TurretInfo* G_GetTurretInfo(int index) { return index >= 0 && index < G_MAX_TURRETS ? &s_turret.turrets[index] : nullptr; }

// Only marks the records free. Their old contents stay until G_SpawnTurret zeroes the one it
// claims, and the entities' turret pointers are not touched.
void G_ClearTurrets() {
  for (TurretInfo& t : s_turret.turrets) t.inUse = 0;
}

bool G_CanSpawnTurret() {
  for (const TurretInfo& t : s_turret.turrets) {
    if (!t.inUse) return true;
  }
  return false;
}

void SP_turret(GameEntity* ent) {
  const char* weapon;
  // An empty weapon name is refused just like a missing one.
  if (!G_GetSpawnValue(1309, "", &weapon) || !weapon[0]) Com_Error(ERR_DROP, "\x1fno weaponinfo specified for turret");
  G_SpawnTurret(ent, weapon, false);
}

void G_SpawnTurret(GameEntity* ent, const char* weaponName, bool startDown) {
  TurretInfo* t = nullptr;
  for (TurretInfo& r : s_turret.turrets) {
    if (!r.inUse) {
      t = &r;
      break;
    }
  }
  // The code below uses t without another check, so it depends on Com_Error not returning.
  if (!t) Com_Error(ERR_DROP, "\x1fG_SpawnTurret: max number of turrets (%d) exceeded", G_MAX_TURRETS);
  const WeaponValue weapon = G_GetWeaponForName(weaponName);
  if (BG_GetWeaponIndex(weapon) == 0) {
    Com_Error(ERR_DROP, "\x1f" "Bad weaponinfo \"%s\" specified for turret.  It likely needs to be precached in script.",
              weaponName);
  }
  if (BG_GetWeaponClass(weapon, false) != WEAPCLASS_TURRET) Scr_Error();
  // The map's own values stand only for a turret the map placed.
  const bool fromMap = G_GetLevel()->spawnVar.valid != 0;
  // The record is claimed only after the weapon checks, so a refused weapon leaves the slot free.
  // Zeroing it also drops whatever the previous turret left there.
  std::memset(t, 0, sizeof(*t));
  t->inUse = 1;
  t->ent = ent;
  ent->turret = t;
  ent->s.weapon = weapon;
  const TurretDef* def = G_GetTurretDef(weapon);
  const TurretDef none = {};
  // A weapon without a turret definition falls back to all zeros: standing stance, no spread, no
  // convergence time and, through the range test below, unlimited range.
  if (!def) def = &none;
  t->stance = def->stance;
  // -1 means no stance is saved; G_TurretDetachUser restores a stance only when this is 0 or more.
  t->savedUserStance = -1;
  t->fireLoopSound = SoundIndex(weapon, G_SOUND_SLOT_FIRE_LOOP, true);
  t->stopSound = SoundIndex(weapon, G_SOUND_SLOT_FIRE_STOP, false);
  t->turnLoopSound = SoundIndex(weapon, G_SOUND_SLOT_TURN_LOOP, true);
  ReadArcs(t, weapon, fromMap);
  float yawSeconds = def->yawConvergence;
  // For a map turret "convergencetime" wins over "yawconvergencetime", and the weapon's value is
  // used when neither is given. Pitch has just its own key.
  if (fromMap && !G_GetSpawnFloat(SpawnKey("convergencetime"), "", &yawSeconds)) {
    yawSeconds = SpawnFloat(true, "yawconvergencetime", def->yawConvergence);
  }
  t->yawConvergenceTime = ConvergenceMs(yawSeconds);
  t->pitchConvergenceTime = ConvergenceMs(SpawnFloat(fromMap, "pitchconvergencetime", def->pitchConvergence));
  t->aimHeightFraction = 1.0f;
  const float range = SpawnFloat(fromMap, "maxrange", def->range);
  // Kept squared so that it can be compared with a squared distance; a range of 0 or less means no
  // limit and becomes FLT_MAX.
  t->maxRangeSq = range > 0.0f ? range * range : FLT_MAX;
  t->idleTurnRate = G_TURRET_IDLE_TURN_RATE;
  // This value marks the drop pitch as not yet measured; G_TurretFirstThink looks for it before it
  // starts the search.
  t->dropPitch = G_TURRET_NO_DROP_PITCH;
  if (ent->health == 0) ent->health = 100;
  t->spread = std::max(SpawnFloat(fromMap, "spread", def->spread), 0.0f);
  t->targetCursor = -1;
  t->windUpHold = G_TURRET_WIND_UP_HOLD;
  t->aimMarker = ENTITYNUM_NONE;

  ent->use.hintType &= 0x80;
  ent->use.hintString = 0;
  ent->use.hintValues[0] = ent->use.hintValues[1] = 0;
  ent->flags |= G_TURRET_GAMEFLAG_LINKABLE;
  ent->clipmask = 1;
  ent->contents = G_CONTENTS_USABLE;
  ent->s.eType = ET_TURRET;
  ent->box = {{0.0f, 0.0f, 28.0f}, {32.0f, 32.0f, 28.0f}};
  const float origin[3] = {ent->currentOrigin[0], ent->currentOrigin[1], ent->currentOrigin[2]};
  const float angles[3] = {ent->currentAngles[0], ent->currentAngles[1], ent->currentAngles[2]};
  G_SetEntityOrigin(ent, origin);
  G_SetEntityAngles(ent, angles);
  // With startDown the gun begins at the -90 placeholder set above, since the real drop pitch is
  // not measured until the first think.
  G_TurretAimPitch(ent) = startDown ? t->dropPitch : 0.0f;
  G_TurretAimYaw(ent) = 0.0f;
  G_TurretPitchRemainder(ent) = 0.0f;
  G_TurretNextFireTime(ent) = 0;
  ent->s.typeData[9] = 0;  // not winding
  ent->handlerId = ENTITY_HANDLER_TURRET_INIT;
  ent->nextThink = G_GetLevel()->time + G_FRAME_MSEC;
  ent->s.apos.trType = 3;
  ent->takeDamage = 0;
  ent->s.otherEntityNum = ENTITYNUM_NONE;
  G_RefreshEntityModel(ent, true);
}

// Does nothing when the entity has no turret record, so a second call is harmless. The pointers in
// both directions are cleared, so neither side keeps a link to the other once the slot can be
// claimed again.
void G_FreeTurret(GameEntity* ent) {
  TurretInfo* t = ent->turret;
  if (!t) return;
  // Detaching must come before ent->turret is cleared, because it works through that pointer. It
  // also sends turret_deactivate and sets the active use to 0, so the test below does not send the
  // notify twice.
  if (TurretUser(ent)) G_TurretDetachUser(ent);
  if (G_GetActiveUse(ent) == 1) Notify(ent, scr_const.turret_deactivate);
  G_SetActiveUse(ent, 0);
  ent->s.otherEntityNum = ENTITYNUM_NONE;
  ent->turret = nullptr;
  t->inUse = 0;
  std::memset(t->scriptTargetOffset, 0, sizeof(t->scriptTargetOffset));
  G_FreeTurretFields(t);
  EntHandle_SetEnt(&ent->turretUser, nullptr);
  t->ent = nullptr;
}

void G_TurretFirstThink(GameEntity* ent) {
  ent->handlerId = ENTITY_HANDLER_TURRET;
  ent->nextThink = G_GetLevel()->time + G_FRAME_MSEC;
  G_TurretPitchRemainder(ent) = 0.0f;
  // A linked turret is moved to its place first, because the drop pitch search traces from world
  // positions derived from the entity.
  if (ent->tagLink) G_UpdateLinkedEntity(ent);
  // A drop pitch that a script has already set differs from the placeholder and is kept.
  if (ent->turret && ent->turret->dropPitch == G_TURRET_NO_DROP_PITCH) G_TurretFindDropPitch(ent);
}

// Finds how far the gun can tip before its back end meets something. It tilts the offsets from
// tag_aim to tag_butt, and to tag_rest if the model has one, in 3 degree steps from 0 to -90 and
// traces from the pivot to each turned point. If a needed tag is missing or nothing is hit,
// dropPitch keeps its earlier value.
void G_TurretFindDropPitch(GameEntity* ent) {
  TurretInfo* t = ent->turret;
  if (!t) return;
  const DObjAnimMat* aim = G_GetEntityTagMatrix(ent, scr_const.tag_aim);
  const DObjAnimMat* butt = aim ? G_GetEntityTagMatrix(ent, scr_const.tag_butt) : nullptr;
  if (!aim || !butt) return;
  const DObjAnimMat* rest = G_GetEntityTagMatrix(ent, scr_const.tag_rest);
  float toButt[3], toRest[3];
  Vec3_Sub(butt->trans, aim->trans, toButt);
  if (rest) Vec3_Sub(rest->trans, aim->trans, toRest);
  float start[3];
  G_EntityLocalToWorld(ent, aim->trans, start);
  for (int k = 0; k <= 30; k++) {
    Mat33 pitch;
    const float angles[3] = {static_cast<float>(k) * -3.0f, 0.0f, 0.0f};
    Math_AnglesToAxis(angles, pitch);
    for (int probe = 0; probe < (rest ? 2 : 1); probe++) {
      const float* v = probe == 0 ? toButt : toRest;
      float turned[3], local[3], end[3];
      Mat33_TransposeTransformVector(v, pitch, turned);
      Vec3_Add(aim->trans, turned, local);
      G_EntityLocalToWorld(ent, local, end);
      TraceResult tr;
      G_PointTrace(&tr, start, end, ent->s.number, G_DROP_PITCH_CONTENTS, nullptr);
      if (tr.fraction < 1.0f) {
        // Takes the last step that was still clear, added to the current aim pitch. A first hit at
        // k = 5, which is -15 degrees, gives -12; a hit at k = 0 leaves the current pitch.
        t->dropPitch = G_TurretAimPitch(ent) + (k == 0 ? 0.0f : static_cast<float>(k - 1) * -3.0f);
        return;
      }
    }
  }
}

// Poses the gun by setting control rotations on its bones. The remainder is taken off tag_aim and
// given to tag_flash, so a pitch of 20 with a remainder of 5 turns tag_aim by 15 and the flash tag
// by 5 more. The const is cast away just because the slot accessors take a mutable entity; nothing
// is written to it here.
void G_TurretBoneController(const GameEntity* cent, int* partBits) {
  GameEntity* ent = const_cast<GameEntity*>(cent);
  DObj* obj = Com_GetServerDObjForEntity(ent);
  if (!obj) return;
  const uint32_t* bones = reinterpret_cast<const uint32_t*>(partBits);
  float pitch = G_TurretAimPitch(ent);
  float yaw = G_TurretAimYaw(ent);
  if (ent->s.eFlags & EF_TURRET_REMOTE) {
    // From afar the aim is a world direction: turn it into the base's frame.
    Mat33 aimAxis, base, baseT, local;
    const float aim[3] = {pitch, yaw, 0.0f};
    Math_AnglesToAxis(aim, aimAxis);
    Math_AnglesToAxis(ent->currentAngles, base);
    Mat33_Transpose(base, baseT);
    // Multiplying by the transposed base removes the base's own rotation: on a level base at yaw
    // 90, a world aim of yaw 120 becomes a local yaw of 30.
    Mat33_Multiply(aimAxis, baseT, local);
    float angles[3];
    Math_AxisToAngles(local, angles);
    pitch = angles[0];
    yaw = angles[1];
  } else {
    pitch -= G_TurretPitchRemainder(ent);
  }
  uint8_t cache = DOBJ_NO_START_BONE;
  if (DObj_GetBoneIndex(obj, scr_const.tag_aim_pivot, &cache)) {
    const float a[3] = {0.0f, yaw, 0.0f};
    DObj_SetControlRotation(obj, bones, cache, a);
    // The pivot bone has taken the yaw, so it is cleared to keep the aim tags from turning by it a
    // second time. Models without the pivot put both angles on the aim tags.
    yaw = 0.0f;
  }
  const float aimAngles[3] = {pitch, yaw, 0.0f};
  for (uint32_t name : {scr_const.tag_aim, scr_const.tag_aim_animated}) {
    cache = DOBJ_NO_START_BONE;
    if (DObj_GetBoneIndex(obj, name, &cache)) DObj_SetControlRotation(obj, bones, cache, aimAngles);
  }
  // The lookup writes the bone it found into cache, so cache is reset before each new name.
  cache = DOBJ_NO_START_BONE;
  if (DObj_GetBoneIndex(obj, scr_const.tag_flash, &cache)) {
    const float a[3] = {G_TurretPitchRemainder(ent), 0.0f, 0.0f};
    DObj_SetControlRotation(obj, bones, cache, a);
  }
}

// Compares string ids, not text. An unknown name returns false and leaves *bits untouched, so the
// caller must check the result before using it.
bool G_TurretModeFromName(uint32_t name, uint32_t* bits) {
  struct Mode {
    uint32_t name;
    uint32_t bits;
  };
  const Mode modes[] = {{scr_const.manual, 0},
                        {scr_const.auto_nonai, TURRET_AUTO},
                        {scr_const.sentry, TURRET_AUTO | TURRET_SENTRY},
                        {scr_const.sentry_offline, TURRET_SENTRY | TURRET_OFFLINE},
                        {scr_const.sentry_manual, TURRET_SENTRY}};
  for (const Mode& m : modes) {
    if (m.name == name) {
      *bits = m.bits;
      return true;
    }
  }
  return false;
}

void G_TurretSetMode(GameEntity* ent, uint32_t bits) {
  TurretInfo* t = ent->turret;
  // Replaces the mode bits and nothing else; other flags, such as those for mounting or wind-up,
  // must survive a mode change. Stray bits in the argument are masked off.
  t->flags = (t->flags & ~TURRET_MODE_BITS) | (bits & TURRET_MODE_BITS);
  t->modeTime = G_GetLevel()->time;
}

void G_TurretSetOwner(GameEntity* ent, GameEntity* owner) {
  ent->s.otherEntityNum = static_cast<int16_t>(owner ? owner->s.number : ENTITYNUM_NONE);
}

// Passing null always drops the link. Otherwise the entity must be the owner already recorded by
// G_TurretSetOwner, so the owner has to be set first; a mismatch returns false and changes
// nothing.
bool G_TurretSetOwnerLink(GameEntity* ent, GameEntity* other) {
  if (other && other->s.number != ent->s.otherEntityNum) return false;
  ent->s.typeData[6] = other ? 1 : 0;
  return true;
}

// Entity-state flags: the clients' compass draws a buddy turret with its own icons.
void G_TurretSetBuddyFlag(GameEntity* ent, bool on, const char* name) {
  // The name is compared without regard to case. It decides which bits are touched in both
  // directions, so the buddy bit is cleared only when the same name is passed on switching off.
  const bool named = name && I_stricmp(name, "buddy_turret") == 0;
  const uint32_t bits = EF_TURRET_USABLE | (named ? EF_TURRET_BUDDY : 0);
  const uint32_t flags = static_cast<uint32_t>(ent->s.eFlags);
  ent->s.eFlags = static_cast<int32_t>(on ? flags | bits : flags & ~bits);
}

void G_TurretSetWindUpHold(GameEntity* ent, int32_t ms) { ent->turret->windUpHold = ms; }

void G_TurretSetKeepWindUp(GameEntity* ent, bool on) {
  TurretInfo* t = ent->turret;
  if (on) {
    t->flags |= TURRET_KEEP_WIND_UP;
  } else {
    t->flags &= ~TURRET_KEEP_WIND_UP;
    // Forgetting the last fire time ends the hold as well, so the barrels begin to slow at once
    // instead of after windUpHold.
    t->lastFireTime = 0;
  }
}

void G_TurretSetIdleTurnRate(GameEntity* ent, float rate) { ent->turret->idleTurnRate = rate; }
void G_TurretResetIdleTurnRate(GameEntity* ent) { ent->turret->idleTurnRate = G_TURRET_IDLE_TURN_RATE; }
// Passing -90 before the first think equals the placeholder, so the pitch is then measured rather
// than kept.
void G_TurretSetDropPitch(GameEntity* ent, float pitch) { ent->turret->dropPitch = pitch; }

// Use

bool G_CanUseTurret(GameEntity* turret, GameEntity* player) {
  const TurretInfo* t = turret->turret;
  const PlayerState* ps = G_GetClientOrAgentState(player);
  if (!t || !ps || !(turret->contents & G_CONTENTS_USABLE) || G_GetActiveUse(turret) != 0) return false;
  // The limit works one way: a player more than 16 units above the turret's origin is refused,
  // while one below it is not stopped here.
  if (player->currentOrigin[2] - turret->currentOrigin[2] > G_TURRET_MOUNT_HEIGHT) return false;
  const float half = (std::fabs(t->maxYaw) + std::fabs(t->minYaw)) * 0.5f;
  // The middle of the yaw arc in world space. With minYaw -30 and maxYaw 60, half is 45 and the
  // centre lies 15 degrees to the left of the base's yaw.
  const float centre = Wrap360(turret->currentAngles[1] + t->minYaw + half) * 0.017453292f;
  float d[3] = {turret->currentOrigin[0] - player->currentOrigin[0], turret->currentOrigin[1] - player->currentOrigin[1],
                0.0f};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
  if (len > 0.0f) {
    d[0] /= len;
    d[1] /= len;
  }
  const float dot = std::clamp(d[0] * std::cos(centre) + d[1] * std::sin(centre), -1.0f, 1.0f);
  // The direction runs from the player to the turret, so he has to stand behind the gun, within
  // half the arc of its centre line. A player exactly on the origin has a zero direction, which
  // counts as 90 degrees off. The dot product is clamped because rounding past 1 would make acos
  // return NaN.
  if (std::acos(dot) * 57.2957763671875f > half) return false;
  // A sentry can be used by its recorded owner alone; one without an owner is refused to
  // everybody.
  if ((t->flags & TURRET_SENTRY) &&
      (turret->s.otherEntityNum == ENTITYNUM_NONE || turret->s.otherEntityNum != player->s.number)) {
    return false;
  }
  // A player holding a live grenade or standing on nothing cannot mount.
  if (ps->grenadeTimeLeft != 0 || ps->groundEntityNum == ENTITYNUM_NONE) return false;
  return !(ps->statusFlags & G_STATUS_NO_USE);
}

namespace {

// The player takes the turret, or with remote control only waits for it; false when he may not.
bool TakeTurret(GameEntity* turret, GameEntity* player) {
  TurretInfo* t = turret->turret;
  if (!t || (t->flags & TURRET_NO_TAKE)) return false;
  if (player->client && (player->client->clientFlags & G_USE_CONTROL_NO_TURRET)) return false;
  // With remote control the user is only remembered in remoteUser; turretUser stays as it was, so
  // G_TurretUpdateUser does not drive the turret for him yet.
  if (t->remoteControl) {
    EntHandle_SetEnt(&t->remoteUser, player);
  } else {
    G_TurretAttachUser(turret, player);
  }
  Notify(turret, scr_const.turretownerchange);
  return true;
}

}  // namespace

void G_TurretUse(GameEntity* turret, GameEntity* player, GameEntity*) { TakeTurret(turret, player); }

// Links user and turret in both directions, saves what leaving must restore, and limits the view
// to the arcs. It makes no checks of its own: the turret needs a record and the player must be a
// client or agent, as ps is used without a null test.
void G_TurretAttachUser(GameEntity* turret, GameEntity* player) {
  TurretInfo* t = turret->turret;
  PlayerState* ps = G_GetClientOrAgentState(player);
  G_SetActiveUse(turret, 1);
  G_SetActiveUse(player, 1);
  EntHandle_SetEnt(&turret->turretUser, player);
  G_TurretInUse(player) = 1;
  ps->usedEntityNum = static_cast<int16_t>(turret->s.number);
  t->flags |= TURRET_MOUNTED;
  // Origin and stance are saved before G_PositionTurretUser can move the player;
  // G_TurretDetachUser puts both back.
  Vec3_Copy(ps->origin, t->savedUserOrigin);
  player->s.otherEntityNum = static_cast<int16_t>(turret->s.number);
  t->savedUserStance = (ps->moveFlags & PMF_PRONE) ? 2 : (ps->moveFlags & PMF_DUCKED) ? 1 : 0;
  const uint32_t posture = t->stance == 2 ? EF_TURRET_PRONE : t->stance == 1 ? EF_TURRET_CROUCH : EF_TURRET_STAND;
  ps->eFlags = static_cast<int32_t>((static_cast<uint32_t>(ps->eFlags) & ~EF_TURRET_STAND) | posture);
  turret->s.eFlags = static_cast<int32_t>((static_cast<uint32_t>(turret->s.eFlags) & ~EF_TURRET_STAND) | posture);
  float aim[2];
  NormaliseToArcs(t, ps->viewAngles, turret->currentAngles, aim);
  G_TurretAimPitch(turret) = aim[0];
  G_TurretAimYaw(turret) = aim[1];
  G_TurretPitchRemainder(turret) = 0.0f;
  const float halfPitch = (t->maxPitch - t->minPitch) * 0.5f;
  const float halfYaw = (t->maxYaw - t->minYaw) * 0.5f;
  ps->viewLimitRange[0] = halfPitch;
  ps->viewLimitRange[1] = halfYaw;
  // The view limit is a centre plus a half range. Pitch arcs of -30 to 60 give a half range of 45
  // and a centre 15 degrees below the base's own pitch.
  ps->viewLimitCentre[0] = Wrap360(turret->currentAngles[0] + t->maxPitch - halfPitch);
  ps->viewLimitCentre[1] = Wrap360(turret->currentAngles[1] + t->maxYaw - halfYaw);
}

// Undoes G_TurretAttachUser. The turret's side is cleaned up even when the user's entity or player
// state is gone, so a lost user cannot leave the turret occupied.
void G_TurretDetachUser(GameEntity* turret) {
  TurretInfo* t = turret->turret;
  GameEntity* user = TurretUser(turret);
  if (t->remoteControl) t->detachPending = 1;
  t->fireAnimTime = 0;
  turret->s.esMember4 = 0;
  if (PlayerState* ps = user ? G_GetClientOrAgentState(user) : nullptr) {
    if (t->savedUserStance >= 0) {
      float height;
      uint32_t event;
      if (t->savedUserStance == 2) {
        ps->moveFlags = (ps->moveFlags & ~PMF_DUCKED) | PMF_PRONE;
        height = G_VIEW_HEIGHT_PRONE;
        event = EV_STANCE_FORCE_PRONE;
      } else if (t->savedUserStance == 1) {
        ps->moveFlags = (ps->moveFlags & ~PMF_PRONE) | PMF_DUCKED;
        height = G_VIEW_HEIGHT_CROUCH;
        event = EV_STANCE_FORCE_CROUCH;
      } else {
        ps->moveFlags &= ~(PMF_PRONE | PMF_DUCKED);
        height = BG_GetStandingViewHeight();
        event = EV_STANCE_FORCE_STAND;
      }
      G_AddEvent(user, event, 0);
      ps->viewHeightTarget = static_cast<int32_t>(height);
      // Under remote control the height jumps at once instead of easing towards the target, and
      // the eye calculation below subtracts this same value.
      if (t->remoteControl) ps->viewHeightCurrent = height;
      t->savedUserStance = -1;
    }
    if (t->remoteControl) {
      float eye[3];
      G_GetPlayerViewOrigin(ps, eye);
      eye[2] -= ps->viewHeightCurrent + 1.0f;
      // Someone aiming from afar was never moved to the gun, so he is not sent back to the saved
      // origin. The test must read eFlags before the posture bits are cleared below.
      G_TeleportPlayer(user, eye, true);
    } else if (!(static_cast<uint32_t>(ps->eFlags) & EF_TURRET_REMOTE)) {
      G_TeleportPlayer(user, t->savedUserOrigin, true);
    }
    ps->eFlags = static_cast<int32_t>(static_cast<uint32_t>(ps->eFlags) & ~EF_TURRET_POSTURES);
    G_TurretInUse(user) = 0;
    ps->usedEntityNum = ENTITYNUM_NONE;
    G_SetActiveUse(user, 0);
    user->s.otherEntityNum = ENTITYNUM_NONE;
  }
  turret->s.eFlags = static_cast<int32_t>(static_cast<uint32_t>(turret->s.eFlags) & ~EF_TURRET_POSTURES);
  // The notify depends on the active use, so it must be sent before that is reset.
  if (G_GetActiveUse(turret) == 1) Notify(turret, scr_const.turret_deactivate);
  G_SetActiveUse(turret, 0);
  EntHandle_SetEnt(&turret->turretUser, nullptr);
  t->flags &= ~TURRET_MOUNTED;
  Notify(turret, scr_const.turretownerchange);
}

// The player's entity number alone is not enough, since that slot may be free or hold something
// else. The entity must be a live turret whose own user handle points back at this player;
// otherwise the result is null.
GameEntity* G_GetUsedTurret(GameEntity* player) {
  const PlayerState* ps = G_GetClientOrAgentState(player);
  if (!ps || ps->usedEntityNum < 0 || ps->usedEntityNum >= ENTITYNUM_WORLD) return nullptr;
  GameEntity* turret = &G_GetEntities()[ps->usedEntityNum];
  if (!turret->inUse || turret->s.eType != ET_TURRET || TurretUser(turret) != player) return nullptr;
  return turret;
}

namespace {

int32_t FireTime(WeaponValue w, int32_t burstCount) {
  int32_t time = 0, delay = 0;
  BG_GetWeaponFireTiming(w, false, false, burstCount, &time, &delay);
  return time;
}


// Runs the trigger for one 50 ms frame. Releasing attack resets burstCount, which is what lets a
// weapon of fire type 1 shoot again: after one shot it waits here until the button comes up.
void FireWhileMounted(GameEntity* turret, TurretInfo* t, GameEntity* user, const PlayerState* ps) {
  const uint32_t buttons = user->client ? user->client->buttons : 0;
  turret->s.eFlags &= ~static_cast<int32_t>(EF_TURRET_FIRED);
  t->fireDelay -= G_FRAME_MSEC;
  if (turret->s.eFlags & EF_TURRET_REMOTE) {
    t->triggerHeld = 1;
    if (BG_TurretFireCheck(ps, &turret->s, buttons, &t->fireDelay, &t->burstCount)) {
      G_TurretTryFire(turret, user);
      turret->s.eFlags |= static_cast<int32_t>(EF_TURRET_FIRED);
    }
    return;
  }
  if (!(buttons & BUTTON_ATTACK)) t->burstCount = 0;
  if (t->fireDelay > 0) return;
  // Time past zero is dropped, so shots fall on whole frames. A fire time of 120 counts 70, 20,
  // -30 and the next shot comes after 150 ms.
  t->fireDelay = 0;
  if (!(ps->moveFlags & PMF_FROZEN) && (buttons & (BUTTON_ATTACK | BUTTON_FIRE_BLOCK)) == BUTTON_ATTACK) {
    if (BG_GetWeaponFireType(turret->s.weapon, false) == 1 && t->burstCount == 1) return;
    if (G_TurretCanFire(turret, user)) {
      t->triggerHeld = 1;
      t->fireDelay = FireTime(turret->s.weapon, t->burstCount);
      G_TurretTryFire(turret, user);
      // Counted after the shot, because both the delay and the sound time are looked up with the
      // number of shots before this one.
      t->burstCount++;
      turret->s.eFlags |= static_cast<int32_t>(EF_TURRET_FIRED);
      return;
    }
  }
  t->triggerHeld = 0;
}

}  // namespace

void G_TurretUpdateUser(GameEntity* turret) {
  TurretInfo* t = turret->turret;
  GameEntity* user = TurretUser(turret);
  PlayerState* ps = user ? G_GetClientOrAgentState(user) : nullptr;
  if (!t || !ps) return;
  // A user who is no longer playing, or whose use was ended elsewhere, is detached before his
  // angles or buttons can act on the turret.
  if (G_GetActiveUse(user) != 1 || (user->client && user->client->sessionstate != G_SESSION_PLAYING) ||
      (ps->statusFlags & G_STATUS_NO_USE)) {
    G_TurretDetachUser(turret);
    return;
  }
  G_TurretInUse(user) = 1;
  ps->usedEntityNum = static_cast<int16_t>(turret->s.number);
  if (turret->s.eFlags & EF_TURRET_REMOTE) {
    // From afar the view angles are stored as a world direction without arc limits;
    // G_TurretBoneController turns them into the base's frame.
    G_TurretAimPitch(turret) = NormHalfOpen(ps->viewAngles[0]);
    G_TurretAimYaw(turret) = NormHalfOpen(ps->viewAngles[1]);
  } else {
    float aim[2];
    NormaliseToArcs(t, ps->viewAngles, turret->currentAngles, aim);
    G_TurretAimPitch(turret) = aim[0];
    G_TurretAimYaw(turret) = aim[1];
  }
  G_TurretPitchRemainder(turret) = 0.0f;
  // TURRET_MOUNTED lasts until the first update after mounting, so the bit is flipped once for
  // each mount and not on each frame.
  if (t->flags & TURRET_MOUNTED) {
    t->flags &= ~TURRET_MOUNTED;
    turret->s.eFlags ^= static_cast<int32_t>(EF_NO_INTERPOLATION);
  }
  if ((static_cast<uint32_t>(turret->s.eFlags) & EF_TURRET_POSTURES) && !(turret->s.eFlags & EF_TURRET_REMOTE)) {
    G_PositionTurretUser(user, turret);
  }
  FireWhileMounted(turret, t, user, ps);
  G_TurretUpdateSpeeds(turret);
  // Runs after firing, so a shot is judged by the wind-up reached in the previous update.
  G_TurretUpdateWindUp(turret, user);
  G_TurretUpdateSounds(turret);
  // Comes last so that the marker is placed from the player state that G_PositionTurretUser may
  // have just moved.
  G_TurretUpdateAimMarker(turret, user);
}

bool G_TurretCanFire(GameEntity* turret, GameEntity* user) {
  const TurretInfo* t = turret->turret;
  if (t->flags & TURRET_NO_FIRE) return false;
  // For a client the time is that of his own last command, otherwise the level's time.
  const int32_t time = user && user->client ? user->client->lastServerTime : G_GetLevel()->time;
  if (time < G_TurretNextFireTime(turret)) return false;
  const TurretDef* def = G_GetTurretDef(turret->s.weapon);
  // A weapon that winds up may fire only at the full 1.0; a wind-up time of 0 or less lifts this
  // condition.
  return !(def && def->windUp && def->windUpTime > 0.0f && t->windUp < 1.0f);
}

void G_TurretTryFire(GameEntity* turret, GameEntity* user) {
  // Checked again here because the remote path in FireWhileMounted calls this without asking
  // G_TurretCanFire first.
  if (!G_TurretCanFire(turret, user)) return;
  // Three shots' worth of time keeps the firing loop playing between shots: with a fire time of
  // 100 ms the sound runs for 300 ms and each new shot starts it afresh.
  turret->turret->fireAnimTime = 3 * FireTime(turret->s.weapon, turret->turret->burstCount);
  G_TurretFire(turret, user);
  // 2 marks a shot in this frame; the next G_TurretUpdateUser sets it back to 1.
  if (user && user->client) G_TurretInUse(user) = 2;
}

void G_TurretFire(GameEntity* turret, GameEntity* user) {
  TurretInfo* t = turret->turret;
  GameEntity* shooter = user ? user : turret;
  const WeaponValue w = turret->s.weapon;
  WeaponFireParams params;
  G_InitWeaponFireParams(&params, w, false, 0);
  G_TurretGetFireParams(turret, shooter, &params);
  switch (BG_GetWeaponType(w, false)) {
    case WEAPTYPE_BULLET: Bullet_FireWeapon(shooter, t->spread, &params, turret, false, G_GetLevel()->time, -1.0f); break;
    case WEAPTYPE_GRENADE: G_FireGrenadeProjectile(turret, w, &params); break;
    case WEAPTYPE_ENERGY: G_FireBeam(shooter, 0.0f, &params, turret, false, G_GetLevel()->time); break;
    default: {
      const float zero[3] = {};
      if (BG_GetWeaponFireBarrels(BG_GetWeaponIndex(w), false) == 1) {
        // Fires one projectile from each flash tag. Only the muzzle changes between the two;
        // direction and other parameters are shared.
        for (uint32_t tag : {scr_const.tag_flash, scr_const.tag_flash_2}) {
          G_GetEntityTagOrigin(turret, tag, params.muzzle);
          G_FireProjectile(turret, w, 0.0f, &params, zero, nullptr, 0);
        }
      } else {
        G_FireProjectile(turret, w, 0.0f, &params, zero, nullptr, 0);
      }
      break;
    }
  }
  if (user && user->client) {
    G_AddEvent(turret, EV_FIRE_TURRET, user->s.number);
  } else {
    G_AddEvent(turret, EV_FIRE_SENTRY, 0);
  }
  Notify(turret, scr_const.turret_fire);
}

// Works out where a shot starts and points. A client's shot follows his view; for any other
// shooter the direction comes from the stored aim angles turned by the base, and the muzzle from
// the tag. A model without the needed tag is a fatal error.
void G_TurretGetFireParams(GameEntity* turret, GameEntity* shooter, WeaponFireParams* params) {
  const WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(turret->s.weapon));
  const uint32_t tag = def && def->namesAltWeapon ? scr_const.tag_flash : scr_const.tag_aim;
  Mat43 m;
  if (!G_GetEntityTagTransform(turret, tag, m)) {
    Com_Error(ERR_DROP, "\x1f" "Couldn't find tag \"%s\" on turret (entity %d, classname '%s').\n", SL_ConvertToString(tag),
              turret->s.number, turret->classname ? SL_ConvertToString(turret->classname) : "");
  }
  if (shooter->client) {
    const PlayerState* ps = &shooter->client->ps;
    float eye[3];
    G_GetPlayerViewOrigin(ps, eye);
    G_GetPlayerViewDirections(shooter, params->forward, params->right, params->up);
    Vec3_Copy(params->forward, params->aimForward);
    const float d[3] = {m[3][0] - eye[0], m[3][1] - eye[1], m[3][2] - eye[2]};
    // The muzzle is put on the view line, as far from the eye as the gun's tag is: a tag 40 units
    // away gives a start 40 units straight ahead. The shot thus goes where the player looks, even
    // if the tag sits off that line.
    Vec3_MA(eye, Vec3_Length(d), params->forward, params->muzzle);
    return;
  }
  Mat33 aim, base, shot;
  const float aimAngles[3] = {G_TurretAimPitch(turret), G_TurretAimYaw(turret), 0.0f};
  Math_AnglesToAxis(aimAngles, aim);
  Math_AnglesToAxis(turret->currentAngles, base);
  Mat33_Multiply(aim, base, shot);
  Vec3_Copy(shot[0], params->forward);
  // The axis's second row points left.
  Vec3_Scale(shot[1], -1.0f, params->right);
  Vec3_Copy(shot[2], params->up);
  Vec3_Copy(m[0], params->aimForward);
  Vec3_Copy(m[3], params->muzzle);
}

void G_TurretUpdateWindUp(GameEntity* turret, GameEntity* user) {
  TurretInfo* t = turret->turret;
  const TurretDef* def = G_GetTurretDef(turret->s.weapon);
  if (!def || !def->windUp) return;
  const int32_t now = G_GetLevel()->time;
  uint32_t winding;
  // Decides whether the barrels should spin. The blocking flag beats everything, then a client's
  // buttons count, and a turret without a client spins while it fires or is told to keep spinning.
  if (t->flags & TURRET_NO_WIND_UP) {
    winding = 0;
  } else if (user && user->client) {
    winding = !(user->client->ps.moveFlags & PMF_FROZEN) && (user->client->buttons & BUTTON_WIND_UP);
  } else if (t->fireState != 0 || (t->flags & (TURRET_KEEP_WIND_UP | TURRET_FIRE_AT_SCRIPT_TARGET))) {
    winding = 1;
    t->lastFireTime = now;
  } else {
    // After the last shot the spin is held for windUpHold: with 1000, a shot at time 5000 keeps it
    // up to and including 6000. A lastFireTime of 0 means there is nothing to hold.
    winding = t->lastFireTime > 0 && t->lastFireTime + t->windUpHold >= now;
  }
  if (winding != turret->s.typeData[9]) {
    turret->s.typeData[9] = winding;
    turret->s.typeData[5] = static_cast<uint32_t>(now);
    // Only a change of direction stamps a new start time and fraction, so the curve goes on from
    // where it stood: a windUp of 0.5 is stored as 32767. It must be read before windUp is
    // recomputed below.
    turret->s.typeData[4] = static_cast<uint32_t>(std::trunc(t->windUp * 65535.0f));
  }
  t->windUp = BG_GetTurretWindUp(def->windUpTime, def->windDownTime, winding != 0, turret->s.typeData[4],
                                 static_cast<int32_t>(turret->s.typeData[5]), now);
}

void G_TurretUpdateSounds(GameEntity* turret) {
  TurretInfo* t = turret->turret;
  turret->s.esMember4 = 0;
  if (t->fireAnimTime > 0) {
    t->fireAnimTime = std::max(t->fireAnimTime - G_FRAME_MSEC, 0);
    const bool energy = BG_GetWeaponClass(turret->s.weapon, false) == WEAPCLASS_TURRET &&
                        BG_GetWeaponType(turret->s.weapon, false) == WEAPTYPE_ENERGY;
    if (!energy) {
      turret->s.esMember4 = t->fireLoopSound;
      // In the frame where the time runs out the loop gives way to the stop sound. Without a stop
      // sound the loop lasts through this frame and is cleared on the next call.
      if (t->fireAnimTime == 0 && t->stopSound) {
        turret->s.esMember4 = 0;
        G_AddSoundAliasEvent(turret, t->stopSound);
      }
    }
  } else if ((t->flags & TURRET_SENTRY) && t->scanSpeed > 0.0f) {
    turret->s.esMember4 = t->turnLoopSound;
  }
}

void G_TurretUpdateSpeeds(GameEntity* turret) {
  TurretInfo* t = turret->turret;
  const float pitch = G_TurretAimPitch(turret);
  const float yaw = G_TurretAimYaw(turret);
  // One frame is 50 ms, so 20 turns the change into degrees per second. The wrap keeps a step
  // across the seam small: from 179 to -179 is 2 degrees, or 40 per second, not -7160.
  t->pitchSpeed = NormHalfOpen(pitch - t->lastPitch) * 20.0f;
  t->lastPitch = pitch;
  t->yawSpeed = NormHalfOpen(yaw - t->lastYaw) * 20.0f;
  t->lastYaw = yaw;
}

void G_TurretUseFromAfar(GameEntity* turret, GameEntity* player, const float* pitch, const float* yaw) {
  if (!TakeTurret(turret, player)) return;
  PlayerState* ps = G_GetClientOrAgentState(player);
  ps->statusFlags |= G_STATUS_REMOTE_TURRET;
  ps->eFlags |= static_cast<int32_t>(EF_TURRET_REMOTE);
  turret->s.eFlags |= static_cast<int32_t>(EF_TURRET_REMOTE);
  // These are world angles and replace the arc-relative aim that attaching stored, so they must be
  // written after TakeTurret. A null pitch or yaw uses the base's own angle.
  const float aim[2] = {pitch ? *pitch : turret->currentAngles[0], yaw ? *yaw : turret->currentAngles[1]};
  G_TurretAimPitch(turret) = aim[0];
  G_TurretAimYaw(turret) = aim[1];
  for (int i = 0; i < 2; i++) {
    // The delta moves by the same amount as the view, so the player's next command does not swing
    // it back: going from 10 to 30 adds 20.
    ps->deltaAngles[i] += NormHalfOpen(aim[i] - ps->viewAngles[i]);
    ps->viewAngles[i] = aim[i];
  }
}

void G_TurretStopUseFromAfar(GameEntity* turret, GameEntity* player) {
  // Detaching comes first, while the player still carries the remote flag; with the flag gone,
  // G_TurretDetachUser would teleport him to the saved origin.
  if (TurretUser(turret) == player) G_TurretDetachUser(turret);
  if (PlayerState* ps = G_GetClientOrAgentState(player)) {
    ps->statusFlags &= ~G_STATUS_REMOTE_TURRET;
    ps->eFlags &= ~static_cast<int32_t>(EF_TURRET_REMOTE);
    if (PlayerUseFields* f = G_GetPlayerUseFields(player)) f->remoteTurret = ENTITYNUM_NONE;
  }
}

void G_PositionTurretUser(GameEntity* user, GameEntity* turret) {
  // The user's pose comes from the player animation's turret node; with no such data the body
  // is kept at the turret's tag_weapon, on the ground below it.
  PlayerState* ps = G_GetClientOrAgentState(user);
  float tag[3];
  if (!ps || !G_GetEntityTagOrigin(turret, scr_const.tag_weapon, tag)) return;
  const Bounds box = user->box;
  float start[3] = {tag[0], tag[1], turret->currentOrigin[2] - 11.0f};
  const float end[3] = {tag[0], tag[1], turret->currentOrigin[2] - 60.0f};
  TraceResult tr;
  G_TraceBox(&tr, start, end, &box, user->s.number, 0x810011);
  // Scales the drop by the trace fraction: a hit at 0.5 puts the feet 35.5 units below the
  // turret's origin, halfway between 11 and 60. With no ground in reach the tag's own height is
  // used.
  float origin[3] = {tag[0], tag[1], tr.fraction < 1.0f ? start[2] + tr.fraction * (end[2] - start[2]) : tag[2]};
  Vec3_Copy(origin, ps->origin);
  Vec3_Copy(origin, user->currentOrigin);
  // The origin must be in the player state before it is copied to the entity state, and linking
  // comes last so that the world holds the body at its new place.
  BG_PlayerStateToEntityState(ps, &user->s, true);
  SV_LinkEntity(user);
}

void G_TurretUpdateAimMarker(GameEntity* turret, GameEntity* user) {
  const PlayerState* ps = G_GetClientOrAgentState(user);
  if (ps && turret->turret) G_PlaceMarkerAtAim(ps, user, turret->turret->aimMarker);
}
