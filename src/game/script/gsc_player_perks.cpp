// The perk methods. A perk is held twice: as a bit of the perk words, which the shared rules
// read, and as its number in one of the nine perk slots, which the client's interface reads.
// The bits live in three places that change together: the player state, the client's (or
// agent's) copy and, while it is valid, the game's client info record of that client number.
// Every argument is checked before anything changes.
#include <climits>
#include <cstdlib>

#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_perk_slots.h"
#include "bgame/bg_perks.h"
#include "database/db_stringtable.h"
#include "game/g_records.h"
#include "game/script/gsc_player_methods.h"
#include "script/scr_vm.h"

namespace {

// A perk's row of the perk table: its number and the slot its slot name gives.
struct GScrPerkRow {
  uint8_t id;
  int slot;  // PERK_SLOT_COUNT for an unknown slot name
};

// The row whose name column is the name; false (after the script error) when the row, its
// number or its slot name is missing, or the number does not fit a slot byte.
bool GScr_LookupPerkRow(const char* name, GScrPerkRow* out) {
  const StringTable* table = nullptr;
  StringTable_GetAsset(PERK_TABLE, &table);
  const int row = table ? StringTable_LookupRowNum(table, 1, name) : -1;
  const char* number = row >= 0 ? StringTable_GetColumnValueForRow(table, row, 0) : "";
  const char* slotName = row >= 0 ? StringTable_GetColumnValueForRow(table, row, 5) : "";
  char* end = nullptr;
  const long id = number[0] ? std::strtol(number, &end, 10) : -1;
  if (!number[0] || *end || id < 0 || id > UINT8_MAX || !slotName[0]) {
    Scr_Error();
    return false;
  }
  out->id = static_cast<uint8_t>(id);
  out->slot = BG_GetPerkSlotForName(slotName);
  return true;
}

// The index in the perk name table; false (after the script error) for a name it lacks.
bool GScr_PerkIndex(const char* name, int* index) {
  *index = BG_GetPerkIndexForName(name);
  if (*index != PERK_UNKNOWN) return true;
  Scr_Error();
  return false;
}

const char* GScr_PerkNameArg() {
  const char* name = Scr_GetString(0);
  return name ? name : "";
}

// The three places of the perk words of the self.
struct GScrPerkWords {
  uint32_t* words[3];
  int count;
};

GScrPerkWords GScr_GetPerkWords(GameEntity* ent, PlayerState* ps) {
  GScrPerkWords w{{ps->perks}, 1};
  w.words[w.count++] = ent->client ? ent->client->perks : ent->agent->perks;
  PlayerAnimModule* module = BG_GetPlayerAnimModule(GAME_MODULE_GAME);
  if (module && ps->clientNum >= 0 && ps->clientNum < ANIM_CLIENT_INFO_COUNT) {
    ClientInfo* ci = &module->clientInfo[ps->clientNum];
    if (ci->valid) w.words[w.count++] = ci->perks;
  }
  return w;
}

}  // namespace

void GScr_SetPerk(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  const uint32_t count = Scr_GetNumParam();
  if (count < 3) {
    Scr_Error();
    return;
  }
  const char* name = GScr_PerkNameArg();
  const bool setBits = Scr_GetInt(1) != 0;
  const bool setSlot = Scr_GetInt(2) != 0;
  const int32_t slotArg = count > 3 ? Scr_GetInt(3) : -1;
  GScrPerkRow row;
  if (!GScr_LookupPerkRow(name, &row)) return;
  const int slot = slotArg >= 0 ? slotArg : row.slot;
  const bool writeSlot = setSlot || slotArg >= 0;
  if (writeSlot && slot >= PERK_SLOT_COUNT) {
    Scr_Error();
    return;
  }
  int index = PERK_UNKNOWN;
  if (setBits && !GScr_PerkIndex(name, &index)) return;
  if (writeSlot) BG_PerkSlot(ps, slot) = row.id;
  if (!setBits) return;
  const GScrPerkWords w = GScr_GetPerkWords(ent, ps);
  for (int i = 0; i < w.count; i++) BG_SetPerk(w.words[i], index);
}

void GScr_HasPerk(uint32_t entref, uint32_t) {
  PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (!ps) return;
  const uint32_t count = Scr_GetNumParam();
  if (count < 2) {
    Scr_Error();
    return;
  }
  const char* name = GScr_PerkNameArg();
  if (Scr_GetInt(1) != 0) {
    int index;
    if (GScr_PerkIndex(name, &index)) Scr_AddBool(BG_HasPerk(ps->perks, index));
    return;
  }
  const int32_t slotArg = count > 2 ? Scr_GetInt(2) : -1;
  GScrPerkRow row;
  if (!GScr_LookupPerkRow(name, &row)) return;
  const int slot = slotArg >= 0 ? slotArg : row.slot;
  Scr_AddBool(slot < PERK_SLOT_COUNT && BG_PerkSlot(ps, slot) == row.id);
}

void GScr_UnsetPerk(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  const char* name = GScr_PerkNameArg();
  const bool clearBits = Scr_GetInt(1) != 0;
  GScrPerkRow row;
  if (!GScr_LookupPerkRow(name, &row)) return;
  int index = PERK_UNKNOWN;
  if (clearBits && !GScr_PerkIndex(name, &index)) return;
  // A slot that holds another perk is left alone.
  if (row.slot < PERK_SLOT_COUNT && BG_PerkSlot(ps, row.slot) == row.id) BG_PerkSlot(ps, row.slot) = 0;
  if (!clearBits) return;
  const GScrPerkWords w = GScr_GetPerkWords(ent, ps);
  for (int i = 0; i < w.count; i++) BG_ClearPerk(w.words[i], index);
}

void GScr_ClearPerks(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  for (int slot = 0; slot < PERK_SLOT_COUNT; slot++) BG_PerkSlot(ps, slot) = 0;
  const GScrPerkWords w = GScr_GetPerkWords(ent, ps);
  for (int i = 0; i < w.count; i++) {
    for (int word = 0; word < PERK_WORD_COUNT; word++) w.words[i][word] = 0;
  }
}
