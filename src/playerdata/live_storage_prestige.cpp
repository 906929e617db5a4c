/*
 * Changes the player's stored progress in place: prestige, stats reset, time stamps, profile
 * copies and the daily challenge. Most functions bind a context to a section of the active stats
 * source, return when that fails, and then read and write members by hashed name. The two resets
 * first pass the data through a narrower definition so that only chosen members survive, then lay
 * the defaults over it with the stats source pinned. Values that must outlive a reset are read
 * before it and written after it. Several setters mark the stats changed only when a value really
 * differs, which avoids needless uploads.
 */
#include "playerdata/live_storage_prestige.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>

#include "client/cl_gamer_profile.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/math/math_random.h"
#include "core/platform/sys_time.h"
#include "core/text/com_helpers.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_def.h"
#include "core/text/ddl_state.h"
#include "database/db_stringtable.h"
#include "online/platform/live_main.h"
#include "online/platform/live_service.h"
#include "online/platform/live_user.h"
#include "online/platform/zq_data_records.h"
#include "playerdata/grants.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_items.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"
#include "playerdata/rank_table.h"

namespace {

constexpr int PRESTIGE_CONTROLLERS = 4;
constexpr int PRESTIGE_STAMPS = 30;
constexpr int PRESTIGE_DAILY_BITS = 45;

// The buffers are shared by all conversions, so two of them must not overlap. The command records
// live here because Cmd_AddCommand is given their addresses.
struct PrestigeGlobals {
  // The conversion's scratch, and the bytes as they were should the way back fail.
  uint8_t scratch[PRESTIGE_SCRATCH_SIZE];
  uint8_t saved[PRESTIGE_SCRATCH_SIZE];
  // The stamp of the match before the current one, per controller; the stored member is
  // overwritten when a match starts.
  int lastMatchStamp[PRESTIGE_CONTROLLERS];
  CmdFunction commands[2];
};
PrestigeGlobals s_prestige;

// Player data paths are made of such hashes, with array indices put in as plain numbers between
// them.
uint32_t H(const char* name) { return Com_HashString(name, 0); }

// Finds the row by its first column. The value is written only on success, so callers set their
// fallback first; a cell with text that is not a number still succeeds and gives 0.
bool KeyRow(const char* table, const char* key, int column, int* value) {
  const char* cell = StringTable_LookupIfLoaded(table, 0, key, column);
  if (!cell || !cell[0]) return false;
  *value = atoi(cell);
  return true;
}

// Gives 0 when the table is not loaded, which is why LiveStorage_IsMasterPrestige also asks for a
// prestige of at least 1.
int MaxPrestige() {
  int value = 0;
  KeyRow(RANK_ICON_TABLE_MP, "maxprestige", 1, &value);
  return value;
}

// The buffer laid out as the other definition and back: only members both declare keep their
// values. Any failure leaves the bytes as they were.
bool KeepOnly(DDLContext* context, const char* through) {
  const DDLDef* own = context->def;
  const DDLDef* other = DDL_GetLatestDefByName(through);
  if (!own || !other || context->len > PRESTIGE_SCRATCH_SIZE) return false;
  // Saved before the first pass, because the second can fail after the first has already rewritten
  // the bytes in the other layout.
  memcpy(s_prestige.saved, context->buff, static_cast<size_t>(context->len));
  memset(s_prestige.scratch, 0, sizeof(s_prestige.scratch));
  bool done = DDL_ConvertBuffer(context, other, s_prestige.scratch, PRESTIGE_SCRATCH_SIZE);
  if (done) {
    // Cleared again so that nothing from the first pass is left in the scratch for the second.
    memset(s_prestige.scratch, 0, sizeof(s_prestige.scratch));
    done = DDL_ConvertBuffer(context, own, s_prestige.scratch, PRESTIGE_SCRATCH_SIZE);
  }
  if (!done) {
    memcpy(context->buff, s_prestige.saved, static_cast<size_t>(context->len));
    // The bytes and the definition must go back together; old bytes under the other definition
    // would be read at the wrong places.
    context->def = own;
  }
  return done;
}

// The defaults that follow a reset, as the fresh data gets them.
void AfterReset(int controller) {
  const int source = LiveStorage_GetStatsSource(controller);
  LiveStorage_InitDefaultStats(controller, false);
  LiveStorage_SyncGamerProfile(controller, source);
  LiveStorage_SyncCardUnlocks(controller, source);
}

int ActiveController() {
  const int controller = Cmd_ControllerIndex();
  return controller < 0 ? 0 : controller;
}

// The rank of the data being promoted: offline play has a rank too, which the online-only
// experience getter does not give.
int DataRank(int controller) {
  DDLContext match;
  if (!LiveStorage_GetPlayerDataRoot(&match, controller, PLAYERDATA_SECTION_RANKED)) return 0;
  return Rank_GetRankForXP(LiveStorage_ReadExperience(&match),
                           PlayerData_GetInt(&match, H("prestige"), PLAYERDATA_SECTION_RANKED));
}

// The count includes the command's own name, so any argument makes the command do nothing. Whether
// the rank is high enough is decided in LiveStorage_PrestigeUp.
void Cmd_PrestigeReset() {
  if (Cmd_Argc() != 1) return;
  const int controller = ActiveController();
  LiveStorage_PrestigeUp(controller, DataRank(controller));
}

void Cmd_StatsReset() {
  if (Cmd_Argc() != 1) return;
  LiveStorage_ResetStats(ActiveController());
}

bool Bound(DDLContext* context, int controller, int section) {
  return LiveStorage_GetPlayerDataRoot(context, controller, section);
}

}  // namespace

