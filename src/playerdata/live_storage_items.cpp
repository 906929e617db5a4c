/*
 * Works out whether an item is locked and why, and reads and writes the challenge data this
 * depends on. An item's row in the unlock table is checked step by step against bound common and
 * ranked data, and the first step that decides gives the lock state. The by-client, by-name and
 * by-id functions find the row and bind the data, then rely on LiveStorage_GetItemLockState. Table
 * helpers turn a missing table, row or cell into an empty string, -1 or 0, so lookups can be
 * chained without checks between. The code keeps no state of its own between calls.
 */
#include "playerdata/live_storage_items.h"

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/platform/com_error.h"
#include "core/text/com_helpers.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "database/db_stringtable.h"
#include "online/platform/live_getting_data.h"
#include "online/platform/live_main.h"
#include "playerdata/grants.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data_sections.h"
#include "playerdata/rank_table.h"
#include "playerdata/stats_table.h"

namespace {

constexpr int ITEMS_NAME_MAX = 64;
constexpr int ITEMS_ATTACHMENT_START = 17;
// Targets sit in every second column from here: tier 1 in 10, tier 2 in 12, tier 9 in 26.
constexpr int ITEMS_TIER_TARGET_COLUMN = 10;
constexpr int ITEMS_MAX_TIERS = 9;
constexpr int ITEMS_SEASONAL_COLUMN = 45;

// Unlock-table columns.
constexpr int UNLOCK_TYPE = 1, UNLOCK_RANK = 2, UNLOCK_CHALLENGE = 3, UNLOCK_CAMO_BIT = 4, UNLOCK_ALTERNATIVES = 7,
              UNLOCK_PRESTIGE = 8;

// The result is never null: a missing table, a row of -1 or a column outside the table gives "".
// Callers can therefore pass on a failed RowOf and test only the first character.
const char* Cell(const StringTable* table, int row, int column) {
  if (!table || row < 0 || row >= table->rowCount || column < 0 || column >= table->columnCount) return "";
  const char* text = StringTable_GetColumnValueForRow(table, row, column);
  return text ? text : "";
}

// The first row whose column holds the value; -1 without a table or that column (the table's
// shape is content, not a reason to stop).
int RowOf(const StringTable* table, int column, const char* value) {
  if (!table || !value || column < 0 || column >= table->columnCount) return -1;
  return StringTable_LookupRowNum(table, column, value);
}

const char* Lookup(const char* tableName, int searchColumn, const char* value, int resultColumn) {
  const StringTable* table = StringTable_GetIfLoaded(tableName);
  return Cell(table, RowOf(table, searchColumn, value), resultColumn);
}

// A cell's number where it parses as one, else 0.
int Number(const char* text, int base = 10) {
  char* end = nullptr;
  const long value = strtol(text, &end, base);
  // strtol leaves end at the start when it finds no number, so "" and "abc" give 0, while "12abc"
  // gives 12.
  return end != text ? static_cast<int>(value) : 0;
}

// The member at the path of names (an element index after a name when index >= 0) below the
// section's root; false when the context has no definition or the path does not resolve.
bool Move(const DDLContext* context, int section, const char* const* names, int count, int index, DDLState* state) {
  if (!context || !context->def) return false;
  LiveStorage_GetSectionRootState(context->def, state, section);
  for (int i = 0; i < count; i++) {
    // The state is moved in place, so after a failure it rests partway down the path and must not
    // be used.
    if (!DDL_StateMoveToName(state, state, names[i])) return false;
  }
  return index < 0 || DDL_StateMoveToIndex(state, state, index);
}

// A missing member, a non-leaf or an unlisted type reads as 0, which callers can't tell from a
// stored 0. The getter follows the member's own type, so callers needn't know its stored width.
int ReadInt(const DDLContext* context, int section, std::initializer_list<const char*> path, int index = -1) {
  DDLState state;
  if (!Move(context, section, path.begin(), static_cast<int>(path.size()), index, &state)) return 0;
  if (!DDL_StateIsLeaf(&state)) return 0;
  switch (DDL_GetMemberType(&state)) {
    case DDL_BYTE_TYPE: return DDL_GetByte(&state, context);
    case DDL_SHORT_TYPE: return DDL_GetShort(&state, context);
    case DDL_UINT_TYPE: return static_cast<int>(DDL_GetUInt(&state, context));
    case DDL_INT_TYPE: return DDL_GetInt(&state, context);
    default: return 0;
  }
}

bool ReadBit(const DDLContext* context, int section, const char* member, int index) {
  DDLState state;
  // The index check matters because Move takes a negative index as no index; a name missing from
  // its table gives -1 and must read as not set.
  return index >= 0 && Move(context, section, &member, 1, index, &state) && DDL_StateIsLeaf(&state) &&
         DDL_GetBool(&state, context);
}

// A challenge name of the tables split into its base and its "_N" tier (fallback without one).
struct ChallengeName {
  char base[ITEMS_NAME_MAX * 2];
  int tier;
};

// "abc_3" gives base "abc" and tier 3. "abc", "abc_" and "abc_x" keep their whole text and take
// the fallback, and so does "_3", since the base must not be empty.
ChallengeName SplitTier(const char* name, int fallback) {
  ChallengeName out{};
  snprintf(out.base, sizeof(out.base), "%s", name);
  out.tier = fallback;
  char* cut = strrchr(out.base, '_');
  if (cut && cut[1] && cut != out.base) {
    bool digits = true;
    for (const char* c = cut + 1; *c && digits; c++) digits = isdigit(static_cast<unsigned char>(*c)) != 0;
    if (digits) {
      out.tier = atoi(cut + 1);
      *cut = '\0';
    }
  }
  return out;
}

// The first name of a list separated by ';' or blanks.
void FirstListed(const char* list, char* out, int size) {
  while (*list == ';' || isspace(static_cast<unsigned char>(*list))) list++;
  int n = 0;
  // Stops at size - 1 to keep room for the terminator. " ;a_1;b_2" gives "a_1", and an empty list
  // gives "".
  while (list[n] && list[n] != ';' && !isspace(static_cast<unsigned char>(list[n])) && n < size - 1) {
    out[n] = list[n];
    n++;
  }
  out[n] = '\0';
}

const StringTable* Table(const char* name) { return StringTable_GetIfLoaded(name); }

bool IsAttachmentType(const char* type) { return !strcasecmp(type, "attachmentUnlockSpecial"); }

// The unlock row whose challenge column is the name + "_1", else the name.
int ChallengeUnlockRow(const char* challenge) {
  const StringTable* unlocks = Table(ITEMS_UNLOCK_TABLE);
  if (!unlocks) return -1;
  char tiered[ITEMS_NAME_MAX * 2 + 3];
  snprintf(tiered, sizeof(tiered), "%s_1", challenge);
  const int row = RowOf(unlocks, UNLOCK_CHALLENGE, tiered);
  return row >= 0 ? row : RowOf(unlocks, UNLOCK_CHALLENGE, challenge);
}

bool IsAttachmentChallenge(const char* challenge) {
  return IsAttachmentType(Cell(Table(ITEMS_UNLOCK_TABLE), ChallengeUnlockRow(challenge), UNLOCK_TYPE));
}

// The attachment and weapon of "<17 characters><attachment>_<weapon>[_...]".
bool ParseAttachment(const char* challenge, char* attachment, char* weapon) {
  // With 17 leading characters followed by "scope_rifle_2", the attachment is "scope" and the
  // weapon "rifle"; whatever follows the weapon is ignored. Both output buffers must hold
  // ITEMS_NAME_MAX characters, and their contents count only when the result is true.
  if (!challenge || strlen(challenge) <= ITEMS_ATTACHMENT_START) return false;
  const char* at = challenge + ITEMS_ATTACHMENT_START;
  const char* cut = strchr(at, '_');
  if (!cut || cut - at >= ITEMS_NAME_MAX) return false;
  memcpy(attachment, at, static_cast<size_t>(cut - at));
  attachment[cut - at] = '\0';
  const char* w = cut + 1;
  const char* end = strchr(w, '_');
  const size_t length = end ? static_cast<size_t>(end - w) : strlen(w);
  if (length >= ITEMS_NAME_MAX) return false;
  memcpy(weapon, w, length);
  weapon[length] = '\0';
  return true;
}

int TierTarget(const char* challenge, int tier) {
  if (tier < 1 || tier > ITEMS_MAX_TIERS) return 0;
  const char* cell = Lookup(ITEMS_CHALLENGE_TABLE, 0, challenge, ITEMS_TIER_TARGET_COLUMN + 2 * (tier - 1));
  return cell ? Number(cell) : 0;
}

// Whether the challenge (with its "_N" tier, 1 without) has a state above its tier, or for an
// attachment challenge whether its progress reaches the tier's target.
bool IsChallengeDone(const DDLContext* match, const char* listed, bool byAttachment) {
  const ChallengeName c = SplitTier(listed, 1);
  // The full listed name can go in, because ParseAttachment stops the weapon at the next
  // underscore and so drops the tier.
  if (byAttachment) return LiveStorage_GetAttachmentProgress(match, listed) >= TierTarget(c.base, c.tier);
  // State 1 means no tier is finished, so "abc_2" counts as done from state 3 on.
  return LiveStorage_GetChallengeState(match, c.base) > c.tier;
}

int ChallengeDetail(const char* listed) {
  const ChallengeName c = SplitTier(listed, 0);
  return LiveStorage_GetChallengeNumber(c.base, c.tier);
}

// Step 1: the unlock bits of the private-match source's common data, and loot ownership.
int CheckOwnBits(int controller, int source, const DDLContext* common, const char* name, const char* type, int row,
                 const StringTable* table) {
  // These stored bits count only for the private-match source; other sources go straight to the
  // loot check.
  if (source == LIVESTORAGE_SOURCE_PRIVATE) {
    if (!strcmp(type, "title") &&
        ReadBit(common, PLAYERDATA_SECTION_COMMON, "titleUnlocked", RowOf(Table("mp/callingcards.csv"), 1, name))) {
      return LOCK_STATE_UNLOCKED;
    }
    if (!strcmp(type, "icon")) {
      const char* bit = Lookup("mp/emblemsOrBackings.csv", 3, name, 13);
      if (bit && bit[0] && ReadBit(common, PLAYERDATA_SECTION_COMMON, "iconUnlocked", Number(bit))) return LOCK_STATE_UNLOCKED;
    }
    if (!strcmp(type, "weaponCamo")) {
      // The camo's bit comes from the unlock row itself. An empty cell must be skipped, since
      // Number would turn it into bit 0.
      const char* bit = Cell(table, row, UNLOCK_CAMO_BIT);
      if (bit[0] && ReadBit(common, PLAYERDATA_SECTION_COMMON, "weaponXCamoUnlocked", Number(bit))) return LOCK_STATE_UNLOCKED;
    }
  }
  if (!strcmp(type, "loot")) {
    if (!Live_IsOnlineGame() && Live_IsSystemLink()) return LOCK_STATE_HIDDEN;
    if (controller >= 0 && Inventory_GetItemQuantity(controller, LiveStorage_GetItemIdForName(name), false) == 0) {
      return LOCK_STATE_NOT_OWNED;
    }
  }
  return -1;
}

bool IsFeature(const char* type) { return !strcmp(type, "feature") || !strcmp(type, "profileFeature"); }

}  // namespace

