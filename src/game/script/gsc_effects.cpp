// World effects that scripts start: effect events, earthquakes and radius damage reach the
// clients as event entities; the glass builtins read and break the level's panes. Every
// argument is checked before an event entity is spawned or anything is damaged.
#include "game/script/gsc_effects.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "core/text/q_string.h"
#include "game/g_entity.h"
#include "game/g_glass.h"
#include "game/g_level.h"
#include "game/g_radius.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_utils.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_vm.h"

namespace {

constexpr int GSC_MAX_EFFECT_INDEX = 511;
constexpr int GSC_EARTHQUAKE_RECEIVERS = MAX_GAME_CLIENTS;
constexpr float GSC_DAMAGE_LIMIT = 2147483648.0f;  // 2^31: damages must stay below

// A unit copy of the direction; false (after the script error) for a zero vector.
bool GScr_UnitDirection(const float* in, float* out) {
  std::memcpy(out, in, 3 * sizeof(float));
  if (Math_NormalizeVec3(out) != 0.0f) return true;
  Scr_Error();
  return false;
}

// NaN fails both comparisons and is refused. The upper bound keeps the later casts to int32_t
// defined: the largest float below 2^31 is 2147483520, which still fits, while 2147483648 does
// not.
bool GScr_DamageInRange(float damage) { return damage >= 0.0f && damage < GSC_DAMAGE_LIMIT; }

// The origin, range, max and min damage of the radius damage builtins (arguments 0 to 3).
struct GScrRadiusArgs {
  float origin[3];
  float range;
  float maxDamage;
  float minDamage;
  // A range below 0, or a damage outside [0, 2^31), is refused.
  bool Valid() const { return range >= 0.0f && GScr_DamageInRange(maxDamage) && GScr_DamageInRange(minDamage); }
};

// Reads without checking; callers must test Valid() before they use the values. Both the entity
// damage and the glass damage builtins take these four arguments in this order.
GScrRadiusArgs GScr_ReadRadiusArgs() {
  GScrRadiusArgs r;
  Scr_GetVector(0, r.origin);
  r.range = Scr_GetFloat(1);
  r.maxDamage = Scr_GetFloat(2);
  r.minDamage = Scr_GetFloat(3);
  return r;
}

// The pane id argument; false (after the script error) for one that is not below the count.
bool GScr_GlassArg(uint32_t index, uint32_t* pane) {
  // The id is read as signed so that a negative one is refused before the cast; -1 would otherwise
  // turn into pane 4294967295.
  const int32_t id = Scr_GetInt(index);
  if (id >= 0 && G_GlassIsValidPane(static_cast<uint32_t>(id))) {
    *pane = static_cast<uint32_t>(id);
    return true;
  }
  Scr_Error();
  return false;
}

}  // namespace

// Reads back the bits that a std::bit_cast stored, with no numeric conversion: a slot written from
// 1.0f holds 0x3F800000 and comes back as 1.0f. Use it on slots that were written as floats.
float G_EventSlotFloat(const EntityState* es, int slot) { return std::bit_cast<float>(es->typeData[slot]); }

bool G_EffectDirectionAngles(const float* forward, const float* up, float* angles) {
  // Success with angles untouched, so the caller must put its default there first, as
  // G_SpawnPlayFxEvent does.
  if (!forward) return true;
  float record[3][3] = {};
  if (!GScr_UnitDirection(forward, record[0])) return false;
  if (!up) {
    Math_VectorToAngles(record[0], angles);
    return true;
  }
  if (!GScr_UnitDirection(up, record[2])) return false;
  // record[2] already has unit length here, so the length test after this call can fail only
  // through what the call does to that row. The angles may have been written by then, and a caller
  // must drop them on false.
  G_AnglesFromForwardUp(2, record, angles);
  // An up along forward leaves no axis: refused like a zero vector.
  return Math_NormalizeVec3(record[2]) != 0.0f;
}

// The index and both directions are settled before the event entity is taken, so a refused call
// leaves no half-filled event behind.
GameEntity* G_SpawnPlayFxEvent(int effect, const float* origin, const float* forward, const float* up) {
  if (effect < 1 || effect > GSC_MAX_EFFECT_INDEX) {
    Scr_Error();
    return nullptr;
  }
  float angles[3] = {270.0f, 0.0f, 0.0f};
  if (!G_EffectDirectionAngles(forward, up, angles)) return nullptr;
  GameEntity* ev = G_SpawnEventEntityAt(origin, EV_PLAY_FX);
  G_EventFlagByte(&ev->s) = 0;
  G_EventParm(&ev->s) = static_cast<uint32_t>(effect);
  G_SetEntityAngles(ev, angles);
  return ev;
}

GameEntity* GScr_PlayFxFromArgs() {
  const uint32_t count = Scr_GetNumParam();
  if (count < 2 || count > 4) {
    Scr_Error();
    return nullptr;
  }
  const int effect = Scr_GetInt(0);
  // The direction arrays stay unset when their arguments are absent; the matching null pointers
  // passed below keep them from being read.
  float origin[3];
  float forward[3];
  float up[3];
  Scr_GetVector(1, origin);
  if (count > 2) Scr_GetVector(2, forward);
  if (count > 3) Scr_GetVector(3, up);
  return G_SpawnPlayFxEvent(effect, origin, count > 2 ? forward : nullptr, count > 3 ? up : nullptr);
}

