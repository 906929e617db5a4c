// Turret spin, rumble and turn sounds.

#include "cgame/weapons/cg_turret_sounds.h"

#include <cmath>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/entities/cg_rumble.h"
#include "cgame/entities/cg_sound.h"
#include "cgame/entities/cg_sound_helpers.h"
#include "cgame/predict/cg_predict.h"
#include "sound/snd_request.h"

namespace {

constexpr uint32_t kUsingTurretBits = 0x3800;
constexpr uint32_t kSpinSoundNotification = 1;
constexpr float kCrossVolumeScale = 3.0f;
constexpr float kCrossVolumeCap = 0.86f;

const BGTurretSpinDef* SpinDef(const ClientEntity* cent) { return BG_GetTurretSpinDef(cent->currentState.weapon); }

// The local player's turret, when it uses this one.
bool LocalPlayerUses(int localClient, const ClientEntity* cent) {
  // Both tests are needed: the bits say that the player is on some turret, the entity number says
  // which one.
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  return ps && (ps->eFlags & kUsingTurretBits) && ps->usedEntityNum == cent->currentState.number;
}

float SpinFraction(int localClient, const BGTurretSpinDef* def, const ClientEntity* cent) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return BG_GetTurretSpinFraction(def, &cent->turretSpin, cgs ? cgs->time : 0);
}

// Plays one spin sound and asks for its length to be reported. The value carries the local client
// in the low 16 bits and the entity above them: client 1 and entity 300 give 1 + 300 * 65536 =
// 19660801. CG_EntitySoundDuration unpacks it the same way, so the two must change together.
void PlayStep(int localClient, ClientEntity* cent, SndAliasList* list) {
  if (!list) return;
  const int32_t id = CG_PlaySoundAtPosition(localClient, cent->currentState.number, cent->lerpOrigin, list, 1.0f, 1.0f);
  if (id < 0) return;
  const uint64_t value = static_cast<uint64_t>(localClient) + (static_cast<uint64_t>(cent->currentState.number) << 16);
  SND_AddVoiceNotification(id, value, kSpinSoundNotification);
}

void PlayTurn(int localClient, ClientEntity* cent, SndAliasList* list, float volume) {
  if (list) CG_PlaySoundAtPosition(localClient, cent->currentState.number, cent->lerpOrigin, list, volume, 1.0f);
}

float Clamp(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

}  // namespace

// Counts leading steps that have both an up and a down sound, stopping at the first gap: three up
// sounds and two down sounds count as 2.
int CG_CountTurretSpinSteps(const BGTurretSpinDef* def) {
  int n = 0;
  while (n < BG_TURRET_SPIN_STEPS && def->spinUp[n] && def->spinDown[n]) n++;
  return n;
}

void CG_UpdateTurretSpinSounds(int localClient, ClientEntity* cent) {
  const BGTurretSpinDef* def = SpinDef(cent);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!def || !def->spins || !cgs) return;
  CgTurretSoundState& s = cent->turretSound;
  const uint8_t state = cent->turretSpinState;
  const int n = CG_CountTurretSpinSteps(def);
  // 1. A step still sounding waits, unless its length came back and it ends within this frame.
  if (s.stepEndTime > 0 && state == s.lastSpinState) {
    const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
    const int32_t frameTime = frame ? frame->frameTime : 0;
    // At time 1000 with a 16 ms frame, a step ending at 1015 lets the next one start now, while
    // one ending at 1016 waits. Starting slightly early avoids a gap between the sounds. A change
    // of spin state skips this wait altogether.
    if (!s.stepTimed || s.stepEndTime > cgs->time + frameTime - 1) return;
  }
  // 2.
  if (s.stepEndTime == 0) {
    const float f = SpinFraction(localClient, def, cent);
    // An end time of 0 means that no sequence is under way, so the step is taken from the current
    // spin. With 4 steps and a fraction of 0.3, spinning up starts at step 2 and spinning down at
    // step 1.
    s.step = static_cast<uint8_t>(state ? std::ceil(n * f) : std::floor(n * f));
  }
  // 3.
  s.lastSpinState = state;
  // Only the start time is known yet. CG_TurretSpinSoundLength adds the length later and sets
  // stepTimed, which is what lets the sequence move on.
  s.stepEndTime = cgs->time;
  s.stepTimed = 0;
  if (state) {
    // 4.
    if (s.step < n) {
      // The step counts how many up steps have been passed: going up plays and then increments,
      // going down decrements and then plays. A reversal thus begins with the down sound paired
      // with the last up sound.
      PlayStep(localClient, cent, def->spinUp[s.step]);
      s.step++;
    } else {
      PlayStep(localClient, cent, def->spinLoop);
      // Setting the flag also makes CG_TurretSpinSoundLength ignore the loop's length, which would
      // otherwise push the end time forward.
      s.stepTimed = 1;  // the loop plays again every frame
    }
    return;
  }
  // 5.
  if (s.step == 0) {
    // Reached once the down steps are used up. With stepTimed at 0, later updates stop at the wait
    // above until the spin state changes or a length comes in.
    if (def->spinLoop) CG_StopEntitySound(localClient, cent->currentState.number, def->spinLoop);
    return;
  }
  s.step--;
  PlayStep(localClient, cent, def->spinDown[s.step]);
}

