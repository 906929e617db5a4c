// Effects that follow a tag of an entity or of a player's weapon, the fatal head-impact effect
// and exploders. The server only makes entity events and event entities; clients play them.
// An exploder stays an entity while some client still has to receive it: its mask bits mark
// the clients that must not (or no longer) get it.
#include "game/script/gsc_exploders.h"

#include <cstdio>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_utils.h"
#include "game/script/gsc_effects.h"
#include "game/script/gsc_helpers.h"
#include "net/net_const_strings.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_game.h"

namespace {

constexpr int GSC_MAX_EFFECT_INDEX = 511;
constexpr int GSC_FX_NAME_SIZE = 256;
constexpr int GSC_EXPLODER_RECEIVERS = MAX_GAME_CLIENTS;
constexpr int32_t GSC_EXPLODER_NONE = 255;  // the clients' "no exploder"
constexpr uint32_t GSC_NET_TAG_CATEGORY = 11;  // the client-tag constant strings
constexpr uint32_t GSC_TAG_SHIFT = 9;
constexpr uint32_t GSC_TAG_MASK = 0xff;
constexpr uint32_t GSC_TARGET_SHIFT = 17;
constexpr uint32_t GSC_EXPLODER_TYPE = uint32_t{ET_EVENTS} + uint32_t{EV_EXPLODER};
constexpr uint32_t GSC_ALL_CLIENTS_MASK = 0xffffffffu;

bool GScr_EntityIsPlayerOrAgent(const GameEntity* ent) {
  return ent->s.eType == ET_PLAYER || ent->s.eType == ET_AGENT;
}

// The bone-0 name of the entity's first model, for a "tag_origin" its model lacks.
uint32_t GScr_RootBoneName(const GameEntity* ent) {
  const DObj* dobj = Com_GetServerDObjForEntity(ent);
  if (!dobj || DObj_GetNumModels(dobj) < 1) return 0;
  const XModel* model = DObj_GetModel(dobj, 0);
  return model && model->numBones && model->boneNames ? model->boneNames[0] : 0;
}

// The event parameter of an effect on a tag: effect id, tag, and no target. False after the
// script error (an effect out of 1..511, a quote in the tag, a tag the entity lacks, or, on a
// player or agent, a tag the clients cannot number).
bool GScr_TagEffectParm(GameEntity* ent, bool originFallback, uint32_t* parm) {
  if (!ent) return false;  // a refused entity argument: its error is raised
  const int32_t effect = Scr_GetInt(0);
  const char* tagText = Scr_GetString(2);
  if (effect < 1 || effect > GSC_MAX_EFFECT_INDEX || !tagText || std::strchr(tagText, '"')) {
    Scr_Error();
    return false;
  }
  uint32_t tag = Scr_GetConstLowercaseString(2);
  if (originFallback && tag == SL_FindString("tag_origin") && SV_GetEntityBoneIndex(ent, tag) < 0) {
    if (const uint32_t root = GScr_RootBoneName(ent)) tag = root;
  }
  int index = SV_GetEntityBoneIndex(ent, tag);
  if (index < 0) {
    Scr_Error();
    return false;
  }
  if (GScr_EntityIsPlayerOrAgent(ent) && !NetConstStrings_GetIndex(GSC_NET_TAG_CATEGORY, SL_ConvertToString(tag), &index)) {
    Scr_Error();
    return false;
  }
  *parm = static_cast<uint32_t>(effect) | ((static_cast<uint32_t>(index) & GSC_TAG_MASK) << GSC_TAG_SHIFT);
  return true;
}

uint32_t GScr_TargetBits(const GameEntity* ent) { return static_cast<uint32_t>(ent->s.number) << GSC_TARGET_SHIFT; }

// A player argument; null after the script error for anything else.
GameEntity* GScr_PlayerArg(uint32_t index) {
  GameEntity* ent = Scr_GetEntityArg(index);
  if (ent && ent->client) return ent;
  Scr_Error();
  return nullptr;
}

// fx, entity, tag: the event on the entity.
void GScr_TagEvent(uint32_t event) {
  if (Scr_GetNumParam() != 3) {
    Scr_Error();
    return;
  }
  GameEntity* ent = Scr_GetEntityArg(1);
  uint32_t parm = 0;
  if (GScr_TagEffectParm(ent, false, &parm)) G_AddEvent(ent, event, parm);
}

// fx, entity, tag, player: the event on the entity, for that player.
void GScr_TagEventForClient(uint32_t event, bool exactCount) {
  const uint32_t count = Scr_GetNumParam();
  if (exactCount ? count != 4 : count < 4) {
    Scr_Error();
    return;
  }
  GameEntity* ent = Scr_GetEntityArg(1);
  uint32_t parm = 0;
  if (!GScr_TagEffectParm(ent, false, &parm)) return;
  GameEntity* player = GScr_PlayerArg(3);
  if (player) G_AddEvent(ent, event, parm | GScr_TargetBits(player));
}

// fx, player, tag: the event on the player's weapon. An agent has no view weapon: nothing.
void GScr_WeaponEvent(uint32_t event) {
  if (Scr_GetNumParam() != 3) {
    Scr_Error();
    return;
  }
  GameEntity* ent = Scr_GetEntityArg(1);
  if (!ent || ent->s.eType == ET_AGENT) return;
  if (!ent->client) {
    Scr_Error();
    return;
  }
  uint32_t parm = 0;
  if (GScr_TagEffectParm(ent, false, &parm)) G_AddEvent(ent, event, parm | GScr_TargetBits(ent));
}

// The players argument as mask bits: an entity or an array of at most 18, each a player.
// False after the script error.
bool GScr_ExploderPlayerBits(uint32_t index, uint32_t* bits) {
  GameEntity* players[GSC_EXPLODER_RECEIVERS];
  int count = 0;
  Scr_GetEntityListArg(index, GSC_EXPLODER_RECEIVERS, players, &count);
  *bits = 0;
  for (int i = 0; i < count; i++) {
    if (!players[i]->client) {
      Scr_Error();
      return false;
    }
    *bits |= 1u << players[i]->s.number;
  }
  return true;
}

bool GScr_ArgDefined(uint32_t index) { return index < Scr_GetNumParam() && Scr_GetType(index) != VAR_UNDEFINED; }

const float kWorldOrigin[3] = {0.0f, 0.0f, 0.0f};

// A new exploder entity; with reuse its stopped mark and mask are cleared before the players
// are applied. Null after the script error.
GameEntity* GScr_NewExploder(bool reuse) {
  const uint32_t count = Scr_GetNumParam();
  if (count < 1 || count > 3) {
    Scr_Error();
    return nullptr;
  }
  const int32_t number = Scr_GetInt(0);
  GameEntity* ev = G_SpawnEventEntityAt(kWorldOrigin, EV_EXPLODER);
  // The players are read before a reused exploder is kept alive, so that a refused list
  // leaves an entity freed after its event.
  const bool listed = GScr_ArgDefined(1);
  uint32_t bits = 0;
  if (listed && !GScr_ExploderPlayerBits(1, &bits)) return nullptr;
  if (reuse) {
    ev->freeAfterEvent = 0;
    ev->s.clientMask = 0;
  }
  if (listed) ev->s.clientMask = GSC_ALL_CLIENTS_MASK & ~bits;
  G_EventParm(&ev->s) = static_cast<uint32_t>(number);
  ev->s.time2 = count == 3 && GScr_ArgDefined(2) ? Scr_SecondsToMsRounded(Scr_GetFloat(2)) : G_GetLevel()->time;
  return ev;
}

// Every client that is in the game has its bit set in the mask.
bool G_MaskCoversActiveClients(uint32_t mask) {
  for (int n = 0; n < MAX_GAME_CLIENTS && n < g_svs.clientCount; n++) {
    if (g_svs.clients[n].state >= CS_ACTIVE && !(mask & (1u << n))) return false;
  }
  return true;
}

}  // namespace