void GScr_PlayFX() {
  GameEntity* ev = GScr_PlayFxFromArgs();
  if (!ev) return;
  // A set bit leaves a client out, as the mask built in GScr_Earthquake shows, so 0 excludes
  // nobody.
  ev->s.clientMask = 0;
  Scr_PushEntity(ev);
}

void GScr_Earthquake() {
  const uint32_t count = Scr_GetNumParam();
  const float scale = Scr_GetFloat(0);
  // The script gives seconds and the event carries whole milliseconds, 0.5 becoming 500. A time
  // that rounds to less than 1 ms is refused below.
  const int32_t ms = Scr_SecondsToMsRounded(Scr_GetFloat(1));
  float origin[3];
  Scr_GetVector(2, origin);
  const float radius = Scr_GetFloat(3);
  // Written as negated comparisons so that a NaN scale or radius is refused too.
  if (!(scale > 0.0f) || ms < 1 || !(radius > 0.0f)) {
    Scr_Error();
    return;
  }
  GameEntity* receivers[GSC_EARTHQUAKE_RECEIVERS];
  int receiverCount = 0;
  // An undefined fifth argument counts as none given, and the quake is then not limited to chosen
  // players.
  const bool limited = count == 5 && Scr_GetType(4) != VAR_UNDEFINED;
  if (limited) {
    // The object type is asked for only once the value is known to be a pointer; a single entity
    // and an array of them are both accepted.
    const bool list = Scr_GetType(4) == VAR_POINTER &&
                      (Scr_GetObjectType(4) == VAR_ENTITY || Scr_GetObjectType(4) == VAR_ARRAY);
    if (!list) {
      Scr_Error();
      return;
    }
    Scr_GetEntityListArg(4, GSC_EARTHQUAKE_RECEIVERS, receivers, &receiverCount);
    for (int i = 0; i < receiverCount; i++) {
      // One listed entity without a client fails the whole call, before an event exists.
      if (!receivers[i]->client) {
        Scr_Error();
        return;
      }
    }
  }
  // Tested after the arguments, so a bad call is a script error even while earthquakes are
  // switched off.
  if (!Dvar_GetBoolByHash(G_DVAR_EARTHQUAKES)) return;
  GameEntity* ev = G_SpawnEventEntityAt(origin, EV_EARTHQUAKE);
  // Slots 0 and 1 hold float bits and slot 2 an integer; whoever reads the event must use the same
  // order and types.
  ev->s.typeData[0] = std::bit_cast<uint32_t>(scale);
  ev->s.typeData[1] = std::bit_cast<uint32_t>(radius);
  ev->s.typeData[2] = static_cast<uint32_t>(ms);
  G_EventFlagByte(&ev->s) = 0;
  if (!limited) return;
  // Starts with everyone excluded, then clears the bit of each receiver. Receivers 0 and 3 give
  // 0xFFFFFFF6; a repeated receiver changes nothing, and an empty list leaves the quake with no
  // receiver.
  ev->s.clientMask = ~0u;
  for (int i = 0; i < receiverCount; i++) ev->s.clientMask &= ~(1u << receivers[i]->s.number);
}

// Arguments from the fifth on are optional, and undefined keeps the default, so a script can skip
// one and still give a later one. Without them the attacker is the world entity and the means of
// death MOD_EXPLOSIVE.
GameEntity* GScr_RadiusDamage(GameEntity* inflictor) {
  const uint32_t count = Scr_GetNumParam();
  const GScrRadiusArgs r = GScr_ReadRadiusArgs();
  if (!r.Valid()) {
    Scr_Error();
    return nullptr;
  }
  GameEntity* attacker = &G_GetEntities()[ENTITYNUM_WORLD];
  if (count > 4 && Scr_GetType(4) != VAR_UNDEFINED) {
    attacker = Scr_GetEntityArg(4);
    if (!attacker) return nullptr;
  }
  uint32_t meansOfDeath = MOD_EXPLOSIVE;
  if (count > 5 && Scr_GetType(5) != VAR_UNDEFINED) meansOfDeath = Scr_GetMeansOfDeathArg(5);
  WeaponValue weapon = 0;
  bool alt = false;
  if (count > 6 && Scr_GetType(6) != VAR_UNDEFINED) {
    const char* name = Scr_GetString(6);
    if (name) {
      weapon = G_GetWeaponForName(name);
      // The prefix is matched without regard to case and marks the alternate mode; the weapon
      // lookup above still gets the whole name.
      alt = I_strnicmp(name, "alt_", 4) == 0;
    }
  }
  uint32_t flag = 1;
  if (count > 7 && Scr_GetType(7) != VAR_UNDEFINED) flag = static_cast<uint32_t>(Scr_GetInt(7));
  // The level's parameter holds only for this call.
  G_SetRadiusDamagePlayerExemption(G_GetLevel()->radiusDamageParam != 0);
  G_ApplyRadiusDamage(r.origin, inflictor, attacker, r.maxDamage, r.minDamage, r.range, -1.0f, nullptr, inflictor,
                      meansOfDeath, weapon, alt, flag);
  // Must follow the damage call on each path, or the exemption would leak into radius damage from
  // other sources. Keep returns out from between the two calls.
  G_SetRadiusDamagePlayerExemption(false);
  GameEntity* ev = G_SpawnEventEntityAt(r.origin, EV_RADIUSDAMAGE);
  G_EventFlagByte(&ev->s) = static_cast<uint8_t>(meansOfDeath);
  ev->s.typeData[0] = std::bit_cast<uint32_t>(r.range);
  // The event holds min before max, the reverse of the argument order, and the casts drop
  // fractions: 99.9 is sent as 99. Valid() has kept both values within int32_t.
  ev->s.typeData[1] = static_cast<uint32_t>(static_cast<int32_t>(r.minDamage));
  ev->s.typeData[2] = static_cast<uint32_t>(static_cast<int32_t>(r.maxDamage));
  return ev;
}

