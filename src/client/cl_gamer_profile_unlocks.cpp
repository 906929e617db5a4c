// The profile's copies of facts kept elsewhere: unlock marks of emblems, calling cards,
// camouflages and private-match items, the rank, and the clan tag.

#include <cstdio>
#include <cstring>

#include "client/cl_gamer_profile.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"
#include "online/community/clan_tags.h"
#include "online/platform/live_user.h"
#include "playerdata/live_storage_items.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"
#include "script/scr_stringlist.h"
#include "ui/menus/ui_main.h"

namespace {

// The table UnlockRow searches by item name; an item missing from it has no lock state, so the
// loops below skip it.
constexpr const char* kUnlockTable = "mp/unlocktable.csv";
// Leaves out the terminator: the copy into the prefix passes 4 + 1, so at most four characters are
// kept.
constexpr int kClanTagChars = 4;
constexpr int kProfileUnlockSection = 5;

// The player-data fields, held as script strings made once and passed by their hashes.
enum PlayerDataField { PDF_ICON, PDF_TITLE, PDF_CAMO, PDF_MISC, PDF_PRESTIGE, PDF_FIRST_PLAYED, PDF_COUNT };
// Indexed by PlayerDataField, so the order must follow the enum. The unlock fields go to the flag
// setters as plain text; prestige and the first-played time go by hash.
const char* const kFieldNames[PDF_COUNT] = {"iconUnlocked", "titleUnlocked", "weaponXCamoUnlocked",
                                            "miscUnlocked", "prestige",     "firstPlayedSPTime"};
// Zero means the string has not been made yet.
uint32_t s_fieldStrings[PDF_COUNT];

// Makes the script string on first use, checks on later calls that the id still stands for the
// same text, and returns the hash the player-data calls take.
uint32_t FieldHash(PlayerDataField field) {
  // Made again when the script strings were reset under it: a stale id would name another text.
  const uint32_t id = s_fieldStrings[field];
  // The zero test comes first, so an id that was never made is not converted.
  if (!id || strcmp(SL_ConvertToString(id), kFieldNames[field]) != 0) {
    s_fieldStrings[field] = SL_GetString(kFieldNames[field], SL_USER_FIXED);
  }
  return SL_GetStringHash(s_fieldStrings[field]);
}

// Ties one item table to its bit arrays in the profile: where a row's bit index comes from, which
// column names the item, and which player-data field mirrors the mark.
struct UnlockFamily {
  const char* table;
  int indexColumn;  // -1: the row number
  int nameColumn;
  // Rows with a lower index are skipped. As an unreadable index becomes -1, a minimum of 0 drops
  // just those, and 1 drops index 0 as well.
  int minIndex;
  const char* unlockedBits;
  const char* newBits;  // null: none
  PlayerDataField field;
};
// The camouflage family keeps no "new" marks, so code that walks this list must test newBits
// before using it.
const UnlockFamily kFamilies[] = {
    {"mp/emblemsOrBackings.csv", 13, 3, 0, "iconUnlocked", "iconNew", PDF_ICON},
    {"mp/callingcards.csv", -1, 1, 0, "titleUnlocked", "titleNew", PDF_TITLE},
    {"mp/unlockTable.csv", 4, 0, 1, "weaponXCamoUnlocked", nullptr, PDF_CAMO},
};

const StringTable* Table(const char* name) {
  const StringTable* table = nullptr;
  StringTable_GetAsset(name, &table);
  return table;
}

// Gives the bit index of a row. Calling card row 7 has index 7, while an emblem row 7 whose column
// 13 holds "42" has index 42.
int FamilyIndex(const UnlockFamily& family, const StringTable* table, int row) {
  if (family.indexColumn < 0) return row;
  int index = -1;
  const char* cell = StringTable_GetColumnValueForRow(table, row, family.indexColumn);
  // An empty cell or one with no leading number gives -1, which is below every family's minIndex.
  if (!cell[0] || sscanf(cell, "%d", &index) != 1) return -1;
  return index;
}

// The row of the item in the unlock table, or -1.
int UnlockRow(const StringTable* unlocks, const char* item) {
  // An empty name is turned away before the search, so a blank cell can't be matched against a
  // blank row.
  if (!item[0]) return -1;
  return StringTable_LookupRowNum(unlocks, 0, item);
}

// Fills the context with the root of one player-data section. On false the callers return at once
// and leave the profile's bits as they were.
bool Section(int controller, int section, DDLContext* context) {
  return LiveStorage_GetPlayerDataRoot(context, controller, section);
}

// For tables where the row number is itself the bit index and column 0 names the item. Unlike the
// families, row 0 counts as an item here. The ranked context may be null, as the profile unlocks
// pass it.
void UpdateRowBits(int controller, const char* tableName, const char* bits, const DDLContext* common, const DDLContext* ranked) {
  const StringTable* unlocks = Table(kUnlockTable);
  const StringTable* table = Table(tableName);
  for (int row = 0; row < StringTable_GetRowCount(table); row++) {
    const int unlockRow = UnlockRow(unlocks, StringTable_GetColumnValueForRow(table, row, 0));
    // A row whose item is not in the unlock table keeps whatever bit it had.
    if (unlockRow < 0) continue;
    int reason = 0;
    // A nonzero state means locked. The call also reports a reason, which is not used here.
    if (LiveStorage_GetItemLockState(controller, common, ranked, unlocks, unlockRow, &reason)) {
      GamerProfile_ClearBit(controller, row, bits);
    } else {
      GamerProfile_SetBit(controller, row, bits);
    }
  }
}

}  // namespace