GameEntity* G_FindLiveExploder(uint32_t number) {
  GameEntity* ents = G_GetEntities();
  for (int n = 0; n < G_GetLevel()->num_entities; n++) {
    GameEntity* ent = &ents[n];
    if (ent->inUse && ent->s.eType == GSC_EXPLODER_TYPE && !ent->freeAfterEvent && G_EventParm(&ent->s) == number) {
      return ent;
    }
  }
  return nullptr;
}

void GScr_LoadFX() {
  const char* name = Scr_GetString(0);
  if (!name) name = "";
  const bool prefixed = std::strncmp(name, "fx/", 3) == 0 || std::strncmp(name, "vfx/", 4) == 0;
  char path[GSC_FX_NAME_SIZE];
  const int length = std::snprintf(path, sizeof(path), "%s%s", prefixed ? "" : "fx/", name);
  // A name that does not fit is refused whole, never registered cut short.
  if (length < 0 || length >= GSC_FX_NAME_SIZE) {
    Scr_Error();
    return;
  }
  const int id = name[0] ? G_EffectIndex(path) : 0;
  if (!id && !G_GetLevel()->initializing) {
    Scr_Error();
    return;
  }
  Scr_AddInt(id);
}

void GScr_PlayImpactHeadFatalFX() {
  const uint32_t count = Scr_GetNumParam();
  if (count < 1 || count > 3) {
    Scr_Error();
    return;
  }
  float origin[3];
  float forward[3];
  float up[3];
  Scr_GetVector(0, origin);
  if (count > 1) Scr_GetVector(1, forward);
  if (count > 2) Scr_GetVector(2, up);
  float angles[3] = {270.0f, 0.0f, 0.0f};
  if (!G_EffectDirectionAngles(count > 1 ? forward : nullptr, count > 2 ? up : nullptr, angles)) return;
  GameEntity* ev = G_SpawnEventEntityAt(origin, EV_PLAY_IMPACT_HEAD_FATAL_FX);
  G_EventFlagByte(&ev->s) = 0;
  G_EventParm(&ev->s) = 0;
  G_SetEntityAngles(ev, angles);
  ev->s.clientMask = 0;
  Scr_PushEntity(ev);
}

