// The turret weapons' settings: one row per weapon of the turret table, checked as it loads.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/platform/com_error.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "game/g_turret.h"
#include "game/g_weapon_name.h"

namespace {

// The order here is the table's own column order and that of kColumnNames. COL_COUNT stays last,
// as it is the least number of columns a table may have.
enum TurretColumn {
  COL_WEAPON,
  COL_STANCE,
  COL_YAW_CONVERGENCE,
  COL_PITCH_CONVERGENCE,
  COL_RANGE,
  COL_SPREAD,
  COL_MIN_PITCH_RATE,
  COL_MAX_PITCH_RATE,
  COL_MIN_YAW_RATE,
  COL_MAX_YAW_RATE,
  COL_SCAN_SPEED,
  COL_SCAN_ACCEL,
  COL_SCAN_PAUSE,
  COL_WIND_UP,
  COL_WIND_UP_TIME,
  COL_WIND_DOWN_TIME,
  COL_USE_HINT,
  COL_DROP_HINT,
  COL_USER_YAW_STEP,
  COL_MIN_PLAYER_DAMAGE,
  COL_COUNT
};

struct TurretDefGlobals {
  TurretDef defs[G_MAX_TURRET_DEFS];
  int count;
};

TurretDefGlobals s_turretDefs;

// Indexed by TurretColumn for the error messages. A column added without a name here would put a
// null pointer into them.
const char* const kColumnNames[COL_COUNT] = {
    "weapon",       "stance",     "yaw convergence", "pitch convergence", "range",        "spread",
    "min pitch rate", "max pitch rate", "min yaw rate", "max yaw rate",     "scan speed",   "scan acceleration",
    "scan pause",   "wind-up",    "wind-up time",    "wind-down time",    "use hint",     "drop hint",
    "user yaw step", "min player damage"};

// A finite number of at least 0 (the whole cell must be the number).
float CellNumber(const StringTable* table, int row, int column, const char* weapon) {
  const char* text = StringTable_GetColumnValueForRow(table, row, column);
  // A blank cell means 0, so a setting can be left out of a row.
  if (!text[0]) return 0.0f;
  char* end = nullptr;
  // strtof sets errno on failure but does not clear it on success, so an old ERANGE would reject a
  // good number.
  errno = 0;
  const float v = std::strtof(text, &end);
  // Turns away text without a number, trailing characters ("12x"), values out of float range,
  // "inf", "nan" and negatives.
  if (end == text || *end || errno == ERANGE || !std::isfinite(v) || v < 0.0f) {
    Com_Error(ERR_DROP, "\x1f%s: bad %s \"%s\" for turret weapon \"%s\" (row %d)", G_TURRET_TABLE,
              kColumnNames[column], text, weapon, row + 1);
  }
  return v;
}

void CellText(const StringTable* table, int row, int column, const char* weapon, char* out) {
  const char* text = StringTable_GetColumnValueForRow(table, row, column);
  // The size counts the closing zero, so text of exactly that length is too long. The strcpy below
  // has no limit of its own.
  if (std::strlen(text) >= G_TURRET_HINT_SIZE) {
    Com_Error(ERR_DROP, "\x1f%s: %s of turret weapon \"%s\" longer than %d characters", G_TURRET_TABLE,
              kColumnNames[column], weapon, G_TURRET_HINT_SIZE - 1);
  }
  std::strcpy(out, text);
}

void ReadRow(const StringTable* table, int row, TurretDef* d) {
  const char* name = StringTable_GetColumnValueForRow(table, row, COL_WEAPON);
  d->weapon = G_GetWeaponForName(name);
  // G_GetTurretDef returns null for index 0, so a row stored under it could not be found again.
  if (BG_GetWeaponIndex(d->weapon) == 0) {
    Com_Error(ERR_DROP, "\x1f" "Bad weaponinfo \"%s\" specified for turret.  It likely needs to be precached in script.",
              name);
  }
  const float stance = CellNumber(table, row, COL_STANCE, name);
  // Must be 0, 1 or 2: 1.5 differs from its floor and is refused, and CellNumber has already
  // refused negatives.
  if (stance > 2.0f || stance != std::floor(stance)) {
    Com_Error(ERR_DROP, "\x1f%s: bad stance for turret weapon \"%s\" (0 stand, 1 crouch, 2 prone)", G_TURRET_TABLE, name);
  }
  d->stance = static_cast<int32_t>(stance);
  d->yawConvergence = CellNumber(table, row, COL_YAW_CONVERGENCE, name);
  d->pitchConvergence = CellNumber(table, row, COL_PITCH_CONVERGENCE, name);
  d->range = CellNumber(table, row, COL_RANGE, name);
  d->spread = CellNumber(table, row, COL_SPREAD, name);
  d->minPitchRate = CellNumber(table, row, COL_MIN_PITCH_RATE, name);
  d->maxPitchRate = CellNumber(table, row, COL_MAX_PITCH_RATE, name);
  d->minYawRate = CellNumber(table, row, COL_MIN_YAW_RATE, name);
  d->maxYawRate = CellNumber(table, row, COL_MAX_YAW_RATE, name);
  // Equal rates pass. A blank maximum counts as 0, so a minimum of 10 without a maximum ends here.
  if (d->minPitchRate > d->maxPitchRate || d->minYawRate > d->maxYawRate) {
    Com_Error(ERR_DROP, "\x1f%s: turret weapon \"%s\" has a minimum turn rate above its maximum", G_TURRET_TABLE, name);
  }
  d->scanSpeed = CellNumber(table, row, COL_SCAN_SPEED, name);
  d->scanAccel = CellNumber(table, row, COL_SCAN_ACCEL, name);
  // The cap comes before the cast because converting a float too large for int32_t is undefined;
  // 5000000 becomes 3600000.
  d->scanPause = static_cast<int32_t>(std::fmin(CellNumber(table, row, COL_SCAN_PAUSE, name), 3600000.0f));
  d->windUp = CellNumber(table, row, COL_WIND_UP, name) != 0.0f;
  d->windUpTime = CellNumber(table, row, COL_WIND_UP_TIME, name);
  d->windDownTime = CellNumber(table, row, COL_WIND_DOWN_TIME, name);
  CellText(table, row, COL_USE_HINT, name, d->useHint);
  CellText(table, row, COL_DROP_HINT, name, d->dropHint);
  d->userYawStep = CellNumber(table, row, COL_USER_YAW_STEP, name);
  d->minPlayerDamage = static_cast<int32_t>(std::fmin(CellNumber(table, row, COL_MIN_PLAYER_DAMAGE, name), 1e9f));
}

}  // namespace