// Sets bit 0 of every family's marks, then brings the item bits in line with their lock state.
void GamerProfile_UpdateUnlockBitsWith(int controller, const DDLContext* common, const DDLContext* ranked) {
  const StringTable* unlocks = Table(kUnlockTable);
  for (const UnlockFamily& family : kFamilies) {
    // Set without a lock test. Rows start at 1 below, but an emblem row whose index cell reads 0
    // still passes minIndex and then decides this bit by its own lock state.
    GamerProfile_SetBit(controller, 0, family.unlockedBits);
    if (family.newBits) GamerProfile_ClearBit(controller, 0, family.newBits);
    const StringTable* table = Table(family.table);
    for (int row = 1; row < StringTable_GetRowCount(table); row++) {
      const int index = FamilyIndex(family, table, row);
      if (index < family.minIndex) continue;
      const int unlockRow = UnlockRow(unlocks, StringTable_GetColumnValueForRow(table, row, family.nameColumn));
      if (unlockRow < 0) continue;
      int reason = 0;
      if (LiveStorage_GetItemLockState(controller, common, ranked, unlocks, unlockRow, &reason)) {
        GamerProfile_ClearBit(controller, index, family.unlockedBits);
        // Locking an item takes its "new" mark away too; unlocking does not set one.
        if (family.newBits) GamerProfile_ClearBit(controller, index, family.newBits);
      } else {
        GamerProfile_SetBit(controller, index, family.unlockedBits);
        // Written only as true: the locked branch leaves this flag alone.
        LiveStorage_SetCommonProfileFlag(controller, kFieldNames[family.field], index, true);
      }
    }
  }
}

// Needs both the common and the ranked section; if either can't be had, no bit changes.
void GamerProfile_UpdateUnlockBits(int controller) {
  DDLContext common;
  DDLContext ranked;
  if (!Section(controller, PLAYERDATA_SECTION_COMMON, &common) || !Section(controller, PLAYERDATA_SECTION_RANKED, &ranked)) {
    return;
  }
  GamerProfile_UpdateUnlockBitsWith(controller, &common, &ranked);
}

// The lock test gets the profile unlock section in place of the common one, and no ranked context.
void GamerProfile_UpdateProfileUnlocks(int controller) {
  DDLContext section;
  if (!Section(controller, kProfileUnlockSection, &section)) return;
  UpdateRowBits(controller, "mp/profileUnlockTable.csv", "unlock", &section, nullptr);
}