// Runs the steps in a fixed order, and the first one that decides wins: own bits and loot,
// prestige for features, private-match bits, alternative challenge, rank, prestige, challenge.
// Moving a step changes results; an alternative challenge, for example, opens an item whose rank
// isn't reached yet. The detail stays 0 except for a rank, prestige or challenge lock, where it
// holds the needed rank, the needed prestige or the challenge number.
int LiveStorage_GetItemLockState(int controller, const DDLContext* common, const DDLContext* match,
                                 const StringTable* table, int row, int* detail) {
  int unused = 0;
  if (!detail) detail = &unused;
  *detail = 0;
  const int source = LiveStorage_GetStatsSource(controller < 0 ? 0 : controller);
  const char* name = Cell(table, row, 0);
  const char* type = Cell(table, row, UNLOCK_TYPE);
  const int prestige = ReadInt(match, PLAYERDATA_SECTION_RANKED, {"prestige"});

  const int own = CheckOwnBits(controller, source, common, name, type, row, table);
  if (own >= 0) return own;
  if (IsFeature(type) && prestige >= 1) return LOCK_STATE_UNLOCKED;
  if (source == LIVESTORAGE_SOURCE_PRIVATE &&
      (!strcasecmp(type, "feature") || !strcasecmp(type, "profileFeature") || !strcasecmp(type, "weapon")) &&
      ReadBit(common, PLAYERDATA_SECTION_COMMON, "miscUnlocked",
              RowOf(Table("mp/privateMatchLockTable.csv"), 0, name))) {
    return LOCK_STATE_UNLOCKED;
  }
  char listed[ITEMS_NAME_MAX * 2];
  FirstListed(Cell(table, row, UNLOCK_ALTERNATIVES), listed, sizeof(listed));
  if (listed[0] && IsChallengeDone(match, listed, false)) return LOCK_STATE_UNLOCKED;

  const char* rank = Cell(table, row, UNLOCK_RANK);
  if (rank[0]) {
    const int needed = Number(rank);
    // After any prestige a rank-locked title or icon opens at once, and its prestige and challenge
    // cells aren't read.
    if (needed > 0 && (!strcmp(type, "title") || !strcmp(type, "icon")) && prestige >= 1) return LOCK_STATE_UNLOCKED;
    // A positive dvar switches rank locks off. Otherwise, with needed 5, rank 4 is locked and rank
    // 5 passes; the later prestige and challenge steps still apply.
    if (Dvar_GetIntByHash(ITEMS_DVAR_NO_RANK_LOCKS) <= 0 &&
        Rank_GetRankForXP(LiveStorage_ReadExperience(match), prestige) < needed) {
      *detail = needed;
      return LOCK_STATE_RANK;
    }
  }
  const char* needPrestige = Cell(table, row, UNLOCK_PRESTIGE);
  if (needPrestige[0] && prestige < Number(needPrestige)) {
    *detail = Number(needPrestige);
    return LOCK_STATE_PRESTIGE;
  }
  FirstListed(Cell(table, row, UNLOCK_CHALLENGE), listed, sizeof(listed));
  // No challenge listed means nothing is left to hold the item back. Loot ends here too, whatever
  // its challenge cell says.
  if (!listed[0] || !strcasecmp(type, "loot")) return LOCK_STATE_UNLOCKED;
  if (!IsChallengeDone(match, listed, IsAttachmentType(type))) {
    *detail = ChallengeDetail(listed);
    return LOCK_STATE_CHALLENGE;
  }
  return LOCK_STATE_UNLOCKED;
}

