/*
 * Keeps fog records per local client, blends them over time and packs the result into constant
 * vectors. R_UpdateFogTransition mixes a client's start and target records, puts heat vision on
 * top and copies the final record to the single frame fog that R_GetFrameFog returns.
 * R_SetupViewFog packs a record for one of two fog models, chosen by atmosFogEnabled.
 * R_SetupViewPostFog unpacks those constants again, so it has to run after it. The film constants
 * and the temporal alternation share no state with the fog.
 */
#include "render/frontend/r_fog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "render/frontend/r_scene.h"
#include "render/resources/post/r_post_view.h"

namespace {

constexpr uint32_t R_DVAR_HASH_FOG = 0x48A28030;
constexpr uint32_t R_DVAR_HASH_FOG_SWITCH = 0xBF5836E6;
constexpr uint32_t R_DVAR_HASH_FOG_ON = 0x9AA206C6;
constexpr uint32_t R_DVAR_HASH_FOG_START_BLEND = 0xCEE1F7EC;
constexpr uint32_t R_DVAR_HASH_SKY_FOG_OVERRIDE = 0x73C61B5D;
constexpr uint32_t R_DVAR_HASH_SKY_FOG_START = 0xDD32904D;
constexpr uint32_t R_DVAR_HASH_SKY_FOG_END = 0x0836D593;
constexpr uint32_t R_DVAR_HASH_SKY_FOG_INTENSITY = 0xBAED80D6;
constexpr uint32_t R_DVAR_HASH_FILM_SHIFT = 0x45CB3517;
constexpr uint32_t R_DVAR_HASH_FILM_SHIFT_ON = 0xABA480A2;

constexpr float DEG_TO_RAD = 0.017453292f;
constexpr float HALF_PI = 1.5707963f;
// Three seconds in microseconds; each slow frame starts the hold anew.
constexpr uint64_t SLOW_FRAME_HOLD_US = 3000000;

GfxFog s_clientFog[GFX_FOG_CLIENTS][GFX_FOG_RECORDS];
// One record for all clients: the last R_UpdateFogTransition call decides what it holds.
GfxFog s_frameFog;
bool s_fogInitialised;

struct TemporalState {
  // Tells "no slow frame yet" from a slow frame at time 0; without it the first three seconds of
  // the clock would count as held.
  bool slowSeen;
  uint64_t lastSlowUs;
};
TemporalState s_temporal;

void R_EnsureFogRecords() {
  if (!s_fogInitialised) R_InitFogRecords();
}

float R_Lerp(float a, float b, float t) { return a + (b - a) * t; }

void R_Lerp3(const float* a, const float* b, float t, float* out) {
  for (int k = 0; k < 3; k++) out[k] = R_Lerp(a[k], b[k], t);
}

void R_Normalize3(float* v) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0.0f) {
    for (int k = 0; k < 3; k++) v[k] /= len;
  }
}

// Per byte, truncated toward zero.
uint32_t R_BlendColorBytes(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
    // Bytes 10 and 20 at t = 0.25 give 12.5, stored as 12. The alpha byte is blended like the
    // others.
    out |= (static_cast<uint32_t>(static_cast<int>(ca + (cb - ca) * t)) & 0xFF) << shift;
  }
  return out;
}

// (red, green, blue, alpha) / 255 of a colour packed blue-lowest.
void R_UnpackFogColor(uint32_t c, float* out) {
  out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(c & 0xFF) / 255.0f;
  out[3] = static_cast<float>(c >> 24) / 255.0f;
}

// The standard sRGB decoding curve for inputs from 0 to 1: a straight line near black, a 2.4 power
// above it. 0.5 becomes about 0.214.
float R_SrgbToLinear(float x) {
  return x <= 0.03928f ? x * 0.07739938f : std::pow((x + 0.055f) * 0.94786733f, 2.4f);
}

// Alpha is not a colour and keeps its plain value / 255.
void R_LinearFogColor(uint32_t c, float* out) {
  R_UnpackFogColor(c, out);
  for (int k = 0; k < 3; k++) out[k] = R_SrgbToLinear(out[k]);
}

