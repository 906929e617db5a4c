// Bad places from script arguments: name, duration and team names are read alike for every
// kind; an area whose arguments fail is never made.
#include "game/script/gsc_avoid.h"

#include <cmath>
#include <cstring>

#include "ai/ai_badplace.h"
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
// The same bit as team number 1 has in the mask, where each team sets 1 shifted by its number.
constexpr uint8_t GSC_AVOID_BAD_GUYS = 2;

// What every kind reads alike: the name, the duration and the teams.
struct GScrBadPlaceHeader {
  // Constant string of the name, or 0 for an unnamed place, which then needs a positive duration.
  uint32_t name;
  int32_t durationMs;
  uint8_t teamMask;
  uint8_t flags;
};

// Arguments 0, 1 and teamsFrom on; false after the script error.
bool GScr_BadPlaceHeader(uint32_t teamsFrom, GScrBadPlaceHeader* header) {
  *header = {};
  const char* name = Scr_GetString(0);
  header->name = name && name[0] ? Scr_GetConstString(0) : 0;
  const float seconds = Scr_GetFloat(1);
  // Refused before the conversion, since a value that is not a number has no meaningful integer
  // result.
  if (std::isnan(seconds)) {
    Scr_Error();
    return false;
  }
  header->durationMs = Scr_SecondsToMsCeiled(seconds);
  const uint32_t count = Scr_GetNumParam();
  uint32_t mask = 0;
  for (uint32_t i = teamsFrom; i < count; i++) {
    const uint32_t team = Scr_GetConstString(i);
    if (team == scr_const.all) {
      // Ends the reading of names, so an only_sky flag takes effect only when it stands before
      // "all".
      mask |= GSC_AVOID_DEFAULT_TEAMS;
      break;
    }
    if (team == scr_const.only_sky) {
      header->flags |= BADPLACE_FLAG_ONLY_SKY;
      continue;
    }
    mask |= team == scr_const.bad_guys ? GSC_AVOID_BAD_GUYS : 1u << G_TeamFromString(team);
  }
  // No names at all, or only_sky alone, leaves the mask 0 and selects both default teams.
  header->teamMask = static_cast<uint8_t>(mask ? mask : GSC_AVOID_DEFAULT_TEAMS);
  // A place without a positive duration must have a name, because GScr_AvoidAreaDelete finds
  // places by name.
  if (header->durationMs <= 0 && !header->name) {
    Scr_Error();
    return false;
  }
  return true;
}

void GScr_Created(bool made) {
  if (!made) Scr_Error();
}

float GScr_WrapDegrees(float v) {
  // Subtracting the floor brings negative angles up as well: -30 becomes 330 and 725 becomes 5. A
  // tiny negative angle can round to exactly 360, which the next line turns into 0.
  v = (v / 360.0f - std::floor(v / 360.0f)) * 360.0f;
  return v - 360.0f >= 0.0f ? v - 360.0f : v;
}

// Arguments 2 (origin), 3 (radius) and 4 (height) as a full circle; false after the script
// error for a radius or height that is negative or not a number.
bool GScr_ReadBadPlaceArc(BadPlaceArc* arc) {
  *arc = {};
  Scr_GetVector(2, arc->origin);
  arc->radius = Scr_GetFloat(3);
  const float height = Scr_GetFloat(4);
  // The negated comparisons are also true for values that are not numbers. Summing the coordinates
  // lets one test catch an infinite or undefined value in any of them.
  if (!(arc->radius >= 0.0f) || !(height >= 0.0f) || !std::isfinite(arc->origin[0] + arc->origin[1] + arc->origin[2])) {
    Scr_Error();
    return false;
  }
  arc->halfHeight = height * 0.5f;
  arc->yawStart = 0.0f;
  arc->yawEnd = 360.0f;
  return true;
}

bool GScr_CheckMinArgs(uint32_t least) {
  if (Scr_GetNumParam() >= least) return true;
  Scr_Error();
  return false;
}

}  // namespace

void GScr_AvoidAreaCylinder() {
  GScrBadPlaceHeader h;
  BadPlaceArc arc;
  // The order matters: the count is checked before any argument is read, and h and arc are used
  // only after both readers succeed.
  if (!GScr_CheckMinArgs(5) || !GScr_BadPlaceHeader(5, &h) || !GScr_ReadBadPlaceArc(&arc)) return;
  GScr_Created(BadPlace_CreateArc(h.name, h.durationMs, h.teamMask, h.flags, &arc));
}

void GScr_AvoidAreaArc() {
  GScrBadPlaceHeader h;
  BadPlaceArc arc;
  if (!GScr_CheckMinArgs(8) || !GScr_BadPlaceHeader(8, &h) || !GScr_ReadBadPlaceArc(&arc)) return;
  float direction[3];
  Scr_GetVector(5, direction);
  const float left = Scr_GetFloat(6);
  const float right = Scr_GetFloat(7);
  const float yaw = Math_VectorToYaw(direction);
  const float start = yaw - left;
  const float end = yaw + right;
  // Fails for a negative left or right angle and for values that are not numbers. A left of -10,
  // for example, puts the start past the yaw.
  if (!(start <= yaw && yaw <= end)) {
    Scr_Error();
    return;
  }
  // A span of 360 or more keeps the full circle already set. Yaw 10 with 30 on each side runs from
  // -20 to 40 and is stored as 340 to 40, so a start greater than the end means the arc crosses
  // zero.
  if (end - start < 360.0f) {
    arc.yawStart = GScr_WrapDegrees(start);
    arc.yawEnd = GScr_WrapDegrees(end);
  }
  GScr_Created(BadPlace_CreateArc(h.name, h.durationMs, h.teamMask, h.flags, &arc));
}

void GScr_AvoidAreaEntity() {
  GScrBadPlaceHeader h;
  // Arguments 0 to 2 are name, duration and entity, so the team names begin at 3.
  if (!GScr_CheckMinArgs(3) || !GScr_BadPlaceHeader(3, &h)) return;
  GameEntity* ent = Scr_GetEntityArg(2);
  if (!ent) return;
  GScr_Created(BadPlace_CreateVolume(h.name, h.durationMs, h.teamMask, h.flags, ent));
}

void GScr_AvoidAreaGlobal() {
  GScrBadPlaceHeader h;
  if (!GScr_CheckMinArgs(2) || !GScr_BadPlaceHeader(2, &h)) return;
  GScr_Created(BadPlace_CreateGlobal(h.name, h.durationMs, h.teamMask, h.flags));
}

void GScr_AvoidAreaDelete() {
  // Exactly one argument is accepted; any other count takes the same error path as an empty name.
  const char* name = Scr_GetNumParam() == 1 ? Scr_GetString(0) : nullptr;
  if (!name || !name[0]) {
    Scr_Error();
    return;
  }
  BadPlace_DeleteByName(Scr_GetConstString(0));
}
