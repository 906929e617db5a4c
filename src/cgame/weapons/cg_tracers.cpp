// Bullet tracers.

#include "cgame/weapons/cg_tracers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_media.h"
#include "cgame/entities/cg_local_ents.h"
#include "cgame/predict/cg_predict.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "fx/fx_beams.h"
#include "fx/fx_spawn.h"
#include "vehicles/veh_client.h"

namespace {

// The values index the media's tracers array, so their order has to match the order in which that
// array is filled.
enum { kTracerDefault, kTracerEnemy, kTracerFriendly, kTracerSelf };

const TracerDef* WeaponTracer(uint32_t weapon, bool alternate) {
  return BG_GetWeaponTracerField(weapon, alternate, static_cast<int>(offsetof(WeaponDef, tracer)));
}

const TracerDef* MediaTracer(int which) {
  const CgMedia* media = CG_GetMedia();
  return media ? static_cast<const TracerDef*>(media->tracers[which]) : nullptr;
}

bool IsCharacter(uint8_t eType) { return eType == ET_PLAYER || eType == ET_AGENT; }

// Null for a missing entity, for one that is neither player nor agent, and for a client record not
// marked valid. The callers then treat the shooter as having no options and no known team. The
// record is found by the state's clientNum, not by the entity's own number.
const CgClientInfo* ShooterInfo(int localClientNum, const ClientEntity* ce) {
  if (!ce || !IsCharacter(ce->currentState.eType)) return nullptr;
  const CgClientInfo* info = CG_GetClientInfo(localClientNum, ce->currentState.clientNum);
  return info && info->valid ? info : nullptr;
}

float DvarFloat(const Dvar* d, float fallback) { return d ? Dvar_GetFloat(d) : fallback; }

int Interval(int localClientNum, const ClientEntity* ce, const TracerDef* def, uint32_t weapon, bool alternate) {
  int n = def->interval;
  // Only an even interval is adjusted. When shots alternate between two barrels, an interval of 4
  // puts the tracers on shots 4, 8 and 12, all from one barrel, while 5 puts them on 5, 10 and 15,
  // which changes barrel each time.
  if (n == 0 || (n & 1)) return n;
  const uint8_t type = ce->currentState.eType;
  if (IsCharacter(type)) {
    const CgClientInfo* info = ShooterInfo(localClientNum, ce);
    if (info && info->tracerIntervalWord) n++;
  }
  if (type == ET_HELICOPTER || type == ET_VEHICLE) {
    const int alternation = VEH_GetBarrelMode(localClientNum, ce->currentState.number);
    if (alternation == 1 || alternation == 2) n++;
  } else if (BG_GetWeaponFireBarrels(BG_GetWeaponIndex(weapon), alternate) == 1) {
    n++;
  }
  return n;
}

// The style the local client sees a shot in.
const TracerDef* StyledTracer(int localClientNum, int shooter, const TracerDef* weaponTracer) {
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  const CgClientInfo* own = ps ? CG_GetClientInfo(localClientNum, ps->clientNum) : nullptr;
  // The choice rests on the local client's own option bit, not the shooter's. Without it the
  // weapon's tracer is kept, which may be null; the caller then falls back to the default one.
  if (!own || !(own->tracerOptions & CG_TRACER_OPTION_TEAM_STYLES)) return weaponTracer;
  if (shooter == ps->clientNum) return MediaTracer(kTracerSelf);
  // On team 0 no teams are compared, so two players who are both on team 0 see each other's shots
  // in the enemy style.
  if (own->team == 0) return MediaTracer(kTracerEnemy);
  const CgClientInfo* other = ShooterInfo(localClientNum, CG_GetClientEntity(localClientNum, shooter));
  // A shooter without a valid client record, such as a vehicle, counts as an enemy here.
  return MediaTracer(other && other->team == own->team ? kTracerFriendly : kTracerEnemy);
}

}  // namespace

const TracerDef* CG_FindTracerDef(const char* name) {
  return static_cast<const TracerDef*>(DB_FindXAssetHeader(ASSET_TYPE_TRACER, name, 1));
}

// Counts down in the shooter's entity and changes that count on each call that gets past the
// checks, so call it once per shot. With an interval of 3 a fresh count goes 3 to 2, then 1, then
// 0: the third shot gets the tracer and the count starts again at 3.
int CG_ShouldSpawnTracer(int localClientNum, int shooter, uint32_t weapon, bool alternate) {
  ClientEntity* ce = CG_GetClientEntity(localClientNum, shooter);
  const TracerDef* def = WeaponTracer(weapon, alternate);
  if (!def || !ce || !(ce->flags & 1)) return 0;
  const int n = Interval(localClientNum, ce, def, weapon, alternate);
  if (n == 0) return 0;
  // A count above the interval is left over from a weapon with a longer one; restarting keeps the
  // new weapon from waiting out the old count.
  if (ce->tracerShotCount == 0 || ce->tracerShotCount > n) ce->tracerShotCount = static_cast<uint8_t>(n);
  if (--ce->tracerShotCount != 0) return 0;
  ce->tracerShotCount = static_cast<uint8_t>(n);
  return 1;
}

