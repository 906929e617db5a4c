// The MatchRules library: the custom rules of private and system-link matches, read and written
// by path, the fast files' rule sets, the player's saved rule sets and the class restrictions.
// Every row works on the active match-rules record.

#include <cstdio>
#include <cstring>

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "core/config/dvar.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_main.h"
#include "playerdata/ddl_files.h"
#include "playerdata/match_rules.h"
#include "playerdata/recipe_file.h"
#include "playerdata/player_data_sections.h"
#include "ui/lui/lui_engine_settings.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_player_data.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_lobby_commands.h"

namespace {

// Binds Lua functions to the match-rules, DDL and party layers through a name table that
// LUI_GetMatchRulesRows hands out. Rows that need the record fetch it anew on each call and handle
// a null one, so no pointer is kept between calls. The restriction tests and the path reads also
// require usingMatchRules to be set. A successful load from a fast file or slot, or a successful
// write by path, is followed by MatchRules_ApplyGametype; a failed one is not. A function's return
// value is the number of results it leaves for the script, so 0 reads as nil there.
constexpr uint32_t LUI_DVAR_PRIVATE_MATCH = 0x8DA26386;
constexpr char LUI_MATCH_RULES_DDL[] = "mp/recipes.ddl";
// The prefix takes four of the 29 characters, which leaves 25 for the gametype; snprintf cuts a
// longer one without a sign.
constexpr int LUI_RECIPE_NAME_SIZE = 30;       // "trz_%s": 29 characters
// The longest path is 11 characters of folder, 29 of recipe name and 7 of extension, 47 in all, so
// it fits with its terminator.
constexpr int LUI_RECIPE_FILE_NAME_SIZE = 64;  // "mp/recipes/%s.recipe": 63 characters

// False both without a record and with the rules switched off, so callers cannot tell the two
// apart.
bool InUse() {
  const MatchRulesData* rules = MatchRules_GetActiveData();
  return rules && rules->usingMatchRules;
}

// The buffer must hold LUI_RECIPE_NAME_SIZE bytes, since the size is not passed. Gametype "war"
// gives "trz_war". The callers test for a record first, so the empty name is only a fallback.
void RecipeName(char* out) {
  const MatchRulesData* rules = MatchRules_GetActiveData();
  snprintf(out, LUI_RECIPE_NAME_SIZE, "trz_%s", rules ? MatchRules_GetGametype(rules->data) : "");
}

int LoadMatchRulesDataDefault(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  UI_LoadDefaultMatchRulesForGametype();
  return 0;
}

// Asks only whether the raw file asset exists, for example "mp/recipes/trz_war.recipe"; nothing is
// loaded or parsed.
int HasTRZRecipeInFastFile(lua_State* L) {
  if (!MatchRules_GetActiveData()) {
    LUI_PushBool(L, false);
    return 1;
  }
  char recipe[LUI_RECIPE_NAME_SIZE];
  RecipeName(recipe);
  char file[LUI_RECIPE_FILE_NAME_SIZE];
  snprintf(file, sizeof(file), "mp/recipes/%s.recipe", recipe);
  LUI_PushBool(L, DB_XAssetExists(ASSET_TYPE_RAWFILE, file));
  return 1;
}

// Passes the bare recipe name, without folder or extension, and lets the match-rules module decide
// whether it can be loaded.
int HasTRZRecipeAvailable(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  if (!MatchRules_GetActiveData()) {
    LUI_PushBool(L, false);
    return 1;
  }
  char recipe[LUI_RECIPE_NAME_SIZE];
  RecipeName(recipe);
  LUI_PushBool(L, MatchRules_CanLoadFromFF(recipe));
  return 1;
}

int LoadTRZRecipe(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  MatchRulesData* rules = MatchRules_GetActiveData();
  if (!rules) return 0;
  char recipe[LUI_RECIPE_NAME_SIZE];
  RecipeName(recipe);
  // The gametype is applied only once the new rules are in the record. The script gets no result
  // on success or failure.
  if (MatchRules_LoadFromFF(rules->data, recipe)) MatchRules_ApplyGametype(rules->data);
  return 0;
}

int IsUsingMatchRulesData(lua_State* L) {
  LUI_PushBool(L, InUse());
  return 1;
}

int AreMatchRulesDefaultFromFF(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  const MatchRulesData* rules = MatchRules_GetActiveData();
  LUI_PushBool(L, rules && MatchRules_AreDefaultFromFF(rules->data));
  return 1;
}

int SetUsingMatchRulesData(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  LUI_CheckNumberArg(L, 1);
  // A number serves as the switch: 1 and above turn the rules on, 0 and negative values turn them
  // off.
  MatchRules_SetUsingMatchRules(LUI_ToIntArg(L, 1) >= 1);
  return 0;
}

// Takes two call shapes: three arguments, or four with a source inserted as the second. The source
// falls back to 7 in the short form.
int CustomClassIsRestricted(lua_State* L) {
  int source = 7;
  // Stack position of the name; the last number always follows it. The short form reads positions
  // 2 and 3, the long form 3 and 4.
  int name = 2;
  if (lua_gettop(L) == 4) {
    LUI_CheckNumberArg(L, 2);
    source = LUI_ToIntArg(L, 2);
    name = 3;
  } else {
    // Every count other than four lands here, so a call with two or five arguments is held to the
    // three-argument form.
    LUI_CheckArgCount(L, 3);
  }
  LUI_CheckNumberArg(L, 1);
  LUI_CheckStringArg(L, name);
  LUI_CheckNumberArg(L, name + 1);
  bool restricted = false;
  // With the rules off nothing is restricted, and the class check is not even made.
  if (InUse()) {
    restricted = !MatchRules_IsClassAllowed(LUI_ToIntArg(L, 1), LUI_ToStringArg(L, name), LUI_ToIntArg(L, name + 1),
                                            source);
  }
  LUI_PushBool(L, restricted);
  return 1;
}

// Shared body of the three name rows below. The predicate says what is allowed, so its answer is
// negated, and it is not called while the rules are off.
int NameRestricted(lua_State* L, bool (*allowed)(const char*)) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckStringArg(L, 1);
  LUI_PushBool(L, InUse() && !allowed(LUI_ToStringArg(L, 1)));
  return 1;
}
int AttachmentIsRestricted(lua_State* L) { return NameRestricted(L, MatchRules_IsAttachmentAllowed); }
int PerkIsRestricted(lua_State* L) { return NameRestricted(L, MatchRules_IsPerkAllowed); }
int WeaponIsRestricted(lua_State* L) { return NameRestricted(L, MatchRules_IsWeaponOrNoneAllowed); }

