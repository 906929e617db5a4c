/*
 * Keeps the level's objective slots, which scripts edit by slot number in argument 0. Handlers
 * resolve the slot through one bounds check, then change its state, position, icon, attached
 * entity or audience. The audience is a mode, a value and an exclude flag, and the mode decides
 * how the value is read. Since a script error may return, helpers hand back null, -1, false or the
 * empty state, and callers act on that. The slots need a reset before use, because a zero-filled
 * slot is not a cleared one.
 */
#include "game/script/gsc_objectives.h"

#include <cmath>
#include <cstring>

#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_utils.h"
#include "script/scr_vm.h"

namespace {

// Kept in the slot's type; empty must stay 0, as Clear relies on its zero fill to produce it.
enum ObjectiveState : uint32_t { OBJST_EMPTY = 0, OBJST_ACTIVE = 1, OBJST_INVISIBLE = 2, OBJST_CURRENT = 4 };
// Tells what visibilityValue holds: a client number, a team, or a mask with one bit per client.
// OBJVIS_ALL doesn't use the value.
enum ObjectiveVisibility : uint32_t { OBJVIS_CLIENT = 0, OBJVIS_TEAM = 1, OBJVIS_MASK = 2, OBJVIS_ALL = 3 };

// The slot named by argument 0; null (after the script error) outside 0 to 35.
ObjectiveSlot* SlotArg() {
  const int32_t index = Scr_GetInt(0);
  if (index < 0 || index >= MAX_OBJECTIVES) {
    Scr_Error();
    return nullptr;
  }
  return &G_GetLevel()->objectives[index];
}

// -1 (after the script error) outside 0 to 18.
int ClientArg(uint32_t index) {
  const int32_t c = Scr_GetInt(index);
  if (c < 0 || c > OBJECTIVE_MAX_CLIENT_NUM) {
    Scr_Error();
    return -1;
  }
  return c;
}

// The follow flag is set only along with an entity, so both are dropped together.
void Detach(ObjectiveSlot* slot) {
  if (slot->entityNum == ENTITYNUM_NONE) return;
  slot->entityNum = ENTITYNUM_NONE;
  slot->srMember03 = 0;
}

// An unknown name is refused and, when the error returns, empties the slot.
uint32_t StateArg(uint32_t index) {
  const uint32_t name = Scr_GetConstString(index);
  if (name == scr_const.empty) return OBJST_EMPTY;
  if (name == scr_const.active) return OBJST_ACTIVE;
  if (name == scr_const.invisible) return OBJST_INVISIBLE;
  if (name == scr_const.current) return OBJST_CURRENT;
  Scr_Error();
  return OBJST_EMPTY;
}

// Whole units, truncated toward zero.
void SetOrigin(ObjectiveSlot* slot, uint32_t index) {
  float v[3];
  Scr_GetVector(index, v);
  // For example, -12.7 becomes -12, where rounding down would give -13.
  for (int i = 0; i < 3; i++) slot->origin[i] = std::trunc(v[i]);
}

// The whole name is checked before the material lookup, so a refused name leaves the old icon in
// place. The length must stay below the limit, and only characters 32 to 126 pass.
bool SetIcon(ObjectiveSlot* slot, uint32_t index) {
  const char* name = Scr_GetString(index);
  const size_t length = std::strlen(name);
  bool printable = length < OBJECTIVE_ICON_NAME_MAX;
  for (size_t i = 0; printable && i < length; i++) {
    const unsigned char ch = static_cast<unsigned char>(name[i]);
    printable = ch >= 32 && ch <= 126;
  }
  if (!printable) {
    Scr_Error();
    return false;
  }
  slot->srMember01 = static_cast<int16_t>(G_MaterialIndex(name));
  return true;
}

void Clear(ObjectiveSlot* slot) {
  std::memset(slot, 0, sizeof(*slot));
  // Must follow the zero fill, which would otherwise leave the slot attached to entity number 0.
  slot->entityNum = ENTITYNUM_NONE;
  slot->srMember02 = OBJVIS_TEAM;
}

// A client number beyond the clients has no team.
int ClientTeam(int clientNum) {
  return clientNum < MAX_GAME_CLIENTS ? G_GetSessionTeam(G_GetClient(clientNum)) : TEAM_FREE;
}

// Writes mode and value together, so a value is never read under the wrong mode. Callers that want
// to keep the exclude flag pass the slot's own back in.
void ShowTo(ObjectiveSlot* slot, uint32_t visibility, uint32_t audience, uint32_t exclude) {
  slot->srMember02 = visibility;
  slot->visibilityValue = audience;
  slot->invertFlag = exclude;
}

void OnEntity(uint8_t followFlag) {
  ObjectiveSlot* slot = SlotArg();
  if (!slot) return;
  const GameEntity* ent = Scr_GetEntityArg(1);
  if (!ent) return;
  // Reached only once both arguments are valid, so a refused call keeps the previous attachment.
  Detach(slot);
  slot->entityNum = static_cast<int16_t>(ent->s.number);
  slot->srMember03 = followFlag;
}

}  // namespace

