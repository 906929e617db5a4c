// The sounds of every vehicle in the snapshots, from its definition's aliases: the engine's
// start, idle, rev-up, drive, rev-down and stop, the blended engine loops, the boost or motion
// loop, the tyres on the surface under the wheels, the turret motor, collisions and suspension
// bumps, and a fade-in for a vehicle entering the snapshots. Loops are requested every frame.
#include "vehicles/veh_audio.h"

#include <cmath>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_event_services.h"
#include "core/config/dvar.h"
#include "core/math/math_interp.h"
#include "sound/snd_alias.h"
#include "sound/snd_request.h"
#include "sound/snd_types.h"
#include "sound/snd_voice_control.h"
#include "vehicles/veh_client.h"
#include "vehicles/veh_record.h"

namespace {

constexpr uint32_t kStateDriveLoopRevs = 1u << 1;
constexpr uint32_t kStateThrottle = 1u << 2;
constexpr uint32_t kStateBraking = 1u << 3;
constexpr uint32_t kStateEngineOff = 1u << 5;
constexpr uint32_t kStateBoost = 1u << 8;
// A bit of the sound alias's own flags, not of the vehicle's: only aliases that carry it follow
// the fade-in.
constexpr uint32_t kAliasFadeScaled = 1u << 0;
constexpr int kCollisionQuietMs = 500;
// Degrees of turn between two snapshots; a smaller change counts as a turret at rest.
constexpr float kTurretMoved = 0.5f;
// Compared with a squared speed, so only a vehicle practically at rest falls under it.
constexpr float kStill = 1.1920929e-7f;
constexpr uint32_t kVehicleSettingFlags = 0x4;

float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }
// Wraps degrees into -180 up to but not including 180: 270 becomes -90, and 180 becomes -180.
float Normalise180(float a) { return a - 360.0f * std::floor(a / 360.0f + 0.5f); }

// Entity state carries floats as raw 32-bit words; copying the bytes reads them without an
// aliasing violation.
float WordFloat(uint32_t word) {
  float f;
  std::memcpy(&f, &word, sizeof(f));
  return f;
}

const VehicleDef* SlotDef(const ClientVehicle* v) {
  return v->defIndex < VEH_CLIENT_DEFS ? g_clientVehicleDefs[v->defIndex] : nullptr;
}

// Without client globals the vehicle's own last time stands in, so the timers still have a clock
// to compare with.
int32_t Now(const ClientVehicle* v) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(static_cast<int>(v->localClient));
  return cg ? cg->time : v->lastTime;
}

// A negative entity number yields no alias, and that is why callers may cast entityNum to unsigned
// once a pick has succeeded.
const SndAlias* Pick(const ClientVehicle* v, const SndAliasList* list) {
  if (!list || v->entityNum < 0) return nullptr;
  return SND_PickSoundAlias(const_cast<SndAliasList*>(list), static_cast<uint32_t>(v->entityNum));
}

// The list may be null, since Pick then finds nothing; the state machine relies on this to pass a
// definition's optional sounds untested.
void Play(ClientVehicle* v, const SndAliasList* list, uint32_t offset = 0, float pitch = 1.0f) {
  VehicleAudio_PlaySoundInternal(v, list, offset, 1.0f, pitch, true);
}

void StopOnEntity(const ClientVehicle* v, const SndAliasList* list) {
  if (list && list->name && v->entityNum >= 0) SND_StopSoundAliasOnEnt(static_cast<uint32_t>(v->entityNum), list->name);
}

uint32_t OffsetInto(float fraction, uint32_t length) {
  return static_cast<uint32_t>(Clamp01(fraction) * static_cast<float>(length));
}