int AttachKitIsRestricted(lua_State* L) {
  // A wrong call gets no result here instead of raising an error as the name rows do. lua_type is
  // strict, so a number written as a string is refused too.
  if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TNUMBER) return 0;
  // Not negated: the rows' callers read it as "passes".
  LUI_PushBool(L, InUse() && MatchRules_IsKitAllowed(LUI_ToIntArg(L, 1)));
  return 1;
}

// Tests whether the arguments form a valid path by walking the DDL definition alone; the record's
// values are never read. Reaching a leaf gives true, and arguments beyond the leaf are ignored.
int CheckData(lua_State* L) {
  if (!InUse()) {
    LUI_PushBool(L, false);
    return 1;
  }
  const DDLDef* def = DDL_LoadRequiredFile(LUI_MATCH_RULES_DDL);
  DDLState state;
  LiveStorage_GetSectionRootState(def, &state, LUI_DDL_ROOT_DEFINITION);
  const int count = lua_gettop(L);
  // Each pass uses one argument to go one level down. If the leaf lies three levels deep and two
  // arguments came, the third pass finds index 3 above count 2 and raises.
  for (int index = 1; !DDL_StateIsLeaf(&state); index++) {
    // A path that ends before a leaf is the common error.
    if (index > count) LUI_RaiseEmptyError(L);
    const int type = lua_type(L, index);
    if (type != LUA_TNUMBER && type != LUA_TSTRING) LUI_RaiseEmptyError(L);
    bool moved;
    // The current state, not the argument's type, decides how the argument is read. An array index
    // is passed on unchanged, with no shift for Lua's counting from 1.
    if (DDL_StateIsArray(&state)) {
      moved = DDL_MoveToIndex(&state, &state, static_cast<int>(lua_tointeger(L, index)));
    } else {
      moved = DDL_MoveToName(&state, &state, lua_tostring(L, index));
    }
    // An unknown step is a normal answer of false, unlike a path that is too short, which raises.
    if (!moved) {
      LUI_PushBool(L, false);
      return 1;
    }
  }
  LUI_PushBool(L, true);
  return 1;
}