// Exposure stops to a factor; -8 stands for "unscaled".
float R_FogIntensity(float stops, float scale) {
  // The match is exact, and it skips the scale as well. Otherwise 2.84 stops give the scale itself
  // and 3.84 stops twice the scale.
  return stops == -8.0f ? 1.0f : std::exp2(stops - 2.84f) * scale;
}

void R_Set4(float* v, float a, float b, float c, float d) {
  v[0] = a, v[1] = b, v[2] = c, v[3] = d;
}

float R_TransitionFraction(const GfxFog& r, int32_t now) {
  // The 64-bit difference cannot overflow, and the minimum of 1 keeps a record with equal or
  // reversed times from dividing by zero. Start 1000, end 3000 and now 1500 give 0.25.
  const float span = static_cast<float>(std::max<int64_t>(int64_t{r.endTime} - r.startTime, 1));
  return std::clamp(static_cast<float>(int64_t{now} - r.startTime) / span, 0.0f, 1.0f);
}

}  // namespace

void R_InitFogRecords() {
  for (auto& client : s_clientFog) {
    for (GfxFog& r : client) {
      r = {};
      // This factor multiplies the density in the sun fog vector, so a zeroed record would lose
      // that term.
      r.normalfogscale = 1.0f;
    }
  }
  s_frameFog = {};
  s_frameFog.normalfogscale = 1.0f;
  s_fogInitialised = true;
}

// The pointer leads into the static records, so writes through it feed the next transition update.
// A client or index out of range gives null.
GfxFog* R_GetClientFogRecord(int localClientNum, int index) {
  if (localClientNum < 0 || localClientNum >= GFX_FOG_CLIENTS || index < 0 || index >= GFX_FOG_RECORDS) return nullptr;
  R_EnsureFogRecords();
  return &s_clientFog[localClientNum][index];
}

const GfxFog* R_GetFrameFog() {
  R_EnsureFogRecords();
  return &s_frameFog;
}

