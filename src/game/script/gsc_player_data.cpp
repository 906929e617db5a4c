#include "game/script/gsc_player_data.h"

#include <cstring>

#include "ai/sv_agent_query.h"
#include "core/text/ddl_buffer.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/script/gsc_builtins.h"
#include "playerdata/player_data_sections.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/sv_gamestate.h"
#include "server/sv_main.h"

namespace {

constexpr const char* GSC_CAC_MEMBERS[2] = {"customClasses", "privateMatchCustomClasses"};

bool GScr_Refuse() {
  Scr_Error();
  return false;
}

// One step: an int for a plain array not yet indexed, a canonical string otherwise.
bool GScr_MoveOneStep(DDLState* state, uint32_t arg) {
  if (DDL_StateIsUnindexedArray(state)) {
    const int32_t index = Scr_GetInt(arg);
    return DDL_StateMoveToIndex(state, state, index);
  }
  const char* name = SL_ConvertToString(Scr_GetConstString(arg));
  if (!name || !name[0]) return false;
  return DDL_StateMoveToNameHash(state, state, DDL_HashName(name));
}

void GScr_PushLeaf(const DDLState* state, const DDLContext* context) {
  if (DDL_IsBoolMember(state)) {
    Scr_AddBool(DDL_GetBool(state, context) ? 1 : 0);
    return;
  }
  switch (DDL_GetMemberType(state)) {
    case DDL_BYTE_TYPE: Scr_AddInt(DDL_GetByte(state, context)); break;
    case DDL_SHORT_TYPE: Scr_AddInt(static_cast<uint16_t>(DDL_GetShort(state, context))); break;
    case DDL_UINT_TYPE: Scr_AddInt(static_cast<int32_t>(DDL_GetUInt(state, context))); break;
    case DDL_INT_TYPE: Scr_AddInt(DDL_GetInt(state, context)); break;
    case DDL_FLOAT_TYPE: Scr_AddFloat(DDL_GetFloat(state, context)); break;
    case DDL_ENUM_TYPE: Scr_AddString(DDL_GetEnumName(state, context)); break;
    default: Scr_AddString(DDL_GetString(state, context)); break;
  }
}

bool GScr_WriteLeaf(const DDLState* state, DDLContext* context, uint32_t arg) {
  if (DDL_IsBoolMember(state)) return DDL_SetBool(state, context, Scr_GetInt(arg) != 0);
  switch (DDL_GetMemberType(state)) {
    case DDL_BYTE_TYPE: return DDL_SetByte(state, context, static_cast<uint8_t>(Scr_GetInt(arg)));
    case DDL_SHORT_TYPE: return DDL_SetShort(state, context, static_cast<int16_t>(Scr_GetInt(arg)));
    case DDL_UINT_TYPE: return DDL_SetUInt(state, context, static_cast<uint32_t>(Scr_GetInt(arg)));
    case DDL_INT_TYPE: return DDL_SetInt(state, context, Scr_GetInt(arg));
    case DDL_FLOAT_TYPE: return DDL_SetFloat(state, context, Scr_GetFloat(arg));
    case DDL_ENUM_TYPE: return DDL_SetEnum(state, context, Scr_GetString(arg));
    case DDL_STRING_TYPE: return DDL_SetString(state, context, Scr_GetString(arg));
    default: return DDL_SetFromString(state, context, Scr_GetString(arg));
  }
}

// Bytes b / 8 through (b + n) / 8 of the member, both inclusive, shifted into the combined data.
void GScr_MarkChangedBytes(const DDLDef* ddlDef, const DDLState* state, int maskClient, int section) {
  if (maskClient < 0) return;
  const uint32_t b = state->offset + (ddlDef ? ddlDef->headerBitSize : 0);
  const uint32_t n = static_cast<uint32_t>(DDL_StateGetBitSize(state));
  const int first = static_cast<int>(b / 8), last = static_cast<int>((b + n) / 8);
  SV_MarkStatsChanged(maskClient, first + LiveStorage_GetSectionOffset(section) + 4, last - first + 1);
}

// The section named by argument 0; false (after the script error) when none matches.
bool GScr_GetSectionArg(uint32_t arg, int* section) {
  const char* name = SL_ConvertToString(Scr_GetConstString(arg));
  *section = LiveStorage_GetSectionForNameHash(LiveStorage_HashSectionNameX31(name ? name : ""));
  return *section != PLAYERDATA_SECTION_INVALID || GScr_Refuse();
}

// The self's server-side copy of the section.
bool GScr_GetClientCopy(uint32_t entref, int section, DDLContext* context, int* clientNum) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return false;
  *clientNum = ent->s.clientNum;
  return SV_GetClientPlayerDataContext(*clientNum, section, context) || GScr_Refuse();
}