void GamerProfile_UpdatePrivateMatchUnlocks(int controller) {
  DDLContext common;
  DDLContext ranked;
  if (!Section(controller, PLAYERDATA_SECTION_COMMON, &common) || !Section(controller, PLAYERDATA_SECTION_RANKED, &ranked)) {
    return;
  }
  UpdateRowBits(controller, "mp/privateMatchLockTable.csv", "miscItemUnlocked", &common, &ranked);
}

// Copies experience and prestige into the profile's own variables. The profile is only written
// here, never read back.
void GamerProfile_CopyRank(int controller) {
  DDLContext ranked;
  if (!Section(controller, PLAYERDATA_SECTION_RANKED, &ranked)) return;
  GamerProfileValue value{GPVT_INT, LiveStorage_GetExperience(controller), 0.0f, nullptr};
  GamerProfile_SetValue(controller, GamerProfile_FindVariableIndex("experience_MP"), -1, &value);
  // The same value is used again: its type stays integer and only the number changes.
  value.intValue = PlayerData_GetInt(&ranked, FieldHash(PDF_PRESTIGE), PLAYERDATA_SECTION_RANKED);
  GamerProfile_SetValue(controller, GamerProfile_FindVariableIndex("prestige_MP"), -1, &value);
}

// The opposite direction to the update: the profile's marks go out to the private common flags.
// Both true and false are written, so a locked item clears its flag. The skips match those of
// GamerProfile_UpdateUnlockBitsWith, so the two must be changed together.
void GamerProfile_PushUnlockBits(int controller) {
  const StringTable* unlocks = Table(kUnlockTable);
  for (const UnlockFamily& family : kFamilies) {
    const StringTable* table = Table(family.table);
    for (int row = 1; row < StringTable_GetRowCount(table); row++) {
      const int index = FamilyIndex(family, table, row);
      if (index < family.minIndex) continue;
      if (UnlockRow(unlocks, StringTable_GetColumnValueForRow(table, row, family.nameColumn)) < 0) continue;
      LiveStorage_SetPrivateCommonFlag(controller, kFieldNames[family.field], index,
                                      GamerProfile_TestBit(controller, index, family.unlockedBits));
    }
  }
}

// The table row is both the profile bit and the flag index, as in UpdateRowBits, so reordering the
// table changes which item a stored bit stands for.
void GamerProfile_PushPrivateMatchBits(int controller) {
  const StringTable* unlocks = Table(kUnlockTable);
  const StringTable* table = Table("mp/privateMatchLockTable.csv");
  for (int row = 0; row < StringTable_GetRowCount(table); row++) {
    if (UnlockRow(unlocks, StringTable_GetColumnValueForRow(table, row, 0)) < 0) continue;
    LiveStorage_SetPrivateCommonFlag(controller, kFieldNames[PDF_MISC], row,
                                    GamerProfile_TestBit(controller, row, "miscItemUnlocked"));
  }
}

// Source 0 first refreshes the profile from player data. Any other source skips that and pushes
// the bits the profile already holds. The updates must come before the pushes, or the flags would
// carry the previous marks.
void GamerProfile_SyncWithPlayerData(int controller, int statsSource) {
  if (statsSource == 0) {
    GamerProfile_UpdateUnlockBits(controller);
    GamerProfile_UpdateProfileUnlocks(controller);
    GamerProfile_UpdatePrivateMatchUnlocks(controller);
    GamerProfile_CopyRank(controller);
    // This one fact travels from the profile to the player data, and only while the stats are
    // valid.
    if (LiveStorage_AreStatsValid(controller)) {
      LiveStorage_SetPlayerDataByHash(controller, FieldHash(PDF_FIRST_PLAYED), GamerProfile_Get(controller)->firstTimePlayedSPTime,
                                      PLAYERDATA_SECTION_COMMON);
    }
  }
  GamerProfile_PushUnlockBits(controller);
  GamerProfile_PushPrivateMatchBits(controller);
}

