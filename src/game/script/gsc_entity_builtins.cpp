/*
 * Lets scripts look up, spawn, damage, delete and adjust single game entities and path nodes. A
 * builtin called on an entity first resolves entref to self, often through a helper that also
 * checks its kind, and a null from that step ends the call with nothing changed. Arguments are
 * checked before a record is taken from the entity pool, since a script error after that would
 * leave the record behind. Results go back by being pushed on the script stack. The lasting state
 * sits in the entity records and the path system; this code keeps none between calls.
 */
#include "game/script/gsc_entity_builtins.h"

#include "bgame/bg_entity_types.h"
#include "core/math/math_angles.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "game/script/gsc_paths_scriptables.h"
#include "script/scr_vm.h"

#include <cmath>
#include <cstring>

#include "ai/path/path_nodes.h"
#include "ai/path_node.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/sv_world.h"
#include "game/g_damage.h"
#include "game/g_entity.h"
#include "game/g_hitloc.h"
#include "game/g_init.h"
#include "game/g_spawn.h"
#include "game/g_turret.h"
#include "game/g_utils.h"
#include "game/g_weapon_name.h"
#include "script/scr_stringlist.h"

namespace {

constexpr uint32_t GSC_TRAJECTORY_TYPE_FIRST = 12;
constexpr uint32_t GSC_TRAJECTORY_TYPE_LAST = 14;

}  // namespace

void GScr_GetEntByNum() {
  const int32_t n = Scr_GetInt(0);
  // A number outside the table, like a free record further down, ends the call with no value
  // pushed and no script error.
  if (n < 0 || n >= MAX_GENTITIES) return;
  GameEntity* ent = &G_GetEntities()[n];
  if (ent->inUse) Scr_PushEntityOrUndefined(ent);
}

void GScr_IsMissile() {
  const GameEntity* ent = Scr_GetEntityArgOrNull(0);
  // A null entity gives 0 here instead of an error.
  Scr_AddInt(ent && ent->s.eType == ET_MISSILE);
}

void GScr_LocalToWorldCoords(uint32_t entref, uint32_t) {
  const GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  float local[3];
  Scr_GetVector(0, local);
  float axis[3][3];
  // Rotates the local offset by the entity's axes, then adds its origin; no scale is applied. At
  // origin (10, 20, 0) with a yaw of 90 degrees, the local point (5, 0, 0) comes out as (10, 25,
  // 0).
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
  // Both ends of the range are included: 12, 13 and 14 give 1.
  Scr_AddInt(type >= GSC_TRAJECTORY_TYPE_FIRST && type <= GSC_TRAJECTORY_TYPE_LAST);
}