void G_ResetObjectives() {
  for (ObjectiveSlot& slot : G_GetLevel()->objectives) Clear(&slot);
}

// Does not clear the slot first: with two arguments, an earlier origin and icon remain.
void GScr_ObjectiveAdd() {
  if (Scr_GetNumParam() < 2) {
    Scr_Error();
    return;
  }
  ObjectiveSlot* slot = SlotArg();
  if (!slot) return;
  Detach(slot);
  slot->type = StateArg(1);
  if (Scr_GetNumParam() > 2) {
    SetOrigin(slot, 2);
    slot->entityNum = ENTITYNUM_NONE;
    if (Scr_GetNumParam() > 3) SetIcon(slot, 3);
  }
  ShowTo(slot, OBJVIS_TEAM, 0, slot->invertFlag);
}

void GScr_ObjectiveDelete() {
  ObjectiveSlot* slot = SlotArg();
  if (slot) Clear(slot);
}

void GScr_ObjectiveState() {
  ObjectiveSlot* slot = SlotArg();
  if (!slot) return;
  slot->type = StateArg(1);
  // Active and current objectives keep their entity.
  if (slot->type == OBJST_EMPTY || slot->type == OBJST_INVISIBLE) Detach(slot);
}

void GScr_ObjectiveIcon() {
  ObjectiveSlot* slot = SlotArg();
  if (slot) SetIcon(slot, 1);
}

void GScr_ObjectivePosition() {
  ObjectiveSlot* slot = SlotArg();
  if (!slot) return;
  Detach(slot);
  SetOrigin(slot, 1);
}

// Arguments are all checked before any slot changes. If 2 and 7 are current and the script passes
// 2 and 5, then 5 becomes current, 2 stays and 7 drops to active. With no arguments, every current
// objective drops to active.
void GScr_ObjectiveCurrent() {
  bool listed[MAX_OBJECTIVES] = {};
  const uint32_t count = Scr_GetNumParam();
  for (uint32_t i = 0; i < count; i++) {
    const int32_t index = Scr_GetInt(i);
    if (index < 0 || index >= MAX_OBJECTIVES) {
      Scr_Error();
      return;
    }
    listed[index] = true;
  }
  for (int i = 0; i < MAX_OBJECTIVES; i++) {
    ObjectiveSlot& slot = G_GetLevel()->objectives[i];
    if (listed[i]) {
      slot.type = OBJST_CURRENT;
    } else if (slot.type == OBJST_CURRENT) {
      slot.type = OBJST_ACTIVE;
    }
  }
}

void GScr_ObjectiveOnEntity() { OnEntity(0); }

void GScr_ObjectiveOnEntityFlagged() { OnEntity(1); }