// q is the share of the rev-up already behind the engine, so an interrupted rev-down can turn back
// without starting from the bottom. With a revUpTime of 1000 ms and q of 0.25, the sound starts
// 250 ms in and the state ends 750 ms from now.
void StartRevUp(ClientVehicle* v, const VehicleDef* def, float q, int32_t now) {
  // With no rev-up sound there is no length to wait for, so the engine goes straight to driving.
  if (!def->revUpSound) {
    v->engineState = VEH_ENGINE_DRIVING;
    Play(v, def->driveSound, 0, v->engineLevel);
    return;
  }
  v->engineState = VEH_ENGINE_REV_UP;
  const float length = static_cast<float>(def->revUpTime);
  v->revUpEnd = now - static_cast<int32_t>(q * length) + static_cast<int32_t>(def->revUpTime);
  // Here the drive loop replaces the rev-up sound, and q is kept in revBlend so that the rev-up
  // can be taken up at that point when the flag drops.
  if ((v->flags & kStateDriveLoopRevs) && def->driveSound) {
    Play(v, def->driveSound, 0, v->engineLevel);
    v->revBlend = q;
    v->revBlendActive = 1;
  } else {
    Play(v, def->revUpSound, OffsetInto(q, def->revUpTime));
    v->revBlendActive = 0;
    v->revBlend = 0.0f;
  }
}

// The counterpart of StartRevUp: q is the share of the rev-down to skip, because an engine that
// never reached full revs has less to wind down.
void StartRevDown(ClientVehicle* v, const VehicleDef* def, float q, int32_t now) {
  if (!def->revDownSound) {
    v->engineState = VEH_ENGINE_IDLE;
    Play(v, def->idleSound);
    return;
  }
  v->engineState = VEH_ENGINE_REV_DOWN;
  v->revDownEnd = now - static_cast<int32_t>(q * static_cast<float>(def->revDownTime)) +
                  static_cast<int32_t>(def->revDownTime);
  Play(v, def->revDownSound, OffsetInto(q, def->revDownTime));
}

// A fraction of a length in ms still to run; 0 when the length is 0.
float Remaining(int32_t end, int32_t now, uint32_t length) {
  return length ? static_cast<float>(end - now) / static_cast<float>(length) : 0.0f;
}

// Makes at most one transition per call and relies on throttleOn and engineLevel being current.
// Loops are requested again each frame, while start, stop and rev sounds are requested only on a
// transition or a resumed rev. The engine-off flag is read only in the off and idle states, so an
// engine cut while driving passes through rev-down and idle, once the throttle is released, before
// its stop sound plays.
void EngineStateMachine(ClientVehicle* v, const VehicleDef* def, int32_t now) {
  const bool off = (v->flags & kStateEngineOff) != 0;
  switch (v->engineState) {
    case VEH_ENGINE_OFF:
      if (off) break;
      if (def->startSound) {
        v->engineState = VEH_ENGINE_STARTING;
        v->startEnd = now + static_cast<int32_t>(def->startTime);
        Play(v, def->startSound);
      } else {
        v->engineState = VEH_ENGINE_IDLE;
        Play(v, def->idleSound);
      }
      break;
    case VEH_ENGINE_STARTING:
      if (now >= v->startEnd) {
        v->engineState = VEH_ENGINE_IDLE;
        Play(v, def->idleSound);
      }
      break;
    case VEH_ENGINE_IDLE:
      Play(v, def->idleSound);
      if (off) {
        v->engineState = VEH_ENGINE_OFF;
        Play(v, def->stopSound);
      } else if (v->throttleOn) {
        StartRevUp(v, def, 0.0f, now);
      }
      break;
    case VEH_ENGINE_REV_UP:
      if (now >= v->revUpEnd) {
        v->engineState = VEH_ENGINE_DRIVING;
        Play(v, def->driveSound, 0, v->engineLevel);
      } else if (!v->throttleOn) {
        StopOnEntity(v, def->revUpSound);
        // The unplayed share of the rev-up is the share of the rev-down to skip: released with 750
        // of 1000 ms left, the rev-down starts three quarters in.
        StartRevDown(v, def, Remaining(v->revUpEnd, now, def->revUpTime), now);
      } else if ((v->flags & kStateDriveLoopRevs) && def->driveSound) {
        // First frame in which the drive loop takes over a rev-up already sounding: the progress
        // is saved before the sound is stopped, so 600 of 1000 ms left stores 0.4.
        if (!v->revBlendActive) {
          v->revBlendActive = 1;
          v->revBlend = 1.0f - Remaining(v->revUpEnd, now, def->revUpTime);
          StopOnEntity(v, def->revUpSound);
        }
        Play(v, def->driveSound, 0, v->engineLevel);
        v->revUpEnd += v->frameMsec;  // the rev holds while the drive loop has it
      } else if (v->revBlendActive) {
        // The drive loop has let go, so the rev-up resumes at the saved share; 0.4 of 1000 ms
        // starts 400 ms in with 600 ms to run.
        StartRevUp(v, def, v->revBlend, now);
      }
      break;
    case VEH_ENGINE_DRIVING:
      Play(v, def->driveSound, 0, v->engineLevel);
      if (!v->throttleOn) StartRevDown(v, def, 0.0f, now);
      break;
    case VEH_ENGINE_REV_DOWN:
      if (now >= v->revDownEnd) {
        v->engineState = VEH_ENGINE_IDLE;
        Play(v, def->idleSound);
      } else if (v->throttleOn) {
        StopOnEntity(v, def->revDownSound);
        // What is left of the rev-down tells how high the engine still revs: with 250 of 1000 ms
        // left, the rev-up starts a quarter in.
        StartRevUp(v, def, Remaining(v->revDownEnd, now, def->revDownTime), now);
      }
      break;
    default:
      v->engineState = VEH_ENGINE_OFF;
      break;
  }
}

