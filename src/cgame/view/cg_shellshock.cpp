// Shell shock and flash-bang. The shock record's fields are named by the shock file's settings;
// here they read as: screenBlendTime the screen fade time, screenFadeTime the blend maximum,
// screenBlurTime and screenBlurFadeTime the flash's grey and opacity fade times,
// screenHoldTime the kick fade-out time, soundEndTime the reverb end delay,
// soundLoopEndDelay the loop fade time and soundModEndDelay the loop end delay.

#include "cgame/view/cg_shellshock.h"

#include <cmath>
#include <cstring>

#include "bgame/bg_pmove.h"
#include "bgame/bg_view_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_usercmd.h"
#include "core/math/math_vector.h"
#include "core/memory/mem_file.h"
#include "render/backend/r_cmd_list.h"
#include "sound/snd_cgame_services.h"
#include "sound/snd_mixes.h"
#include "sound/snd_request.h"
#include "sound/snd_reverb_levels.h"

namespace {

// Sounds played here name this number instead of a real entity and pass the world origin as their
// position.
constexpr uint32_t kNoEntity = 2047;
constexpr uint32_t kStatusSpectating = 0x4000;
constexpr const char* kFixedAbortAlias = "shellshock_end_abort";
constexpr float kPi = 3.14159265358979323846f;

// The kick reads four neighbouring points, k to k + 3, and k goes up to 127, so the three copies
// at 128 to 130 let the path run past the end and on from the start without a wrap test.
struct NoiseTable {
  float points[CG_SHELLSHOCK_NOISE_POINTS + 3][2];
  NoiseTable() {
    // Fixed points spread over the disc by the golden angle; the first four and the last are
    // the rows the kick was tuned with.
    for (int i = 0; i < CG_SHELLSHOCK_NOISE_POINTS; i++) {
      const double r = 0.95 * std::sqrt((i + 0.5) / CG_SHELLSHOCK_NOISE_POINTS);
      const double a = i * 2.399963229728653;
      points[i][0] = static_cast<float>(r * std::cos(a));
      points[i][1] = static_cast<float>(r * std::sin(a));
    }
    const float fixedRows[5][2] = {
        {-0.5636f, -0.0044f}, {-0.2821f, -0.7579f}, {0.4130f, 0.2442f}, {0.5279f, -0.7239f}, {0.1515f, 0.8404f}};
    for (int i = 0; i < 4; i++) memcpy(points[i], fixedRows[i], sizeof(points[i]));
    memcpy(points[127], fixedRows[4], sizeof(points[127]));
    // Must come after the fixed rows are written: copied earlier, points 128 to 130 would differ
    // from points 0 to 2 and the kick would jump at the wrap.
    for (int i = 0; i < 3; i++) memcpy(points[CG_SHELLSHOCK_NOISE_POINTS + i], points[i], sizeof(points[i]));
  }
};
const NoiseTable s_noise;

CgShellShockState* State(int localClient) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return cgs ? &cgs->shellShock : nullptr;
}

// Reads the globals with no null test, so callers first check that State() gave a record.
int32_t Time(int localClient) { return CG_GetLocalClientGlobals(localClient)->time; }

void PlayAtOrigin(const char* name, uint32_t startOffset) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  SND_PlayEntSoundAlias(CL_PickSoundAliasByName(name, kNoEntity), kNoEntity, origin, startOffset, 0, 1, nullptr);
}

// Here e is the time since the start and d the duration. The full control holds until the last
// lookFadeTime ms, then relaxes; with the control off or the shock over, the scale is 1 and the
// caps are 0, which means no cap.
void UpdateLookControl(int localClient, CgShellShockState* s, const ShellshockParms* p, int32_t e, int32_t d) {
  float scale = 1.0f, pitch = 0.0f, yaw = 0.0f;
  if (p->lookControl) {
    const int32_t fade = p->lookFadeTime, r = d - e;
    if (r >= fade) {
      scale = p->lookSpeedScale;
      pitch = p->lookMaxPitch;
      yaw = p->lookMaxYaw;
    } else if (r >= 1) {
      // The caps are divided by f so that they widen as the shock runs out. With a fade of 1000,
      // 250 ms left and a speed scale of 0.4, f is 0.25, the scale 0.85 and the caps four times
      // their set value. As r is at least 1 here, f is above 0.
      const float f = static_cast<float>(r) / static_cast<float>(fade);
      scale = (p->lookSpeedScale - 1.0f) * f + 1.0f;
      pitch = p->lookMaxPitch / f;
      yaw = p->lookMaxYaw / f;
    }
  }
  CG_SetInputScales(localClient, pitch, yaw);
  s->lookSensitivityScale = scale;
}