GfxFog R_BlendFog(const GfxFog& a, const GfxFog& b, float t) {
  // The end points return a whole record, including the fields that the blend below does not
  // touch.
  if (t == 1.0f) return b;
  if (t == 0.0f) return a;
  if (a.atmosFogEnabled != b.atmosFogEnabled) {
    // Across models: the nearer record, its fog thinned to nothing at the switch.
    GfxFog r = t < 0.5f ? a : b;
    // 1 at either end and 0 at the middle, where the records swap: t = 0.25 keeps a at half
    // strength, t = 0.75 has b at half strength.
    const float fade = 2.0f * std::fabs(t - 0.5f);
    if (r.atmosFogEnabled) {
      r.atmosFogExtinctionStrength *= fade;
    } else {
      r.density *= fade;
    }
    return r;
  }
  // Fields not blended below, such as the times and those of the other fog model, stay as in a.
  GfxFog r = a;
  if (a.atmosFogEnabled) {
    for (int k = 0; k < 2; k++) r.atmosColor[k] = R_BlendColorBytes(a.atmosColor[k], b.atmosColor[k], t);
    r.atmosFogHazeStrength = R_Lerp(a.atmosFogHazeStrength, b.atmosFogHazeStrength, t);
    r.atmosFogHazeSpread = R_Lerp(a.atmosFogHazeSpread, b.atmosFogHazeSpread, t);
    r.atmosFogInScatterStrength = R_Lerp(a.atmosFogInScatterStrength, b.atmosFogInScatterStrength, t);
    r.atmosFogExtinctionStrength = R_Lerp(a.atmosFogExtinctionStrength, b.atmosFogExtinctionStrength, t);
    r.atmosFogStartDistance = R_Lerp(a.atmosFogStartDistance, b.atmosFogStartDistance, t);
    r.atmosFogDistanceScale = R_Lerp(a.atmosFogDistanceScale, b.atmosFogDistanceScale, t);
    r.atmosFogSkyDistance = R_Lerp(a.atmosFogSkyDistance, b.atmosFogSkyDistance, t);
    r.atmosFogSkyFalloffStartAngle = R_Lerp(a.atmosFogSkyFalloffStartAngle, b.atmosFogSkyFalloffStartAngle, t);
    r.atmosFogSkyFalloffAngleRange = R_Lerp(a.atmosFogSkyFalloffAngleRange, b.atmosFogSkyFalloffAngleRange, t);
    r.atmosFogHeightFogBaseHeight = R_Lerp(a.atmosFogHeightFogBaseHeight, b.atmosFogHeightFogBaseHeight, t);
    r.atmosDensity = R_Lerp(a.atmosDensity, b.atmosDensity, t);
    r.atmosHeightFogDensity = R_Lerp(a.atmosHeightFogDensity, b.atmosHeightFogDensity, t);
    R_Lerp3(a.atmosFogSunDirection, b.atmosFogSunDirection, t, r.atmosFogSunDirection);
    // A mix of two unit vectors is shorter than 1, so the length is restored; opposite directions
    // at the midpoint give zero, which R_Normalize3 leaves alone.
    R_Normalize3(r.atmosFogSunDirection);
    return r;
  }
  r.startdist = R_Lerp(a.startdist, b.startdist, t);
  r.density = R_Lerp(a.density, b.density, t);
  r.maxopacity = R_Lerp(a.maxopacity, b.maxopacity, t);
  r.sunfogenabled = a.sunfogenabled || b.sunfogenabled;
  r.color = R_BlendColorBytes(a.color, b.color, t);
  r.sunFogColor = R_BlendColorBytes(a.sunFogColor, b.sunFogColor, t);
  r.HDRColorIntensity = R_Lerp(a.HDRColorIntensity, b.HDRColorIntensity, t);
  r.HDRSunColorIntensity = R_Lerp(a.HDRSunColorIntensity, b.HDRSunColorIntensity, t);
  R_Lerp3(a.sunDir, b.sunDir, t, r.sunDir);
  r.sunbeginfadeangle = R_Lerp(a.sunbeginfadeangle, b.sunbeginfadeangle, t);
  r.sunendfadeangle = R_Lerp(a.sunendfadeangle, b.sunendfadeangle, t);
  r.normalfogscale = R_Lerp(a.normalfogscale, b.normalfogscale, t);
  r.skyFogIntensity = R_Lerp(a.skyFogIntensity, b.skyFogIntensity, t);
  r.skyFogMinAngle = R_Lerp(a.skyFogMinAngle, b.skyFogMinAngle, t);
  r.skyFogMaxAngle = R_Lerp(a.skyFogMaxAngle, b.skyFogMaxAngle, t);
  r.heightFogBaseHeight = R_Lerp(a.heightFogBaseHeight, b.heightFogBaseHeight, t);
  r.heightFogDensity = R_Lerp(a.heightFogDensity, b.heightFogDensity, t);
  return r;
}

// The current and final records are rebuilt on each call, so values written to them from outside
// do not last. The start, target and heat vision records are only read here.
void R_UpdateFogTransition(int localClientNum, bool heatVision, bool reverse) {
  if (localClientNum < 0 || localClientNum >= GFX_FOG_CLIENTS) return;
  R_EnsureFogRecords();
  GfxFog* fog = s_clientFog[localClientNum];
  const int32_t now = static_cast<int32_t>(R_GetFrameSceneTimeMs());
  const GfxFog& target = fog[GFX_FOG_TRANSITION_TARGET];
  // The target record carries the times of the transition. Once its end has passed, the start
  // record no longer matters.
  if (now < target.endTime) {
    fog[GFX_FOG_CURRENT] = R_BlendFog(fog[GFX_FOG_TRANSITION_START], target, R_TransitionFraction(target, now));
  } else {
    fog[GFX_FOG_CURRENT] = target;
  }
  if (heatVision) {
    const float f = R_TransitionFraction(fog[GFX_FOG_HEAT_VISION], now);
    // At t = 1 the blend is the current fog, at t = 0 the heat vision record. Forward, f from 0 to
    // 1 therefore fades heat vision in; reverse fades it out.
    fog[GFX_FOG_FINAL] = R_BlendFog(fog[GFX_FOG_HEAT_VISION], fog[GFX_FOG_CURRENT], reverse ? f : 1.0f - f);
  } else {
    fog[GFX_FOG_FINAL] = fog[GFX_FOG_CURRENT];
  }
  s_frameFog = fog[GFX_FOG_FINAL];
}