namespace {

constexpr uint32_t GSC_EF_FLAG_E = 0x4000;
constexpr uint32_t GSC_EF_NOT_DELETABLE = 0x20000000;
constexpr uint32_t GSC_GAMEFLAG_DAMAGE_TRIGGER = 0x80;
constexpr uint32_t GSC_GAMEFLAG_PATHS_DISCONNECTED = 0x8000000;
constexpr uint32_t GSC_PATH_CONTENTS = 0x2834011;
constexpr uint32_t GSC_HIT_LOCATION_DEFAULT = 2;
constexpr uint32_t GSC_EF_TURRET_NO_FIRE = 0x2000000;
constexpr float GSC_LIGHT_INTENSITY_FLOOR = -0.001f;
// A primary light's entity state: its colour bytes (r, g, b, a) in the first type word, its
// intensity in the second.
constexpr int GSC_LIGHT_COLOR_WORD = 0;
constexpr int GSC_LIGHT_INTENSITY_WORD = 1;

// Copies the bytes as they lie in memory, so index 0 is red whatever the byte order of the word.
void G_LightColorBytes(const GameEntity* ent, uint8_t* bytes) {
  std::memcpy(bytes, &ent->s.typeData[GSC_LIGHT_COLOR_WORD], 4);
}
// Writes the alpha byte too, so a caller that changes just r, g and b must first fetch the current
// bytes.
void G_SetLightColorBytes(GameEntity* ent, const uint8_t* bytes) {
  std::memcpy(&ent->s.typeData[GSC_LIGHT_COLOR_WORD], bytes, 4);
}
// The word is an integer type that carries float bits; copying the bits avoids a numeric
// conversion.
float G_LightIntensity(const GameEntity* ent) {
  float value;
  std::memcpy(&value, &ent->s.typeData[GSC_LIGHT_INTENSITY_WORD], sizeof(value));
  return value;
}
void G_SetLightIntensity(GameEntity* ent, float value) {
  std::memcpy(&ent->s.typeData[GSC_LIGHT_INTENSITY_WORD], &value, sizeof(value));
}

// The unit vector from a point to a position; false when they coincide.
bool GScr_DirectionTo(const float* from, const float* to, float* dir) {
  // dir is overwritten even when the result is false, so callers have to go by the return value.
  for (int i = 0; i < 3; i++) dir[i] = to[i] - from[i];
  const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  // The negated comparison catches NaN along with zero, and the finite test catches a squared sum
  // that overflowed. From (0, 0, 0) to (3, 4, 0) the length is 5 and the direction (0.6, 0.8, 0).
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  for (int i = 0; i < 3; i++) dir[i] /= length;
  return true;
}

// An optional entity argument: undefined (or absent) is none; anything else must be an entity.
GameEntity* GScr_OptionalEntityArg(uint32_t index) {
  // The count is tested first so that the type of an absent argument is not asked for.
  if (index >= Scr_GetNumParam() || Scr_GetType(index) == VAR_UNDEFINED) return nullptr;
  return Scr_GetEntityArg(index);
}

// Shared by the set and clear builtins, so both accept the same entities.
bool GScr_IsFlagEEntity(const GameEntity* ent) {
  return ent->s.eType == ET_HELICOPTER || ent->s.eType == ET_VEHICLE || ent->shapeKind == SV_SHAPE_BRUSH_MODEL;
}

GameEntity* GScr_GetDamageTriggerSelf(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return nullptr;
  // Class names are string ids, so this is an integer comparison.
  if (ent->classname != scr_const.trigger_damage) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

GameEntity* GScr_GetTurretSelf(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return nullptr;
  // What counts is the attached turret record, not the class name; callers go on to use
  // ent->turret without a test of their own.
  if (!ent->turret) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

GameEntity* GScr_GetLightSelf(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return nullptr;
  // The typeData words mean different things for different entity types (an earthquake event keeps
  // its scale and radius there), so the light accessors may run only on a primary light.
  if (ent->s.eType != ET_PRIMARY_LIGHT) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

}  // namespace

bool Scr_GetFiniteVectorArg(uint32_t index, float* out) {
  // out is filled before the test, so it holds the bad components when the result is false.
  Scr_GetVector(index, out);
  if (std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2])) return true;
  Scr_Error();
  return false;
}

void GScr_Spawn() {
  const uint32_t classname = Scr_GetConstString(0);
  float origin[3];
  if (!Scr_GetFiniteVectorArg(1, origin)) return;
  if (!classname) {
    Scr_Error();
    return;
  }
  const uint32_t count = Scr_GetNumParam();
  const int32_t spawnFlags = count > 2 ? Scr_GetInt(2) : 0;
  const int32_t noContents = count > 3 ? Scr_GetInt(3) : 0;
  GameEntity* ent = G_Spawn();
  // Class name, origin and spawn flags have to be in the record before the set-up below, which is
  // given nothing but the entity.
  Scr_SetString(&ent->classname, classname);
  G_SetEntityOrigin(ent, origin);
  ent->spawnFlags = static_cast<uint32_t>(spawnFlags);
  if (!G_SpawnEntityByClassname(ent)) {
    // Released first: the error unwinds past this frame.
    G_ReleaseEntity(ent);
    Scr_Error();
    return;
  }
  if (!ent->inUse) return;  // a class whose set-up gives the record back
  // Comes after the set-up so that it overrides the contents chosen there. Just the value 1 does
  // this; other non-zero values have no effect.
  if (noContents == 1) ent->contents = 0;
  Scr_PushEntity(ent);
}

// Refuses players, entities marked as not deletable and the entity whose think is running, since
// releasing that one would take the record away in the middle of its own think.
void GScr_Delete(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  // A free record is never released twice.
  if (!ent->inUse || ent->client || ent->s.number == G_GetLevel()->currentEntityThink ||
      (static_cast<uint32_t>(ent->s.eFlags) & GSC_EF_NOT_DELETABLE)) {
    Scr_Error();
    return;
  }
  // The death notify goes out while the record is still in use, so scripts that wait for it can
  // still reach the entity.
  Scr_NotifyEntity(ent, scr_const.death, 0);
  // The notify may have run scripts that released it already.
  if (ent->inUse) G_ReleaseEntity(ent);
}

void GScr_DoDamage(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const uint32_t count = Scr_GetNumParam();
  if (count < 2 || count > 7) {
    Scr_Error();
    return;
  }
  const float damage = Scr_GetFloat(0);
  float point[3];
  if (!Scr_GetFiniteVectorArg(1, point)) return;
  // Undefined is accepted for the attacker and the inflictor, so a script can leave them out and
  // still name a means of death, a weapon or a hit location.
  GameEntity* attacker = count > 2 ? GScr_OptionalEntityArg(2) : nullptr;
  GameEntity* inflictor = count > 3 ? GScr_OptionalEntityArg(3) : nullptr;
  const uint32_t meansOfDeath = count > 4 ? Scr_GetMeansOfDeathArg(4) : 0;
  WeaponValue weapon = 0;
  if (count > 5) {
    const char* name = Scr_GetString(5);
    weapon = name ? G_GetWeaponForName(name) : 0;
  }
  const uint32_t hitLoc = count > 6 ? G_HitLocationFromString(Scr_GetConstString(6)) : GSC_HIT_LOCATION_DEFAULT;
  // For a player the position is taken from the player state instead of the entity record.
  const float* position = ent->client ? ent->client->ps.origin : ent->currentOrigin;
  float dir[3];
  // The direction runs from the damage point to the entity. When the two coincide there is none,
  // and a null is passed on in place of a meaningless vector.
  const bool hasDir = GScr_DirectionTo(point, position, dir);
  G_DamageEntity(ent, inflictor, attacker, hasDir ? dir : nullptr, point, Scr_SaturateToInt(damage), 0, meansOfDeath,
                 weapon, false, hitLoc, 0, 0, 0);
  // The value is constant and does not tell whether the damage had an effect.
  Scr_AddBool(1);
}

void GScr_SetEntityFlagE(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (!GScr_IsFlagEEntity(ent)) {
    Scr_Error();
    return;
  }
  // eFlags is a signed field; the bit work is done on its unsigned form and cast back, here and in
  // the clear builtin.
  ent->s.eFlags = static_cast<int32_t>(static_cast<uint32_t>(ent->s.eFlags) | GSC_EF_FLAG_E);
}

void GScr_ClearEntityFlagE(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (!GScr_IsFlagEEntity(ent)) {
    Scr_Error();
    return;
  }
  ent->s.eFlags = static_cast<int32_t>(static_cast<uint32_t>(ent->s.eFlags) & ~GSC_EF_FLAG_E);
}

void GScr_SetDamageTriggerFlag(uint32_t entref, uint32_t) {
  // This bit lives in the entity's own flags word, not in the eFlags of its entity state.
  if (GameEntity* ent = GScr_GetDamageTriggerSelf(entref)) ent->flags |= GSC_GAMEFLAG_DAMAGE_TRIGGER;
}

void GScr_ClearDamageTriggerFlag(uint32_t entref, uint32_t) {
  if (GameEntity* ent = GScr_GetDamageTriggerSelf(entref)) ent->flags &= ~GSC_GAMEFLAG_DAMAGE_TRIGGER;
}

void GScr_SpawnTurret() {
  const uint32_t classname = Scr_GetConstString(0);
  float origin[3];
  if (!Scr_GetFiniteVectorArg(1, origin)) return;
  const char* weaponName = Scr_GetString(2);
  if (!classname || !weaponName) {
    Scr_Error();
    return;
  }
  // Without the fourth argument the turret starts down.
  const int32_t startDown = Scr_GetNumParam() > 3 ? Scr_GetInt(3) : 1;
  // A known weapon of another class is refused before a record is taken; an unknown one is the
  // turret set-up's own error.
  const WeaponValue weapon = G_GetWeaponForName(weaponName);
  // Index 0 stands for an unknown weapon, which is let through to the turret set-up.
  if (BG_GetWeaponIndex(weapon) != 0 && BG_GetWeaponClass(weapon, false) != WEAPCLASS_TURRET) {
    Scr_Error();
    return;
  }
  GameEntity* ent = G_Spawn();
  Scr_SetString(&ent->classname, classname);
  Scr_SetString(&ent->codeClassname, classname);
  G_SetEntityOrigin(ent, origin);
  // The set-up is called directly, so unlike in GScr_Spawn the class name is just stored and does
  // not choose what is built.
  G_SpawnTurret(ent, weaponName, startDown != 0);
  Scr_PushEntity(ent);
}

void GScr_IsTurretSlotFree() { Scr_AddBool(G_CanSpawnTurret()); }

void GScr_ClearTurretFlag2(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetTurretSelf(entref);
  if (!ent) return;
  // The no-fire state is held twice, in the turret record and in the entity state; both copies
  // must change together.
  ent->turret->flags &= ~TURRET_NO_FIRE;
  ent->s.eFlags = static_cast<int32_t>(static_cast<uint32_t>(ent->s.eFlags) & ~GSC_EF_TURRET_NO_FIRE);
}

void GScr_SetTurretWindUpAllowed(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetTurretSelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() < 1) {
    Scr_Error();
    return;
  }
  // The sense is inverted: the argument says whether wind-up is allowed while the flag forbids it,
  // so 0 sets the bit.
  if (Scr_GetInt(0) == 0) {
    ent->turret->flags |= TURRET_NO_WIND_UP;
  } else {
    ent->turret->flags &= ~TURRET_NO_WIND_UP;
  }
}