int LiveStorage_GetItemLockStateForClient(int localClient, const StringTable* table, int row) {
  const int controller = LiveStorage_GetControllerOfClient(localClient);
  DDLContext common, match;
  if (!LiveStorage_GetPlayerDataRoot(&common, controller, PLAYERDATA_SECTION_COMMON) ||
      !LiveStorage_GetPlayerDataRoot(&match, controller, PLAYERDATA_SECTION_RANKED)) {
    // Data that isn't bound yet gives its own state, and the player is told through the popup when
    // it may be shown.
    if (Live_CanShowGettingDataPopup(controller)) Live_OpenGettingDataPopup();
    return LOCK_STATE_NO_DATA;
  }
  return LiveStorage_GetItemLockState(controller, &common, &match, table, row, nullptr);
}

int LiveStorage_GetItemLockStateByName(int localClient, const char* name) {
  const StringTable* table = Table(ITEMS_UNLOCK_TABLE);
  const int row = table && name ? RowOf(table, 0, name) : -1;
  // Items without an unlock row have no conditions, so they count as unlocked even before the data
  // is bound.
  if (row < 0) return LOCK_STATE_UNLOCKED;
  const int controller = LiveStorage_GetControllerOfClient(localClient);
  DDLContext common, match;
  if (!LiveStorage_GetPlayerDataRoot(&common, controller, PLAYERDATA_SECTION_COMMON) ||
      !LiveStorage_GetPlayerDataRoot(&match, controller, PLAYERDATA_SECTION_RANKED)) {
    return LOCK_STATE_UNBOUND;
  }
  return LiveStorage_GetItemLockState(controller, &common, &match, table, row, nullptr);
}

