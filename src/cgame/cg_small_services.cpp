#include "cgame/cg_small_services.h"

#include <algorithm>

#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_level_sounds.h"
#include "sound/snd_helpers.h"

namespace {

constexpr uint32_t CG_TEAM_FIRST_PLAYING = 1, CG_TEAM_LAST_PLAYING = 2;
constexpr uint8_t CG_PM_INTERMISSION = 6;

bool CG_IsPlayingTeam(uint32_t team) { return team >= CG_TEAM_FIRST_PLAYING && team <= CG_TEAM_LAST_PLAYING; }

float CG_CollisionCurve(int32_t curve, float low, float high, float f) {
  switch (curve) {
    case 0: return low + (high - low) * f;
    case 1: return low + (high - low) * f * f;
    default: return 1.0f;
  }
}

}  // namespace

char CG_GetObituaryTeamColor(uint32_t team, int localClientNum) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClientNum);
  const CgClientInfo* own = cg ? CG_GetClientInfo(localClientNum, cg->clientNum) : nullptr;
  if (!own || !CG_IsPlayingTeam(team) || !CG_IsPlayingTeam(own->team)) return '7';
  return team == own->team ? '8' : '9';
}

bool CG_IsNextSnapshotMoveType6(int localClientNum) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClientNum);
  return cg && cg->nextSnapshot && cg->nextSnapshot->ps.pm_type == CG_PM_INTERMISSION;
}

void CG_PlayCollisionSound(const float* point, uint32_t collisionGroup, float speed, int surfaceType) {
  const CgCollisionGroup* group = CG_GetCollisionSoundGroup(collisionGroup);
  if (!group || surfaceType < 0 || surfaceType >= CG_SURFACE_TYPE_COUNT) return;
  SndAliasList* list = group->surfaces.entries[surfaceType];
  const PhysCollisionSoundValues& v = group->values;
  if (!list || speed < v.minSpeed) return;
  const float f = v.maxSpeed == v.minSpeed ? 1.0f : (std::min(speed, v.maxSpeed) - v.minSpeed) / (v.maxSpeed - v.minSpeed);
  const float volume = CG_CollisionCurve(v.volumeCurve, v.minVolume, v.maxVolume, f);
  const float pitch = CG_CollisionCurve(v.pitchCurve, v.minPitch, v.maxPitch, f);
  SND_QueueWorldSound(list, point, volume, pitch);
}