void LiveStorage_RegisterPrestigeCommands() {
  Cmd_AddCommand("prestigeReset", Cmd_PrestigeReset, &s_prestige.commands[0]);
  Cmd_AddCommand("statsReset", Cmd_StatsReset, &s_prestige.commands[1]);
}

// Filters both the ranked and the common section, while LiveStorage_ResetStats filters the ranked
// one alone. It does not store the new prestige; LiveStorage_PrestigeUp does that afterwards.
void LiveStorage_ResetPrestigeData(int controller, int newPrestige) {
  (void)newPrestige;
  // Pins the source in use now, so that it cannot change between the conversion and the defaults.
  // Every path has to reach the matching clear call.
  LiveStorage_SetForcedStatsSource(controller, LiveStorage_GetStatsSource(controller));
  DDLContext match, common;
  if (Bound(&match, controller, PLAYERDATA_SECTION_RANKED)) KeepOnly(&match, PRESTIGE_DATA_DDL);
  if (Bound(&common, controller, PLAYERDATA_SECTION_COMMON)) KeepOnly(&common, PRESTIGE_COMMON_DATA_DDL);
  int mmr = 0;
  DDLState state;
  if (Bound(&match, controller, PLAYERDATA_SECTION_RANKED)) {
    LiveStorage_GetSectionRootState(match.def, &state, PLAYERDATA_SECTION_RANKED);
    // Read after the conversion and before the defaults, then written back at the very end; moved
    // later, it would read the default instead. It stays 0 when the member is not found.
    if (DDL_StateMoveToName(&state, &state, "mmr")) mmr = PlayerData_ReadInt(&state, &match);
  }
  AfterReset(controller);
  LiveStorage_ClearForcedStatsSource(controller);
  GamerProfile_Save(controller);
  if (Bound(&match, controller, PLAYERDATA_SECTION_RANKED)) PlayerData_SetInt(&match, H("mmr"), mmr, nullptr, PLAYERDATA_SECTION_RANKED);
}