int LiveStorage_GetItemLockStateById(int localClient, uint32_t itemId) {
  const int state = LiveStorage_GetItemLockStateByName(localClient, LiveStorage_GetItemNameForId(itemId));
  // Default items need no ownership. Others must be in the inventory under the plain id or the id
  // with the copy bit; with neither they are hidden, even if the unlock table would open them.
  if (LiveStorage_GetItemSource(itemId) == ITEM_TYPE_DEFAULT) return state;
  const int controller = LiveStorage_GetControllerOfClient(localClient);
  if (Inventory_GetItemQuantity(controller, itemId | ITEM_GUID_COPY_BIT, false) == 0 &&
      Inventory_GetItemQuantity(controller, itemId, false) == 0) {
    return LOCK_STATE_HIDDEN;
  }
  return state;
}

const char* LiveStorage_GetLockDescription(int localClient, uint32_t itemId) {
  const StringTable* table = Table(ITEMS_UNLOCK_TABLE);
  const char* name = LiveStorage_GetItemNameForId(itemId);
  const int row = table ? RowOf(table, 0, name) : -1;
  if (row < 0) return "";
  const int controller = LiveStorage_GetControllerOfClient(localClient);
  DDLContext common, match;
  if (!LiveStorage_GetPlayerDataRoot(&common, controller, PLAYERDATA_SECTION_COMMON) ||
      !LiveStorage_GetPlayerDataRoot(&match, controller, PLAYERDATA_SECTION_RANKED)) {
    return "";
  }
  int detail = 0;
  switch (LiveStorage_GetItemLockState(controller, &common, &match, table, row, &detail)) {
    // The level shown is one above the rank the table asks for, so a needed rank of 5 is shown as
    // 6.
    case LOCK_STATE_RANK: return Loc_FormatWithInt(Loc_TranslateOrCopy("LUA_MENU_ITEM_LEVEL_UNLOCK_DESC"), detail + 1);
    case LOCK_STATE_PRESTIGE: return Loc_FormatWithInt(Loc_TranslateOrCopy("LUA_MENU_ITEM_PRESTIGE_UNLOCK_DESC"), detail);
    case LOCK_STATE_NOT_OWNED: return Loc_TranslateOrCopy("LUA_MENU_ITEM_EXPIRED_DESC");
    case LOCK_STATE_CHALLENGE: {
      char listed[ITEMS_NAME_MAX * 2];
      FirstListed(Cell(table, row, UNLOCK_CHALLENGE), listed, sizeof(listed));
      // Tier 1 is the fallback here, so an untiered challenge shows its first target; the state's
      // detail number isn't used for the text.
      const ChallengeName c = SplitTier(listed, 1);
      const char* text = Lookup(ITEMS_CHALLENGE_TABLE, 0, c.base, 2);
      if (!text || !text[0]) return "";
      return Loc_FormatWithInt(Loc_TranslateOrCopy(text), TierTarget(c.base, c.tier));
    }
    default: return "";
  }
}

