// The Lobby rows of loadouts and costumes: a member's weapons and costume, the per-controller
// lobby loadouts the scripts hand to the game, and costume ids and GUIDs.

#include <cstddef>
#include <cstring>
#include <initializer_list>

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "core/platform/sys_thread.h"
#include "online/party/party.h"
#include "online/party/party_data.h"
#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_main.h"
#include "online/platform/live_user.h"
#include "online/platform/online_net.h"
#include "playerdata/costume_models.h"
#include "playerdata/customization.h"
#include "playerdata/live_storage_card.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby.h"
#include "ui/lui/lui_lobby_loadout.h"
#include "ui/lui/lui_vm.h"

namespace {

// Scripts hand a loadout table to the store, which copies it key by key into a fixed record for
// that controller and marks the record as set. The game reads it back through two exits: one
// copies the record and its flag, the other packs the fields into the block of the party's member
// description. The store is shared by the rows and both exits and takes no lock here, unlike the
// party's member records, which are copied under the party lock. The costume rows work on ids and
// GUIDs alone and leave the store untouched.
constexpr int LOBBY_GUID_VARIANTS = 128;

struct LobbyLoadoutStore {
  // Indexed by controller; the offline split-screen path uses entry 0 whatever controller the
  // script names.
  LobbyLoadout records[LOBBY_MAX_CONTROLLERS];
  // Tells a stored loadout from a record that is merely zero.
  bool set[LOBBY_MAX_CONTROLLERS];
};
// Static storage starts zeroed, so no controller has a loadout until a script stores one.
LobbyLoadoutStore s_loadouts;

// One key of a loadout table and the field it fills (8 or 16 bits wide).
struct LoadoutKey {
  const char* key;
  size_t offset;
  // In bits. The reader treats 16 as a two-byte field and everything else as one byte.
  int width;
};
// The width comes from the member's size: primary is a uint16_t and gives 16, primaryCamo a
// uint8_t and gives 8. It does not suit arrays, where perk would give 48.
#define LOBBY_KEY(name, member) {name, offsetof(LobbyLoadout, member), sizeof(LobbyLoadout::member) * 8}
// For one element of a byte array: perk3 is the offset of perk plus 2, always 8 bits wide.
#define LOBBY_KEY_AT(name, member, i) {name, offsetof(LobbyLoadout, member) + (i), 8}
// The array size is fixed, so the rows must number exactly LOBBY_LOADOUT_FIELDS. With too few, the
// rest would be zeroed rows whose null key the reader would pass to lua_getfield.
constexpr LoadoutKey kLoadoutKeys[LOBBY_LOADOUT_FIELDS] = {
    LOBBY_KEY("primary", primary),
    LOBBY_KEY_AT("primaryAttachment1", primaryAttachment, 0),
    LOBBY_KEY_AT("primaryAttachment2", primaryAttachment, 1),
    LOBBY_KEY_AT("primaryAttachment3", primaryAttachment, 2),
    LOBBY_KEY("primaryCamo", primaryCamo),
    LOBBY_KEY("primaryReticle", primaryReticle),
    LOBBY_KEY("secondary", secondary),
    LOBBY_KEY_AT("secondaryAttachment1", secondaryAttachment, 0),
    LOBBY_KEY_AT("secondaryAttachment2", secondaryAttachment, 1),
    LOBBY_KEY("secondaryCamo", secondaryCamo),
    LOBBY_KEY("secondaryReticle", secondaryReticle),
    LOBBY_KEY("primaryAttachKit", primaryAttachKit),
    LOBBY_KEY("secondaryAttachKit", secondaryAttachKit),
    LOBBY_KEY("primaryFurnitureKit", primaryFurnitureKit),
    LOBBY_KEY("secondaryFurnitureKit", secondaryFurnitureKit),
    LOBBY_KEY("lethal", lethal),
    LOBBY_KEY("tactical", tactical),
    LOBBY_KEY_AT("wildcard1", wildcard, 0),
    LOBBY_KEY_AT("wildcard2", wildcard, 1),
    LOBBY_KEY_AT("wildcard3", wildcard, 2),
    LOBBY_KEY_AT("exoAttachment1", exoAttachment, 0),
    LOBBY_KEY_AT("exoAttachment2", exoAttachment, 1),
    LOBBY_KEY_AT("perk1", perk, 0),
    LOBBY_KEY_AT("perk2", perk, 1),
    LOBBY_KEY_AT("perk3", perk, 2),
    LOBBY_KEY_AT("perk4", perk, 3),
    LOBBY_KEY_AT("perk5", perk, 4),
    LOBBY_KEY_AT("perk6", perk, 5),
    LOBBY_KEY("faction", faction),
};
#undef LOBBY_KEY
#undef LOBBY_KEY_AT

int GetMemberLoadout(lua_State* L) {
  LUI_CheckNumberArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  LUI_CheckNumberArg(L, 3);
  // The controller may be left out, but one that is given must be a number; ReadArgs alone would
  // quietly take the current controller instead.
  if (lua_gettop(L) >= 4) LUI_CheckNumberArg(L, 4);
  const LobbyMemberArgs a = LobbyMember_ReadArgs(L, 3);
  // The local player alone gets no result, since there is no party record to read.
  if (a.list != LOBBY_LIST_PARTY && a.list != LOBBY_LIST_LOBBY) return 0;
  const PartyLobbyMember* m = LobbyMember_FindShown(a);
  if (!m) return 0;
  // The party code updates member records from its messages under the same lock.
  Sys_EnterCriticalSection(CRITSECT_PARTY);
  // The flag is tested under the lock, as the party code may be changing the record; this early
  // return has to leave the section itself.
  if (!m->loadoutPresent) {
    Sys_LeaveCriticalSection(CRITSECT_PARTY);
    return 0;
  }
  // The whole record is copied so that the lock is released before the Lua calls below. Those can
  // raise an error on allocation and jump out of the function, which would skip the leave call.
  const PartyLobbyMember copy = *m;
  Sys_LeaveCriticalSection(CRITSECT_PARTY);
  lua_createtable(L, 0, 2 + PARTY_COSTUME_CATEGORIES);
  lua_pushnumber(L, copy.primaryWeapon);
  lua_setfield(L, -2, "primary");
  lua_pushnumber(L, copy.secondaryWeapon);
  lua_setfield(L, -2, "secondary");
  for (int c = 0; c < PARTY_COSTUME_CATEGORIES; c++) {
    LUI_PushUnsigned(L, copy.costume[c]);
    lua_setfield(L, -2, Customization_GetCategoryName(c));
  }
  return 1;
}

int BroadcastLoadout(lua_State* L) {
  // False tells the script that nothing was stored: a bad controller, or a player in neither
  // party.
  LUI_PushBool(L, Lobby_StoreLoadoutForController(L));
  return 1;
}

int ClearLocalPlayLoadouts(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  memset(s_loadouts.set, 0, sizeof(s_loadouts.set));
  // Only record 0, the one split screen writes offline, is emptied. The others keep their bytes
  // behind a cleared flag, and a later table that omits a key leaves the old value in place.
  s_loadouts.records[0] = {};
  return 0;
}

int GenerateRandomCostume(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  uint32_t ids[COSTUME_CATEGORY_COUNT] = {};
  // The ids come from the default costume and are not drawn at random here. The array has room for
  // COSTUME_CATEGORY_COUNT ids, of which the first PARTY_COSTUME_CATEGORIES are returned.
  Customization_GetDefaultCostume(ids);
  lua_createtable(L, 0, PARTY_COSTUME_CATEGORIES);
  for (int c = 0; c < PARTY_COSTUME_CATEGORIES; c++) {
    LUI_PushUnsigned(L, ids[c]);
    lua_setfield(L, -2, Customization_GetCategoryName(c));
  }
  return 1;
}

int GetCostumeId(lua_State* L) {
  const uint32_t index = static_cast<uint32_t>(LUI_ToIntArg(L, 1));
  const uint32_t variant = static_cast<uint32_t>(LUI_ToIntArg(L, 2));
  // The index is cut to 16 bits before packing, so 0x12345 becomes 0x2345; the variant is passed
  // on whole.
  LUI_PushUnsigned(L, Customization_MakeCostumeId(index & 0xffff, variant));
  return 1;
}

int CreateCostumeGuid(lua_State* L) {
  const uint32_t type = static_cast<uint32_t>(LUI_ToU64FromHexArg(L, 1));
  LUI_CheckNumberArg(L, 2);
  const uint32_t id = static_cast<uint32_t>(LUI_ToIntArg(L, 2));
  // Only the low byte of the hex type counts: 1FF gives 0xFF.
  const uint32_t guid = Customization_MakeGuid(type & 0xff, id);
  // A GUID of 0 stands for none and gives the script no result.
  if (guid == 0) return 0;
  LUI_PushHex32(L, guid);
  return 1;
}

int GetCostumeGuid(lua_State* L) {
  const uint32_t guid = static_cast<uint32_t>(LUI_ToU64FromHexArg(L, 1));
  LUI_CheckNumberArg(L, 2);
  const int variant = LUI_ToIntArg(L, 2);
  // Variants run from 0 to 127; anything else is a script error, not a clamp.
  if (variant < 0 || variant >= LOBBY_GUID_VARIANTS) LUI_RaiseEmptyError(L);
  LUI_PushHex32(L, Customization_SetGuidVariant(guid, static_cast<uint32_t>(variant)));
  return 1;
}

int GetCostumeGuidVariant(lua_State* L) {
  const uint32_t guid = static_cast<uint32_t>(LUI_ToU64FromHexArg(L, 1));
  LUI_PushUnsigned(L, Customization_GetGuidVariant(guid));
  return 1;
}

int GetSquadMemberWeaponName(lua_State* L) {
  for (int i = 1; i <= 3; i++) LUI_CheckNumberArg(L, i);
  LUI_PushString(L, "");
  return 1;
}

int GetSquadMemberPlayercardInfo(lua_State* L) {
  for (int i = 1; i <= 3; i++) LUI_CheckNumberArg(L, i);
  return 0;
}

int IsMemberAISquadMember(lua_State* L) {
  const LobbyMemberArgs a = LobbyMember_ReadArgs(L, 3);
  // An address that resolves to no list gives no result, which differs from the false given for a
  // member.
  if (a.list == LOBBY_LIST_NONE) return 0;
  LUI_PushBool(L, false);
  return 1;
}

// Indexes the store directly, so the caller must have checked the controller's range.
void StoreInto(lua_State* L, int controller) {
  s_loadouts.set[controller] = true;
  Lobby_ReadLoadoutTable(L, &s_loadouts.records[controller]);
}

constexpr LUILibraryRow kLoadoutRows[] = {
    {"GetMemberLoadout", GetMemberLoadout},
    {"GetMemberPerk", LUI_Stub_NoResults},
    {"GetMemberAbility", LUI_Stub_NoResults},
    {"BroadcastLoadout", BroadcastLoadout},
    {"SetVirtualLobbyLoadout", BroadcastLoadout},
    {"ClearLocalPlayLoadouts", ClearLocalPlayLoadouts},
    {"GenerateRandomCostume", GenerateRandomCostume},
    {"GetCostumeId", GetCostumeId},
    {"CreateCostumeGuid", CreateCostumeGuid},
    {"GetCostumeGuid", GetCostumeGuid},
    {"GetCostumeGuidVariant", GetCostumeGuidVariant},
    {"GetSquadMemberWeaponName", GetSquadMemberWeaponName},
    {"GetSquadMemberPlayercardInfo", GetSquadMemberPlayercardInfo},
    {"GetSquadMemberInfo", LUI_Stub_NoResults},
    {"IsMemberAISquadMember", IsMemberAISquadMember},
    {nullptr, nullptr},
};

}  // namespace

