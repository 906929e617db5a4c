/*
 * Script builtins that flip single bits or store small values on the entity a script calls them
 * on, plus a few queries that push an answer back. A setter resolves its self first, checks the
 * kind of entity and the arguments where it has such rules, and writes only after those checks
 * pass, so a refused call leaves the entity unchanged. Fixed-bit setters share templates taking
 * the mask and direction; the others read a script argument. State lives in the player state, the
 * entity or its client, and nothing is kept here between calls.
 */
#include "game/script/gsc_player_flags.h"

#include "ai/ai_enthandle.h"
#include "ai/sv_agent_query.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove.h"
#include "game/g_corpse.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_scriptable.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_vm.h"

namespace {

constexpr uint32_t kStatusBit2 = 0x4;
constexpr uint32_t kWeaponFlag25 = 0x2000000;
constexpr uint32_t kWeaponFlag26 = 0x4000000;
// A weapon state compared as a whole number, decimal 40, unlike the bit masks around it.
constexpr uint32_t kHandStateForty = 40;
// Used in the eFlags of both the entity state and the player state, so the bit must mean the same
// in each.
constexpr int32_t kHiddenFlag = 0x20;
constexpr int32_t kNoVisibilityChange = 0x20000000;
constexpr int32_t kStateFlag30 = 0x40000000;
constexpr uint32_t kScriptModelFlag = 0x100000;

// The player state of a player self, or of an agent where allowed; null after the error.
PlayerState* GScr_GetSelfState(uint32_t entref, bool agentsToo) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return nullptr;
  // Clients pass in either mode. With agentsToo false, an agent that has no client falls through
  // to the script error.
  if (ent->client || (agentsToo && ent->agent)) return G_GetClientOrAgentState(ent);
  Scr_Error();
  return nullptr;
}

template <uint32_t Bit, bool On>
void GScr_SetStatusBit(uint32_t entref) {
  PlayerState* ps = GScr_GetSelfState(entref, false);
  if (!ps) return;
  // Bit is a mask, not a bit number: OR sets it and AND with its complement clears it, leaving the
  // other bits as they were.
  ps->statusFlags = On ? ps->statusFlags | Bit : ps->statusFlags & ~Bit;
}

template <uint32_t Bit, bool On>
void GScr_SetWeaponFlag(uint32_t entref) {
  PlayerState* ps = GScr_GetSelfState(entref, true);
  if (!ps) return;
  ps->weapFlags = On ? ps->weapFlags | Bit : ps->weapFlags & ~Bit;
}

// Accepts whatever entity self resolves to, with no test for player or class.
template <uint32_t Bit, bool On>
void GScr_SetEntityFlag(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  ent->flags = On ? ent->flags | Bit : ent->flags & ~Bit;
}

// A self that is not a player; null after the error.
GameEntity* GScr_GetNonPlayerSelf(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return nullptr;
  // Only the client pointer is tested, so an agent without a client counts as a non-player here.
  if (ent->client) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

void GScr_SetPlayerHidden(uint32_t entref, bool hidden) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  PlayerState* ps = &ent->client->ps;
  ps->eFlags = hidden ? ps->eFlags | kHiddenFlag : ps->eFlags & ~kHiddenFlag;
  // Hiding also empties the contents mask. Showing writes exactly CONTENTS_BODY instead of
  // restoring an earlier value, so other contents bits set before the hide are lost.
  ent->contents = hidden ? 0 : CONTENTS_BODY;
}

template <bool On>
void GScr_SetScriptModelFlagTo(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (ent->classname != scr_const.script_model) {
    Scr_Error();
    return;
  }
  ent->flags = On ? ent->flags | kScriptModelFlag : ent->flags & ~kScriptModelFlag;
}

}  // namespace