// Nothing is changed unless the stats are valid, both tables give their maximum and the rank has
// reached the top one. The order matters: the old prestige is read first, the data is reset, and
// only then are the new values written.
void LiveStorage_PrestigeUp(int controller, int rank) {
  int maxRank = 0, maxPrestige = 0;
  if (!LiveStorage_AreStatsValid(controller) || !KeyRow(RANK_TABLE_MP, "maxrank", 1, &maxRank) || rank < maxRank ||
      !KeyRow(RANK_ICON_TABLE_MP, "maxprestige", 1, &maxPrestige)) {
    return;
  }
  DDLContext match;
  if (!Bound(&match, controller, PLAYERDATA_SECTION_RANKED)) return;
  const int current = PlayerData_GetInt(&match, H("prestige"), PLAYERDATA_SECTION_RANKED);
  // At the maximum the prestige stays the same, yet the reset and the extra token still take
  // place. With a maximum of 10, a prestige of 9 becomes 10 and a prestige of 10 remains 10.
  const int next = current < maxPrestige ? current + 1 : current;
  LiveStorage_ResetPrestigeData(controller, next);
  // Bound afresh because the reset has converted the data and filled in defaults since the first
  // binding.
  if (!Bound(&match, controller, PLAYERDATA_SECTION_RANKED)) return;
  int firstXP = 0;
  KeyRow(RANK_TABLE_MP, "0", RANK_TABLE_FIRST_XP_COLUMN, &firstXP);
  PlayerData_SetInt(&match, H("prestige"), next, nullptr, PLAYERDATA_SECTION_RANKED);
  PlayerData_SetInt(&match, H("experience"), firstXP, nullptr, PLAYERDATA_SECTION_RANKED);
  // Read after the reset, so the new token is added to whatever count the reset left.
  const int tokens = PlayerData_GetInt(&match, H("prestigeShopTokens"), PLAYERDATA_SECTION_RANKED);
  PlayerData_SetInt(&match, H("prestigeShopTokens"), tokens + 1, nullptr, PLAYERDATA_SECTION_RANKED);
  // The state runs one ahead of the progress: going from prestige 3 to 4 with a maximum of 10
  // stores state 5 and progress 4. On reaching the maximum these two are left as the reset made
  // them.
  if (next < maxPrestige) {
    const uint32_t state[2] = {H("challengeState"), H("ch_prestige")};
    const uint32_t progress[2] = {H("challengeProgress"), H("ch_prestige")};
    PlayerData_SetInt(&match, state, 2, next + 1, nullptr, PLAYERDATA_SECTION_RANKED);
    PlayerData_SetInt(&match, progress, 2, next, nullptr, PLAYERDATA_SECTION_RANKED);
  }
  Grants_CheckPrestigeChallenges(controller);
  // Prestige 1 is stamped at index 0 and prestige 30 at index 29; the bounds keep the index inside
  // the array.
  if (next >= 1 && next <= PRESTIGE_STAMPS) {
    const uint32_t stamp[2] = {H("pantsSize"), static_cast<uint32_t>(next - 1)};
    PlayerData_SetInt(&match, stamp, 2, static_cast<int32_t>(LiveStorage_GetServerTime()), nullptr,
                      PLAYERDATA_SECTION_RANKED);
  }
  LiveStorage_MarkStatsChanged(controller);
  LiveStorage_UploadStats(controller);
  if (Live_IsUserSignedIn(controller) && LiveStorage_GetStatsSource(controller) == LIVESTORAGE_SOURCE_RANKED) {
    zqDataRecords_SendFormatted(controller, "%llu %d", PRESTIGE_REPORT_RECORD,
                                static_cast<unsigned long long>(Live_GetXuid(controller)), next);
  }
}

// Unlike a prestige, this asks for no rank and leaves the common section unfiltered. The source
// stays forced until the defaults are in, and the upload is requested last so that it carries the
// finished data.
void LiveStorage_ResetStats(int controller) {
  if (!LiveStorage_AreStatsValid(controller)) return;
  LiveStorage_SetForcedStatsSource(controller, LiveStorage_GetStatsSource(controller));
  DDLContext match;
  if (Bound(&match, controller, PLAYERDATA_SECTION_RANKED)) KeepOnly(&match, RESET_DATA_DDL);
  AfterReset(controller);
  LiveStorage_ClearForcedStatsSource(controller);
  GamerProfile_Save(controller);
  LiveStorage_MarkStatsChanged(controller);
  LiveStorage_UploadStats(controller);
}