float Length(const float* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

void BlendLoops(ClientVehicle* v, const VehicleDef* def) {
  // The range test leans on the order of the engine states, so where a new state is placed in the
  // enum decides whether it has blended loops.
  if (v->engineState < VEH_ENGINE_IDLE || v->engineState > VEH_ENGINE_REV_DOWN) return;
  const float full = def->engineFullSpeed;
  // A helicopter moves in any direction, so its whole velocity counts; other types use forward
  // speed alone.
  const float moving = def->type == VEH_TYPE_HELICOPTER ? Length(v->localVel) : std::fabs(v->localVel[0]);
  // A definition without a full speed is treated as being at full speed.
  float f = full != 0.0f ? Clamp01(moving / full) : 1.0f;
  if (def->type == VEH_TYPE_TANK && def->maxYawRate > 0.0f) {
    // A tank turning on the spot has no forward speed but still works its engine: at half its
    // maximum yaw rate f is at least 0.5.
    f = std::fmax(f, Clamp01(std::fabs(v->angVel[1]) / def->maxYawRate));
  }
  if (def->engineLowSound0 && def->engineLowSound1) {
    // The two pairs get opposite blends: at f = 0.25 the low pair is given 0.75 and the high pair
    // 0.25.
    VehicleAudio_PlayBlendedSound(v, def->engineLowSound0, def->engineLowSound1, 1.0f - f, 0, 1.0f);
  }
  if (def->engineHighSound0 && def->engineHighSound1) {
    VehicleAudio_PlayBlendedSound(v, def->engineHighSound0, def->engineHighSound1, f, 0, 1.0f);
  }
}

void BoostAndMotion(ClientVehicle* v, const VehicleDef* def) {
  if ((v->flags & kStateBoost) && def->boostSound) {
    Play(v, def->boostSound);
    // The boost loop replaces the motion loop for this frame; the two are never requested
    // together.
    return;
  }
  if (!def->motionSound) return;
  if (def->motionFullSpeed > 0.0f) {
    const float volume = Clamp01(std::fabs(v->localVel[0]) / def->motionFullSpeed);
    if (volume > 0.0f) VehicleAudio_PlaySoundInternal(v, def->motionSound, 0, volume, 1.0f, true);
    return;
  }
  const float speed2 = v->localVel[0] * v->localVel[0] + v->localVel[1] * v->localVel[1] + v->localVel[2] * v->localVel[2];
  // Without a full speed the loop plays at full volume, silent only when the engine is off and the
  // vehicle is at rest.
  if (!(v->engineState == VEH_ENGINE_OFF && speed2 <= kStill)) Play(v, def->motionSound);
}

void Tyres(ClientVehicle* v, const VehicleDef* def, const ClientEntity* cent) {
  if (cent->currentState.eType == ET_HELICOPTER) return;
  const ClientVehicleBones& b = v->bones;
  int chosen = -1;
  // Starting at 1.0 with a strict comparison leaves out a wheel whose stored suspension is the
  // full 65535.
  float least = 1.0f;
  for (int i = 0; i < VEH_CLIENT_WHEELS; i++) {
    if (b.wheelTags[i] >= VEH_BONE_UNRESOLVED || b.wheelSurface[i] == 0) continue;
    const float fraction = static_cast<float>(b.wheelSuspension[i]) / 65535.0f;
    if (!(fraction < least)) continue;
    least = fraction;
    chosen = i;
    // Stopping at last frame's surface keeps the loop from flipping between surfaces when the
    // wheels stand on different ones, even if a later wheel has a smaller fraction.
    if (b.wheelSurface[i] == v->tyreSurface) break;
  }
  const uint8_t surface = chosen >= 0 ? b.wheelSurface[chosen] : 0;
  v->tyreSurface = surface;
  // Surface 0 means no wheel was chosen, though entry 0 of the sound table is the fallback used
  // below.
  if (surface == 0 || surface >= VEH_SURFACE_SOUNDS || !def->surfaceSounds[surface]) return;
  const float side = def->surfaceSideFullSpeed != 0.0f ? Clamp01(std::fabs(v->localVel[1]) / def->surfaceSideFullSpeed) : 0.0f;
  const float ahead = def->surfaceFullSpeed != 0.0f ? Clamp01(std::fabs(v->localVel[0]) / def->surfaceFullSpeed) : 0.0f;
  // The sum may pass 1, for example 0.5 * 0.4 + 0.9 = 1.1; VehicleAudio_PlaySoundInternal clamps
  // it.
  const float volume = side * def->surfaceSideWeight + ahead;
  if (!(volume > 0.0f)) return;
  // False means nothing was requested, so the general sound gets its turn.
  if (!VehicleAudio_PlaySoundInternal(v, def->surfaceSounds[surface], 0, volume, 1.0f, false)) {
    VehicleAudio_PlaySoundInternal(v, def->surfaceSounds[0], 0, volume, 1.0f, false);
  }
}

void Turret(ClientVehicle* v, const VehicleDef* def, const ClientEntity* cent) {
  if (!def->turretMoveSound && !def->turretStopSound) return;
  auto moved = [cent](int word) {
    const float a = WordFloat(cent->prevState.typeData[word]), b = WordFloat(cent->currentState.typeData[word]);
    // The wrap keeps a crossing of the half turn small: from 179 to -179 is a turn of 2 degrees,
    // not 358.
    return std::fabs(Normalise180(b - a)) > kTurretMoved;
  };
  const bool moving = moved(VEH_ES_TURRET_YAW) || moved(VEH_ES_TURRET_PITCH);
  if (moving) Play(v, def->turretMoveSound);
  // turretMoving still holds the previous frame's answer here, so the stop sound is requested
  // once, on the change from moving to still.
  if (!moving && v->turretMoving) Play(v, def->turretStopSound);
  v->turretMoving = moving ? 1 : 0;
}

// The slot of the event's vehicle entity, null when it holds another one.
ClientVehicle* EventSlot(int localClient, const ClientEntity* cent) {
  ClientVehicle* v = VEH_GetClientVehicle(localClient, cent);
  return v && v->entityNum == static_cast<int16_t>(cent->currentState.number) ? v : nullptr;
}

}  // namespace