// The custom-class member of the section as the start of a walk; false without an error when it
// cannot be entered.
bool GScr_EnterCacMember(const DDLContext* context, int section, int member, DDLState* out) {
  DDLState root;
  LiveStorage_GetSectionRootState(context->def, &root, section);
  return DDL_StateMoveToNameHash(&root, out, DDL_HashName(GSC_CAC_MEMBERS[member]));
}

}  // namespace

bool GScr_MoveToDDLPath(const DDLState* start, DDLState* out, uint32_t first, uint32_t* next) {
  DDLState state = *start;
  uint32_t a = first;
  while (!DDL_StateIsLeaf(&state)) {
    if (a >= Scr_GetNumParam() || !GScr_MoveOneStep(&state, a)) return GScr_Refuse();
    a++;
  }
  *out = state;
  *next = a;
  return true;
}

void GScr_GetDDLValueByPath(const DDLDef*, const DDLContext* context, const DDLState* start, const char*, int,
                            uint32_t first) {
  DDLState leaf;
  uint32_t next;
  if (!GScr_MoveToDDLPath(start, &leaf, first, &next)) return;
  if (next != Scr_GetNumParam()) {
    Scr_Error();
    return;
  }
  GScr_PushLeaf(&leaf, context);
}

void GScr_SetDDLValueByPath(const DDLDef* ddlDef, DDLContext* context, const DDLState* start, int maskClient,
                            const char*, int section, uint32_t first) {
  DDLState leaf;
  uint32_t next;
  if (!GScr_MoveToDDLPath(start, &leaf, first, &next)) return;
  if (next + 1 != Scr_GetNumParam()) {
    Scr_Error();
    return;
  }
  // A value the runtime refuses still marks the member's bytes, as a written one does.
  const bool written = GScr_WriteLeaf(&leaf, context, next);
  GScr_MarkChangedBytes(ddlDef ? ddlDef : context->def, &leaf, maskClient, section);
  if (!written) Scr_Error();
}

void GScr_GetDDLValueFromRoot(const DDLDef* ddlDef, const DDLContext* context, const char* label, int section,
                              uint32_t first) {
  DDLState root;
  LiveStorage_GetSectionRootState(ddlDef ? ddlDef : context->def, &root, section);
  GScr_GetDDLValueByPath(ddlDef, context, &root, label, section, first);
}

void GScr_SetDDLValueFromRoot(const DDLDef* ddlDef, DDLContext* context, int maskClient, const char* label,
                              int section, uint32_t first) {
  DDLState root;
  LiveStorage_GetSectionRootState(ddlDef ? ddlDef : context->def, &root, section);
  GScr_SetDDLValueByPath(ddlDef, context, &root, maskClient, label, section, first);
}

