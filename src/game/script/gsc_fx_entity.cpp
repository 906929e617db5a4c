// Effect entities that scripts place and trigger. Every argument is checked before the entity
// is taken from the pool, so that a refused call leaves nothing behind.
#include "game/script/gsc_fx_entity.h"

#include <bit>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "collision/sv_world.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_effects.h"
#include "game/script/gsc_helpers.h"
#include "net/net_const_strings.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/sv_game.h"

namespace {

constexpr int GSC_FX_MAX_EFFECT = 511;
constexpr uint32_t GSC_FX_TAG_CONST_CATEGORY = 11;  // the tags players and agents carry

// The angles of the optional directions from argument first on, zero without any; false after
// the script error for a zero direction.
bool GScr_FxArgAngles(uint32_t count, uint32_t first, float* angles) {
  // The locals stay unset for a direction the call leaves out, so null goes on in their place and
  // the unset values are never read. With first 2 and count 3, argument 2 is the forward direction
  // and up is null; with count 4, argument 3 is up.
  float forward[3];
  float up[3];
  if (count > first) Scr_GetVector(first, forward);
  if (count > first + 1) Scr_GetVector(first + 1, up);
  angles[0] = angles[1] = angles[2] = 0.0f;
  return G_EffectDirectionAngles(count > first ? forward : nullptr, count > first + 1 ? up : nullptr, angles);
}

// A client's entity number for the visibility of an effect; -1 after the script error.
int GScr_FxClientArg(uint32_t index) {
  // An entity's number doubles as its client number below MAX_GAME_CLIENTS, so the range test is
  // what tells a player from other entities. A null entity takes the same error path.
  const GameEntity* player = Scr_GetEntityArg(index);
  if (player && player->s.number < MAX_GAME_CLIENTS) return player->s.number;
  Scr_Error();
  return -1;
}

// A set bit hides the entity from that client, so the mask is every bit but one: client 3 gives
// 0xFFFFFFF7. The caller passes a checked client number, since -1 is no valid shift.
void G_HideFxFromAllBut(GameEntity* ent, int clientNum) { ent->s.clientMask = ~(1u << clientNum); }

// Fills in what both effect types share and leaves the entity unlinked. Callers write their type's
// own fields and then link it, and they must finish all argument checks first because nothing here
// gives the entity back.
GameEntity* G_SpawnFxEntity(uint8_t type, int effect, const float* origin, const float* angles) {
  GameEntity* ent = G_Spawn();
  ent->s.eType = type;
  G_FxEffect(&ent->s) = static_cast<uint32_t>(effect);
  G_SetEntityOrigin(ent, origin);
  G_SetEntityAngles(ent, angles);
  return ent;
}

// spawnFx and spawnFxForClient: the player (or -1) and where the directions begin.
GameEntity* GScr_SpawnFxFromArgs(uint32_t minCount, uint32_t maxCount, int clientArg) {
  const uint32_t count = Scr_GetNumParam();
  if (count < minCount || count > maxCount) {
    Scr_Error();
    return nullptr;
  }
  const int effect = Scr_GetInt(0);
  if (effect == 0) {
    Scr_Error();
    return nullptr;
  }
  float origin[3];
  Scr_GetVector(1, origin);
  int clientNum = -1;
  // A negative clientArg means the builtin has no player argument, and clientNum then stays -1,
  // which later skips the hiding.
  if (clientArg >= 0 && (clientNum = GScr_FxClientArg(static_cast<uint32_t>(clientArg))) < 0) return nullptr;
  float angles[3];
  // The directions follow the required arguments, so minCount is also the index of the first one:
  // 2 for spawnFx, 3 for spawnFxForClient.
  if (!GScr_FxArgAngles(count, minCount, angles)) return nullptr;
  GameEntity* ent = G_SpawnFxEntity(ET_FX, effect, origin, angles);
  SV_LinkEntity(ent);
  if (clientNum >= 0) G_HideFxFromAllBut(ent, clientNum);
  return ent;
}

// The effect entity argument of the given types; null after the script error.
GameEntity* GScr_FxEntityArg(uint32_t index, uint8_t typeA, uint8_t typeB) {
  GameEntity* ent = Scr_GetEntityArg(index);
  if (ent && (ent->s.eType == typeA || ent->s.eType == typeB)) return ent;
  Scr_Error();
  return nullptr;
}

// The count must match exactly: 3 for everyone, 4 with the player as the last argument. The player
// is checked before G_SpawnFxOnTag takes an entity, and a null result is passed on for the builtin
// to push as undefined.
GameEntity* GScr_SpawnFxOnTagFromArgs(uint32_t count) {
  if (Scr_GetNumParam() != count) {
    Scr_Error();
    return nullptr;
  }
  const int effect = Scr_GetInt(0);
  GameEntity* ent = Scr_GetEntityArg(1);
  const uint32_t tag = Scr_GetConstString(2);
  int clientNum = -1;
  if (count == 4 && (clientNum = GScr_FxClientArg(3)) < 0) return nullptr;
  GameEntity* fx = G_SpawnFxOnTag(effect, ent, tag);
  if (fx && clientNum >= 0) G_HideFxFromAllBut(fx, clientNum);
  return fx;
}

}  // namespace