void VEH_RegisterAudioSettings() {
  Dvar_RegisterFloat(VEH_DVAR_ENGINE_REV_RATE, "", 0.75f, 0.0f, 2.0f, kVehicleSettingFlags);
  Dvar_RegisterFloat(VEH_DVAR_ENGINE_IDLE_RATE, "", 1.2f, 0.0f, 2.0f, kVehicleSettingFlags);
  Dvar_RegisterFloat(VEH_DVAR_SOUND_FADE_IN, "", 2.0f, 0.0f, 30.0f, 0x44);
}

// Reads lastTime and flags, so both must be set before the call. A running engine begins in idle
// instead of off, which spares a vehicle coming into view its start sound.
void VehicleAudio_Reset(ClientVehicle* v) {
  v->fadeStart = v->lastTime;
  v->fadeTime = static_cast<int32_t>(Dvar_GetFloatByHash(VEH_DVAR_SOUND_FADE_IN) * 1000.0f);
  v->fadeScale = 0.0f;
  v->engineLevel = 1.0f;
  v->engineState = (v->flags & kStateEngineOff) ? VEH_ENGINE_OFF : VEH_ENGINE_IDLE;
}

// Returns true only if a sound was handed to the sound system; a zero volume, no alias or a fade
// still at zero returns false.
bool VehicleAudio_PlaySoundInternal(ClientVehicle* v, const SndAliasList* list, uint32_t startOffsetMs, float volume,
                                    float pitch, bool named) {
  // The label of a named pick only tells a diagnostics build which vehicle asked.
  (void)named;
  if (volume == 0.0f) return false;
  const SndAlias* alias = Pick(v, list);
  if (!alias) return false;
  if (alias->flags & kAliasFadeScaled) {
    volume *= v->fadeScale;
    if (volume == 0.0f) return false;
  }
  SND_PlaySoundAlias(alias, Clamp01(volume), pitch, static_cast<uint32_t>(v->entityNum), v->soundOrigin, startOffsetMs,
                     0);
  return true;
}

