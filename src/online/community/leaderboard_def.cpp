// Leaderboard definitions as the menus read them, and the texts and icons of their cells.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config/localize.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "online/community/leaderboard.h"

namespace {

struct LbTrack {
  const char* name;
  bool prestige;
};

// The order must follow LbTrackType, because the track number is used directly as the index: 6
// gives TRK_DAILY.
constexpr LbTrack kTracks[LB_TRACK_COUNT] = {
    {"TRK_ALLTIME", false},         {"TRK_WEEKLY", false},          {"TRK_MONTHLY", false},
    {"TRK_PRESTIGE_ALLTIME", true}, {"TRK_PRESTIGE_WEEKLY", true},  {"TRK_PRESTIGE_MONTHLY", true},
    {"TRK_DAILY", false},           {"TRK_PRESTIGE_DAILY", true},
};

// Precision from an asset: 10^9 is the largest power an i32 holds.
constexpr int kPrecisionMax = 9;

// One slot of each kind, handed out by pointer: a later virtual build, social column or formatted
// text overwrites the earlier one, so callers must not keep two at once.
struct LbDefGlobals {
  LeaderboardDef virtualDef;
  LbColumnDef virtualColumns[LB_VIRTUAL_COLUMN_MAX];
  LbColumnDef socialColumn;
  char text[LB_TEXT_SIZE];
  LbProgressionHooks hooks;
};

LbDefGlobals s_lbDef;

// Falls back to the key itself, so the duration formatters never pass a null string to a %s.
const char* Localized(const char* key) {
  const char* text = Loc_Translate(key);
  return text ? text : key;
}

// Every division divides by 1 in place of 0, in signed 32-bit arithmetic (wrapping, as stored).
int32_t Ratio(int32_t a, int32_t b, int32_t factor) {
  // The product is formed unsigned because signed overflow is undefined, and the division is done
  // in 64 bits because the lowest int32 divided by -1 does not fit in 32. With a 7, b 2 and factor
  // 1000 the result is 3500; with b 0 it is 7000.
  const int64_t num = static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(factor)));
  const int64_t den = b ? b : 1;
  return static_cast<int32_t>(num / den);
}

// Ten to the power of the precision, clamped to 0..9: precision 2 gives 100, so a stored 1234
// stands for 12.34.
float Scale(const LbColumnDef* column) {
  int p = column->precision < 0 ? 0 : column->precision > kPrecisionMax ? kPrecisionMax : column->precision;
  float scale = 1.0f;
  while (p-- > 0) scale *= 10.0f;
  return scale;
}

// The slot of a standard column id: the rating reads slot 0, the count slot 9.
int32_t StandardValue(const LbRow* row, int32_t id) {
  if (id == LB_COLUMN_RATING) return row->columns[0];
  if (id == LB_COLUMN_COUNT_UP) return row->columns[9];
  // An id outside 0..9 reads as 0 instead of indexing past the row.
  return id >= 0 && id < LB_VALUE_COUNT ? row->columns[id] : 0;
}

// Custom definitions pack their values in definition order: a column's slot is the number of
// custom columns (ids below 220) before it.
int PackedSlot(const LeaderboardDef* def, int32_t id) {
  // With column ids 5, 65534 and 7, id 7 is in slot 1: 5 takes slot 0 and the special id takes
  // none. An id the definition lacks gives -1, which PackedValue turns into 0.
  int slot = 0;
  for (int i = 0; i < def->columnCount; i++) {
    if (def->columns[i].id == id) return slot;
    if (def->columns[i].id < LB_CUSTOM_COLUMN_ID_LIMIT) slot++;
  }
  return -1;
}

int32_t PackedValue(const LeaderboardDef* def, const LbRow* row, int32_t id) {
  // Here the rating comes from the row's own rating field, narrowed to 32 bits, whereas
  // StandardValue takes it from slot 0.
  if (id == LB_COLUMN_RATING) return static_cast<int32_t>(row->rating);
  const int slot = PackedSlot(def, id);
  return slot >= 0 && slot < LB_VALUE_COUNT ? row->columns[slot] : 0;
}

