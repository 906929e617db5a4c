#pragma once
// The bullet penetration table: the depth a bullet of each penetration size passes through
// each surface type, read once per process from "info/bullet_penetration_mp".

#include <cstdint>

#include "bgame/bg_state.h"

constexpr int BULLET_PEN_SURFACE_COUNT = 53;
constexpr int BULLET_PEN_PARAM_NAME_SIZE = 256;
constexpr const char* BULLET_PEN_TABLE_FILE = "info/bullet_penetration_mp";
// The water surfaces a grazing bullet skims along.
constexpr uint32_t SURF_TYPE_WATER_WAIST = 21;
constexpr uint32_t SURF_TYPE_WATER_ANKLE = 47;
constexpr uint32_t SURF_TYPE_WATER_KNEE = 48;

// The bullet's start, direction and the point it continues from.
struct BulletTrace {
  float start[3];
  float dir[3];
  float point[3];
};

struct BulletHit {
  float position[3];
  float normal[3];
  uint32_t surfaceFlags;
  uint16_t entityNum;  // 2046 the world
};

void BG_LoadBulletPenetrationTable();
// Tests: the next load reads the file again.
void BG_ResetBulletPenetrationTable();
// 0 for surface type 0 and for types and penetration sizes outside the table.
float BG_GetWeaponPenetrationDepth(WeaponValue value, bool altMode, int surfaceType);
// Sets bullet->point; false when a grazing world hit leaves the bullet nowhere to go on.
bool BG_GetBulletPenetrationStart(BulletTrace* bullet, const BulletHit* hit, float depth);