void GScr_RadiusDamageFunction() { GScr_RadiusDamage(nullptr); }

// The event entity that GScr_RadiusDamage returns is dropped; the script gets no value from either
// form.
void GScr_RadiusDamageMethod(uint32_t entref, uint32_t) {
  if (GameEntity* self = Scr_GetEntitySelf(entref)) GScr_RadiusDamage(self);
}

void GScr_SetRadiusDamageParam() { G_GetLevel()->radiusDamageParam = Scr_GetInt(0); }

// Glass.
void GScr_GetGlass() {
  // One pane gives its id, no pane gives no value, and a name shared by several panes is an error;
  // GScr_GetGlassArray serves such groups.
  int count = 0;
  const uint16_t* panes = G_GlassFindGroup(Scr_GetConstString(0), &count);
  if (count > 1) {
    Scr_Error();
    return;
  }
  if (count == 1) Scr_AddInt(panes[0]);
}

void GScr_GetGlassArray() {
  int count = 0;
  const uint16_t* panes = G_GlassFindGroup(Scr_GetConstString(0), &count);
  // Made before the loop so that an unknown name still yields an array, an empty one. Each id is
  // pushed first and then moved into the array by the append.
  Scr_MakeArray();
  for (int i = 0; i < count; i++) {
    Scr_AddInt(panes[i]);
    Scr_AppendToArray();
  }
}

void GScr_GetGlassOrigin() {
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  uint32_t pane;
  if (!GScr_GlassArg(0, &pane)) return;
  float origin[3];
  G_GlassGetPaneOrigin(pane, origin);
  Scr_AddVector(origin);
}

void GScr_IsGlassDestroyed() {
  uint32_t pane;
  // The comparison takes in the states ordered after GLASS_SHATTERED as well, so the order of that
  // enum matters here and in GScr_DestroyGlass.
  if (GScr_GlassArg(0, &pane)) Scr_AddBool(G_GlassGetState(pane) >= GLASS_SHATTERED);
}

void GScr_DestroyGlass() {
  const uint32_t count = Scr_GetNumParam();
  if (count < 1 || count > 2) {
    Scr_Error();
    return;
  }
  uint32_t pane;
  if (!GScr_GlassArg(0, &pane)) return;
  // Without a second argument the pane shatters with a zero direction.
  float dir[3] = {};
  if (count > 1) Scr_GetVector(1, dir);
  // A pane that is already broken is left alone without an error, so scripts may repeat the call.
  if (G_GlassGetState(pane) >= GLASS_SHATTERED) return;
  float origin[3];
  G_GlassGetPaneOrigin(pane, origin);
  G_GlassShatter(pane, origin, dir);
}

void GScr_DeleteGlass() {
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  uint32_t pane;
  // There is no test of the pane's state here, unlike in GScr_DestroyGlass: a shattered pane is
  // handed to the removal too.
  if (GScr_GlassArg(0, &pane)) G_GlassRemove(pane);
}

void GScr_GlassRadiusDamage() {
  const uint32_t count = Scr_GetNumParam();
  const GScrRadiusArgs r = GScr_ReadRadiusArgs();
  // The cone needs both its cosine and its direction, so with just five arguments the fifth is
  // ignored. A cosine of 0.5 means 60 degrees to either side of the direction; the default of -1
  // spans the full sphere.
  const bool cone = count >= 6;
  float coneCos = -1.0f;
  float coneDir[3] = {};
  if (cone) {
    coneCos = Scr_GetFloat(4);
    Scr_GetVector(5, coneDir);
  }
  if (!r.Valid() || !(coneCos >= -1.0f && coneCos <= 1.0f)) {
    Scr_Error();
    return;
  }
  G_GlassRadiusDamage(r.origin, r.range, coneCos, cone ? coneDir : nullptr, r.maxDamage, r.minDamage);
}