GameEntity* G_SpawnFxOnTag(int effect, GameEntity* ent, uint32_t tagName) {
  if (effect < 1 || effect > GSC_FX_MAX_EFFECT || !ent || !ent->inUse) {
    Scr_Error();
    return nullptr;
  }
  const char* tagText = tagName ? SL_ConvertToString(tagName) : "";
  if (std::strchr(tagText, '"')) {
    Scr_Error();
    return nullptr;
  }
  // The bone lookup runs for players and agents too, so a tag their model lacks is refused even
  // though the index found here is replaced below.
  int tagIndex = SV_GetEntityBoneIndex(ent, tagName);
  if (tagIndex < 0) {
    Scr_Error();
    return nullptr;
  }
  if (ent->s.eType == ET_PLAYER || ent->s.eType == ET_AGENT) {
    // Clients find a player's tags by the shared constant strings, not by bone.
    if (!NetConstStrings_GetIndex(GSC_FX_TAG_CONST_CATEGORY, tagText, &tagIndex)) {
      Scr_Error();
      return nullptr;
    }
  }
  // The effect starts at the entity's own trajectory base, not at the tag's position; the link
  // fields set next tell clients which tag to follow.
  GameEntity* fx = G_SpawnFxEntity(ET_FX, effect, ent->s.pos.trBase, ent->s.apos.trBase);
  // Both link fields are stored one higher because 0 means no link. Entity 0 with tag index 0 is
  // stored as 1 and 1.
  G_FxAttachedEntity(&fx->s) = ent->s.number + 1u;
  G_FxAttachedTag(&fx->s) = static_cast<uint32_t>(tagIndex) + 1u;
  SV_LinkEntity(fx);
  return fx;
}

void GScr_SpawnFx() {
  GameEntity* ent = GScr_SpawnFxFromArgs(2, 4, -1);
  if (ent) Scr_PushEntity(ent);
}

void GScr_SpawnFxForClient() {
  GameEntity* ent = GScr_SpawnFxFromArgs(3, 5, 2);
  if (ent) Scr_PushEntity(ent);
}

// The entity or undefined is pushed in either case, so a refused spawn still goes through the push
// helper.
void GScr_SpawnFxOnTag() { Scr_PushEntityOrUndefined(GScr_SpawnFxOnTagFromArgs(3)); }

void GScr_SpawnFxOnTagForClient() { Scr_PushEntityOrUndefined(GScr_SpawnFxOnTagFromArgs(4)); }

void GScr_PlayLoopedFx() {
  const uint32_t count = Scr_GetNumParam();
  if (count < 3 || count > 6) {
    Scr_Error();
    return;
  }
  const int effect = Scr_GetInt(0);
  if (effect == 0) {
    Scr_Error();
    return;
  }
  // Rounded to the nearest millisecond, so 0.25 gives 250, while 0.0004 gives 0 and is refused
  // below as a period under one millisecond.
  const int32_t repeatMs = Scr_SecondsToMsRounded(Scr_GetFloat(1));
  float origin[3];
  Scr_GetVector(2, origin);
  if (repeatMs < 1) {
    Scr_Error();
    return;
  }
  const float cullDistance = count > 3 ? Scr_GetFloat(3) : 0.0f;
  float angles[3];
  if (!GScr_FxArgAngles(count, 4, angles)) return;
  GameEntity* ent = G_SpawnFxEntity(ET_LOOP_FX, effect, origin, angles);
  // The state word is an unsigned integer, so the float is stored bit for bit, not converted.
  // Without the argument it holds the bits of 0.0.
  G_LoopFxCullDistance(&ent->s) = std::bit_cast<uint32_t>(cullDistance);
  G_LoopFxRepeatMs(&ent->s) = static_cast<uint32_t>(repeatMs);
  SV_LinkEntity(ent);
  Scr_PushEntity(ent);
}

void GScr_TriggerFx() {
  const uint32_t count = Scr_GetNumParam();
  if (count < 1 || count > 2) {
    Scr_Error();
    return;
  }
  // Only the one-shot type can be triggered, so the same type fills both slots. In a looping
  // entity, the field is not set by this file.
  GameEntity* ent = GScr_FxEntityArg(0, ET_FX, ET_FX);
  if (!ent) return;
  // The argument is a point in time, not a delay: 12.5 stores 12500 without adding the level time.
  // Without it the effect starts at the current level time.
  ent->s.time = count == 2 ? Scr_SecondsToMsRounded(Scr_GetFloat(1)) : G_GetLevel()->time;
}

void GScr_SetFxEntityFlag() {
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  // Either effect type is accepted here, unlike in GScr_TriggerFx. Only this one bit changes, so
  // the other effect flags keep their values.
  GameEntity* ent = GScr_FxEntityArg(0, ET_FX, ET_LOOP_FX);
  if (!ent) return;
  if (Scr_GetInt(1)) {
    G_FxFlags(&ent->s) |= G_FX_ENTITY_FLAG_4;
  } else {
    G_FxFlags(&ent->s) &= ~G_FX_ENTITY_FLAG_4;
  }
}

void GScr_FxNothing() {}