void GScr_SetTurretModeChangeHold(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetTurretSelf(entref);
  if (!ent) return;
  // Here the argument and the flag agree: non-zero sets the bit.
  if (Scr_GetInt(0) != 0) {
    ent->turret->flags |= TURRET_REST_AFTER_MODE;
  } else {
    ent->turret->flags &= ~TURRET_REST_AFTER_MODE;
  }
}

void GScr_GetLightIntensity(uint32_t entref, uint32_t) {
  if (const GameEntity* ent = GScr_GetLightSelf(entref)) Scr_AddFloat(G_LightIntensity(ent));
}

void GScr_SetLightIntensity(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetLightSelf(entref);
  if (!ent) return;
  const float value = Scr_GetFloat(0);
  // A value slightly below zero is forgiven and stored as 0, so -0.0005 passes while -0.01 is an
  // error. NaN fails the comparison and is refused as well.
  if (!(value >= GSC_LIGHT_INTENSITY_FLOOR)) {
    Scr_Error();
    return;
  }
  G_SetLightIntensity(ent, value > 0.0f ? value : 0.0f);
}

void GScr_GetLightColor(uint32_t entref, uint32_t) {
  const GameEntity* ent = GScr_GetLightSelf(entref);
  if (!ent) return;
  uint8_t bytes[4];
  G_LightColorBytes(ent, bytes);
  // Bytes become fractions of 255, so 128 reads as about 0.502; alpha is not returned.
  const float colour[3] = {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f};
  Scr_AddVector(colour);
}