const char* LiveStorage_GetLockStateName(int state) {
  if (state == LOCK_STATE_UNLOCKED) return "Unlocked";
  if (state == LOCK_STATE_HIDDEN || state == LOCK_STATE_UNBOUND) return "Hidden";
  return "Locked";
}

bool LiveStorage_IsDefaultItem(uint32_t itemId) { return LiveStorage_GetItemSource(itemId) == ITEM_TYPE_DEFAULT; }

bool LiveStorage_IsWeaponCamo(uint32_t itemId) {
  const char* cls = LiveStorage_GetItemColumn(ItemGuid_Raw(itemId), 2);
  return cls && !strcmp(cls, "weapon_camo");
}

bool LiveStorage_IsWeaponReticle(uint32_t itemId) {
  const char* cls = LiveStorage_GetItemColumn(ItemGuid_Raw(itemId), 2);
  return cls && !strcmp(cls, "weapon_reticle");
}

namespace {

void UnlockBit(int controller, uint32_t itemId, const char* tableName, const char* member) {
  const char* bit = Lookup(tableName, 1, LiveStorage_GetItemNameForId(itemId), 6);
  if (!bit || !bit[0]) return;
  DDLContext common;
  DDLState state;
  if (!LiveStorage_GetPlayerDataRoot(&common, controller, PLAYERDATA_SECTION_COMMON)) return;
  if (!Move(&common, PLAYERDATA_SECTION_COMMON, &member, 1, Number(bit), &state) || !DDL_StateIsLeaf(&state)) return;
  // Only a real change from false to true marks the stats, so unlocking the same item twice marks
  // them once.
  if (!DDL_GetBool(&state, &common) && DDL_SetBool(&state, &common, true)) LiveStorage_MarkStatsChanged(controller);
}

}  // namespace