void CG_SpawnTracer(int localClientNum, const float* start, const float* end, int shooter, uint32_t weapon,
                    bool alternate) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!cgs) return;
  float dir[3];
  Vec3_Sub(end, start, dir);
  const float d = Vec3_Length(dir);
  // Leaving here for short shots also keeps the division below away from a zero length.
  if (d <= CG_TRACER_MIN_DISTANCE) return;
  Vec3_Scale(dir, 1.0f / d, dir);
  const TracerDef* def = StyledTracer(localClientNum, shooter, WeaponTracer(weapon, alternate));
  if (!def) def = MediaTracer(kTracerDefault);
  // Written as a negated comparison so that a NaN speed is turned away along with zero and
  // negative ones; the flight time below divides by the speed.
  if (!def || !(def->speed > 0.0f)) return;
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  LocalEntity* le = CG_AllocLocalEntity(localClientNum);
  le->type = CG_LE_TRACER;
  le->entityNum = static_cast<int16_t>(shooter);
  CgTracerParams& t = le->tracer;
  t.totalDistance = d;
  t.localShooter = ps && shooter == ps->clientNum;
  t.streakLength = def->beamLength;
  t.width = def->beamWidth;
  t.segmentLength = def->segmentLength;
  t.beamNoise = def->beamNoise;
  t.material = def->material;
  t.effect = def->effect;
  std::memcpy(t.colors, def->colors, sizeof(t.colors));
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClientNum);
  const int32_t frameTime = frame ? frame->frameTime : 0;
  // Backdates the start by up to about half a frame, so that tracers fired in the same frame don't
  // all fly in step. A 16 ms frame gives 0 to 7 ms. The test on frameTime avoids a remainder by
  // zero.
  const int32_t jitter = frameTime > 0 ? (std::rand() % frameTime) / 2 : 0;
  const int32_t startTime = cgs->time - jitter;
  le->pos.trType = TR_LINEAR;
  le->pos.trTime = startTime;
  Vec3_Copy(start, le->pos.trBase);
  Vec3_Scale(dir, def->speed, le->pos.trDelta);
  // The end counts from the backdated start, so the streak runs out at the impact point: 3000
  // units at 15000 units per second last 200 ms.
  le->endTime = startTime + static_cast<int32_t>(d * 1000.0f / def->speed);
  const CgClientInfo* info = ShooterInfo(localClientNum, CG_GetClientEntity(localClientNum, shooter));
  // Here the shooter's own record decides, unlike the style above, which follows the local
  // client's. Shooters that are not characters have no record and keep the asset's width and
  // colours.
  if (Dvar_GetBool(g_cgDvars.tracerOverride) && info && (info->tracerOptions & CG_TRACER_OPTION_TEAM_COLOURS)) {
    t.width = DvarFloat(g_cgDvars.tracerOverrideWidth, 6.0f);
    const Dvar* colours[5] = {g_cgDvars.tracerOverrideColor1, g_cgDvars.tracerOverrideColor2,
                              g_cgDvars.tracerOverrideColor3, g_cgDvars.tracerOverrideColor4,
                              g_cgDvars.tracerOverrideColor5};
    for (int i = 0; i < 5; i++) {
      // A colour whose dvar is missing keeps the value copied from the asset.
      if (colours[i]) std::memcpy(t.colors[i], colours[i]->current.vector, sizeof(t.colors[i]));
    }
  }
  if (def->effect) {
    Mat33 axis;
    Vec3_Copy(dir, axis[0]);
    Vec3_Perpendicular(axis[0], axis[1], axis[2]);
    // The effect follows the entity's trajectory, so pos and endTime must be filled in before this
    // call.
    FX_PlayEffectOnTrajectory(localClientNum, def->effect, cgs->time, start, axis, &le->pos, le->endTime);
  }
}

void CG_DrawTracerSegment(const float* head, const float* tail, const CgTracerParams* tracer, bool thermal) {
  FxBeam beam{};
  beam.kind = FX_BEAM_NOISY;
  Vec3_Copy(head, beam.start);
  Vec3_Copy(tail, beam.end);
  std::memcpy(beam.colours, tracer->colors, sizeof(beam.colours));
  float width = tracer->width;
  if (thermal) width *= DvarFloat(g_cgDvars.tracerWidthScale, 2.0f);
  // The cap comes after the thermal scaling, so it holds in thermal view too: with the fallback
  // values a width of 6 becomes 12 in thermal view, then 4 for the local player's own shots.
  if (tracer->localShooter) width = std::fmin(width, DvarFloat(g_cgDvars.tracerWidthMin, 4.0f));
  beam.width = width;
  const CgMedia* media = CG_GetMedia();
  beam.material = thermal && media ? media->thermalTracer : tracer->material;
  const float length = std::sqrt(Vec3_DistanceSquared(head, tail));
  // Eight segments for each segmentLength of streak, rounded down: a streak of 100 with a
  // segmentLength of 200 gives 4. A zero segmentLength gives a single segment instead of a
  // division by zero.
  const float segments = tracer->segmentLength > 0.0f ? std::trunc(length * 8.0f / tracer->segmentLength) : 1.0f;
  // Clamped before the cast because the beam stores the count in a byte; a very short streak that
  // truncates to 0 still gets one segment.
  beam.segmentCount = static_cast<uint8_t>(std::fmin(std::fmax(segments, 1.0f), 255.0f));
  beam.noiseOrEndWidth = tracer->beamNoise;
  FX_AddBeam(&beam);
}