int32_t CustomValue(const LeaderboardDef* def, const LbRow* row, const LbColumnDef* column) {
  int32_t factor = 0;
  switch (column->id) {
    // The factor carries the decimals through integer division: 1 of 4 gives 10000 / 4 = 2500,
    // which precision 2 shows as 25.00.
    case LB_COLUMN_RATIO_PERCENT_CUSTOM: factor = 10000; break;
    case LB_COLUMN_RATIO_CUSTOM:
    case LB_COLUMN_RATIO: factor = 1; break;
    case LB_COLUMN_RATIO_MILLI_CUSTOM:
    case LB_COLUMN_RATIO_MILLI: factor = 1000; break;
    default: return PackedValue(def, row, column->id);
  }
  return Ratio(PackedValue(def, row, column->operandA), PackedValue(def, row, column->operandB), factor);
}

// Formatters write into the one shared text: a returned text lasts until the next call.
template <typename... Args>
const char* Print(const char* format, Args... args) {
  // Longer texts are cut to 162 characters. No argument may point into s_lbDef.text, since
  // snprintf is undefined when source and target overlap.
  snprintf(s_lbDef.text, sizeof(s_lbDef.text), format, args...);
  return s_lbDef.text;
}

// LB_GetVisibleColumn and LB_GetVisibleColumnSocial must both count with this test, or the social
// columns would not start right after the last shown one.
bool Shown(const LbColumnDef& c) {
  return !c.hidden || c.type == LBCOL_TYPE_LEVELXP || c.type == LBCOL_TYPE_PRESTIGE || c.type == LBCOL_TYPE_DIVISION;
}

bool ValidColumns(const LeaderboardDef* def) { return def && def->columnCount > 0 && def->columns; }

}  // namespace

const char* LB_GetTrackName(int track) { return track >= 0 && track < LB_TRACK_COUNT ? kTracks[track].name : ""; }

bool LB_IsPrestigeTrack(int track) { return track >= TRK_ALLTIME && track <= TRK_PRESTIGE_DAILY && kTracks[track].prestige; }

void LB_SetProgressionHooks(const LbProgressionHooks& hooks) { s_lbDef.hooks = hooks; }

const LeaderboardDef* LB_FindDef(const char* name) {
  if (!name) return nullptr;
  // A default asset counts as missing, so the virtual definition of that name still gets its turn.
  if (DB_XAssetExists(ASSET_TYPE_LEADERBOARDDEF, name) && !DB_IsXAssetDefault(ASSET_TYPE_LEADERBOARDDEF, name))
    return static_cast<const LeaderboardDef*>(DB_FindXAssetHeader(ASSET_TYPE_LEADERBOARDDEF, name, 0));
  if (!DB_XAssetExists(ASSET_TYPE_VIRTUALLEADERBOARDDEF, name)) return nullptr;
  return LB_BuildVirtualDef(
      static_cast<const VirtualLeaderboardDef*>(DB_FindXAssetHeader(ASSET_TYPE_VIRTUALLEADERBOARDDEF, name, 0)));
}