// Needs the highest prestige and its full experience; reaching the top prestige alone is not
// enough. Guests and players without the online service never qualify.
bool LiveStorage_IsMasterPrestige(int controller) {
  if (!Live_IsOnlineServiceConnected(controller) || Live_IsGuest(controller)) return false;
  const int xp = LiveStorage_GetExperience(controller);
  const int prestige = LiveStorage_GetPrestige(controller);
  return xp >= 1 && prestige >= 1 && prestige == MaxPrestige() && xp >= Rank_GetMaxXP(prestige, false);
}

// Returns 0 without a prestige, 1 with one, and 2 when the top prestige is also played to its full
// experience. The bitmap is passed on to the setters and may be null, as the caller in this file
// does.
int LiveStorage_UpdatePrestigeMaxChallenge(DDLContext* context, uint8_t* bitmap) {
  const int prestige = PlayerData_GetInt(context, H("prestige"), PLAYERDATA_SECTION_RANKED);
  const int xp = PlayerData_GetInt(context, H("experience"), PLAYERDATA_SECTION_RANKED);
  int result = prestige >= 1 ? 1 : 0;
  // The "maxrank" row names the top rank; that rank's row gives its experience.
  int maxRank = 0, topXP = 0;
  if (KeyRow(RANK_TABLE_MP, "maxrank", 1, &maxRank)) {
    // Two lookups: if the "maxrank" row says 54, the row with the key "54" is read for its
    // experience.
    KeyRow(RANK_TABLE_MP, std::to_string(maxRank).c_str(), RANK_TABLE_NEXT_XP_COLUMN, &topXP);
  }
  const int maxPrestige = MaxPrestige();
  // Two stages share this test: reaching the top rank's experience in the last prestige stores
  // state 2 and progress 1, and reaching that prestige's full experience stores state 3 and
  // progress 2.
  if (xp >= 1 && xp >= topXP && prestige == maxPrestige) {
    const bool complete = xp >= Rank_GetMaxXP(maxPrestige, false);
    const uint32_t state[2] = {H("challengeState"), H("ch_prestige_max")};
    const uint32_t progress[2] = {H("challengeProgress"), H("ch_prestige_max")};
    PlayerData_SetInt(context, state, 2, complete ? 3 : 2, bitmap, PLAYERDATA_SECTION_RANKED);
    PlayerData_SetInt(context, progress, 2, complete ? 2 : 1, bitmap, PLAYERDATA_SECTION_RANKED);
    if (complete) result = 2;
  }
  return result;
}

void LiveStorage_CheckPrestigeMaxChallenge(int controller, bool grant) {
  if (Live_IsSystemLink() || (Live_IsSplitscreen() && !Live_IsOnlineGame())) return;
  if (!Live_IsOnlineServiceConnected(controller) || Live_IsGuest(controller)) return;
  DDLContext match;
  if (!Bound(&match, controller, PLAYERDATA_SECTION_RANKED)) return;
  // The update stands first in the condition so that it always runs; the grant flag and the local
  // server only decide whether the grants are checked too.
  if (LiveStorage_UpdatePrestigeMaxChallenge(&match, nullptr) == 2 && grant && CL_IsLocalServerRunning()) {
    Grants_CheckPrestigeChallenges(controller);
  }
}

void LiveStorage_UpdateRankInProfile(int controller) {
  if (LiveStorage_GetStatsSource(controller) != LIVESTORAGE_SOURCE_RANKED) return;
  const int prestige = LiveStorage_GetPrestige(controller);
  const int ranks = Rank_GetRankCount(prestige);
  // A table without ranks leaves the percentage at 0 rather than dividing by it.
  const int percent = ranks > 0 ? 100 * (LiveStorage_GetRank(controller) + 1) / ranks : 0;
  GamerProfile_SetPercentCompleteMP(controller, prestige * 100 + percent);
}

void LiveStorage_StampLastPlayed(int controller) {
  DDLContext common;
  if (!Bound(&common, controller, PLAYERDATA_SECTION_COMMON)) return;
  // Counted in seconds since 2010, while the match stamps below use the time() epoch; the two
  // cannot be compared directly.
  PlayerData_SetInt(&common, H("lastPlayedTime"), static_cast<int32_t>(Sys_SecondsSince2010()), nullptr,
                    PLAYERDATA_SECTION_COMMON);
}