void CG_TurretSpinSoundLength(ClientEntity* cent, int32_t lengthMs) {
  CgTurretSoundState& s = cent->turretSound;
  // Takes one length per step; a zero length, or one arriving when the step is already timed, is
  // dropped. A step started at 5000 with a length of 400 ends at 5400.
  if (lengthMs == 0 || s.stepTimed) return;
  s.stepEndTime += lengthMs;
  s.stepTimed = 1;
}

void CG_EntitySoundDuration(int32_t durationMs, uint64_t value) {
  const int localClient = static_cast<int>(value & 0xFFFF);
  const int entityNum = static_cast<int>((value >> 16) & 0xFFFF);
  ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  // Lengths for other entity types are ignored, since only turrets keep this state.
  if (cent && cent->currentState.eType == ET_TURRET) CG_TurretSpinSoundLength(cent, durationMs);
}

void CG_UpdateTurretRumble(int localClient, ClientEntity* cent) {
  const BGTurretSpinDef* def = SpinDef(cent);
  // The rumble is a pointer to a name, so the pointer, the name and its first character are
  // checked in turn before it is used.
  if (!def || !def->spins || !def->rumble || !*def->rumble || !(*def->rumble)[0]) return;
  if (!LocalPlayerUses(localClient, cent)) return;
  const float f = SpinFraction(localClient, def, cent);
  if (f > 0.0f) CG_PlayScaledRumbleOnPlayer(localClient, *def->rumble, f);
}

void CG_UpdateTurretTurnSounds(int localClient, ClientEntity* cent, float oldTurnX, float newTurnX, float oldTurnY,
                               float newTurnY) {
  const BGTurretSpinDef* def = SpinDef(cent);
  if (!def || !def->turnSounds || !LocalPlayerUses(localClient, cent)) return;
  const TurretTurnSounds& t = *def->turnSounds;
  const float oldLength = std::sqrt(oldTurnX * oldTurnX + oldTurnY * oldTurnY);
  const float newLength = std::sqrt(newTurnX * newTurnX + newTurnY * newTurnY);
  const float ox = oldLength > 0.0f ? oldTurnX / oldLength : 0.0f, oy = oldLength > 0.0f ? oldTurnY / oldLength : 0.0f;
  const float nx = newLength > 0.0f ? newTurnX / newLength : 0.0f, ny = newLength > 0.0f ? newTurnY / newLength : 0.0f;
  CgTurretSoundState& s = cent->turretSound;
  if (newLength < t.threshold) {
    // The stop sound plays once per halt; the flag is cleared again when the turning reaches the
    // threshold.
    if (s.stopped) return;
    s.stopped = 1;
    // The old direction picks the sound, because the new movement is too small to have a useful
    // one.
    PlayTurn(localClient, cent, std::fabs(ox) > std::fabs(oy) ? t.stopA : t.stopB, 1.0f);
    return;
  }
  s.stopped = 0;
  if (std::fabs(nx) > std::fabs(ny)) {
    PlayTurn(localClient, cent, t.moveA, 1.0f);
    // The main axis plays at full volume and the other by its share of the direction: 0.2 gives
    // 0.6, while 0.5 would give 1.5 and is held at 0.86.
    PlayTurn(localClient, cent, t.moveB, Clamp(kCrossVolumeScale * std::fabs(ny), 0.0f, kCrossVolumeCap));
  } else {
    PlayTurn(localClient, cent, t.moveB, 1.0f);
    PlayTurn(localClient, cent, t.moveA, Clamp(kCrossVolumeScale * std::fabs(nx), 0.0f, kCrossVolumeCap));
  }
}

void CG_ClearTurretSoundState(ClientEntity* cent) { cent->turretSound = CgTurretSoundState{}; }

// Sets the spin sequence back and silences the entity, but unlike CG_ClearTurretSoundState keeps
// the stopped flag. With the end time at 0, the next update picks its step from the current spin
// fraction.
void CG_ResetTurretSounds(int localClient, int entityNum) {
  ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent) return;
  CgTurretSoundState& s = cent->turretSound;
  s.lastSpinState = s.stepTimed = s.step = 0;
  s.stepEndTime = 0;
  CG_StopAllEntitySounds(localClient, entityNum);
}

void CG_UpdateLocalTurret(int localClient) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  // 2047 is the entity number for none, so it is ruled out before the lookup.
  if (!ps || ps->usedEntityNum == 2047) return;
  ClientEntity* turret = CG_GetClientEntity(localClient, ps->usedEntityNum);
  if (!turret || !(turret->flags & 1) || !(ps->eFlags & kUsingTurretBits)) return;
  CG_UpdateTurretLinkedEntity(localClient, ps, turret, nullptr);
}
