/*
 * Lets scripts reach DDL data by naming a path in their arguments. A row function checks its
 * leading arguments and opens a DDLContext over the data. LUI_GetDDLValue or LUI_SetDDLValue then
 * has Walk move a DDLState from the chosen root to a leaf, one Step per argument, and PushLeaf or
 * WriteLeaf converts between the leaf's type and Lua's. Path mistakes raise a Lua error, while
 * data that cannot be opened gives no result, or false from SetPlayerData.
 */
#include "ui/lui/lui_player_data.h"

#include "client/cl_controller.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/text/ddl_buffer.h"
#include "playerdata/ddl_files.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data_sections.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"

namespace {

// One path argument moves the cursor a level down; a move the DDL runtime refuses (and
// reports) leaves it where it was, so the next argument applies at the same place.
void Step(lua_State* L, int index, DDLState* state) {
  const int type = lua_type(L, index);
  // An array still waiting for its index takes a number as position; anywhere else a number is
  // used as a name, so 3 looks up "3".
  if (DDL_StateIsUnindexedArray(state)) {
    if (type != LUA_TNUMBER) LUI_CheckNumberArg(L, index);
    DDL_StateMoveToIndex(state, state, LUI_ToIntArg(L, index));
    return;
  }
  // A text names the member or enum value; a number stands as its text.
  const char* name = type == LUA_TSTRING ? lua_tostring(L, index) : nullptr;
  if (type == LUA_TNUMBER) name = LUI_ToStringArg(L, index);
  // Reached by nil, booleans, tables and other types that have no text here.
  if (!name) LUI_RaiseEmptyError(L);
  DDL_StateMoveToName(state, state, name);
}

// Walks the arguments first..last (absolute indices); each must be used and the cursor must
// end on a leaf.
void Walk(lua_State* L, int first, int last, const DDLDef* ddlDef, int rootSelector, DDLState* state) {
  // The cursor starts at the root of the section or definition and holds no data itself; the
  // context is needed only once the leaf is read or written.
  LiveStorage_GetSectionRootState(ddlDef, state, rootSelector);
  int index = first;
  while (!DDL_StateIsLeaf(state)) {
    // A refused move uses up its argument without going deeper, so a misspelt name usually ends
    // here, with the path run out before a leaf.
    if (index > last) LUI_RaiseEmptyError(L);
    Step(L, index++, state);
  }
  // Catches arguments left over after the leaf. With first 3 and last 5, three steps leave index
  // at 6, which passes; a leaf reached after two steps leaves 5 and raises.
  if (index != last + 1) LUI_RaiseEmptyError(L);
}

// One-bit integers serve as booleans. PushLeaf and WriteLeaf both ask this before looking at the
// type, so a value read as a boolean is also written as one.
bool IsOneBitInteger(const DDLState* state) {
  const int type = DDL_GetMemberType(state);
  return (type == static_cast<int>(DDL_UINT_TYPE) || type == static_cast<int>(DDL_INT_TYPE)) &&
         DDL_StateGetBitSize(state) == 1;
}

int PushLeaf(lua_State* L, const DDLState* state, const DDLContext* context) {
  if (IsOneBitInteger(state)) {
    LUI_PushBool(L, DDL_GetBool(state, context));
    return 1;
  }
  switch (DDL_GetMemberType(state)) {
    case DDL_BYTE_TYPE:
      LUI_PushInt(L, DDL_GetByte(state, context));
      return 1;
    case DDL_SHORT_TYPE:
      // Shorts are read as unsigned: stored bits 0xFFFF give 65535, not -1. WriteLeaf's cast to 16
      // bits turns 65535 back into the same bits.
      LUI_PushInt(L, static_cast<uint16_t>(DDL_GetShort(state, context)));
      return 1;
    case DDL_UINT_TYPE:
      LUI_PushUnsigned(L, DDL_GetUInt(state, context));
      return 1;
    case DDL_INT_TYPE:
      LUI_PushInt(L, DDL_GetInt(state, context));
      return 1;
    case DDL_FLOAT_TYPE:
      LUI_PushFloat(L, DDL_GetFloat(state, context));
      return 1;
    case DDL_ENUM_TYPE: {
      const char* name = DDL_GetEnumName(state, context);
      // An empty enum name is passed on as null, the same as no name at all.
      LUI_PushString(L, name && name[0] ? name : nullptr);
      return 1;
    }
    case DDL_STRING_TYPE:
      LUI_PushString(L, DDL_GetString(state, context));
      return 1;
    default:
      return LUI_RaiseEmptyError(L);
  }
}

bool WriteLeaf(lua_State* L, int index, const DDLState* state, DDLContext* context) {
  if (IsOneBitInteger(state)) {
    LUI_CheckBoolArg(L, index);
    return DDL_SetBool(state, context, LUI_ToBoolArg(L, index));
  }
  const int type = DDL_GetMemberType(state);
  if (type == static_cast<int>(DDL_ENUM_TYPE) || type == static_cast<int>(DDL_STRING_TYPE)) {
    LUI_CheckStringArg(L, index);
    const char* text = LUI_ToStringArg(L, index);
    return type == static_cast<int>(DDL_ENUM_TYPE) ? DDL_SetEnum(state, context, text)
                                                   : DDL_SetString(state, context, text);
  }
  // Types that cannot be written are turned away before the value is looked at, so they raise the
  // empty error whatever the argument is.
  switch (type) {
    case DDL_BYTE_TYPE:
    case DDL_SHORT_TYPE:
    case DDL_UINT_TYPE:
    case DDL_INT_TYPE:
    case DDL_FLOAT_TYPE:
      break;
    default:
      return LUI_RaiseEmptyError(L);
  }
  LUI_CheckNumberArg(L, index);
  const int32_t i = LUI_ToIntArg(L, index);
  switch (type) {
    case DDL_BYTE_TYPE:
      // Numbers are cut to the member's width, not clamped: 300 is stored as 44.
      return DDL_SetByte(state, context, static_cast<uint8_t>(i));
    case DDL_SHORT_TYPE:
      return DDL_SetShort(state, context, static_cast<int16_t>(i));
    case DDL_UINT_TYPE:
      return DDL_SetUInt(state, context, static_cast<uint32_t>(i));
    case DDL_INT_TYPE:
      return DDL_SetInt(state, context, i);
    default:
      // Only floats are left here, as the switch above let five types through. The argument is
      // read again because i has lost its fraction.
      return DDL_SetFloat(state, context, LUI_ToFloatArg(L, index));
  }
}

// The controller argument: -1 stands for the UI's current client and its controller.
void ControllerArg(lua_State* L, int* localClient, int* controller) {
  *controller = LUI_CheckedIntArg(L, 1);
  // Both outputs are filled on either branch, so callers can use the pair without knowing which
  // form the script passed.
  if (*controller == -1) {
    LUI_GetClientAndController(localClient, controller);
  } else {
    *localClient = CL_GetLocalClientForController(*controller);
  }
}

// Controller and section (0-5) arguments, checked, then at least minPath further arguments.
int SectionArgs(lua_State* L, int minPath, int* localClient, int* controller) {
  // The count comes first so that the reads below find their arguments: GetPlayerData needs at
  // least 3, SetPlayerData at least 4, as it also takes the value.
  LUI_CheckArgCountAtLeast(L, 2 + minPath);
  const int section = LUI_CheckedIntArg(L, 2);
  if (section < 0 || section >= PLAYERDATA_SECTION_COUNT) LUI_RaiseEmptyError(L);
  ControllerArg(L, localClient, controller);
  return section;
}

int GetPlayerData(lua_State* L) {
  int localClient = 0, controller = 0;
  const int section = SectionArgs(L, 1, &localClient, &controller);
  DDLContext context;
  if (!LiveStorage_GetPlayerDataRoot(&context, controller, section)) return 0;
  // Everything after controller and section is the path: 5 arguments give a count of 3, so the
  // walk starts at index 3.
  return LUI_GetDDLValue(L, lua_gettop(L) - 2, context.def, &context, section);
}

int SetPlayerData(lua_State* L) {
  int localClient = 0, controller = 0;
  const int section = SectionArgs(L, 2, &localClient, &controller);
  LiveStorage_ErrorIfConnected(localClient, "LUI_SetPlayerData");
  DDLContext context;
  bool written = false;
  if (LiveStorage_GetPlayerDataRoot(&context, controller, section)) {
    // The count includes the value on top of the stack. False means the data could not be opened
    // or the setter refused; a bad path raises instead.
    written = LUI_SetDDLValue(L, lua_gettop(L) - 2, context.def, &context, section);
    // Only a write that the setter took marks the stats as changed.
    if (written) LiveStorage_MarkStatsChanged(controller);
  }
  LUI_PushBool(L, written);
  return 1;
}

int CheckPlayerData(lua_State* L) {
  int localClient = 0, controller = 0;
  const int section = SectionArgs(L, 1, &localClient, &controller);
  DDLState state;
  LiveStorage_GetSectionRootState(LiveStorage_GetSectionDef(section), &state, section);
  // Only the names are checked: no data is bound.
  for (int index = 3; index <= lua_gettop(L) && !DDL_StateIsLeaf(&state); index++) {
    if (DDL_StateIsUnindexedArray(&state)) {
      DDL_StateMoveToIndex(&state, &state, LUI_ToIntArg(L, index));
      continue;
    }
    if (lua_type(L, index) != LUA_TSTRING) LUI_RaiseEmptyError(L);
    DDL_StateMoveToName(&state, &state, lua_tostring(L, index));
  }
  LUI_PushBool(L, true);
  return 1;
}

int GetClientMatchData(lua_State* L) {
  // With no definition named there is no match data to interpret, and the script gets no result.
  if (!g_clMatchData.ddlName[0]) return 0;
  const DDLDef* ddlDef = DDL_LoadRequiredFile(g_clMatchData.ddlName);
  DDLContext context;
  if (!DDL_OpenOrCreateBuffer(g_clMatchData.data, CL_MATCH_DATA_SIZE, ddlDef, &context)) return 0;
  // This row has no leading arguments, so the whole stack is the path; a call without arguments
  // raises unless the root is itself a leaf.
  return LUI_GetDDLValue(L, lua_gettop(L), ddlDef, &context, LUI_DDL_ROOT_DEFINITION);
}

int DoWeHaveStats(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  int localClient = 0, controller = 0;
  ControllerArg(L, &localClient, &controller);
  LUI_PushBool(L, LiveStorage_AreStatsValid(controller));
  return 1;
}

int GetPlayerDataMPXP(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  int localClient = 0, controller = 0;
  ControllerArg(L, &localClient, &controller);
  DDLContext context;
  // The experience is read from the ranked section whichever section a script has been working
  // with.
  if (!LiveStorage_GetPlayerDataRoot(&context, controller, PLAYERDATA_SECTION_RANKED)) return 0;
  LUI_PushInt(L, LiveStorage_ReadExperience(&context));
  return 1;
}

// The row of nulls ends the table; the getter returns a bare pointer without a count.
const LUILibraryRow kPlayerDataRows[] = {
    {"GetPlayerData", GetPlayerData},
    {"SetPlayerData", SetPlayerData},
    {"CheckPlayerData", CheckPlayerData},
    {"GetClientMatchData", GetClientMatchData},
    {"DoWeHaveStats", DoWeHaveStats},
    {"GetPlayerDataMPXP", GetPlayerDataMPXP},
    {nullptr, nullptr},
};

}  // namespace

int LUI_GetDDLValue(lua_State* L, int count, const DDLDef* ddlDef, const DDLContext* context, int rootSelector) {
  const int top = lua_gettop(L);
  DDLState state;
  // The path is the top count values, so callers may keep other arguments below it: top 5 and
  // count 3 cover indices 3 to 5.
  Walk(L, top - count + 1, top, ddlDef, rootSelector, &state);
  return PushLeaf(L, &state, context);
}

bool LUI_SetDDLValue(lua_State* L, int count, const DDLDef* ddlDef, DDLContext* context, int rootSelector) {
  const int top = lua_gettop(L);
  DDLState state;
  // The walk stops one short of the top, which holds the value: top 6 and count 4 give a path of 3
  // to 5 and a value at 6.
  Walk(L, top - count + 1, top - 1, ddlDef, rootSelector, &state);
  return WriteLeaf(L, top, &state, context);
}

const LUILibraryRow* LUI_GetEnginePlayerDataRows() { return kPlayerDataRows; }