// Reading also clears the stamp, so a second call returns 0 until LiveStorage_StampLastPlayed has
// run again.
int LiveStorage_TakeLastPlayed(DDLContext* context, uint8_t* bitmap) {
  const int stamp = PlayerData_GetInt(context, H("lastPlayedTime"), PLAYERDATA_SECTION_COMMON);
  PlayerData_SetInt(context, H("lastPlayedTime"), 0, bitmap, PLAYERDATA_SECTION_COMMON);
  return stamp;
}

void LiveStorage_StampMatchTimes(int controller) {
  if (!Live_IsOnlineGame() || LiveStorage_IsPrivateMatchDataInUse()) return;
  DDLContext match;
  if (!Bound(&match, controller, PLAYERDATA_SECTION_RANKED)) return;
  const int32_t now = static_cast<int32_t>(time(nullptr));
  // Zero stands for not yet set, so the first match is stamped once and later matches leave it
  // alone.
  if (PlayerData_GetInt(&match, H("firstMatchTimestamp"), PLAYERDATA_SECTION_RANKED) == 0) {
    PlayerData_SetInt(&match, H("firstMatchTimestamp"), now, nullptr, PLAYERDATA_SECTION_RANKED);
  }
  // The old stamp is read before the new one replaces it and kept in memory, so
  // LiveStorage_GetLastMatchStamp can still tell when the player last played. In a first match it
  // is 0.
  const int previous = PlayerData_GetInt(&match, H("lastMatchTimestamp"), PLAYERDATA_SECTION_RANKED);
  PlayerData_SetInt(&match, H("lastMatchTimestamp"), now, nullptr, PLAYERDATA_SECTION_RANKED);
  if (controller >= 0 && controller < PRESTIGE_CONTROLLERS) s_prestige.lastMatchStamp[controller] = previous;
}

int LiveStorage_GetLastMatchStamp(int controller) {
  return controller >= 0 && controller < PRESTIGE_CONTROLLERS ? s_prestige.lastMatchStamp[controller] : 0;
}

void LiveStorage_UpdateDoubleXPFlag(int controller) {
  if (!LiveStorage_IsSourceValid(controller, LiveStorage_GetStatsSource(controller))) return;
  DDLContext match;
  if (!Bound(&match, controller, PLAYERDATA_SECTION_RANKED)) return;
  PlayerData_SetInt(&match, H("hasDoubleXPItem"), Inventory_GetDoubleXPDuration(controller) >= 1 ? 1 : 0, nullptr,
                    PLAYERDATA_SECTION_RANKED);
}

void LiveStorage_OnInventoryChanged(int controller) {
  // Until the inventory is ready its double-XP duration says nothing about what the player owns,
  // so the stored flag is left as it is.
  if (Inventory_IsReady(controller)) LiveStorage_UpdateDoubleXPFlag(controller);
}

// The profile is touched only for ranked stats, and only when it knows the member; the common data
// of the active source is updated either way. Equal values are not written, and the stats are
// marked changed only when the write went through.
void LiveStorage_SetCommonProfileValue(int controller, const char* member, int value) {
  if (LiveStorage_GetStatsSource(controller) == LIVESTORAGE_SOURCE_RANKED) {
    const int variable = GamerProfile_FindVariableIndex(member);
    if (variable >= 0 && GamerProfile_GetValue(controller, member, -1).intValue != value) {
      GamerProfileValue v{GPVT_INT, value, 0.0f, nullptr};
      GamerProfile_SetValue(controller, variable, -1, &v);
    }
  }
  DDLContext common;
  if (!Bound(&common, controller, PLAYERDATA_SECTION_COMMON)) return;
  if (PlayerData_GetInt(&common, H(member), PLAYERDATA_SECTION_COMMON) == value) return;
  if (PlayerData_SetInt(&common, H(member), value, nullptr, PLAYERDATA_SECTION_COMMON)) {
    LiveStorage_MarkStatsChanged(controller);
  }
}