// Runs each frame of a shock and works out reverb, loop and end sound afresh from e and d, so
// apart from endSoundMark it keeps no progress of its own.
void CG_UpdateShellShockSound(int localClient, CgShellShockState* s, const ShellshockParms* p, int32_t e, int32_t d) {
  if (!p->soundEnabled) {
    CG_StopShellShockSound(localClient);
    return;
  }
  const int32_t fadeOut = p->soundFadeOutTime;
  // Time left until the reverb has faded out. With d 5000, an end delay of 500 and a fade of 1000,
  // e = 6000 gives g = 500, so the reverb is told to fade over the 500 ms that remain.
  const int32_t g = p->soundEndTime + fadeOut + d - e;
  if (e < p->soundFadeInTime) {
    SND_SetReverb(CG_SHELLSHOCK_REVERB_LEVEL, p->soundRoomType, p->soundDrySend, p->soundWetSend,
                  p->soundFadeInTime - e);
    if (p->soundSubmix[0]) SND_StartMixByName(p->soundSubmix);
  } else if (g > fadeOut) {
    SND_SetReverb(CG_SHELLSHOCK_REVERB_LEVEL, p->soundRoomType, p->soundDrySend, p->soundWetSend, 0);
  } else if (g >= 0 && g < fadeOut) {
    SND_DeactivateReverb(CG_SHELLSHOCK_REVERB_LEVEL, g);
  }
  const int32_t loopFade = p->soundLoopEndDelay;
  const int32_t h = loopFade + p->soundModEndDelay + d - e;
  if (h > 0) {
    // The blend stays 0 until the last loopFade ms and then climbs towards 1: with a fade of 2000
    // and h = 500 it is 0.75. The zero test also keeps the division valid.
    const float blend = (loopFade == 0 || h > loopFade) ? 0.0f : 1.0f - static_cast<float>(h) / loopFade;
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    SND_PlayBlendedSoundAliases(CL_PickSoundAliasByName(p->loopSound, kNoEntity),
                                CL_PickSoundAliasByName(p->loopSilentSound, kNoEntity), blend, 1.0f, 1.0f, kNoEntity,
                                origin, 0, 1);
  }
  const int32_t now = Time(localClient);
  // As now - e is the start time, this sum stays the same from frame to frame and can serve as the
  // mark of this shock's end.
  const int32_t endTime = now - e + d + p->soundModEndDelay;
  if (now >= endTime) {
    // The mark already holds this end time, so the end sound has been started and must not start
    // again every frame.
    if (s->endSoundMark == endTime) return;
    s->endSoundMark = endTime;
    // A frame seldom lands exactly on the end time, so the lateness goes along as the start
    // offset.
    PlayAtOrigin(p->endSound, static_cast<uint32_t>(now - endTime));
  } else if (s->endSoundMark) {
    s->endSoundMark = 0;
    PlayAtOrigin(p->endAbortSound, 0);
  }
}

// Moves the kick along a smooth curve through the noise points, scaled by an envelope that fades
// at the shock's end. It depends only on e, d and the parameters, so equal times give equal kicks.
void CG_UpdateShellShockViewKick(CgShellShockState* s, const ShellshockParms* p, int32_t e, int32_t d) {
  const int32_t r = d - e;
  if (r <= 0) {
    s->viewKick[0] = s->viewKick[1] = 0.0f;
    return;
  }
  const float t = r < p->screenHoldTime ? static_cast<float>(r) / static_cast<float>(p->screenHoldTime) : 1.0f;
  // A smooth step from 1 down to 0 over the last screenHoldTime ms: with 1000 ms of fade and 250
  // left, t is 0.25 and the factor about 0.156.
  const float envelope = (3.0f - 2.0f * t) * t * t * p->viewKickRadius;
  const float phase = static_cast<float>(e) * p->viewKickRate;
  const int32_t i = static_cast<int32_t>(std::floor(static_cast<double>(phase)));
  const float u = phase - static_cast<float>(i);
  // The duration picks where in the table the path starts, and i steps along it. For d = 5000 and
  // i = 3 the sum is 305003, which the mask turns into 107.
  const uint32_t k = (static_cast<uint32_t>(d) * 61u + static_cast<uint32_t>(i)) & 127u;
  for (int c = 0; c < 2; c++) {
    const float p0 = s_noise.points[k][c], p1 = s_noise.points[k + 1][c];
    const float p2 = s_noise.points[k + 2][c], p3 = s_noise.points[k + 3][c];
    // A cubic that gives p1 at u = 0 and p2 at u = 1, with slopes p2 - p0 and p3 - p1. The next
    // step starts with the same value and slope, so the view does not jerk between points.
    const float a = p3 - p2 - p0 + p1;
    const float value = ((a * u + (p0 - p1 - a)) * u + (p2 - p0)) * u + p1;
    s->viewKick[c] = value * envelope;
  }
}