bool GamerProfile_IsIconNew(int controller, int index) { return GamerProfile_TestBit(controller, index, "iconNew"); }
bool GamerProfile_IsIconUnlocked(int controller, int index) { return GamerProfile_TestBit(controller, index, "iconUnlocked"); }
bool GamerProfile_IsTitleNew(int controller, int index) { return GamerProfile_TestBit(controller, index, "titleNew"); }
bool GamerProfile_IsTitleUnlocked(int controller, int index) { return GamerProfile_TestBit(controller, index, "titleUnlocked"); }
// The index is a row of the profile unlock table, as GamerProfile_UpdateProfileUnlocks sets it.
bool GamerProfile_IsUnlockSet(int controller, int index) { return GamerProfile_TestBit(controller, index, "unlock"); }

// Clan tag

const char* GamerProfile_GetCobaltClanTagText(int controller) { return GamerProfile_Get(controller)->cobaltClanTagText; }
int GamerProfile_GetCobaltClanLevel(int controller) { return GamerProfile_Get(controller)->cobaltClanLevel; }
int GamerProfile_UseCobaltClanTag(int controller) { return GamerProfile_Get(controller)->useCobaltClanTag; }

// The clan service's permission level is not built: a tag switched on takes level 1.
void GamerProfile_SetUseCobaltClanTag(int controller, bool on) {
  // On: the membership clan's own mode (plain or a colour).
  GamerProfile_Get(controller)->useCobaltClanTag = static_cast<uint8_t>(on ? Clan_GetMemberTagMode(controller) : 0);
  GamerProfile_Save(controller);
}

// The clan service's record is not built: no record is valid, so the tag is the empty text.
void GamerProfile_UpdateCobaltClan(int controller) {
  // The switch that turns the tag on is left as it is; GamerProfile_ClearCobaltClan resets it as
  // well.
  GamerProfile* profile = GamerProfile_Get(controller);
  profile->cobaltClanLevel = 0;
  profile->cobaltClanTagText[0] = 0;
  GamerProfile_Save(controller);
}

void GamerProfile_ClearCobaltClan(int controller) {
  GamerProfile* profile = GamerProfile_Get(controller);
  profile->useCobaltClanTag = 0;
  profile->cobaltClanTagText[0] = 0;
  profile->cobaltClanLevel = 0;
  GamerProfile_Save(controller);
}

// Works in place: at most one character is written for each one read, so the write position never
// passes the read position. A caret followed by "1A", a tab and "B" becomes a space followed by
// "1AB".
void GamerProfile_SanitizeClanTag(char* text) {
  char* out = text;
  for (const char* c = text; *c; c++) {
    // Through unsigned char, bytes from 128 up stay above 32; as negative chars they would be
    // dropped as control characters.
    const unsigned char ch = static_cast<unsigned char>(*c);
    if (ch < 32) continue;
    *out++ = ch == '^' ? ' ' : static_cast<char>(ch);
  }
  *out = 0;
}

bool GamerProfile_IsClanTagAllowed(const char* tag, const char* player) { return UI_IsClanTagAllowed(tag, player); }

// Cleans the caller's buffer before asking, so the answer is about the text that will be kept. A
// refused tag is left empty.
bool GamerProfile_CheckClanTag(char* tag, const char* player) {
  GamerProfile_SanitizeClanTag(tag);
  const bool allowed = UI_IsClanTagAllowed(tag, player);
  if (!allowed) tag[0] = 0;
  return allowed;
}

void GamerProfile_SetClanPrefix(int controller, const char* text) {
  GamerProfile* profile = GamerProfile_Get(controller);
  // Null counts as empty. The cut comes before the cleaning, so a tab followed by "ABCD" ends as
  // "ABC", not "ABCD".
  I_strncpy(profile->clanPrefix, text ? text : "", kClanTagChars + 1);
  GamerProfile_SanitizeClanTag(profile->clanPrefix);
  // The longest signed 64-bit number takes 20 characters with its sign, plus the terminator.
  char player[24];
  snprintf(player, sizeof(player), "%lld", static_cast<long long>(Live_GetXuid(controller)));
  if (!UI_IsClanTagAllowed(profile->clanPrefix, player)) profile->clanPrefix[0] = 0;
}