void GScr_PlayFXOnTag() {
  const uint32_t count = Scr_GetNumParam();
  if (count != 3 && count != 4) {
    Scr_Error();
    return;
  }
  GameEntity* ent = Scr_GetEntityArg(1);
  uint32_t parm = 0;
  if (!GScr_TagEffectParm(ent, true, &parm)) return;
  G_AddEvent(ent, count == 4 ? EV_PLAY_FX_ON_TAG_OBJ_SPACE : EV_PLAY_FX_ON_TAG, parm);
}

void GScr_PlayFXOnTagForClients() {
  if (Scr_GetNumParam() >= 4 && Scr_GetType(3) == VAR_POINTER) {
    const GameEntity* player = Scr_GetEntityArg(3);
    if (player && player->s.eType == ET_AGENT) return;
  }
  GScr_TagEventForClient(EV_PLAY_FX_ON_TAG_FOR_CLIENTS, false);
}

void GScr_PlayFXOnWeapon() { GScr_WeaponEvent(EV_PLAY_FX_ON_WEAPON); }
void GScr_StopFXOnTag() { GScr_TagEvent(EV_STOP_FX_ON_TAG); }
void GScr_KillFXOnTag() { GScr_TagEvent(EV_KILL_FX_ON_TAG); }
void GScr_StopFXOnTagForClient() { GScr_TagEventForClient(EV_STOP_FX_ON_TAG_FOR_CLIENT, true); }
void GScr_KillFXOnTagForClient() { GScr_TagEventForClient(EV_KILL_FX_ON_TAG_FOR_CLIENT, true); }
void GScr_StopFXOnWeapon() { GScr_WeaponEvent(EV_STOP_FX_ON_WEAPON); }
void GScr_KillFXOnWeapon() { GScr_WeaponEvent(EV_KILL_FX_ON_WEAPON); }

void GScr_ActivateExploder() { GScr_NewExploder(false); }

void GScr_ActivateExploderReuse() {
  if (Scr_GetNumParam() >= 1) {
    if (GameEntity* live = G_FindLiveExploder(static_cast<uint32_t>(Scr_GetInt(0)))) {
      if (!GScr_ArgDefined(1)) {
        live->s.clientMask = 0;
        return;
      }
      uint32_t bits = 0;
      if (GScr_ExploderPlayerBits(1, &bits)) live->s.clientMask &= ~bits;
      return;
    }
  }
  GScr_NewExploder(true);
}

void GScr_StopExploder() {
  const uint32_t count = Scr_GetNumParam();
  if (count < 1 || count > 3) {
    Scr_Error();
    return;
  }
  const int32_t number = Scr_GetInt(0);
  if (number == GSC_EXPLODER_NONE) {
    Scr_Error();
    return;
  }
  const bool kill = count == 3 && GScr_ArgDefined(2) && Scr_GetInt(2) != 0;
  const bool listed = GScr_ArgDefined(1);
  uint32_t bits = 0;
  GameEntity* ev = G_SpawnEventEntityAt(kWorldOrigin, kill ? EV_KILL_EXPLODER : EV_STOP_EXPLODER);
  G_EventParm(&ev->s) = static_cast<uint32_t>(number);
  if (listed) {
    if (!GScr_ExploderPlayerBits(1, &bits)) return;
    ev->s.clientMask = GSC_ALL_CLIENTS_MASK & ~bits;
  }
  GameEntity* live = G_FindLiveExploder(static_cast<uint32_t>(number));
  if (!live) return;
  if (!listed) {
    G_ReleaseEntity(live);
    return;
  }
  live->s.clientMask |= bits;
  if (G_MaskCoversActiveClients(live->s.clientMask)) G_ReleaseEntity(live);
}