// The mask is 1 << 28; the next two pairs use 1 << 29 and 1 << 30.
void GScr_SetStatusBit28(uint32_t entref, uint32_t) { GScr_SetStatusBit<0x10000000, true>(entref); }
void GScr_ClearStatusBit28(uint32_t entref, uint32_t) { GScr_SetStatusBit<0x10000000, false>(entref); }
void GScr_SetStatusBit29(uint32_t entref, uint32_t) { GScr_SetStatusBit<0x20000000, true>(entref); }
void GScr_ClearStatusBit29(uint32_t entref, uint32_t) { GScr_SetStatusBit<0x20000000, false>(entref); }
void GScr_SetStatusBit30(uint32_t entref, uint32_t) { GScr_SetStatusBit<0x40000000, true>(entref); }
void GScr_ClearStatusBit30(uint32_t entref, uint32_t) { GScr_SetStatusBit<0x40000000, false>(entref); }

void GScr_SetStatusBit2(uint32_t entref, uint32_t) {
  PlayerState* ps = GScr_GetSelfState(entref, true);
  if (!ps) return;
  // Self is resolved before the arguments are counted, so a wrong self is reported first.
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  ps->statusFlags = Scr_GetInt(0) ? ps->statusFlags | kStatusBit2 : ps->statusFlags & ~kStatusBit2;
}

void GScr_SetWeaponFlag25(uint32_t entref, uint32_t) { GScr_SetWeaponFlag<kWeaponFlag25, true>(entref); }
void GScr_ClearWeaponFlag25(uint32_t entref, uint32_t) { GScr_SetWeaponFlag<kWeaponFlag25, false>(entref); }
void GScr_SetWeaponFlag26(uint32_t entref, uint32_t) { GScr_SetWeaponFlag<kWeaponFlag26, true>(entref); }

void GScr_IsHandStateForty(uint32_t entref, uint32_t) {
  const PlayerState* ps = GScr_GetSelfState(entref, true);
  // Looks at hand 0 only. When self is refused, no value is pushed.
  if (ps) Scr_AddBool(ps->hands[0].weaponState == kHandStateForty);
}

void GScr_SetPlayerLinkedEntity(uint32_t entref, uint32_t) {
  PlayerState* ps = GScr_GetSelfState(entref, false);
  if (!ps) return;
  // A missing or undefined argument keeps this default, which is how a script clears the link.
  int16_t number = ENTITYNUM_NONE;
  if (Scr_GetNumParam() && Scr_GetType(0) != VAR_UNDEFINED) {
    const GameEntity* linked = Scr_GetEntityArg(0);
    if (!linked) return;  // the argument's error
    number = static_cast<int16_t>(linked->s.number);
  }
  ps->psMember028 = number;
}

void GScr_SetHiddenFlag(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  ent->s.eFlags |= kHiddenFlag;
  // The bit goes into the entity state for every self, and also into the player state where one
  // exists. Contents stay untouched, unlike in GScr_HidePlayer.
  if (PlayerState* ps = G_GetClientOrAgentState(ent)) ps->eFlags |= kHiddenFlag;
}

void GScr_HidePlayer(uint32_t entref, uint32_t) { GScr_SetPlayerHidden(entref, true); }
void GScr_ShowPlayer(uint32_t entref, uint32_t) { GScr_SetPlayerHidden(entref, false); }

void GScr_GetCorpseEntity(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (!ent->client && !ent->agent) {
    Scr_Error();
    return;
  }
  const CorpseInfo* corpse = G_GetCorpseInfo(ent);
  // The range tests must stay ahead of the inUse lookup, because they keep entnum from indexing
  // outside the entity array. No corpse, or one whose entity slot is no longer in use, gives
  // undefined rather than an error.
  if (!corpse || corpse->entnum < 0 || corpse->entnum >= MAX_GENTITIES || !G_GetEntities()[corpse->entnum].inUse) {
    Scr_AddUndefined();
    return;
  }
  Scr_AddEntityNum(static_cast<uint32_t>(corpse->entnum), 0);
}