void Lobby_ReadLoadoutTable(lua_State* L, LobbyLoadout* loadout) {
  auto* bytes = reinterpret_cast<uint8_t*>(loadout);
  for (const LoadoutKey& k : kLoadoutKeys) {
    // The lookup honours metamethods; one that raises is the script's error.
    lua_getfield(L, 1, k.key);
    // A missing key leaves the field as it was, so a partial table updates the record instead of
    // resetting it.
    if (!lua_isnil(L, -1)) {
      // The value passes through float and loses its fraction, then is cut to the field's width:
      // 3.9 is stored as 3, and 70000 as 4464 in a 16-bit field.
      const uint32_t v = static_cast<uint32_t>(LUI_TruncToInt(static_cast<float>(lua_tonumber(L, -1))));
      if (k.width == 16) {
        const uint16_t narrow = static_cast<uint16_t>(v);
        // memcpy writes the two bytes through the byte view without a cast to a wider pointer.
        memcpy(bytes + k.offset, &narrow, sizeof(narrow));
      } else {
        bytes[k.offset] = static_cast<uint8_t>(v);
      }
    }
    // Pops the looked-up value, nil or not, so the stack does not grow over the 29 keys.
    lua_pop(L, 1);
  }
}

bool Lobby_StoreLoadoutForController(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUI_CheckNumberArg(L, 2);
  const int controller = LUI_ToIntArg(L, 2);
  if (!Live_IsOnlineGame() && !Live_IsSystemLink()) {
    int client = 0;
    // Offline, only split screen with an active primary client may store. The script's controller
    // is ignored and record 0 is used.
    if (!Live_IsSplitscreen() || !CL_GetActiveLocalClient(0, &client) || !CL_IsPrimaryLocalClient(client)) return false;
    StoreInto(L, 0);
    return true;
  }
  if (controller < 0 || controller >= LOBBY_MAX_CONTROLLERS) return false;
  const uint64_t id = Live_GetXuid(controller);
  bool stored = false;
  // Being in either active party is enough. A player in both is stored twice from the same table.
  for (PartyData* party : {Party_GetInstance(PARTY_LOBBY_INSTANCE), Party_GetInstance(PARTY_PRIVATE_INSTANCE)}) {
    if (Party_IsActive(party) && Party_FindMemberByXuid(party, id) >= 0) {
      StoreInto(L, controller);
      stored = true;
    }
  }
  return stored;
}