void G_LoadTurretDefs() {
  // Cleared before the table is looked for, so a level without one does not keep the previous
  // settings.
  s_turretDefs = {};
  // A level without turret weapons ships no table.
  if (!DB_XAssetExists(ASSET_TYPE_STRINGTABLE, G_TURRET_TABLE)) return;
  const StringTable* table = nullptr;
  StringTable_GetAsset(G_TURRET_TABLE, &table);
  G_LoadTurretDefsFrom(table);
}

void G_LoadTurretDefsFrom(const StringTable* table) {
  // Needed here too, as this can be called directly; the duplicate check would otherwise meet rows
  // of an earlier load.
  s_turretDefs = {};
  const int rows = StringTable_GetRowCount(table);
  if (rows > 0 && StringTable_GetColumnCount(table) < COL_COUNT) {
    Com_Error(ERR_DROP, "\x1f%s has %d columns, the turret settings need %d", G_TURRET_TABLE,
              StringTable_GetColumnCount(table), static_cast<int>(COL_COUNT));
  }
  for (int row = 0; row < rows; row++) {
    const char* name = StringTable_GetColumnValueForRow(table, row, COL_WEAPON);
    if (!name[0]) continue;
    if (s_turretDefs.count == G_MAX_TURRET_DEFS) {
      Com_Error(ERR_DROP, "\x1f%s: more than %d turret weapons", G_TURRET_TABLE, G_MAX_TURRET_DEFS);
    }
    // Filled in a local and appended last: G_GetTurretDef must see only earlier rows, or each row
    // would count as its own duplicate.
    TurretDef d = {};
    ReadRow(table, row, &d);
    if (G_GetTurretDef(d.weapon)) {
      Com_Error(ERR_DROP, "\x1f%s: turret weapon \"%s\" has two rows", G_TURRET_TABLE, name);
    }
    s_turretDefs.defs[s_turretDefs.count++] = d;
  }
}

// Compares weapon indices, not whole values, so values with the same index share one row. The
// pointer leads into the static table, which the next load overwrites.
const TurretDef* G_GetTurretDef(WeaponValue weapon) {
  const uint32_t index = BG_GetWeaponIndex(weapon);
  if (!index) return nullptr;
  for (int i = 0; i < s_turretDefs.count; i++) {
    if (BG_GetWeaponIndex(s_turretDefs.defs[i].weapon) == index) return &s_turretDefs.defs[i];
  }
  return nullptr;
}