// A blend of 0 is all list0 and 1 is all list1, so the request is dropped when the only side that
// would be heard has no volume. The fade flag of the first alias decides for the pair.
void VehicleAudio_PlayBlendedSound(ClientVehicle* v, const SndAliasList* list0, const SndAliasList* list1, float blend,
                                   uint32_t startOffsetMs, float volume) {
  if (volume == 0.0f) return;
  const SndAlias* a0 = Pick(v, list0);
  if (!a0 || (blend == 0.0f && a0->vol_min == 0.0f && a0->vol_max == 0.0f)) return;
  if (a0->flags & kAliasFadeScaled) {
    volume *= v->fadeScale;
    if (volume == 0.0f) return;
  }
  const SndAlias* a1 = Pick(v, list1);
  if (!a1 || (blend == 1.0f && a1->vol_min == 0.0f && a1->vol_max == 0.0f)) return;
  SND_PlayBlendedSoundAliases(a0, a1, blend, volume, 1.0f, static_cast<uint32_t>(v->entityNum), v->soundOrigin,
                              startOffsetMs, 0);
}

// The origin, throttle, fade and engine level are refreshed first because the sound steps below
// read them from the vehicle.
void VehicleAudio_Update(int localClient, ClientEntity* cent, ClientVehicle* v) {
  // A slot can be asked about with no entity or with another vehicle's; neither may move this
  // one's sound origin.
  if (!cent || v->entityNum != static_cast<int16_t>(cent->currentState.number)) return;
  const VehicleDef* def = SlotDef(v);
  if (!def) return;
  (void)localClient;
  const int32_t now = Now(v);
  std::memcpy(v->soundOrigin, cent->lerpOrigin, sizeof(v->soundOrigin));
  // Braking overrides the throttle, so holding both winds the engine down.
  v->throttleOn = (v->flags & kStateThrottle) && !(v->flags & kStateBraking);
  const int32_t fadeEnd = v->fadeStart + v->fadeTime;
  // Rises from 0 to 1 over the fade: started at 1000 for 2000 ms, it is 0.25 at 1500. A fade time
  // below 1 ms gives full volume at once.
  v->fadeScale = v->fadeTime >= 1 && now < fadeEnd
                     ? 1.0f - Clamp01(static_cast<float>(fadeEnd - now) / static_cast<float>(v->fadeTime))
                     : 1.0f;
  const float dt = static_cast<float>(v->frameMsec) * 0.001f;
  if ((v->flags & kStateDriveLoopRevs) && v->throttleOn) {
    // engineLevel is the pitch of the drive loop; it moves towards the definition's rev level
    // while the flag and throttle hold, and back to 1 otherwise.
    v->engineLevel =
        Math_ApproachConstant(def->engineRevLevel, v->engineLevel, Dvar_GetFloatByHash(VEH_DVAR_ENGINE_REV_RATE), dt);
  } else {
    v->engineLevel = Math_ApproachConstant(1.0f, v->engineLevel, Dvar_GetFloatByHash(VEH_DVAR_ENGINE_IDLE_RATE), dt);
  }
  EngineStateMachine(v, def, now);
  BlendLoops(v, def);
  BoostAndMotion(v, def);
  Tyres(v, def, cent);
  Turret(v, def, cent);
}