int GetData(lua_State* L) {
  MatchRulesData* rules = MatchRules_GetActiveData();
  if (!rules || !rules->usingMatchRules) return 0;
  const DDLDef* def = DDL_LoadRequiredFile(LUI_MATCH_RULES_DDL);
  DDLContext context;
  if (!DDL_OpenOrCreateBuffer(rules->data, MATCH_RULES_DATA_SIZE, def, &context)) return 0;
  // The whole Lua stack is the path, so nothing may be pushed before this call. Its return value
  // becomes the row's result count.
  return LUI_GetDDLValue(L, lua_gettop(L), def, &context, LUI_DDL_ROOT_DEFINITION);
}

int SetData(lua_State* L) {
  MatchRulesData* rules = MatchRules_GetActiveData();
  // Stricter than GetData: default data can be read but not written. A refused write returns
  // nothing, while an attempted one returns true or false.
  if (!rules || MatchRules_UsesDefaultData() || !rules->usingMatchRules) return 0;
  const DDLDef* def = DDL_LoadRequiredFile(LUI_MATCH_RULES_DDL);
  DDLContext context;
  if (!DDL_OpenOrCreateBuffer(rules->data, MATCH_RULES_DATA_SIZE, def, &context)) return 0;
  const bool written = LUI_SetDDLValue(L, lua_gettop(L), def, &context, LUI_DDL_ROOT_DEFINITION);
  // Runs after any successful write, not just one to the gametype, and must follow the write to
  // work on the new data.
  if (written) MatchRules_ApplyGametype(rules->data);
  LUI_PushBool(L, written);
  return 1;
}