// Saves the screen now unless captureClaimed is set; then it only notes the wish in capturePending
// and leaves captureDone as it was.
void QueueCaptureOrWait(int localClient, CgShellShockState* s) {
  if (s->captureClaimed) {
    s->capturePending = 1;
  } else {
    CG_CaptureShellShockScreen(localClient);
    s->captureDone = 1;
  }
}

}  // namespace

const float (*CG_ShellShockNoiseTable())[2] { return s_noise.points; }

// Keeps the pointer, not a copy, so the parameters must outlive the state.
void CG_SetShellShockState(ClientGameGlobals* cgs, const ShellshockParms* params, int32_t startTime,
                           int32_t duration, int32_t secondDuration) {
  CgShellShockState* s = &cgs->shellShock;
  s->params = params;
  s->startTime = startTime;
  s->duration = duration;
  s->secondDuration = secondDuration;
}

void CG_SetShellShockFromSnapshot(int localClient) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs) return;
  PlayerState* ps = cgs->currentSnapshot ? &cgs->currentSnapshot->ps : nullptr;
  const int index = ps ? ps->shellshockIndex : 0;
  // The index comes off the wire: one beyond the records is no shock.
  if (index == 0 || index >= SHELLSHOCK_RECORD_COUNT) {
    // A start time of 0 makes the update take its no-shock path, which undoes the effects.
    CG_SetShellShockState(cgs, BG_GetShellshockParms(0), 0, 0, 0);
    return;
  }
  CG_SetShellShockState(cgs, BG_GetShellshockParms(index), BG_ShellshockStartTime(ps), BG_ShellshockDuration(ps),
                        BG_ShellshockFadeDuration(ps));
}

// With a shock under way it drives sound, look control and kick; otherwise it puts each of them
// back to rest. The screen effects have their own calls.
void CG_UpdateShellShock(int localClient, const ShellshockParms* params, int32_t startTime, int32_t duration) {
  CgShellShockState* s = State(localClient);
  if (!s) return;
  const int32_t e = Time(localClient) - startTime;
  // A start time still ahead of the client's clock gives a negative e and counts as no shock yet.
  if (startTime != 0 && e >= 0 && params) {
    CG_UpdateShellShockSound(localClient, s, params, e, duration);
    UpdateLookControl(localClient, s, params, e, duration);
    CG_UpdateShellShockViewKick(s, params, e, duration);
    return;
  }
  CG_StopShellShockSound(localClient);
  s->lookSensitivityScale = 1.0f;
  CG_SetInputScales(localClient, 0.0f, 0.0f);
  s->viewKick[0] = s->viewKick[1] = 0.0f;
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  // While the thermal view is on, the capture flags are left alone.
  if (!frame || !frame->thermalViewOn) s->capturePending = s->captureDone = 0;
}

int32_t CG_GetShellShockBlendTime(int localClient) {
  const CgShellShockState* s = State(localClient);
  if (!s || s->startTime == 0 || s->duration < 1 || !s->params) return 0;
  const int32_t r = s->duration - (Time(localClient) - s->startTime);
  if (r < 1) return 0;
  const ShellshockParms* p = s->params;
  // Also catches a blend time of 0, as r is at least 1 here, so the division below has a divisor
  // above 0.
  if (r >= p->screenBlendTime) return p->screenFadeTime;
  // Scales the maximum by the time left and rounds to nearest: 250 ms left of a 1000 ms fade with
  // a maximum of 400 gives 100.
  return static_cast<int32_t>(
      std::floor(static_cast<float>(r) / static_cast<float>(p->screenBlendTime) * p->screenFadeTime + 0.5f));
}

int32_t CG_GetFlashbangedRemainingTime(int localClient) {
  const CgShellShockState* s = State(localClient);
  if (!s || !s->params) return 0;
  const int32_t r = s->duration - (Time(localClient) - s->startTime);
  if (r < 1) return 0;
  // Other screen types answer 0 even while their shock is running.
  return s->params->screenType == SHELLSHOCK_SCREEN_FLASHED ? r : 0;
}

// Takes a new copy every frame, unlike the flash, which keeps its first one. A blur time below 1
// drops the copy, so a later blur starts from a new one.
void CG_UpdateShellShockBlur(int localClient, int32_t blurTime) {
  CgShellShockState* s = State(localClient);
  if (!s) return;
  if (blurTime < 1) {
    s->capturePending = s->captureDone = 0;
    return;
  }
  // Added before the new capture, so it draws the copy from an earlier frame; on the first frame
  // there is none to draw.
  if (s->captureDone) {
    float x, y, w, h;
    CG_GetViewportRect(localClient, &x, &y, &w, &h);
    R_AddCmdDrawFrameCopyFade(blurTime, x, y, w, h, localClient);
  }
  QueueCaptureOrWait(localClient, s);
}

