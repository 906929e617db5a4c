// Avoidance areas from script arguments: name, duration and team names are read alike for
// every kind; an area whose arguments fail is never made.
#include "game/script/gsc_avoid.h"

#include <cmath>
#include <cstring>

#include "ai/path_avoid.h"
#include "core/math/math_angles.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_utils.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_vm.h"

namespace {

constexpr uint8_t GSC_AVOID_DEFAULT_TEAMS = 6;  // axis and allies
constexpr uint8_t GSC_AVOID_BAD_GUYS = 2;
constexpr uint32_t GSC_AVOIDED_ENTITY_FLAG = 0x40000000;

// The name, expiry and teams of arguments 0, 1 and teamsFrom on; false after the script error.
bool GScr_AvoidAreaHeader(uint32_t teamsFrom, AvoidArea* area) {
  *area = {};
  const char* name = Scr_GetString(0);
  area->name = name && name[0] ? Scr_GetConstString(0) : 0;
  const int32_t ms = Scr_SecondsToMsCeiled(Scr_GetFloat(1));
  const uint32_t count = Scr_GetNumParam();
  uint32_t mask = 0;
  for (uint32_t i = teamsFrom; i < count; i++) {
    const uint32_t team = Scr_GetConstString(i);
    if (team == scr_const.all) {
      mask |= GSC_AVOID_DEFAULT_TEAMS;
      break;
    }
    mask |= team == scr_const.bad_guys ? GSC_AVOID_BAD_GUYS : 1u << G_TeamFromString(team);
  }
  // "only_sky" reads as team 0: it marks the area and is no team of its own.
  if ((mask & 1) && count > teamsFrom) {
    for (uint32_t i = teamsFrom; i < count; i++) {
      if (Scr_GetConstString(i) == scr_const.only_sky) {
        area->onlySky = 1;
        mask &= ~1u;
      }
    }
  }
  area->teamMask = static_cast<uint8_t>(mask ? mask : GSC_AVOID_DEFAULT_TEAMS);
  const int32_t now = G_GetLevel()->time;
  if (ms <= 0 && !area->name) {
    Scr_Error();
    return false;
  }
  // A duration past the clock's range lasts until deleted.
  const int64_t expiry = ms > 0 ? int64_t{now} + ms : AVOID_AREA_NO_EXPIRY;
  area->expiry = static_cast<int32_t>(expiry < AVOID_AREA_NO_EXPIRY ? expiry : AVOID_AREA_NO_EXPIRY);
  area->created = now;
  return true;
}

void GScr_AddAvoidArea(const AvoidArea* area) {
  if (AvoidArea_Add(area) < 0) Scr_Error();
}

float GScr_WrapDegrees(float v) {
  v = (v / 360.0f - std::floor(v / 360.0f)) * 360.0f;
  return v - 360.0f >= 0.0f ? v - 360.0f : v;
}

// The shape of arguments 2 (origin), 3 (radius) and 4 (height).
void GScr_ReadAvoidShape(AvoidArea* area) {
  area->kind = AVOID_AREA_SHAPE;
  Scr_GetVector(2, area->shape.origin);
  area->shape.radius = Scr_GetFloat(3);
  area->shape.halfHeight = Scr_GetFloat(4) * 0.5f;
  area->shape.arcStart = 0.0f;
  area->shape.arcEnd = 360.0f;
}

bool GScr_CheckMinArgs(uint32_t least) {
  if (Scr_GetNumParam() >= least) return true;
  Scr_Error();
  return false;
}

}  // namespace

void GScr_AvoidAreaCylinder() {
  AvoidArea area;
  if (!GScr_CheckMinArgs(5) || !GScr_AvoidAreaHeader(5, &area)) return;
  GScr_ReadAvoidShape(&area);
  GScr_AddAvoidArea(&area);
}

void GScr_AvoidAreaArc() {
  AvoidArea area;
  if (!GScr_CheckMinArgs(8) || !GScr_AvoidAreaHeader(8, &area)) return;
  GScr_ReadAvoidShape(&area);
  float direction[3];
  Scr_GetVector(5, direction);
  const float left = Scr_GetFloat(6);
  const float right = Scr_GetFloat(7);
  const float yaw = Math_VectorToYaw(direction);
  const float start = yaw - left;
  const float end = yaw + right;
  if (start > yaw || yaw > end) {
    Scr_Error();
    return;
  }
  if (end - start < 360.0f) {
    area.shape.arcStart = GScr_WrapDegrees(start);
    area.shape.arcEnd = GScr_WrapDegrees(end);
  }
  GScr_AddAvoidArea(&area);
}

void GScr_AvoidAreaEntity() {
  AvoidArea area;
  if (!GScr_CheckMinArgs(3) || !GScr_AvoidAreaHeader(3, &area)) return;
  GameEntity* ent = Scr_GetEntityArg(2);
  if (!ent) return;
  area.kind = AVOID_AREA_ENTITY;
  area.entity.entity = ent;
  // The horizontal reach of the farthest box corner.
  const float x = std::fabs(ent->box.centre[0]) + ent->box.half[0];
  const float y = std::fabs(ent->box.centre[1]) + ent->box.half[1];
  area.entity.radius = std::sqrt(x * x + y * y);
  ent->flags |= GSC_AVOIDED_ENTITY_FLAG;
  GScr_AddAvoidArea(&area);
}

void GScr_AvoidAreaGlobal() {
  AvoidArea area;
  if (!GScr_CheckMinArgs(2) || !GScr_AvoidAreaHeader(2, &area)) return;
  area.kind = AVOID_AREA_GLOBAL;
  GScr_AddAvoidArea(&area);
}

void GScr_AvoidAreaDelete() {
  const char* name = Scr_GetNumParam() == 1 ? Scr_GetString(0) : nullptr;
  if (!name || !name[0]) {
    Scr_Error();
    return;
  }
  AvoidArea_Delete(Scr_GetConstString(0));
  AvoidArea_RecheckPaths();
}