void GScr_ObjectiveTeam() {
  ObjectiveSlot* slot = SlotArg();
  if (!slot) return;
  const uint32_t name = Scr_GetConstString(1);
  uint32_t team;
  if (name == scr_const.allies) {
    team = TEAM_ALLIES;
  } else if (name == scr_const.axis) {
    team = TEAM_AXIS;
  } else if (name == scr_const.none) {
    team = TEAM_FREE;
  } else {
    Scr_Error();
    return;
  }
  slot->srMember02 = OBJVIS_TEAM;
  slot->visibilityValue = team;
}

void GScr_ObjectivePlayer() {
  ObjectiveSlot* slot = SlotArg();
  // A bad slot and a bad client both end as -1, so a non-negative number also proves the slot is
  // not null.
  const int c = slot ? ClientArg(1) : -1;
  if (c >= 0) ShowTo(slot, OBJVIS_CLIENT, static_cast<uint32_t>(c), 0);
}

void GScr_ObjectivePlayerTeam() {
  ObjectiveSlot* slot = SlotArg();
  const int c = slot ? ClientArg(1) : -1;
  if (c < 0) return;
  const int team = ClientTeam(c);
  if (team != TEAM_FREE) {
    ShowTo(slot, OBJVIS_TEAM, static_cast<uint32_t>(team), slot->invertFlag);
  } else {
    ShowTo(slot, OBJVIS_CLIENT, static_cast<uint32_t>(c), 0);
  }
}

void GScr_ObjectivePlayerEnemyTeam() {
  ObjectiveSlot* slot = SlotArg();
  const int c = slot ? ClientArg(1) : -1;
  if (c < 0) return;
  const int team = ClientTeam(c);
  const int enemy = team == TEAM_AXIS ? TEAM_ALLIES : team == TEAM_ALLIES ? TEAM_AXIS : TEAM_FREE;
  if (enemy != TEAM_FREE) {
    ShowTo(slot, OBJVIS_TEAM, static_cast<uint32_t>(enemy), slot->invertFlag);
  } else {
    // With no enemy team to name, stores the player's own number with the exclude flag set.
    ShowTo(slot, OBJVIS_CLIENT, static_cast<uint32_t>(c), 1);
  }
}

void GScr_ObjectiveAllPlayers() {
  // The old value may stay, since switching to another mode writes a new one.
  if (ObjectiveSlot* slot = SlotArg()) slot->srMember02 = OBJVIS_ALL;
}

void GScr_ObjectiveHideFromAll() {
  if (ObjectiveSlot* slot = SlotArg()) ShowTo(slot, OBJVIS_MASK, 0, slot->invertFlag);
}

void GScr_ObjectiveHideFromPlayer() {
  ObjectiveSlot* slot = SlotArg();
  const int c = slot ? ClientArg(1) : -1;
  if (c < 0) return;
  // Outside mask mode the value is a client number or team, and clearing a bit would corrupt it.
  if (slot->srMember02 != OBJVIS_MASK) {
    Scr_Error();
    return;
  }
  // Hiding client 3 from a full mask leaves 0xFFFFFFF7.
  slot->visibilityValue &= ~(1u << c);
}

void GScr_ObjectiveShowToAll() {
  if (ObjectiveSlot* slot = SlotArg()) ShowTo(slot, OBJVIS_MASK, 0xFFFFFFFFu, slot->invertFlag);
}

void GScr_ObjectiveShowToPlayer() {
  ObjectiveSlot* slot = SlotArg();
  const int c = slot ? ClientArg(1) : -1;
  if (c < 0) return;
  // Starts from an empty mask; otherwise a stored client number 5 would read as clients 0 and 2.
  if (slot->srMember02 != OBJVIS_MASK) ShowTo(slot, OBJVIS_MASK, 0, slot->invertFlag);
  slot->visibilityValue |= 1u << c;
}