void VehicleAudio_Frame(int localClientNum) {
  for (int slot = 0; slot < VEH_CLIENT_SLOTS; slot++) {
    if (!VEH_ClientIsVehicleValid(localClientNum, slot)) continue;
    ClientVehicle* v = VEH_GetClientVehicleBySlot(localClientNum, slot);
    VehicleAudio_Update(localClientNum, CG_GetClientEntity(localClientNum, v->entityNum), v);
  }
}

void VehicleAudio_PlayCollision(int localClient, ClientEntity* cent, float strength) {
  ClientVehicle* v = EventSlot(localClient, cent);
  const VehicleDef* def = v ? SlotDef(v) : nullptr;
  if (!def || !def->collisionSound) return;
  // A weaker hit inside the quiet time is dropped, while an equal or stronger one plays and
  // restarts it: after 0.8 at time 1000, a 0.5 is ignored until 1500.
  if (v->collisionQuietUntil > v->lastTime && v->lastCollisionStrength > strength) return;
  v->collisionQuietUntil = v->lastTime + kCollisionQuietMs;
  v->lastCollisionStrength = strength;
  VehicleAudio_PlaySoundInternal(v, def->collisionSound, 0, strength, 1.0f, true);
}

void VehicleAudio_PlaySuspension(int localClient, ClientEntity* cent, int event) {
  ClientVehicle* v = EventSlot(localClient, cent);
  const VehicleDef* def = v ? SlotDef(v) : nullptr;
  if (!def) return;
  if (event == EV_VEHICLE_SUSPENSION_SOFT) Play(v, def->softSuspensionEvent);
  if (event == EV_VEHICLE_SUSPENSION_HARD) Play(v, def->hardSuspensionEvent);
}

void CG_VehicleEventSound(int localClientNum, ClientEntity* cent, int event) {
  if (event == EV_VEHICLE_COLLISION) {
    // The event parameter spans 0 to 255 and becomes a strength of 0 to 1, which serves as the
    // volume too.
    VehicleAudio_PlayCollision(localClientNum, cent, static_cast<float>(cent->eventParm) / 255.0f);
  } else {
    // Any other event lands here and is ignored unless it is one of the two suspension events.
    VehicleAudio_PlaySuspension(localClientNum, cent, event);
  }
}