void R_SetupViewFog(const GfxViewFogInput* in, GfxViewFogConstants* out) {
  const GfxFog& f = *in->fog;
  // Each path fills only its own vectors and leaves the rest of *out as the caller had it. With
  // fog off, these are a start vector of zero opacity and density, and atmospheric vectors with
  // zero extinction.
  if (!Dvar_GetBoolByHash(R_DVAR_HASH_FOG) || !Dvar_GetBoolByHash(R_DVAR_HASH_FOG_SWITCH) || in->noDynamicLights) {
    R_Set4(out->start, 0, 1, 0, 0);
    for (auto& v : out->atmos) R_Set4(v, 1, 1, 1, 1);
    out->atmos[2][3] = 0.0f;
    return;
  }
  const float s = in->volumeScale;
  const float z = in->origin[2];
  if (f.atmosFogEnabled) {
    const float h = f.atmosFogHazeStrength, d = f.atmosDensity;
    float c0[4], c1[4], A[3], B[3], S[3];
    R_LinearFogColor(f.atmosColor[0], c0);
    R_LinearFogColor(f.atmosColor[1], c1);
    for (int k = 0; k < 3; k++) {
      A[k] = c0[k] * (1.0f - h) * d;
      B[k] = c1[k] * h * d;
      // The floor keeps the divisions by S finite when a channel is black or the density is 0.
      S[k] = std::max(A[k] + B[k], 1e-9f);
    }
    const float I = R_FogIntensity(f.atmosFogInScatterStrength, s);
    R_Set4(out->atmos[0], A[0], A[1], A[2], f.atmosFogDistanceScale);
    // Maps a spread of 0 to 1 onto -1 to 1, capped just below 1: 0.5 gives 0, and 1 gives 0.999.
    R_Set4(out->atmos[1], B[0], B[1], B[2], std::min(2.0f * f.atmosFogHazeSpread - 1.0f, 0.999f));
    R_Set4(out->atmos[2], S[0], S[1], S[2], f.atmosFogExtinctionStrength);
    R_Set4(out->atmos[3], I / S[0], I / S[1], I / S[2], -f.atmosFogStartDistance);
    float sun[3] = {f.atmosFogSunDirection[0], f.atmosFogSunDirection[1], f.atmosFogSunDirection[2]};
    R_Normalize3(sun);
    R_Set4(out->atmos[4], sun[0], sun[1], sun[2], f.atmosFogSkyDistance);
    const float a = f.atmosFogSkyFalloffAngleRange * DEG_TO_RAD;
    const float n = std::floor(a / HALF_PI);
    // Continues the sine past a quarter turn so that D keeps growing with the angle: 30 degrees
    // give 0.5, 120 degrees give 1 + 0.5. The floor protects the divisions by D.
    const float D = std::max(n + std::sin(a - n * HALF_PI), 0.001f);
    const float e = f.atmosHeightFogDensity;
    // The first two values are slope and offset of (x - sin(start)) / D. Start and range of 30
    // degrees give 2 and -1. The last is 1 up to the base height and decays above it.
    R_Set4(out->atmos[5], 1.0f / D, -std::sin(f.atmosFogSkyFalloffStartAngle * DEG_TO_RAD) / D, e,
           std::exp(-std::max(0.0f, z - f.atmosFogHeightFogBaseHeight) * e));
    return;
  }
  const float rho = f.density;
  // The last two values form the line density * (startdist - x), which is zero at the start
  // distance. R_SetupViewPostFog relies on this layout.
  R_Set4(out->start, 0, 1.0f - f.maxopacity, -rho, rho * f.startdist);
  R_LinearFogColor(f.color, out->color);
  const float ci = R_FogIntensity(f.HDRColorIntensity, s);
  for (int k = 0; k < 3; k++) out->color[k] *= ci;
  R_UnpackFogColor(f.color, out->colorRaw);
  const float c0 = std::cos(f.sunbeginfadeangle * DEG_TO_RAD), c1 = std::cos(f.sunendfadeangle * DEG_TO_RAD);
  // Cosine falls as the angle grows, so c0 > c1 means that the fade begins before it ends. Angles
  // 0 and 60 give c1 = 0.5 and a scale of 2; equal or swapped angles take the fixed 100 instead of
  // dividing by zero or a negative.
  R_Set4(out->sunFog, -rho * f.normalfogscale, c1, c0 > c1 ? 1.0f / (c0 - c1) : 100.0f, -rho);
  R_LinearFogColor(f.sunFogColor, out->sunColor);
  const float si = R_FogIntensity(f.HDRSunColorIntensity, s);
  for (int k = 0; k < 3; k++) out->sunColor[k] *= si;
  R_UnpackFogColor(f.sunFogColor, out->sunColorRaw);
  float sun[3] = {f.sunDir[0], f.sunDir[1], f.sunDir[2]};
  R_Normalize3(sun);
  R_Set4(out->sunDir, sun[0], sun[1], sun[2], 0);
  if (Dvar_GetBoolByHash(R_DVAR_HASH_FOG_ON)) {
    R_Set4(out->viewAxis, in->viewMatrixRow2[0], in->viewMatrixRow2[1], in->viewMatrixRow2[2], 0);
    const float blend = Dvar_GetFloatByHash(R_DVAR_HASH_FOG_START_BLEND);
    static const float neutral[4] = {0, 1, 0, 0};
    // A blend of 0 gives the no-fog vector, 1 the full start vector. Both this and viewAxis stay
    // unwritten when the dvar is off.
    for (int k = 0; k < 4; k++) out->startBlended[k] = neutral[k] + (out->start[k] - neutral[k]) * blend;
  }
  float skyStart = f.skyFogMinAngle, skyEnd = f.skyFogMaxAngle, skyIntensity = f.skyFogIntensity;
  if (Dvar_GetBoolByHash(R_DVAR_HASH_SKY_FOG_OVERRIDE)) {
    skyStart = Dvar_GetFloatByHash(R_DVAR_HASH_SKY_FOG_START);
    skyEnd = Dvar_GetFloatByHash(R_DVAR_HASH_SKY_FOG_END);
    skyIntensity = Dvar_GetFloatByHash(R_DVAR_HASH_SKY_FOG_INTENSITY);
  }
  skyStart *= DEG_TO_RAD;
  skyEnd *= DEG_TO_RAD;
  // An empty or reversed range is widened to 0.01 radians, which bounds the reciprocal below at
  // about 100.
  if (!(skyStart < skyEnd)) skyEnd = skyStart + 0.01f;
  R_Set4(out->skyFog, skyStart, 1.0f / (skyEnd - skyStart), skyIntensity * f.maxopacity, 0);
  R_Set4(out->heightFog, -f.startdist, std::exp(-std::max(0.0f, z - f.heightFogBaseHeight) * f.heightFogDensity),
         f.heightFogDensity, 0);
}