// The flag counterpart of LiveStorage_SetCommonProfileValue: the index picks one bit in the
// profile and one array element in the common data. The two copies are compared separately, so one
// that has drifted is corrected even when the other already matches.
void LiveStorage_SetCommonProfileFlag(int controller, const char* member, int index, bool value) {
  if (LiveStorage_GetStatsSource(controller) == LIVESTORAGE_SOURCE_RANKED &&
      GamerProfile_TestBit(controller, index, member) != value) {
    if (value) {
      GamerProfile_SetBit(controller, index, member);
    } else {
      GamerProfile_ClearBit(controller, index, member);
    }
  }
  DDLContext common;
  if (!Bound(&common, controller, PLAYERDATA_SECTION_COMMON)) return;
  const uint32_t path[2] = {H(member), static_cast<uint32_t>(index)};
  if (PlayerData_GetBool(&common, path, 2, PLAYERDATA_SECTION_COMMON) == value) return;
  if (PlayerData_SetSmallNumber(&common, path, 2, value ? 1 : 0, nullptr, PLAYERDATA_SECTION_COMMON)) {
    LiveStorage_MarkStatsChanged(controller);
  }
}

void LiveStorage_SetPrivateCommonFlag(int controller, const char* member, int index, bool value) {
  DDLContext common;
  // Addresses the private source by name, whichever source is active, and so marks that source
  // dirty instead of the active one.
  if (!LiveStorage_GetPlayerDataRootForSource(&common, controller, PLAYERDATA_SECTION_COMMON, LIVESTORAGE_SOURCE_PRIVATE)) {
    return;
  }
  const uint32_t path[2] = {H(member), static_cast<uint32_t>(index)};
  if (PlayerData_GetBool(&common, path, 2, PLAYERDATA_SECTION_COMMON) == value) return;
  PlayerData_SetSmallNumber(&common, path, 2, value ? 1 : 0, nullptr, PLAYERDATA_SECTION_COMMON);
  LiveStorage_SetStatsDirty(controller, LIVESTORAGE_SOURCE_PRIVATE, true);
}

// Corrects the profile first and copies it to the common data second, so a locked card never
// reaches the data.
void LiveStorage_SyncCardUnlocks(int controller, int source) {
  if (source != LIVESTORAGE_SOURCE_RANKED) return;
  const int icon = GamerProfile_GetValue(controller, "cardIcon", -1).intValue;
  const char* bitCell = StringTable_GetColumnValueForRow(StringTable_GetIfLoaded("mp/emblemsOrBackings.csv"), icon, 13);
  // An icon's unlock bit is not its own number but the one in column 13 of its row. An empty or
  // missing cell gives -1, which counts as locked and puts the icon back to 0.
  const int iconBit = bitCell && bitCell[0] ? atoi(bitCell) : -1;
  if (iconBit < 0 || !GamerProfile_TestBit(controller, iconBit, "iconUnlocked")) {
    GamerProfileValue zero{GPVT_SHORT, 0, 0.0f, nullptr};
    GamerProfile_SetValue(controller, GamerProfile_FindVariableIndex("cardIcon"), -1, &zero);
  }
  const int title = GamerProfile_GetValue(controller, "cardTitle", -1).intValue;
  // A title needs no table: its number is itself the bit, so title 57 tests bit 57.
  if (!GamerProfile_TestBit(controller, title, "titleUnlocked")) {
    GamerProfileValue zero{GPVT_SHORT, 0, 0.0f, nullptr};
    GamerProfile_SetValue(controller, GamerProfile_FindVariableIndex("cardTitle"), -1, &zero);
  }
  DDLContext common;
  if (!LiveStorage_GetPlayerDataRootForSource(&common, controller, PLAYERDATA_SECTION_COMMON, source)) return;
  for (const char* member : {"cardIcon", "cardTitle"}) {
    const int chosen = GamerProfile_GetValue(controller, member, -1).intValue;
    DDLState state;
    LiveStorage_GetSectionRootState(common.def, &state, PLAYERDATA_SECTION_COMMON);
    // A member that this definition lacks, or that is not a plain value, is skipped and the other
    // one is still handled.
    if (!DDL_StateMoveToName(&state, &state, member) || !DDL_StateIsLeaf(&state)) continue;
    if (PlayerData_ReadInt(&state, &common) == chosen) continue;
    PlayerData_SetInt(&common, H(member), chosen, nullptr, PLAYERDATA_SECTION_COMMON);
    LiveStorage_SetStatsDirty(controller, source, true);
  }
}