void GScr_SetEntityStateFlag30(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  // Clients, vehicles and agents are refused, as is any argument count other than one.
  if (ent->client || ent->vehicle || ent->agent || Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  ent->s.eFlags = Scr_GetInt(0) ? ent->s.eFlags | kStateFlag30 : ent->s.eFlags & ~kStateFlag30;
}

void GScr_SetScriptModelFlag(uint32_t entref, uint32_t) { GScr_SetScriptModelFlagTo<true>(entref); }
void GScr_ClearScriptModelFlag(uint32_t entref, uint32_t) { GScr_SetScriptModelFlagTo<false>(entref); }
void GScr_SetEntityFlag21(uint32_t entref, uint32_t) { GScr_SetEntityFlag<0x200000, true>(entref); }
void GScr_SetEntityFlag25(uint32_t entref, uint32_t) { GScr_SetEntityFlag<0x2000000, true>(entref); }

void GScr_SetClientOwner(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetNonPlayerSelf(entref);
  if (!ent) return;
  // An entity carrying the kNoVisibilityChange bit rejects a new client owner with a script error.
  if (Scr_GetNumParam() != 1 || (ent->s.eFlags & kNoVisibilityChange)) {
    Scr_Error();
    return;
  }
  const GameEntity* player = Scr_GetEntityArg(0);
  if (!player || !player->client) {
    Scr_Error();
    return;
  }
  // Stored as number plus one: player 0 becomes 1 and player 5 becomes 6. The int8_t field value
  // tops out at 127, so entity numbers up to 126 fit.
  ent->s.clientNum = static_cast<int8_t>(player->s.number + 1);
}

void GScr_SetOwner(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetNonPlayerSelf(entref);
  if (!ent) return;
  GameEntity* owner = nullptr;
  if (Scr_GetNumParam() && Scr_GetType(0) != VAR_UNDEFINED) {
    owner = Scr_GetEntityArg(0);
    if (!owner) return;  // the argument's error
  }
  // With no argument or undefined, owner is still null here and the handle is set to no entity.
  EntHandle_SetEnt(&ent->owner, owner);
}

void GScr_SetProtectorHandle(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetNonPlayerSelf(entref);
  if (!ent) return;
  GameEntity* protector = nullptr;
  if (Scr_GetNumParam() && Scr_GetType(0) != VAR_UNDEFINED) {
    protector = Scr_GetEntityArg(0);
    if (!protector) return;  // the argument's error
  }
  EntHandle_SetEnt(&ent->protector, protector);
}

void GScr_IsAI() {
  const GameEntity* ent = Scr_GetEntityArgOrNull(0);
  // The conditional covers the whole && expression, so a null entity pushes 0 without an error
  // raised here.
  Scr_AddInt(ent && (SV_IsBotOrAgent(ent) || SV_IsAgent(ent)) ? 1 : 0);
}

void GScr_IsVehicleSpawner() {
  const GameEntity* ent = Scr_GetEntityArgOrNull(0);
  Scr_AddInt(ent && ent->s.eType == ET_VEHICLE_SPAWNER ? 1 : 0);
}

void GScr_IsActiveAgent() {
  const GameEntity* ent = Scr_GetEntityArgOrNull(0);
  // Both tests must hold: the entity has agent data and SV_IsBotOrAgent accepts it. A bot without
  // agent data therefore gives 0.
  Scr_AddInt(ent && ent->agent && SV_IsBotOrAgent(ent) ? 1 : 0);
}

void GScr_SetEntityStateWordOne(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  // Under the index-plus-one encoding, 1 stands for scriptable index 0.
  if (ent) ent->s.typeData[SCRIPTABLE_TD_INDEX] = 1;
}

void GScr_SetClientValueC(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  // The type must be exactly integer; a float such as 1.0 raises the error instead of being
  // converted.
  if (!ent->client || Scr_GetNumParam() != 1 || Scr_GetType(0) != VAR_INTEGER) {
    Scr_Error();
    return;
  }
  ent->client->scriptValueC = Scr_GetInt(0);
}

void GScr_GetClientValueD(uint32_t entref, uint32_t) {
  const GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (!ent->client) {
    Scr_Error();
    // A self without a client still gets 0.0 pushed after the error, while an unresolved self
    // returns above with nothing pushed.
    Scr_AddFloat(0.0f);
    return;
  }
  Scr_AddFloat(ent->client->scriptValueD);
}