const LeaderboardDef* LB_BuildVirtualDef(const VirtualLeaderboardDef* vdef) {
  if (!vdef) return nullptr;
  const LeaderboardDef* base = LB_FindDef(vdef->baseName);
  // A base that is itself virtual was just built into this same slot, and filling the slot again
  // would destroy it while it is being read. Such a chain gives null.
  if (!base || base == &s_lbDef.virtualDef) return nullptr;
  LeaderboardDef& def = s_lbDef.virtualDef;
  memset(s_lbDef.virtualColumns, 0, sizeof(s_lbDef.virtualColumns));
  // The shared slot holds 14 columns: a longer virtual definition is cut there.
  int count = vdef->columns ? vdef->columnCount : 0;
  if (count < 0) count = 0;
  if (count > LB_VIRTUAL_COLUMN_MAX) count = LB_VIRTUAL_COLUMN_MAX;
  // The -1 ids mean no experience or prestige column until the loop finds one. LB_UPDATE_CUSTOM
  // makes LB_FormatCell read the row as packed values, and the tracks are those of the base.
  def = {vdef->name, vdef->id, vdef->customId, count, -1, -1, s_lbDef.virtualColumns, LB_UPDATE_CUSTOM, base->trackMask};
  for (int i = 0; i < count; i++) {
    const VirtualLbColumnDef& v = vdef->columns[i];
    LbColumnDef& c = s_lbDef.virtualColumns[i];
    // A computed column has no counterpart in the base, so its numerator's column serves as the
    // template.
    const bool computed =
        v.id == LB_COLUMN_RATIO_PERCENT_CUSTOM || v.id == LB_COLUMN_RATIO_CUSTOM || v.id == LB_COLUMN_RATIO_MILLI_CUSTOM;
    // A template column missing from the base: a plain number column of the virtual one's id.
    const LbColumnDef* from = LB_FindColumnById(base, computed ? v.operandA : v.id);
    // Without a template the column keeps the zeros of the memset, which mean type
    // LBCOL_TYPE_NUMBER and precision 0.
    if (from) c = *from;
    c.name = v.name;
    c.id = v.id;
    if (computed) {
      c.operandA = v.operandA;
      c.operandB = v.operandB;
      // These precisions undo the factors in CustomValue: a milli ratio of 1 to 4 is stored as 250
      // and shown as 0.25.
      c.precision = v.id == LB_COLUMN_RATIO_PERCENT_CUSTOM ? 2 : v.id == LB_COLUMN_RATIO_MILLI_CUSTOM ? 3 : 0;
      c.type = v.id == LB_COLUMN_RATIO_PERCENT_CUSTOM ? LBCOL_TYPE_PERCENT : LBCOL_TYPE_NUMBER;
    } else if (c.type == LBCOL_TYPE_LEVELXP) {
      // Reached only by columns that are not computed; if several have this type, the last one
      // wins.
      def.xpColumnId = c.id;
    } else if (c.type == LBCOL_TYPE_PRESTIGE) {
      def.prestigeColumnId = c.id;
    }
  }
  return &def;
}

const LbColumnDef* LB_FindColumnById(const LeaderboardDef* def, int id) {
  if (!ValidColumns(def)) return nullptr;
  for (int i = 0; i < def->columnCount; i++)
    if (def->columns[i].id == id) return &def->columns[i];
  return nullptr;
}

const LbColumnDef* LB_GetVisibleColumn(const LeaderboardDef* def, int index) {
  if (!ValidColumns(def) || index < 0) return nullptr;
  int counted = 0;
  for (int i = 0; i < def->columnCount; i++) {
    if (!Shown(def->columns[i])) continue;
    // The index counts shown columns only: if the second of three is not shown, index 1 gives the
    // third.
    if (counted++ == index) return &def->columns[i];
  }
  return nullptr;
}

const LbColumnDef* LB_GetVisibleColumnSocial(const LeaderboardDef* def, int index) {
  if (const LbColumnDef* c = LB_GetVisibleColumn(def, index)) return c;
  int counted = 0;
  for (int i = 0; ValidColumns(def) && i < def->columnCount; i++) counted += Shown(def->columns[i]);
  s_lbDef.socialColumn = {};
  s_lbDef.socialColumn.name = "";
  s_lbDef.socialColumn.statPath = "";
  // With 3 shown columns, index 3 gives the always-shown icon and index 4 the friend-dependent
  // one.
  s_lbDef.socialColumn.id = index == counted + 1 ? LB_COLUMN_SOCIAL_FRIEND : LB_COLUMN_SOCIAL_ALWAYS;
  return &s_lbDef.socialColumn;
}