void LiveStorage_UnlockCamo(int controller, uint32_t itemId) {
  UnlockBit(controller, itemId, "mp/camoTable.csv", "unlockedCamo");
}
void LiveStorage_UnlockReticle(int controller, uint32_t itemId) {
  UnlockBit(controller, itemId, "mp/reticleTable.csv", "unlockedReticles");
}

int LiveStorage_GetChallengeState(const DDLContext* context, const char* challenge) {
  // 1 is the state with no tier finished, so a null name reads as an unfinished challenge.
  if (!challenge) return 1;
  // Attachment challenges have their state worked out from weapon stats instead of read from
  // challengeState.
  if (IsAttachmentChallenge(challenge)) {
    char attachment[ITEMS_NAME_MAX], weapon[ITEMS_NAME_MAX];
    // The parts aren't used here; parsing only rejects a malformed name before progress 0 is
    // compared with targets.
    if (!ParseAttachment(challenge, attachment, weapon)) return 1;
    return LiveStorage_GetChallengeTierForProgress(LiveStorage_GetAttachmentProgress(context, challenge), challenge);
  }
  return ReadInt(context, PLAYERDATA_SECTION_RANKED, {"challengeState", challenge});
}

int LiveStorage_GetChallengeProgress(const DDLContext* context, const char* challenge) {
  if (!challenge) return 0;
  if (IsAttachmentChallenge(challenge)) return LiveStorage_GetAttachmentProgress(context, challenge);
  return ReadInt(context, PLAYERDATA_SECTION_RANKED, {"challengeProgress", challenge});
}

int LiveStorage_GetChallengeTierForProgress(int progress, const char* challenge) {
  const StringTable* table = Table(ITEMS_CHALLENGE_TABLE);
  const int row = table && challenge ? RowOf(table, 0, challenge) : -1;
  // Starts at 1 and gains one for each target reached: with targets 10, 50 and 100, progress 60
  // gives 3. The first empty cell ends the list, so an unknown challenge stays at 1.
  int tier = 1;
  for (int t = 1; t <= ITEMS_MAX_TIERS; t++) {
    const char* target = Cell(table, row, ITEMS_TIER_TARGET_COLUMN + 2 * (t - 1));
    if (!target[0]) break;
    if (progress >= Number(target)) tier++;
  }
  return tier;
}