bool SV_GetLobbyLoadout(int controller, bool* set, LobbyLoadout* out) {
  // On false the outputs are not written, so the caller must test the result before using them.
  if (controller < 0 || controller >= LOBBY_MAX_CONTROLLERS) return false;
  *set = s_loadouts.set[controller];
  *out = s_loadouts.records[controller];
  return true;
}

bool Lobby_GetLoadoutBlock(int controller, PartyMemberExtra* out) {
  // Unlike SV_GetLobbyLoadout, an unset record is refused here too.
  if (controller < 0 || controller >= LOBBY_MAX_CONTROLLERS || !s_loadouts.set[controller]) return false;
  const LobbyLoadout& l = s_loadouts.records[controller];
  // The fields are gathered into arrays because LobbyLoadout has alignment padding after its nine
  // attachment bytes and after its thirteen item bytes. The order here is the order in the
  // member's block.
  const uint8_t items[] = {l.primaryAttachment[0], l.primaryAttachment[1], l.primaryAttachment[2], l.primaryCamo,
                           l.primaryReticle, l.secondaryAttachment[0], l.secondaryAttachment[1], l.secondaryCamo,
                           l.secondaryReticle};
  const uint16_t kits[] = {l.primaryAttachKit, l.secondaryAttachKit, l.primaryFurnitureKit, l.secondaryFurnitureKit};
  const uint8_t gear[] = {l.lethal, l.tactical, l.wildcard[0], l.wildcard[1], l.wildcard[2], l.exoAttachment[0],
                          l.exoAttachment[1], l.perk[0], l.perk[1], l.perk[2], l.perk[3], l.perk[4], l.perk[5]};
  // Stops the build when a block's size (9, 8 or 13 bytes) no longer matches. A swapped order
  // would still compile, so keep that in step by hand.
  static_assert(sizeof(items) == sizeof(PartyMemberExtra::b) && sizeof(kits) == sizeof(PartyMemberExtra::c) &&
                sizeof(gear) == sizeof(PartyMemberExtra::d));
  out->a[0] = l.primary;
  out->a[1] = l.secondary;
  std::memcpy(out->b, items, sizeof(out->b));
  std::memcpy(out->c, kits, sizeof(out->c));
  std::memcpy(out->d, gear, sizeof(out->d));
  out->e = l.faction;
  return true;
}

const LUILibraryRow* LUI_GetLobbyLoadoutRows() { return kLoadoutRows; }