void LiveStorage_GetCombatRecord(int controller, LobbyCombatRecord* out) {
  DDLContext match;
  if (!Bound(&match, controller, PLAYERDATA_SECTION_RANKED) || LiveStorage_IsPrivateMatchDataInUse()) {
    out->bestWeaponIndex = out->currentWinStreak = out->gamesPlayed = out->timePlayedTotal = 0;
    out->kdRatio = out->winLossRatio = 0.0f;
    return;
  }
  const int s = PLAYERDATA_SECTION_RANKED;
  out->bestWeaponIndex = PlayerData_GetInt(&match, H("bestWeaponIndex"), s);
  out->kdRatio = PlayerData_GetFloat(&match, H("kdRatio"), s);
  out->currentWinStreak = PlayerData_GetInt(&match, H("currentWinStreak"), s);
  out->gamesPlayed = PlayerData_GetInt(&match, H("gamesPlayed"), s);
  out->winLossRatio = PlayerData_GetFloat(&match, H("winLossRatio"), s);
  out->timePlayedTotal = PlayerData_GetInt(&match, H("timePlayedTotal"), s);
  for (int i = 0; i < PRESTIGE_TREND_COUNT; i++) {
    const uint32_t kills[4] = {H("combatRecord"), H("trend"), static_cast<uint32_t>(i), H("kills")};
    const uint32_t deaths[4] = {H("combatRecord"), H("trend"), static_cast<uint32_t>(i), H("deaths")};
    const int k = PlayerData_GetInt(&match, kills, 4, s);
    const int d = PlayerData_GetInt(&match, deaths, 4, s);
    // Trends are kept in bytes, so values are held to 0 through 255: 300 kills become 255 instead
    // of wrapping to 44.
    out->trendKills[i] = static_cast<uint8_t>(k < 0 ? 0 : k > 255 ? 255 : k);
    out->trendDeaths[i] = static_cast<uint8_t>(d < 0 ? 0 : d > 255 ? 255 : d);
  }
}

// On false the output is left untouched. A size of at least 1 leaves room for the terminator; a
// name that does not fit is cut short.
bool LiveStorage_GetVoiceOverZoneName(char* out, int size) {
  if (Dvar_GetIntByHash(LIVESTORAGE_DVAR_VO_ZONE) == 0 || !out || size < 1) return false;
  snprintf(out, static_cast<size_t>(size), "common_vo_mtx%i_mp", 1);
  return true;
}

void LiveStorage_SetLootOverflow(int controller, int index, uint32_t value) {
  if (index < 0 || index > 1) return;
  DDLContext common;
  if (!Bound(&common, controller, PLAYERDATA_SECTION_COMMON)) return;
  const uint32_t path[2] = {H("lootOverflow"), static_cast<uint32_t>(index)};
  // The casts here and in LiveStorage_GetLootOverflow keep the bit pattern, so 0xFFFFFFFF passes
  // through as -1 and comes back unchanged.
  if (PlayerData_SetInt(&common, path, 2, static_cast<int32_t>(value), nullptr, PLAYERDATA_SECTION_COMMON)) {
    LiveStorage_MarkStatsChanged(controller);
  }
}

void LiveStorage_GetLootOverflow(int controller, uint32_t* out) {
  out[0] = out[1] = 0;
  DDLContext common;
  if (!Bound(&common, controller, PLAYERDATA_SECTION_COMMON)) return;
  for (uint32_t i = 0; i < 2; i++) {
    const uint32_t path[2] = {H("lootOverflow"), i};
    out[i] = static_cast<uint32_t>(PlayerData_GetInt(&common, path, 2, PLAYERDATA_SECTION_COMMON));
  }
}