// Reads the standard slot layout and ignores the definition; LB_FormatCell uses CustomValue for
// packed rows. Operands of 30 and 20 give 1 as a plain ratio and 1500 as a milli ratio.
int32_t LB_GetColumnValue(const LeaderboardDef*, const LbRow* row, const LbColumnDef* column) {
  switch (column->id) {
    case LB_COLUMN_RATIO: return Ratio(StandardValue(row, column->operandA), StandardValue(row, column->operandB), 1);
    case LB_COLUMN_RATIO_MILLI:
      return Ratio(StandardValue(row, column->operandA), StandardValue(row, column->operandB), 1000);
    default: return StandardValue(row, column->id);
  }
}

const char* LB_FormatNumber(const LbColumnDef* column, int32_t value) {
  // Whole numbers are printed as integers, so large ones lose no digits to float. Any other
  // precision shows two decimals: 1234 at precision 3 becomes 1.23.
  if (column->precision == 0) return Print("%d", value);
  return Print("%.2f", static_cast<double>(static_cast<float>(value) / Scale(column)));
}

const char* LB_FormatPercent(const LbColumnDef* column, int32_t value) {
  LB_FormatNumber(column, value);
  const size_t n = strlen(s_lbDef.text);
  // The number is already in the shared text, so the sign is appended in place; the two bytes
  // copied are the sign and the terminator.
  if (n + 1 < sizeof(s_lbDef.text)) memcpy(s_lbDef.text + n, "%", 2);
  return s_lbDef.text;
}

// Drops the sign and shows less detail as the time grows. At precision 0, 93784 is 1563 whole
// minutes, shown as 1 day, 02 hours and 03 minutes without seconds.
const char* LB_FormatDuration(const LbColumnDef* column, int32_t value) {
  const float seconds = std::fabs(static_cast<float>(value) / Scale(column));
  const int m = static_cast<int>(std::floor(seconds / 60.0f));
  const char* d = Localized("MENU_DAYS_ABBREVIATION");
  const char* h = Localized("MENU_HOURS_ABBREVIATION");
  const char* mn = Localized("MENU_MINUTES_ABBREVIATION");
  const char* s = Localized("MENU_SECONDS_ABBREVIATION");
  const bool rtl = Loc_IsRightToLeft();
  const int days = m / 1440, hours = (m - days * 1440) / 60, minutes = m % 60;
  // Right-to-left languages get the parts in reverse order, each unit before its number.
  if (m >= 1440)
    return rtl ? Print("%s%02i %s%02i %s%i", mn, minutes, h, hours, d, days)
               : Print("%i%s %02i%s %02i%s", days, d, hours, h, minutes, mn);
  if (m >= 60) return rtl ? Print("%s%02i %s%02i", mn, minutes, h, hours) : Print("%02i%s %02i%s", hours, h, minutes, mn);
  // Only 1 to 59 whole minutes get here, shown with seconds rounded to whole ones: 125.4 gives 02
  // and 05. Below a minute two decimals are kept.
  if (seconds >= 60.0f) {
    const int rest = static_cast<int>(std::floor(seconds - 60.0f * static_cast<float>(m) + 0.5f));
    return rtl ? Print("%s%02i %s%02i", s, rest, mn, m) : Print("%02i%s %02i%s", m, mn, rest, s);
  }
  return rtl ? Print("%s%.2f", s, static_cast<double>(seconds)) : Print("%.2f%s", static_cast<double>(seconds), s);
}

