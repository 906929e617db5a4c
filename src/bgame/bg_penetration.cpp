/*
 * Loads a table of penetration depths by bullet size and surface type, and uses it to find where a
 * bullet goes on after a hit. The table must be loaded before depths are asked for, since an
 * unloaded one yields 0; the depth then goes into BG_GetBulletPenetrationStart.
 */
#include "bgame/bg_penetration.h"

#include <cstddef>

#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "core/config/game_messages.h"
#include "core/platform/com_error.h"
#include "core/text/field_table.h"
#include "core/text/q_string.h"
#include "database/db_rawfile.h"

namespace {

constexpr uint16_t BULLET_PEN_WORLD = 2046;
constexpr float BULLET_PEN_GRAZING = 0.125f;
constexpr float BULLET_PEN_GRAZING_SCALE = 8.0f;
const char* const s_sizes[] = {"small", "medium", "large"};

struct BulletPenetrationGlobals {
  // Row 0 is not read from the file and stays zero, so a weapon of penetration type 0 gets no
  // depth.
  float depth[PENETRATE_TYPE_COUNT][BULLET_PEN_SURFACE_COUNT];
  bool loaded;
};

BulletPenetrationGlobals s_pen;

// Builds one field per surface, named size_surface, whose offset is its place in the row: surface
// 2 is written at byte 8. size starts at 1, for "small".
void ParseSize(int size, const char* text) {
  char names[BULLET_PEN_SURFACE_COUNT][BULLET_PEN_PARAM_NAME_SIZE];
  FieldDef fields[BULLET_PEN_SURFACE_COUNT];
  const char* sizeName = s_sizes[size - 1];
  for (int i = 0; i < BULLET_PEN_SURFACE_COUNT; i++) {
    const char* surface = Com_GetSurfaceTypeName(i);
    if (I_snprintf(names[i], BULLET_PEN_PARAM_NAME_SIZE, "%s_%s", sizeName, surface) < 0) {
      Com_Error(ERR_DROP, "Bullet penetration table param name [%s_%s] is to long.\n", sizeName, surface);
    }
    fields[i] = {names[i], static_cast<int32_t>(i * sizeof(float)), FIELD_TYPE_FLOAT, 0};
  }
  if (!Com_ParseFieldsIntoStruct(s_pen.depth[size], fields, BULLET_PEN_SURFACE_COUNT, text, 0, nullptr, nullptr)) {
    Com_Error(ERR_DROP, "Error parsing bullet penetration table [%s].\n", sizeName);
  }
}

}  // namespace

void BG_LoadBulletPenetrationTable() {
  if (s_pen.loaded) return;
  char buffer[COM_TYPED_RAWFILE_SIZE];
  const char* text =
      Com_LoadTypedRawFileChecked(BULLET_PEN_TABLE_FILE, "bullet penetration table", "BULLET_PEN_TABLE", buffer);
  for (int size = 1; size < static_cast<int>(PENETRATE_TYPE_COUNT); size++) ParseSize(size, text);
  s_pen.loaded = true;
}

void BG_ResetBulletPenetrationTable() { s_pen = {}; }

float BG_GetWeaponPenetrationDepth(WeaponValue value, bool altMode, int surfaceType) {
  if (surfaceType <= 0 || surfaceType >= BULLET_PEN_SURFACE_COUNT) return 0.0f;
  const int type = BG_GetWeaponIntField(value, altMode, static_cast<int>(offsetof(WeaponDef, penetrateType)));
  if (type < 0 || type >= static_cast<int>(PENETRATE_TYPE_COUNT)) return 0.0f;
  return BG_GetWeaponFloatField(value, altMode, static_cast<int>(offsetof(WeaponDef, penetrationMultiplier))) *
         s_pen.depth[type][surfaceType];
}

bool BG_GetBulletPenetrationStart(BulletTrace* bullet, const BulletHit* hit, float depth) {
  float* point = bullet->point;
  for (int i = 0; i < 3; i++) point[i] = hit->position[i];
  // Anything but the world, or a hit without depth, continues from the hit position itself.
  if (hit->entityNum != BULLET_PEN_WORLD || depth <= 0.0f) return true;
  const float c = -(bullet->dir[0] * hit->normal[0] + bullet->dir[1] * hit->normal[1] + bullet->dir[2] * hit->normal[2]);
  // c is the cosine between the reversed direction and the normal. Below 0.125 the step is capped
  // at 8 times the depth, the value depth / c reaches at that limit.
  if (c < BULLET_PEN_GRAZING) {
    for (int i = 0; i < 3; i++) point[i] = hit->position[i] + bullet->dir[i] * BULLET_PEN_GRAZING_SCALE * depth;
    const uint32_t surface = BG_GetSurfaceType(hit->surfaceFlags);
    return surface == SURF_TYPE_WATER_WAIST || surface == SURF_TYPE_WATER_ANKLE || surface == SURF_TYPE_WATER_KNEE;
  }
  // Lengthens the step so that it ends depth below the surface: depth 4 at c = 0.5 moves 8 along
  // the bullet.
  for (int i = 0; i < 3; i++) point[i] = hit->position[i] + bullet->dir[i] * depth / c;
  return true;
}