int LiveStorage_GetAttachmentProgress(const DDLContext* context, const char* challenge) {
  char attachment[ITEMS_NAME_MAX], weapon[ITEMS_NAME_MAX];
  if (!ParseAttachment(challenge, attachment, weapon)) return 0;
  const StringTable* stats = Table(STATS_TABLE);
  // The sum is 64-bit because several weapons' counters could pass the int range before the clamp
  // below.
  int64_t sum = 0;
  for (int row = 0; stats && row < stats->rowCount; row++) {
    if (strcmp(Cell(stats, row, 59), weapon) != 0) continue;
    sum += ReadInt(context, PLAYERDATA_SECTION_RANKED, {"weaponStats", Cell(stats, row, STATS_TABLE_REFERENCE_COLUMN), attachment});
  }
  char used[ITEMS_NAME_MAX + 16];
  snprintf(used, sizeof(used), "attachUnlock_%s", attachment);
  // The stored attachUnlock value is a baseline taken off the sum: rows of 30 and 25 with 40
  // stored give 15. A baseline above the sum gives 0, not a negative progress.
  sum -= ReadInt(context, PLAYERDATA_SECTION_RANKED, {used, weapon});
  if (sum < 0) return 0;
  return sum > INT32_MAX ? INT32_MAX : static_cast<int>(sum);
}

namespace {

// Only members the definition has are written: a challenge table newer than the stored layout
// must not stop the defaults.
void SetChallenge(DDLContext* match, const char* member, const char* challenge, int value) {
  DDLState state;
  const char* path[2] = {member, challenge};
  if (!Move(match, PLAYERDATA_SECTION_RANKED, path, 2, -1, &state) || !DDL_StateIsLeaf(&state)) return;
  if (DDL_GetMemberType(&state) == DDL_BYTE_TYPE) {
    DDL_SetByte(&state, match, static_cast<uint8_t>(value));
  } else {
    DDL_SetInt(&state, match, value);
  }
}

bool KeptOutOfDefaults(const StringTable* table, int row, const char* name) {
  if (Number(Cell(table, row, 6)) >= 1 || Cell(table, row, 7)[0] || Cell(table, row, 8)[0] || Cell(table, row, 9)[0] ||
      Number(Cell(table, row, 47)) >= 1 || Cell(table, row, 44)[0]) {
    return true;
  }
  const StringTable* unlocks = Table(ITEMS_UNLOCK_TABLE);
  char tiered[ITEMS_NAME_MAX * 2 + 3];
  snprintf(tiered, sizeof(tiered), "%s_1", name);
  // Attachment challenges are left out because LiveStorage_GetChallengeState computes their state
  // and doesn't read a stored one.
  return IsAttachmentType(Cell(unlocks, unlocks ? RowOf(unlocks, UNLOCK_CHALLENGE, tiered) : -1, UNLOCK_TYPE));
}

}  // namespace

// Gives default challenges state 1. Without a seasonal reset each of them is set to 1 whatever it
// held, and progress isn't touched; with one, only states of 0 are set.
void LiveStorage_InitChallengeStates(int controller, bool seasonalReset) {
  const StringTable* table = Table(ITEMS_CHALLENGE_TABLE);
  if (!table) return;
  DDLContext match;
  if (!LiveStorage_GetPlayerDataRoot(&match, controller, PLAYERDATA_SECTION_RANKED)) {
    Com_Error(ERR_DROP, "Cannot set data %d to %i: we don't have stats yet\n",
              static_cast<int>(Com_HashString("challengeState", 0)), 1);
  }
  for (int row = 0; row < table->rowCount; row++) {
    const char* name = Cell(table, row, 0);
    if (!name[0]) continue;
    // Seasonal rows are zeroed before the tests below, so the default ones then go back to 1,
    // while those kept out of the defaults stay at 0.
    if (seasonalReset && Number(Cell(table, row, ITEMS_SEASONAL_COLUMN)) >= 1) {
      SetChallenge(&match, "challengeState", name, 0);
      SetChallenge(&match, "challengeProgress", name, 0);
    }
    if (KeptOutOfDefaults(table, row, name)) continue;
    // Keeps what the player has earned outside the season: state 3 stays 3, and 0 becomes 1.
    if (seasonalReset && ReadInt(&match, PLAYERDATA_SECTION_RANKED, {"challengeState", name}) != 0) continue;
    SetChallenge(&match, "challengeState", name, 1);
  }
}