const char* LB_FormatDurationSeconds(const LbColumnDef* column, int32_t value) {
  const float seconds = std::fabs(static_cast<float>(value) / Scale(column));
  const int m = static_cast<int>(std::floor(seconds / 60.0f));
  // The seconds left after the whole minutes, kept in every form below. A value of 37255 at
  // precision 1 is 3725.5 seconds, shown as 01 hours, 02 minutes and 05.5 seconds; the width of 4
  // supplies the leading zero.
  const double rest = static_cast<double>(seconds - 60.0f * static_cast<float>(m));
  const char* d = Localized("MENU_DAYS_ABBREVIATION");
  const char* h = Localized("MENU_HOURS_ABBREVIATION");
  const char* mn = Localized("MENU_MINUTES_ABBREVIATION");
  const char* s = Localized("MENU_SECONDS_ABBREVIATION");
  const int days = m / 1440, hours = (m - days * 1440) / 60, minutes = m % 60;
  if (m >= 1440) return Print("%i%s %02i%s %02i%s %04.1f%s", days, d, hours, h, minutes, mn, rest, s);
  if (m >= 60) return Print("%02i%s %02i%s %04.1f%s", hours, h, minutes, mn, rest, s);
  if (m >= 1) return Print("%02i%s %04.1f%s", m, mn, rest, s);
  return Print("%04.1f%s", rest, s);
}

const char* LB_FormatRankText(const LbColumnDef*, int32_t prestige, int32_t experience) {
  // The hook takes experience first, the reverse of this function's own parameter order.
  const char* text = s_lbDef.hooks.rankText ? s_lbDef.hooks.rankText(experience, prestige) : nullptr;
  return Print("%s", text ? text : "");
}

// The icon pointer must not be null: it is written even without a hook, so no earlier icon is left
// in it.
void LB_GetRankIcon(int32_t experience, int32_t prestige, const Material** icon) {
  *icon = s_lbDef.hooks.rankIcon ? s_lbDef.hooks.rankIcon(experience, prestige) : nullptr;
}

void LB_GetDivisionIcon(int32_t value, int64_t rank, const Material** icon) {
  *icon = s_lbDef.hooks.divisionIcon ? s_lbDef.hooks.divisionIcon(value, rank) : nullptr;
}

const char* LB_FormatCell(const LbColumnDef* column, const LbRow* row, const Material** icon) {
  *icon = nullptr;
  // The layout comes from the current leaderboard, so the column and row passed in must belong to
  // it.
  const LeaderboardDef* def = LB_GetReadResult()->def;
  if (!def || !column || !row) return "";
  const bool custom = def->updateType == LB_UPDATE_CUSTOM;
  // Fetches another column's stored value by id in the layout of this definition; it does not
  // compute ratios.
  const auto value = [&](int32_t id) {
    return custom ? PackedValue(def, row, id) : StandardValue(row, id);
  };
  const int32_t own = custom ? CustomValue(def, row, column) : LB_GetColumnValue(def, row, column);
  switch (column->type) {
    case LBCOL_TYPE_NUMBER:
    case LBCOL_TYPE_BIGNUMBER: return LB_FormatNumber(column, own);
    case LBCOL_TYPE_COUNT: return custom ? "" : LB_FormatNumber(column, own);
    case LBCOL_TYPE_TIME: return LB_FormatDuration(column, own);
    case LBCOL_TYPE_PERCENT: return LB_FormatPercent(column, own);
    case LBCOL_TYPE_TIME_FULL: return LB_FormatDurationSeconds(column, own);
    case LBCOL_TYPE_LEVELXP:
      // Without a prestige column the rank is looked up at prestige 0.
      return LB_FormatRankText(column, def->prestigeColumnId >= 0 ? value(def->prestigeColumnId) : 0, own);
    case LBCOL_TYPE_PRESTIGE:
      // The rank icon needs both experience and prestige, so a definition lacking either column
      // shows none.
      if (def->xpColumnId >= 0 && def->prestigeColumnId >= 0)
        LB_GetRankIcon(value(def->xpColumnId), value(def->prestigeColumnId), icon);
      return "";
    case LBCOL_TYPE_DIVISION:
      // The division value is read from the column prestigeColumnId names, not from this cell's
      // own; custom definitions get no icon.
      if (!custom && def->prestigeColumnId >= 0) LB_GetDivisionIcon(value(def->prestigeColumnId), static_cast<int64_t>(row->rank), icon);
      return "";
    default: return "";
  }
}