namespace {

// A bot or agent has no stored data: its calling card and emblem patch come from its session
// (the player card's background and patch). True when one was pushed.
bool GScr_PushBotCardIndex(uint32_t entref) {
  if (Scr_GetNumParam() < 2 || Scr_GetType(1) != VAR_STRING) return false;
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent || !ent->client || !SV_IsBotOrAgent(ent)) return false;
  const char* step = Scr_GetString(1);
  if (strcmp(step, "callingCardIndex") == 0) {
    Scr_AddInt(ent->client->cs.csMember92);
  } else if (strcmp(step, "emblemPatchIndex") == 0) {
    Scr_AddInt(ent->client->cs.csMember91);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void GScr_GetPlayerData(uint32_t entref, uint32_t) {
  int section, clientNum;
  DDLContext context;
  if (!GScr_GetSectionArg(0, &section)) return;
  if (GScr_PushBotCardIndex(entref)) return;
  if (!GScr_GetClientCopy(entref, section, &context, &clientNum)) return;
  GScr_GetDDLValueFromRoot(nullptr, &context, "GetPlayerData", section, 1);
}

void GScr_SetPlayerData(uint32_t entref, uint32_t) {
  int section, clientNum;
  DDLContext context;
  if (!GScr_GetSectionArg(0, &section) || !GScr_GetClientCopy(entref, section, &context, &clientNum)) return;
  GScr_SetDDLValueFromRoot(nullptr, &context, clientNum, "SetPlayerData", section, 1);
}

namespace {

// The self's copy of the custom-class section of this game and the walk's start at its member;
// false (quietly when the member cannot be entered) otherwise.
struct CacCopy {
  int section;
  int clientNum;
  DDLContext context;
  DDLState start;
};
bool GScr_GetCacCopy(uint32_t entref, int section, CacCopy* out) {
  out->section = section;
  return GScr_GetClientCopy(entref, section, &out->context, &out->clientNum) &&
         GScr_EnterCacMember(&out->context, section, section, &out->start);
}

}  // namespace

void GScr_GetCacPlayerData(uint32_t entref, uint32_t) {
  CacCopy c;
  if (!GScr_GetCacCopy(entref, LiveStorage_GetCacSection(), &c)) return;
  GScr_GetDDLValueByPath(nullptr, &c.context, &c.start, "GetCacPlayerData", c.section, 0);
}

void GScr_SetCacPlayerData(uint32_t entref, uint32_t) {
  CacCopy c;
  if (!GScr_GetCacCopy(entref, LiveStorage_GetCacSection(), &c)) return;
  GScr_SetDDLValueByPath(nullptr, &c.context, &c.start, c.clientNum, "SetCacPlayerData", c.section, 0);
}

namespace {

// "customClasses" selects section 0, "privateMatchCustomClasses" section 1; -1 after the error.
int GScr_GetCacMemberArg(uint32_t arg) {
  const uint32_t hash = LiveStorage_HashSectionName(Scr_GetString(arg));
  for (int i = 0; i < 2; i++) {
    if (hash == LiveStorage_HashSectionName(GSC_CAC_MEMBERS[i])) return i;
  }
  Scr_Error();
  return -1;
}

}  // namespace

void GScr_GetCacPlayerDataForSection(uint32_t entref, uint32_t) {
  if (Scr_GetNumParam() < 2) {
    Scr_Error();
    return;
  }
  const int section = GScr_GetCacMemberArg(0);
  CacCopy c;
  if (section < 0 || !GScr_GetCacCopy(entref, section, &c)) return;
  GScr_GetDDLValueByPath(nullptr, &c.context, &c.start, "GetCacPlayerDataForSection", section, 1);
}

namespace {

// Only while this machine runs the server, with at least 3 arguments: the controller's local
// copy of the section that the chooser reads from argument 1; false after the script error, or
// without one when the chooser refused quietly.
bool GScr_GetControllerCopy(bool (*choose)(uint32_t, int*), int* section, DDLContext* context) {
  if (!SV_IsLocalServerRunning() || Scr_GetNumParam() < 3) return GScr_Refuse();
  const int controller = Scr_GetInt(0);
  if (!choose(1, section)) return false;
  return LiveStorage_GetPlayerDataRoot(context, controller, *section) || GScr_Refuse();
}

bool GScr_ChooseCacMember(uint32_t arg, int* section) {
  *section = GScr_GetCacMemberArg(arg);
  return *section >= 0;
}

}  // namespace

void GScr_GetCaCPlayerDataForGroupVL() {
  int section;
  DDLContext context;
  DDLState start;
  if (!GScr_GetControllerCopy(&GScr_ChooseCacMember, &section, &context)) return;
  if (!GScr_EnterCacMember(&context, section, section, &start)) return;
  GScr_GetDDLValueByPath(nullptr, &context, &start, "GetCaCPlayerDataForGroupVL", section, 2);
}

void GScr_GetPlayerDataForGroupVL() {
  int section;
  DDLContext context;
  if (!GScr_GetControllerCopy(&GScr_GetSectionArg, &section, &context)) return;
  GScr_GetDDLValueFromRoot(nullptr, &context, "GetPlayerDataForGroupVL", section, 2);
}
