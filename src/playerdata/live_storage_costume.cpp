// The active costume as common data names it, and the console commands that change its parts.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "playerdata/costume_models.h"
#include "playerdata/costume_rules.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data_sections.h"

namespace {

constexpr int COSTUME_CONTROLLERS = 4;
// Each value is a slot in a costume record, so reordering them changes what callers read: gender
// 0, shirt 1, head 2, gloves 3.
enum CostumePart { COSTUME_GENDER, COSTUME_SHIRT, COSTUME_HEAD, COSTUME_GLOVES };

struct CostumeGlobals {
  uint32_t active[COSTUME_CONTROLLERS][COSTUME_ID_COUNT];
  CmdFunction commands[3];
};
CostumeGlobals s_costume;

// The member at the path below common data's root, when it is a leaf of that type.
bool Member(const DDLContext* common, std::initializer_list<const char*> names, int index, uint32_t type,
            DDLState* state) {
  LiveStorage_GetSectionRootState(common->def, state, PLAYERDATA_SECTION_COMMON);
  for (const char* name : names) {
    if (!DDL_StateMoveToName(state, state, name)) return false;
    // The element step applies only after "costumes". With index 2, costumes/shirt resolves to
    // costumes[2].shirt, while globalCostume/head ignores the index; a negative index skips the
    // step.
    if (index >= 0 && !strcmp(name, "costumes") && !DDL_StateMoveToIndex(state, state, index)) return false;
  }
  // The type must match exactly, because the callers pick the typed getter or setter from it.
  return DDL_StateIsLeaf(state) && static_cast<uint32_t>(DDL_GetMemberType(state)) == type;
}

// Rebuilds one controller's record from its stored common data. The record is cleared first, so
// every early return leaves all zeros instead of the previous costume. The caller must have
// checked the controller's range.
void Refresh(int controller) {
  uint32_t* record = s_costume.active[controller];
  memset(record, 0, sizeof(s_costume.active[controller]));
  DDLContext common;
  if (!LiveStorage_GetPlayerDataRoot(&common, controller, PLAYERDATA_SECTION_COMMON)) return;
  DDLState state;
  if (!Member(&common, {"activeCostume"}, -1, DDL_BYTE_TYPE, &state)) return;
  const int index = DDL_GetByte(&state, &common);
  const struct {
    CostumePart part;
    const char* group;
    const char* member;
  } kParts[] = {{COSTUME_GENDER, "globalCostume", "gender"},
                {COSTUME_HEAD, "globalCostume", "head"},
                {COSTUME_SHIRT, "costumes", "shirt"},
                {COSTUME_GLOVES, "costumes", "gloves"}};
  // The parts gather here first, so a part that can't be read leaves the record empty rather than
  // half filled.
  uint32_t read[COSTUME_ID_COUNT] = {};
  for (const auto& p : kParts) {
    if (!Member(&common, {p.group, p.member}, index, DDL_INT_TYPE, &state)) return;
    read[p.part] = static_cast<uint32_t>(DDL_GetInt(&state, &common));
  }
  memcpy(record, read, sizeof(read));
  Customization_ValidateCostume(record);
}

// Each write that lands marks the stats changed; a missing member or another type stops quietly.
bool SetCommonInt(int controller, std::initializer_list<const char*> names, int index, uint32_t type, int value) {
  DDLContext common;
  DDLState state;
  if (!LiveStorage_GetPlayerDataRoot(&common, controller, PLAYERDATA_SECTION_COMMON) ||
      !Member(&common, names, index, type, &state)) {
    return false;
  }
  return type == DDL_BYTE_TYPE ? DDL_SetByte(&state, &common, static_cast<uint8_t>(value))
                               : DDL_SetInt(&state, &common, value);
}

int CommandController() { return Cmd_ControllerIndex() < 0 ? 0 : Cmd_ControllerIndex(); }
int CommandClient() { return Cmd_LocalClientNum() < 0 ? 0 : Cmd_LocalClientNum(); }

// Zeroes the shirt and gloves of the costume whose index is the first argument; without an
// argument nothing is written. The connection check comes before any change.
void Cmd_ResetCostume() {
  LiveStorage_ErrorIfConnected(CommandClient(), "LiveStorage_ResetCostumeCmd");
  if (Cmd_Argc() < 2) return;
  const int controller = CommandController();
  const int index = atoi(Cmd_GetArg(1));
  // Both writes run before the results are combined; inside one || the gloves would be skipped
  // whenever the shirt write succeeded.
  const bool shirt = SetCommonInt(controller, {"costumes", "shirt"}, index, DDL_INT_TYPE, 0);
  const bool gloves = SetCommonInt(controller, {"costumes", "gloves"}, index, DDL_INT_TYPE, 0);
  if (shirt || gloves) LiveStorage_MarkStatsChanged(controller);
}

void Cmd_ResetGlobalCostume() {
  LiveStorage_ErrorIfConnected(CommandClient(), "LiveStorage_ResetGlobalCostumeCmd");
  const int controller = CommandController();
  // globalCostume has no elements to choose from, so no index is given.
  const bool gender = SetCommonInt(controller, {"globalCostume", "gender"}, -1, DDL_INT_TYPE, 0);
  const bool head = SetCommonInt(controller, {"globalCostume", "head"}, -1, DDL_INT_TYPE, 0);
  if (gender || head) LiveStorage_MarkStatsChanged(controller);
}

// Stores only the index. The cached record stays as it was until LiveStorage_GetActiveCostume runs
// Refresh again.
void Cmd_SetActiveCostume() {
  LiveStorage_ErrorIfConnected(CommandClient(), "LiveStorage_SetActiveCostumeCmd");
  if (Cmd_Argc() < 2) return;
  const int controller = CommandController();
  if (SetCommonInt(controller, {"activeCostume"}, -1, DDL_BYTE_TYPE, atoi(Cmd_GetArg(1)))) {
    LiveStorage_MarkStatsChanged(controller);
  }
}

}  // namespace

void LiveStorage_RegisterCostumeCommands() {
  Cmd_AddCommand("resetcostume", Cmd_ResetCostume, &s_costume.commands[0]);
  Cmd_AddCommand("resetglobalcostume", Cmd_ResetGlobalCostume, &s_costume.commands[1]);
  Cmd_AddCommand("setactivecostume", Cmd_SetActiveCostume, &s_costume.commands[2]);
}

// Rereads the stored data on each call with a valid controller, so changes by the commands show up
// at once. The buffer needs room for COSTUME_ID_COUNT values; an out-of-range controller fills it
// with zeros.
void LiveStorage_GetActiveCostume(int controller, uint32_t* costume) {
  if (controller < 0 || controller >= COSTUME_CONTROLLERS) {
    memset(costume, 0, sizeof(uint32_t) * COSTUME_ID_COUNT);
    return;
  }
  Refresh(controller);
  memcpy(costume, s_costume.active[controller], sizeof(s_costume.active[controller]));
}

void LiveStorage_InitActiveCostume() { Customization_GetDefaultCostume(s_costume.active[0]); }