// Picks a new daily challenge at random from the enabled ones, avoiding those already used and the
// previous one. Challenge ids are bit numbers plus 1. A mask of zero turns the rotation off.
void LiveStorage_RotateDailyChallenge(int controller) {
  // The second setting supplies bits 31 and up, matching the 31-bit halves in which the used set
  // is stored.
  const uint64_t mask = static_cast<uint64_t>(Dvar_GetIntByHash(LIVESTORAGE_DVAR_DAILY_MASK_HIGH)) << 31 |
                        static_cast<uint32_t>(Dvar_GetIntByHash(LIVESTORAGE_DVAR_DAILY_MASK_LOW));
  if (mask == 0 || !LiveStorage_IsNotOnRemoteServer()) return;
  DDLContext match;
  if (!Bound(&match, controller, PLAYERDATA_SECTION_RANKED)) return;
  const int s = PLAYERDATA_SECTION_RANKED;
  const uint32_t daily = H("dailyChallengeId"), weekly = H("weeklyChallengeId");
  const uint32_t day0[2] = {daily, 0}, day1[2] = {daily, 1}, day2[2] = {daily, 2};
  const uint32_t week0[2] = {weekly, 0}, week1[2] = {weekly, 1};
  const uint32_t now = LiveStorage_GetServerTime();
  const int64_t period = Dvar_GetIntByHash(LIVESTORAGE_DVAR_DAILY_PERIOD);
  // Rotates only once the period has fully passed: with a stamp of 1000 and a period of 86400
  // nothing happens at 87400, and the change comes at 87401.
  if (static_cast<int64_t>(static_cast<uint32_t>(PlayerData_GetInt(&match, day1, 2, s))) + period >= now) return;
  const int previous = PlayerData_GetInt(&match, day0, 2, s);
  PlayerData_SetInt(&match, day1, 2, static_cast<int32_t>(now), nullptr, s);
  PlayerData_SetInt(&match, day2, 2, 0, nullptr, s);

  uint64_t used = (static_cast<uint64_t>(static_cast<uint32_t>(PlayerData_GetInt(&match, week1, 2, s))) << 31 |
                   static_cast<uint32_t>(PlayerData_GetInt(&match, week0, 2, s))) &
                  mask;
  // When every enabled challenge has been used the round starts over, but the previous one is
  // still kept out below: with ids 1 to 3 all used and 3 the last, the pick is 1 or 2.
  if (used == mask) used = 0;
  uint64_t excluded = used;
  if (previous >= 1 && previous <= 64) excluded |= 1ull << (previous - 1);
  excluded &= mask;
  // Nothing would be left to pick, so both sets are dropped. With ids 1 and 2 enabled, 1 used and
  // 2 the last, either may come next, even the last one again.
  if (excluded == mask) excluded = used = 0;
  const int free = __builtin_popcountll(mask) - __builtin_popcountll(excluded);
  uint32_t seed = now * now;
  int r = Math_RandomWithSeed(&seed) * free / 32768;
  int b = 0;
  // Walks to the candidate numbered r, counting only enabled bits that are not excluded. With mask
  // 0b1011, bit 0 used and previous id 2, only bit 3 is free; r is 0, the loop stops at b = 3, and
  // the id becomes 4.
  for (; b < PRESTIGE_DAILY_BITS; b++) {
    if ((mask >> b & 1) && !(excluded >> b & 1)) {
      if (r < 1) break;
      r--;
    }
  }
  int id = -1;
  if ((mask >> b & 1) && !(used >> b & 1)) {
    id = b + 1;
    used |= 1ull << b;
  }
  // Split into 31-bit halves so that neither stored integer turns negative: id 32 is bit 31 and
  // lands in bit 0 of the second element. The reading above joins them with the same shift, so the
  // two must change together.
  PlayerData_SetInt(&match, week0, 2, static_cast<int32_t>(used & 0x7FFFFFFF), nullptr, s);
  PlayerData_SetInt(&match, week1, 2, static_cast<int32_t>((used >> 31) & 0x7FFFFFFF), nullptr, s);
  PlayerData_SetInt(&match, day0, 2, id, nullptr, s);
}
