// The Engine library's progression rows: challenge state and progress, the ranked promotion
// slots, the new-item breadcrumbs, the in-game message word and the answers to the warning about
// player data of a wrong version.

#include <cstdint>

extern "C" {
#include <lua.h>
}

#include "core/config/dvar.h"
#include "core/text/com_helpers.h"
#include "core/text/ddl_buffer.h"
#include "playerdata/breadcrumbs.h"
#include "playerdata/live_storage_items.h"
#include "playerdata/live_storage_progress.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data_sections.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_engine_media.h"
#include "ui/lui/lui_engine_settings.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"

namespace {

// Slots run from 0 to 7, each one a bit in the two stat words that GetRankedPromotionSlot reads.
constexpr int LUI_PROMOTION_SLOTS = 8;
// Two 32-bit variables together hold the 64 reward bits: bits 0 to 31 are in the low one, 32 to 63
// in the high one.
constexpr uint32_t LUI_DVAR_CSD_REWARDS_LOW = 0xDE8D18AC;
constexpr uint32_t LUI_DVAR_CSD_REWARDS_HIGH = 0x3F10B047;
constexpr int LUI_CSD_REWARD_BITS = 64;

// The state flags start at bit 24, above the highest message field (mask 0xF0000), so changing
// them leaves the messages in the word alone.
constexpr int32_t LUI_MESSAGES_UNREAD = 0x1000000;
constexpr int32_t LUI_MESSAGES_SEEN = 0x2000000;
// The unread flag is one of the bits cleared here, so a second SetGavelMessagesSeen finds nothing
// to do and returns early.
constexpr int32_t LUI_MESSAGES_CLEARED_ON_READ = 0x1000000 | 0x4000000 | 0x8000000;
// The word's message section: the ranked data, as the challenges.
constexpr int LUI_MESSAGE_SECTION = PLAYERDATA_SECTION_RANKED;

// A message applies when the word's bits under the mask equal the value. Rows with the same mask
// are alternatives in one four-bit field, so a field yields at most one name. No value is 0, so an
// empty field yields none.
struct GavelMessage {
  const char* name;
  int32_t value;
  int32_t mask;
};
// The script gets the names in the order of these rows, not by bit position: the 0xF0000 rows come
// before the 0xF000 ones.
constexpr GavelMessage kGavelMessages[] = {
    {"SR_StatReset", 0x1, 0xF},
    {"SR_StatRevert", 0x2, 0xF},
    {"SR_StatResetRequestReset", 0x3, 0xF},
    {"SR_StatResetRequestRevert", 0x4, 0xF},
    {"SR_StatResetRequestUncom", 0x5, 0xF},
    {"SR_StatResetRequestDenied", 0x6, 0xF},
    {"IV_LootIncidentApproved", 0x10, 0xF0},
    {"IV_LootIncidentDenied", 0x20, 0xF0},
    {"IV_ItemsRemoved", 0x30, 0xF0},
    {"IV_InventoryReset", 0x40, 0xF0},
    {"EM_EmblemWarning", 0x100, 0xF00},
    {"EM_EmblemSecondOffense", 0x200, 0xF00},
    {"EM_EmblemVeryOffensive", 0x300, 0xF00},
    {"EM_CommunityModReset", 0x400, 0xF00},
    {"EM_CommunityModBan", 0x500, 0xF00},
    {"GL_GlitchingFirstOffense", 0x10000, 0xF0000},
    {"GL_GlitchingSecondOffense", 0x20000, 0xF0000},
    {"GL_GlitchingExtremeOffense", 0x30000, 0xF0000},
    {"BM_BoostingWarning", 0x1000, 0xF000},
    {"BM_BoostingLight", 0x2000, 0xF000},
    {"BM_BoostingHeavy", 0x3000, 0xF000},
    {"BM_ReverseBoostingFirstOffense", 0x4000, 0xF000},
    {"BM_ReverseBoostingSecondOffense", 0x5000, 0xF000},
    {"BM_ReverseBoostingThirdOffense", 0x6000, 0xF000},
};

// A controller and a number after it, both checked, as the breadcrumb and challenge rows take them.
int ControllerAndIndex(lua_State* L, int* index) {
  // Only the count and the types are checked here; a row with a limited range, such as
  // GetRankedPromotionSlot, tests it itself.
  LUI_CheckArgCount(L, 2);
  const int controller = LUI_ToControllerArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  *index = LUI_ToIntArg(L, 2);
  return controller;
}

// ---- challenges ----

int ChallengeValue(lua_State* L, int fallback, int (*read)(const DDLContext*, const char*)) {
  LUI_CheckArgCount(L, 2);
  const int controller = LUI_ToControllerArg(L, 1);
  LUI_CheckStringArg(L, 2);
  const char* name = LUI_ToStringArg(L, 2);
  DDLContext context;
  // The test for -1 comes first, so no data is looked up for an absent controller. The reader runs
  // only on a bound context; otherwise the script gets the fallback number.
  const bool bound = controller != -1 && LiveStorage_GetPlayerDataRoot(&context, controller, PLAYERDATA_SECTION_RANKED);
  LUI_PushInt(L, bound ? read(&context, name) : fallback);
  return 1;
}

// Without player data the state reads as 1, while the progress below reads as 0.
int GetChallengeState(lua_State* L) { return ChallengeValue(L, 1, LiveStorage_GetChallengeState); }
int GetChallengeProgress(lua_State* L) { return ChallengeValue(L, 0, LiveStorage_GetChallengeProgress); }

// Answers 0 for a slot not played, 1 for one played and won, 2 for one played but not won. With
// played 0b0110 and won 0b0010, slot 0 gives 0, slot 1 gives 1 and slot 2 gives 2.
int GetRankedPromotionSlot(lua_State* L) {
  int slot = 0;
  int controller = ControllerAndIndex(L, &slot);
  if (slot < 0 || slot >= LUI_PROMOTION_SLOTS) LUI_RaiseEmptyError(L);
  // Here -1 means the current controller, unlike in the challenge rows, which answer it with their
  // fallback.
  if (controller == -1) controller = LUI_CurrentController();
  // No result is pushed, so the script sees nil and can tell missing stats from the 0 of an
  // unplayed slot.
  if (!LiveStorage_AreStatsValid(controller)) return 0;
  // Both words are read from the same source, so their bits can be compared slot by slot.
  const int source = LiveStorage_GetStatsSource(controller);
  const uint32_t played = static_cast<uint32_t>(
      LiveStorage_GetStatByHash(controller, Com_HashString("divisionChallengePlayed", 0), source));
  const uint32_t won = static_cast<uint32_t>(
      LiveStorage_GetStatByHash(controller, Com_HashString("divisionChallengeWon", 0), source));
  const uint32_t bit = 1u << slot;
  LUI_PushInt(L, !(played & bit) ? 0 : (won & bit) ? 1 : 2);
  return 1;
}

// ---- player messages ----

// The row's controller and the message word's leaf in its bound player data; false when the data
// is not available or its definition has no such integer. Read here as an integer: its flag bits
// lie above the 24 that a script number holds exactly.
struct MessageWord {
  int controller;
  DDLContext context;
  DDLState state;
  // Set only when ReadMessageWord returns true; callers must leave before using it otherwise.
  int32_t word;
};

// Each step needs the one before: the root call binds the context, whose definition places the
// state at the section root, from where it moves by name to the leaf. The state is kept so that
// SetGavelMessagesSeen can write back to the same leaf.
bool ReadMessageWord(lua_State* L, MessageWord* m) {
  LUI_CheckArgCount(L, 1);
  m->controller = LUI_ToControllerArg(L, 1);
  if (!LiveStorage_GetPlayerDataRoot(&m->context, m->controller, LUI_MESSAGE_SECTION)) return false;
  LiveStorage_GetSectionRootState(m->context.def, &m->state, LUI_MESSAGE_SECTION);
  if (!DDL_StateMoveToName(&m->state, &m->state, "inGameMessage") || !DDL_StateIsLeaf(&m->state) ||
      DDL_GetMemberType(&m->state) > static_cast<int>(DDL_INT_TYPE)) {
    return false;
  }
  m->word = DDL_GetInt(&m->state, &m->context);
  return true;
}

// Returns nothing when the word cannot be read, an empty table when it is not flagged unread, and
// otherwise a list of names. The word 0x1002013 gives SR_StatResetRequestReset,
// IV_LootIncidentApproved and BM_BoostingLight.
int GetGavelMessages(lua_State* L) {
  MessageWord m;
  if (!ReadMessageWord(L, &m)) return 0;
  lua_newtable(L);
  if (!(m.word & LUI_MESSAGES_UNREAD)) return 1;
  int n = 0;
  for (const GavelMessage& message : kGavelMessages) {
    if ((m.word & message.mask) != message.value) continue;
    lua_pushstring(L, message.name);
    // This pops the name and leaves the table on top for the next round; counting only matches
    // keeps the list free of gaps from 1 on.
    lua_rawseti(L, -2, ++n);
  }
  return 1;
}

// Turns unread into seen and keeps the message fields: 0x1000010 becomes 0x2000010, after which
// GetGavelMessages returns an empty table. The script gets a boolean only if a write was tried.
int SetGavelMessagesSeen(lua_State* L) {
  MessageWord m;
  if (!ReadMessageWord(L, &m) || !(m.word & LUI_MESSAGES_UNREAD)) return 0;
  // This stands ahead of the write, so an error raised here leaves the word unchanged.
  LiveStorage_ErrorIfConnected(LUI_LocalClientOfController(m.controller), "LUI_SetPlayerData");
  const bool written = DDL_SetInt(&m.state, &m.context, (m.word & ~LUI_MESSAGES_CLEARED_ON_READ) | LUI_MESSAGES_SEEN);
  if (written) LiveStorage_MarkStatsChanged(m.controller);
  LUI_PushBool(L, written);
  return 1;
}

// ---- breadcrumbs ----

int GetAnyNewCACItemBreadcrumbState(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  const int controller = LUI_ToControllerArg(L, 1);
  bool any = false;
  // The loop ends at the first category with a count other than 0.
  for (int c = 0; c < BREADCRUMB_CATEGORY_COUNT && !any; c++) any = Breadcrumbs_GetCategoryCount(controller, c) != 0;
  LUI_PushBool(L, any);
  return 1;
}

int GetNewItemCategoryBreadcrumbState(lua_State* L) {
  int category = 0;
  const int controller = ControllerAndIndex(L, &category);
  LUI_PushBool(L, Breadcrumbs_GetCategoryCount(controller, category) != 0);
  return 1;
}

int GetNewItemSubCategoryBreadcrumbState(lua_State* L) {
  int subCategory = 0;
  const int controller = ControllerAndIndex(L, &subCategory);
  LUI_PushBool(L, Breadcrumbs_GetSubCategoryCount(controller, subCategory) != 0);
  return 1;
}

int GetNewItemBreadcrumbState(lua_State* L) {
  int item = 0;
  const int controller = ControllerAndIndex(L, &item);
  LUI_PushBool(L, Breadcrumbs_IsItemNew(controller, item));
  return 1;
}

int SetNewItemBreadcrumbState(lua_State* L) {
  LUI_CheckArgCount(L, 5);
  const int controller = LUI_ToControllerArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  LUI_CheckNumberArg(L, 3);
  // The fourth argument may be nil, which is passed on as sub-category -1, but its place must be
  // filled because five arguments are required.
  if (!lua_isnil(L, 4)) LUI_CheckNumberArg(L, 4);
  const int subCategory = lua_isnil(L, 4) ? -1 : LUI_ToIntArg(L, 4);
  // The script's order differs from the callee's: the third argument goes right after the
  // controller and the second goes after the sub-category.
  Breadcrumbs_SetItemNew(controller, LUI_ToIntArg(L, 3), subCategory, LUI_ToIntArg(L, 2), LUI_ToBoolArg(L, 5));
  return 0;
}

// ---- rewards, deadlines and the wrong-version warning ----

int ShouldGrantCSDReward(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  const int bit = LUI_ToIntArg(L, 1);
  if (bit < 0 || bit >= LUI_CSD_REWARD_BITS) LUI_RaiseEmptyError(L);
  // Bit 37, for example, is bit 5 of the high word. The range test above keeps the choice of word
  // valid, and the unsigned type makes the shift bring in zeros.
  const uint32_t word = static_cast<uint32_t>(Dvar_GetIntByHash(bit < 32 ? LUI_DVAR_CSD_REWARDS_LOW : LUI_DVAR_CSD_REWARDS_HIGH));
  LUI_PushBool(L, (word >> (bit % 32)) & 1);
  return 1;
}

// Four zeros whatever the arguments, so a script that unpacks four values gets numbers.
int GetOperationsDeadline(lua_State* L) {
  for (int i = 0; i < 4; i++) LUI_PushInt(L, 0);
  return 4;
}

int ResetStatsConfirm(lua_State* L) {
  // The argument checks can raise a script error, so they run before the lock is given up. The
  // controller itself is not used.
  LUI_CheckArgCount(L, 1);
  LUI_ToControllerArg(L, 1);
  // The drop unwinds past the runtime's own unlock: this level is left here.
  LUI_Unlock();
  LiveStorage_ResetStatsConfirm();
  return 0;
}

int ResetStatsCancel(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_ToControllerArg(L, 1);
  LiveStorage_ResetStatsCancel();
  return 0;
}

// The table carries no count; the null row marks its end and must stay last.
const LUILibraryRow kChallengeRows[] = {
    {"GetChallengeState", GetChallengeState},
    {"GetChallengeProgress", GetChallengeProgress},
    {"GetRankedPromotionSlot", GetRankedPromotionSlot},
    {"GetGavelMessages", GetGavelMessages},
    {"SetGavelMessagesSeen", SetGavelMessagesSeen},
    {"GetAnyNewCACItemBreadcrumbState", GetAnyNewCACItemBreadcrumbState},
    {"GetNewItemCategoryBreadcrumbState", GetNewItemCategoryBreadcrumbState},
    {"GetNewItemSubCategoryBreadcrumbState", GetNewItemSubCategoryBreadcrumbState},
    {"GetNewItemBreadcrumbState", GetNewItemBreadcrumbState},
    {"SetNewItemBreadcrumbState", SetNewItemBreadcrumbState},
    {"ShouldGrantCSDReward", ShouldGrantCSDReward},
    {"GetOperationsDeadline", GetOperationsDeadline},
    {"ResetStatsConfirm", ResetStatsConfirm},
    {"ResetStatsCancel", ResetStatsCancel},
    {"SetPlayerCostumeFieldUpdate", LUI_Stub_NoResults},
    {"SetOperationsDeadline", LUI_Stub_NoResults},
    {"CheckOperationsDeadline", LUI_Stub_NoResults},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetEngineChallengeRows() { return kChallengeRows; }