// The classic flag must be false for constants packed from an atmospheric record, since that path
// does not write the start vector read here.
void R_SetupViewPostFog(const GfxViewFogConstants* fog, bool classic, const float viewMatrix[4][4], GfxViewFog* out) {
  *out = {};
  out->vector[1] = 1.0f;  // the second model's "no fog"
  // The start vector holds -density and density x start distance; a neutral fog has density 0.
  const float density = classic ? -fog->start[2] : 0.0f;
  if (!(density > 0.0f)) return;
  out->density = density;
  out->densityScale = 1.0f;
  // Undoes the 1 - maxopacity of the start vector; the start distance below is likewise stored
  // negated.
  out->maxOpacity = 1.0f - fog->start[1];
  out->startDistance = -fog->heightFog[0];
  out->heightDensity[0] = fog->heightFog[2];
  for (int k = 0; k < 4; k++) out->color[k] = fog->color[k];
  out->direction[0][2] = 1.0f;  // the height fog thins upwards
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) out->rows[r][c] = viewMatrix[r][c];
  }
}

void R_ComputeFilmConstants(const GfxFilm* film, float* lift, float* gain, float* gamma, float* bias) {
  const float* f = film->values;
  // Keeps 1 / c finite when the value is 0 or negative.
  const float c = std::max(f[2], 1.0f / 4096.0f);
  const float s = Dvar_GetBoolByHash(R_DVAR_HASH_FILM_SHIFT_ON) ? Dvar_GetFloatByHash(R_DVAR_HASH_FILM_SHIFT) : 0.0f;
  const float k = 1.0f / std::max(1.0f - s, 0.01f);
  float g = (film->threeTint ? f[1] : f[1] * c) * k;
  // The 0.5 terms make f[1] pivot around mid-grey. With f[0] = 0, no shift and a gain of 1.2 the
  // lift is -0.1, and 0.5 * 1.2 - 0.1 is 0.5 again.
  for (int i = 0; i < 3; i++) lift[i] = f[0] + 0.5f - f[1] * 0.5f - k * s;
  lift[3] = 1.0f / c - 1.0f;
  if (film->invert) {
    g = -g;
    for (int i = 0; i < 3; i++) lift[i] += 1.0f;
  }
  const float *dark = film->darkTint, *mid = film->midTint, *light = film->lightTint;
  if (!film->threeTint) {
    for (int i = 0; i < 3; i++) {
      gain[i] = g * dark[i];
      // Offset and slope of a line from the dark tint at 0 to the light tint at 1.
      gamma[i] = g * (light[i] - dark[i]);
      bias[i] = 0.0f;
    }
    gain[3] = gamma[3] = bias[3] = 0.0f;
    return;
  }
  for (int i = 0; i < 3; i++) {
    // Constant, linear and square coefficients of a quadratic curve with dark, mid and light as
    // its control points. At 0 it gives g * dark, at 1 g * light, at 0.5 g * (dark + 2 * mid +
    // light) / 4.
    gain[i] = g * dark[i];
    gamma[i] = 2.0f * g * mid[i] - 2.0f * g * dark[i];
    bias[i] = g * dark[i] - 2.0f * g * mid[i] + g * light[i];
  }
  gain[3] = f[3];
  // With gain[3], a line from f[3] at 0 to f[2] at 1.
  gamma[3] = f[2] - f[3];
  bias[3] = 0.0f;
}

void R_TemporalAlternation(uint32_t frameNumber, float framesPerSecond, int frameTimeMeasure, uint64_t nowUs,
                           int aaMode, float* out) {
  if (framesPerSecond < 31.0f || frameTimeMeasure >= 4) {
    s_temporal.slowSeen = true;
    s_temporal.lastSlowUs = nowUs;
  }
  // A slow frame at 10 s holds out[2] at 0 until 13 s. The difference is unsigned, so nowUs must
  // not run backwards.
  const bool held = s_temporal.slowSeen && nowUs - s_temporal.lastSlowUs < SLOW_FRAME_HOLD_US;
  const float parity = static_cast<float>(frameNumber & 1);
  out[0] = static_cast<float>(frameNumber);
  out[1] = parity;
  out[2] = held ? 0.0f : parity;
  out[3] = aaMode == 3 || aaMode == 5 ? 0.0f : 1.0f;
}

// Forgets the last slow frame, which ends a running hold at once.
void R_ResetTemporalAlternation() { s_temporal = {}; }