void GScr_SetLightColor(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetLightSelf(entref);
  if (!ent) return;
  float colour[3];
  Scr_GetVector(0, colour);
  uint8_t bytes[4];
  // Fetched first so that the alpha byte survives the write below.
  G_LightColorBytes(ent, bytes);
  for (int i = 0; i < 3; i++) {
    // Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. Values above 1 end at 255 and
    // negative ones at 0, without an error.
    const float scaled = std::floor(colour[i] * 255.0f + 0.5f);
    // NaN compares false both ways and becomes 0.
    bytes[i] = scaled >= 255.0f ? 255 : scaled > 0.0f ? static_cast<uint8_t>(scaled) : 0;
  }
  G_SetLightColorBytes(ent, bytes);
}

namespace {

// The entity whose paths the path system cuts or restores; null after the script error.
GameEntity* GScr_GetPathBlockerSelf(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return nullptr;
  // A disconnector is returned with its flags unchanged. Otherwise the entity needs at least one
  // of the path contents bits and must not be a script_brushmodel; it is then marked before the
  // caller makes its path call.
  if (Path_IsPathDisconnector(ent)) return ent;
  if (ent->classname == scr_const.script_brushmodel || !(ent->contents & GSC_PATH_CONTENTS)) {
    Scr_Error();
    return nullptr;
  }
  ent->flags |= GSC_GAMEFLAG_PATHS_DISCONNECTED;
  return ent;
}

}  // namespace

void GScr_DisconnectPaths(uint32_t entref, uint32_t) {
  if (GameEntity* ent = GScr_GetPathBlockerSelf(entref)) Path_DisconnectPaths(ent);
}

void GScr_ConnectPaths(uint32_t entref, uint32_t) {
  if (GameEntity* ent = GScr_GetPathBlockerSelf(entref)) Path_ConnectPaths(ent);
}

void GScr_DisconnectNode(uint32_t entref, uint32_t) {
  // A reference of another class is the script error.
  if (PathNode* node = Path_NodeFromScriptRef(static_cast<int32_t>(entref))) Path_DisconnectNode(node);
}

void GScr_ConnectNode(uint32_t entref, uint32_t) {
  if (PathNode* node = Path_NodeFromScriptRef(static_cast<int32_t>(entref))) Path_ConnectNode(node);
}

void GScr_DisconnectNodePair() {
  const uint32_t count = Scr_GetNumParam();
  if (count < 2 || count > 3) {
    Scr_Error();
    return;
  }
  PathNode* a = Scr_GetPathNode(0);
  PathNode* b = Scr_GetPathNode(1);
  // Both nodes are fetched before the test, and no link is touched unless both are there.
  if (!a || !b) return;
  // A third argument of 0 means the same as none: both directions are cut.
  const bool oneWay = count > 2 && Scr_GetInt(2) != 0;
  // The link from b into a; unless one way, from a into b too. ConnectNodePair undoes them.
  Path_DisconnectNodeLinks(a, b);
  if (!oneWay) Path_DisconnectNodeLinks(b, a);
}