void CG_UpdateFlashbangScreen(int localClient) {
  CgShellShockState* s = State(localClient);
  if (!s || !s->params) return;
  int32_t d = s->duration;
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (ps && (ps->pm_type == PM_TYPE_SPECTATOR || (ps->statusFlags & kStatusSpectating)) &&
      CG_IsThirdPersonFlagSet(localClient)) {
    // A spectator with the third-person flag set gets no flash: a duration of 0 leads into the
    // reset below.
    d = 0;
  }
  const int32_t r = d - (Time(localClient) - s->startTime);
  if (s->startTime == 0 || d < 1 || r < 1) {
    s->capturePending = s->captureDone = 0;
    return;
  }
  // The flash holds one frozen picture: it is captured once, and drawing starts on a later frame.
  if (!s->captureDone) {
    QueueCaptureOrWait(localClient, s);
    return;
  }
  const ShellshockParms* p = s->params;
  const float rf = static_cast<float>(r);
  // Both ratios stay at 1 until their fade time begins. The sine below eases them: 1 stays 1, 0.5
  // stays 0.5 and 0.25 becomes about 0.146.
  const float a = p->screenBlurTime > r ? rf / static_cast<float>(p->screenBlurTime) : 1.0f;
  const float c = p->screenBlurFadeTime > r ? rf / static_cast<float>(p->screenBlurFadeTime) : 1.0f;
  float x, y, w, h;
  CG_GetViewportRect(localClient, &x, &y, &w, &h);
  R_AddCmdDrawFrameCopyBlend((std::sin(kPi * (a - 0.5f)) + 1.0f) * 0.5f, (std::sin(kPi * (c - 0.5f)) + 1.0f) * 0.5f,
                             x, y, w, h);
}

// Only adds the render command; setting captureDone is left to the caller.
void CG_CaptureShellShockScreen(int localClient) {
  // Split-screen views keep to their own rectangle; one view saves the whole screen.
  if (CL_GetLocalClientCount() >= 2) {
    float x, y, w, h;
    CG_GetViewportRect(localClient, &x, &y, &w, &h);
    R_AddCmdFrameCopyRect(x, y, w, h, localClient);
  } else {
    R_AddCmdFrameCopy(localClient);
  }
}

void CG_StopShellShockSound(int localClient) {
  CgShellShockState* s = State(localClient);
  if (!s) return;
  SND_DeactivateReverb(CG_SHELLSHOCK_REVERB_LEVEL, 0);
  if (s->params && s->params->soundSubmix[0]) SND_ReleaseMixByName(s->params->soundSubmix);
  // Clearing the mark makes the abort sound play once, although this function runs on every frame
  // without a shock.
  if (s->endSoundMark) {
    s->endSoundMark = 0;
    PlayAtOrigin(kFixedAbortAlias, 0);
  }
}

// Turns the view towards (1, kick[0], kick[1]) in its own axes; a sideways kick of 0.1 is about
// 5.7 degrees.
void CG_ApplyShellShockViewKick(ClientGameGlobals* cgs, float (*axis)[3]) {
  const float* kick = cgs->shellShock.viewKick;
  if (kick[0] == 0.0f && kick[1] == 0.0f) return;
  float f[3] = {1.0f, kick[0], kick[1]};
  Math_NormalizeVec3(f);
  const float z[3] = {0.0f, 0.0f, 1.0f};
  float l[3], u[3];
  // The forward part of f is above 0, so z and f are never parallel and l has a length to
  // normalize.
  Vec3_Cross(z, f, l);
  Math_NormalizeVec3(l);
  Vec3_Cross(f, l, u);
  const float* m[3] = {f, l, u};
  // Each new row needs all three old rows, so the result is built apart and copied back at the
  // end.
  float out[3][3];
  for (int row = 0; row < 3; row++) {
    for (int c = 0; c < 3; c++) out[row][c] = m[row][0] * axis[0][c] + m[row][1] * axis[1][c] + m[row][2] * axis[2][c];
  }
  memcpy(axis, out, sizeof(out));
}

// Were the mark lost, a shock already past its end would play its end sound again after the
// restart.
void CG_ArchiveShellShockSoundMark(int localClient, MemFile* archive) {
  CgShellShockState* s = State(localClient);
  if (s) MemFile_Transfer(archive, sizeof(s->endSoundMark), &s->endSoundMark);
}

void CG_SetInputScales(int localClient, float pitchLimit, float yawLimit) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS) return;
  g_clInput[localClient].cgPitchSpeedCap = pitchLimit;
  g_clInput[localClient].cgYawSpeedCap = yawLimit;
}

void CG_GetViewportRect(int localClient, float* x, float* y, float* width, float* height) {
  const float* rect = CG_GetLocalClientViewport(localClient);
  *x = rect[0];
  *y = rect[1];
  *width = rect[2];
  *height = rect[3];
}