int GetMetaData(lua_State* L) {
  LUI_CheckArgCount(L, 3);
  // Strict type tests: Lua's usual conversion between numbers and numeric strings does not apply
  // here.
  if (lua_type(L, 1) != LUA_TSTRING || lua_type(L, 2) != LUA_TNUMBER || lua_type(L, 3) != LUA_TSTRING) {
    LUI_RaiseEmptyError(L);
  }
  // Only the history kind selects the history source; any other slot name reads the saves.
  const int source = MatchRules_GetSlotKind(lua_tostring(L, 1)) == RECIPE_KIND_HISTORY ? MATCH_RULES_SOURCE_HISTORY
                                                                                      : MATCH_RULES_SOURCE_SAVE;
  const int field = MatchRules_GetMetaDataKind(lua_tostring(L, 3));
  MatchRulesData* rules = MatchRules_GetActiveData();
  MatchRulesMetaValue value;
  // The value is looked at only after this call succeeds, so the failure branch has to return
  // before the kind is tested.
  if (!rules || !MatchRules_GetSlotInfo(rules->data, CL_GetFirstActiveControllerIndex(), source, LUI_ToIntArg(L, 2),
                                        field, &value)) {
    lua_pushnil(L);
    return 1;
  }
  if (value.kind == MatchRulesMetaValue::NUMBER) {
    LUI_PushInt(L, value.number);
  } else if (value.kind == MatchRulesMetaValue::TEXT) {
    LUI_PushString(L, value.text);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int ClearMetaDataCache(lua_State*) {
  MatchRules_ClearSlotCache();
  return 0;
}

// Answers only for the host of a lobby party in a private match whose record has a rotation.
// Otherwise it returns nothing, which the script can tell from a plain false.
int IsUsingCustomMapRotation(lua_State* L) {
  const MatchRulesData* rules = MatchRules_GetActiveData();
  if (!Party_LobbyInPartyFlag() || !Party_LobbyHostingFlag() || !Dvar_GetBoolByHash(LUI_DVAR_PRIVATE_MATCH) ||
      !rules || !rules->rotation) {
    return 0;
  }
  LUI_PushBool(L, rules->usingCustomMapRotation != 0);
  return 1;
}

int SetUsingCustomMapRotation(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckBoolArg(L, 1);
  MatchRulesData* rules = MatchRules_GetActiveData();
  // Needs only a record, not the lobby conditions of the reader above, so a flag set here may not
  // be readable until those hold.
  if (rules) rules->usingCustomMapRotation = LUI_ToBoolArg(L, 1) ? 1 : 0;
  return 0;
}

// The slot of a save row, or -1 when the row must change nothing.
int SavedSlot(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  LUI_CheckNumberArg(L, 1);
  const int slot = LUI_ToIntArg(L, 1);
  // Valid slots run from 0 to MATCH_RULES_SAVED_SLOTS - 1; GetSavedModeMax gives the script the
  // same bound.
  if (slot < 0 || slot >= MATCH_RULES_SAVED_SLOTS) return -1;
  // Online, slots can be used only inside a lobby party; offline this test never refuses.
  if (Live_IsOnlineGame() && !Party_LobbyInPartyFlag()) return -1;
  return slot;
}

int LoadSaved(lua_State* L, int source) {
  // The slot is checked first, so a missing or non-numeric argument raises even when there is no
  // record.
  const int slot = SavedSlot(L);
  MatchRulesData* rules = MatchRules_GetActiveData();
  if (slot < 0 || !rules) return 0;
  if (MatchRules_LoadFromSlot(rules->data, CL_GetFirstActiveControllerIndex(), source, slot)) {
    MatchRules_ApplyGametype(rules->data);
  }
  return 0;
}
int LoadDataFromHistory(lua_State* L) { return LoadSaved(L, MATCH_RULES_SOURCE_HISTORY); }
int LoadDataFromPlayer(lua_State* L) { return LoadSaved(L, MATCH_RULES_SOURCE_SAVE); }

int SaveDataToPlayer(lua_State* L) {
  const int slot = SavedSlot(L);
  const MatchRulesData* rules = MatchRules_GetActiveData();
  if (slot < 0 || !rules) return 0;
  // The script sees nil when the save was refused beforehand, and a boolean when it was tried.
  LUI_PushBool(L, MatchRules_SaveRecipe(rules->data, CL_GetFirstActiveControllerIndex(), MATCH_RULES_SOURCE_SAVE, slot));
  return 1;
}

int SaveDataToHistory(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  const MatchRulesData* rules = MatchRules_GetActiveData();
  // The party condition of SavedSlot is repeated because this row takes no slot argument to check.
  if (!rules || (Live_IsOnlineGame() && !Party_LobbyInPartyFlag())) return 0;
  MatchRules_SaveToHistory(rules->data, CL_GetFirstActiveControllerIndex(), MATCH_RULES_SOURCE_HISTORY);
  return 0;
}

int GetSavedModeMax(lua_State* L) {
  LUI_PushInt(L, MATCH_RULES_SAVED_SLOTS);
  return 1;
}

int GetLocalizedMatchRulesName(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckStringArg(L, 1);
  LUI_PushString(L, MatchRules_GetRecipeDisplayName(nullptr, LUI_ToStringArg(L, 1), nullptr));
  return 1;
}

// The null pair ends the table, which carries no count, so new rows go before it. The two stub
// rows keep their names callable without doing anything.
const LUILibraryRow kMatchRulesRows[] = {
    {"SelectSaveDevice", LUI_Stub_NoResults},
    {"SaveMatchRulesDataDefault", LUI_Stub_NoResults},
    {"LoadMatchRulesDataDefault", LoadMatchRulesDataDefault},
    {"HasTRZRecipeInFastFile", HasTRZRecipeInFastFile},
    {"HasTRZRecipeAvailable", HasTRZRecipeAvailable},
    {"LoadTRZRecipe", LoadTRZRecipe},
    {"IsUsingMatchRulesData", IsUsingMatchRulesData},
    {"AreMatchRulesDefaultFromFF", AreMatchRulesDefaultFromFF},
    {"SetUsingMatchRulesData", SetUsingMatchRulesData},
    {"CustomClassIsRestricted", CustomClassIsRestricted},
    {"AttachmentIsRestricted", AttachmentIsRestricted},
    {"PerkIsRestricted", PerkIsRestricted},
    {"WeaponIsRestricted", WeaponIsRestricted},
    {"AttachKitIsRestricted", AttachKitIsRestricted},
    {"CheckData", CheckData},
    {"GetData", GetData},
    {"GetMetaData", GetMetaData},
    {"ClearMetaDataCache", ClearMetaDataCache},
    {"SetData", SetData},
    {"IsUsingCustomMapRotation", IsUsingCustomMapRotation},
    {"SetUsingCustomMapRotation", SetUsingCustomMapRotation},
    {"LoadDataFromHistory", LoadDataFromHistory},
    {"SaveDataToHistory", SaveDataToHistory},
    {"LoadDataFromPlayer", LoadDataFromPlayer},
    {"SaveDataToPlayer", SaveDataToPlayer},
    {"GetSavedModeMax", GetSavedModeMax},
    {"GetLocalizedMatchRulesName", GetLocalizedMatchRulesName},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetMatchRulesRows() { return kMatchRulesRows; }
