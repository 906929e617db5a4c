/*
 * Turns the scene's linear RGB pixels into an average luminance, the average into an exposure, and
 * the exposure into the 16-float constant block in the settings. R_UpdateExposureFromPixels runs
 * these steps in that order, and the order matters because the constants are built from the
 * exposure and average that the step before writes into the settings. What lasts between calls
 * sits in s_tonemap: an adapted exposure for each slot, kept as a natural log, and the mip level
 * to meter, which stays as it was until R_UpdateTonemapMeasureLevel runs again.
 */
#include "render/resources/r_tonemap.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <emmintrin.h>

#include "render/backend/r_rendertarget.h"

namespace {

struct TonemapSlot {
  float adaptedLogExposure;
  uint8_t history[512];
  uint32_t measureLevel;
};

struct TonemapGlobals {
  TonemapSlot slots[R_TONEMAP_SLOT_COUNT];
  uint32_t measureLevel;
};
// The adapted value is a natural log, so the starting 1.0 stands for an exposure of about 2.718,
// not 1. R_ResetTonemapSlots restores the same values.
TonemapGlobals s_tonemap = {{{1.0f, {}, 0}, {1.0f, {}, 0}, {1.0f, {}, 0}, {1.0f, {}, 0}}, 0};

// The floor keeps the division in ExposureForEV away from zero; a NaN fails the comparison and
// also becomes 0.001.
float R_LensFactor(float k) { return k > 0.001f ? k : 0.001f; }

// A slot number out of range shares slot 0 instead of indexing past the array.
TonemapSlot& R_SlotOf(const GfxTonemapSettings* settings) {
  return s_tonemap.slots[settings->slot < R_TONEMAP_SLOT_COUNT ? settings->slot : 0];
}

// A comparison clamp: NaN stays NaN, so that the average can leave it out.
float R_ClampLuminance(float v) {
  if (v > R_TONEMAP_MAX_LUMINANCE) return R_TONEMAP_MAX_LUMINANCE;
  if (v < R_TONEMAP_MIN_LUMINANCE) return R_TONEMAP_MIN_LUMINANCE;
  return v;
}

// Unsigned float with a 5-bit exponent of bias 15 above the mantissa. With 6 mantissa bits, 0x3C0
// has exponent 15 and mantissa 0, which gives 1.0. The caller must mask off higher bits, since
// they would end up in the exponent.
float R_DecodeSmallFloat(uint32_t bits, int mantissaBits) {
  const uint32_t mantissa = bits & ((1u << mantissaBits) - 1);
  const uint32_t exponent = bits >> mantissaBits;
  const float scale = static_cast<float>(1u << mantissaBits);
  if (exponent == 0) return std::ldexp(static_cast<float>(mantissa) / scale, -14);
  if (exponent == 31) return mantissa ? NAN : INFINITY;
  return std::ldexp(1.0f + static_cast<float>(mantissa) / scale, static_cast<int>(exponent) - 15);
}

// Maps scene luminance to a target through three points: logs on the scene side, a 1/2.2 power on
// the target side. The middle scene point must lie strictly between the outer two, and likewise
// the middle target, or the logs and divisions below break down.
float R_TargetLuminance(const GfxTonemapSettings* s, float average) {
  if (s->fixedTarget) return EVToLuminance(s->targetEV);
  const float* c = s->targetCurve;
  const float x = SceneLuminance(average, s->lensK);
  const float l0 = std::log(EVBiasedLuminance(c[0])), l1 = std::log(EVBiasedLuminance(c[1])),
              l2 = std::log(EVBiasedLuminance(c[2]));
  const float t0 = std::pow(EVToLuminance(c[3]), 0.45454544f), t1 = std::pow(EVToLuminance(c[4]), 0.45454544f),
              t2 = std::pow(EVToLuminance(c[5]), 0.45454544f);
  const float u = std::fmax((std::log(x) - l0) / (l2 - l0), 0.0f);
  // The power that bends the curve through the middle point: if that point sits at 0.5 of the
  // scene range and 0.25 of the target range, p is 2, as 0.5 squared is 0.25.
  const float p = std::log((t1 - t0) / (t2 - t0)) / std::log((l1 - l0) / (l2 - l0));
  const float y = std::pow(std::fmax(std::pow(u, p) * (t2 - t0) + t0, 0.0f), 2.2f);
  const float lo = EVToLuminance(c[6]), hi = EVToLuminance(c[7]);
  // Above the third point u exceeds 1 and the curve keeps rising, so this limit ends it. A NaN y
  // comes out as lo, because fmax returns the operand that is a number.
  return std::fmin(std::fmax(y, lo), hi);
}

// Indexed by the material index: the operator in the low three bits, then veil, blur and dark.
struct TonemapNames {
  // The longest name, "tonemap_veil_blur_dark_reinhard", takes 32 bytes with its terminator.
  // Indices whose low three bits name no operator keep an empty string.
  char names[64][40] = {};
  TonemapNames() {
    static const char* const kOps[8] = {"linear", "reinhard", "hist", nullptr, "filmic", nullptr, nullptr, nullptr};
    for (int i = 0; i < 64; i++) {
      if (!kOps[i & 7]) continue;
      snprintf(names[i], sizeof(names[i]), "tonemap_%s%s%s%s", (i & 8) ? "veil_" : "", (i & 16) ? "blur_" : "",
               (i & 32) ? "dark_" : "", kOps[i & 7]);
    }
  }
};
const TonemapNames kTonemapNames;

}  // namespace

float EVToLuminance(float ev) { return std::exp2(ev) * R_TONEMAP_MIDDLE_GREY; }
// Each step up in ev halves the exposure: with k = 1, an ev of 2.84 gives 0.18 and 3.84 gives
// 0.09.
float ExposureForEV(float ev, float k) {
  return R_TONEMAP_MIDDLE_GREY / (std::exp2(ev - R_TONEMAP_EV_BIAS) * R_LensFactor(k));
}
float EVBiasedLuminance(float ev) { return std::exp2(ev - R_TONEMAP_EV_BIAS); }
float SceneLuminance(float l, float k) { return k > 0.0f ? l / k : l * 1000.0f; }
// Inverse of ExposureForEV, apart from the small luminance added so that the log stays finite when
// the scene value reaches zero.
float EVForExposure(float e, float k) {
  const float scene = R_TONEMAP_MIDDLE_GREY / e;
  return std::log2((k > 0.0f ? scene / k : scene * 1000.0f) + R_TONEMAP_MIN_LUMINANCE) + R_TONEMAP_EV_BIAS;
}

void R_DecodeR11G11B10Pixel(uint32_t packed, float* rgb) {
  rgb[0] = R_DecodeSmallFloat(packed & 0x7FF, 6);
  rgb[1] = R_DecodeSmallFloat((packed >> 11) & 0x7FF, 6);
  rgb[2] = R_DecodeSmallFloat(packed >> 22, 5);
}

// 1920 x 1080 halves to 960 x 540, 480 x 270, 240 x 135 and 120 x 67, so the level is 4. Halving
// rounds down, as mip sizes do.
uint32_t R_TonemapMeasureLevelFor(uint32_t width, uint32_t height) {
  uint32_t level = 0;
  while ((width > R_TONEMAP_MEASURE_MAX_WIDTH || height > R_TONEMAP_MEASURE_MAX_HEIGHT) && (width || height)) {
    width /= 2;
    height /= 2;
    level++;
  }
  return level;
}

void R_UpdateTonemapMeasureLevel() {
  uint16_t w = 0, h = 0;
  R_GetRenderTargetSize(R_RENDERTARGET_RESOLVED_SCENE, &w, &h);
  s_tonemap.measureLevel = R_TonemapMeasureLevelFor(w, h);
}

uint32_t R_GetTonemapMeasureLevel() { return s_tonemap.measureLevel; }

// Scales so that the scene's last pixel lands on the level's last pixel. With a scene 1920 wide
// and a level 120 wide, a meter from 480 to 1439 gives 29.77 to 89.23, so x is 30 and the width
// 60. Level sizes must be at least 1, since level - 1 is unsigned.
GfxMeasureRect R_TonemapMeasureRect(const int16_t* meter, const int16_t* viewRect, uint32_t levelWidth,
                                    uint32_t levelHeight, uint32_t sceneWidth, uint32_t sceneHeight) {
  const int32_t viewLast[2] = {viewRect[0] + viewRect[2] - 1, viewRect[1] + viewRect[3] - 1};
  float edges[4];
  for (int i = 0; i < 4; i++) {
    const int axis = i & 1;
    int32_t e = meter[i];
    if (e < viewRect[axis]) e = viewRect[axis];
    if (e > viewLast[axis]) e = viewLast[axis];
    const uint32_t level = axis ? levelHeight : levelWidth, scene = axis ? sceneHeight : sceneWidth;
    const float scale = scene > 1 ? static_cast<float>(level - 1) / static_cast<float>(scene - 1) : 0.0f;
    edges[i] = static_cast<float>(e) * scale;
  }
  // Rounding inward keeps out level pixels that lie beyond the meter's edges; a very narrow meter
  // can therefore end before it starts, which leaves the size at 0 x 0.
  const int32_t first[2] = {static_cast<int32_t>(std::ceil(edges[0])), static_cast<int32_t>(std::ceil(edges[1]))};
  const int32_t last[2] = {static_cast<int32_t>(std::floor(edges[2])), static_cast<int32_t>(std::floor(edges[3]))};
  GfxMeasureRect r = {first[0], first[1], 0, 0};
  if (last[0] >= first[0] && last[1] >= first[1]) {
    r.width = static_cast<uint32_t>(last[0] - first[0] + 1);
    r.height = static_cast<uint32_t>(last[1] - first[1] + 1);
  }
  return r;
}

// Each step rounds up so that a partly filled group still counts: 20000 sums become 157, then 2,
// which takes two steps; 128 or fewer take none.
int R_TonemapContinueSteps(uint32_t partialSums) {
  int steps = 0;
  while (partialSums > R_TONEMAP_PARTIAL_SUMS_PER_GROUP) {
    partialSums = (partialSums + R_TONEMAP_PARTIAL_SUMS_PER_GROUP - 1) / R_TONEMAP_PARTIAL_SUMS_PER_GROUP;
    steps++;
  }
  return steps;
}

namespace {

// The metering's running figures: the clamped luminances' extremes, the sum of their bits and
// how many were numbers.
struct LuminanceSums {
  float lo, hi;
  uint64_t bitSum;
  uint32_t finite;
};

void R_AddLuminance(LuminanceSums* sums, const float* p) {
  const float l = R_ClampLuminance(0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]);
  // After the clamp only NaN is not finite; it fails every comparison.
  sums->lo = l < sums->lo ? l : sums->lo;
  sums->hi = l > sums->hi ? l : sums->hi;
  uint32_t bits;
  memcpy(&bits, &l, sizeof(bits));
  // Subtracting 1 from 0 gives a mask of all ones and subtracting 0 gives none, so a NaN adds
  // neither bits nor count, without a branch.
  const uint32_t isFinite = l == l;
  sums->bitSum += bits & (0u - isFinite);
  sums->finite += isFinite;
}

// The clamped luminances' bits lie in [kMinBits, kMinBits + kBitRange]: their offsets from
// kMinBits fit 16 to a 32-bit lane, so a block of 16 steps sums in 32 bits and widens once.
constexpr uint32_t kMinBits = std::bit_cast<uint32_t>(R_TONEMAP_MIN_LUMINANCE);
// Bits of positive floats rise with their value, so the difference of the two limits bounds every
// offset. It is about 252 million, and 16 of them reach about 4.03 billion, just under the 32-bit
// limit.
constexpr uint32_t kBitRange = std::bit_cast<uint32_t>(R_TONEMAP_MAX_LUMINANCE) - kMinBits;
constexpr uint32_t kStepsPerBlock = 16;
static_assert(uint64_t{kBitRange} * kStepsPerBlock <= UINT32_MAX, "a block's offsets overflow a lane");

// Four pixels a step, each lane computing what the one-pixel step computes, in its order: the
// products and sums round alike, the operand order of min and max keeps NaN out as the
// comparisons do, and the integer sums are exact in any order.
uint32_t R_AddLuminances4(LuminanceSums* sums, const float* rgb, uint32_t pixelCount) {
  const __m128 kr = _mm_set1_ps(0.2126f), kg = _mm_set1_ps(0.7152f), kb = _mm_set1_ps(0.0722f);
  const __m128 top = _mm_set1_ps(R_TONEMAP_MAX_LUMINANCE), bottom = _mm_set1_ps(R_TONEMAP_MIN_LUMINANCE);
  const __m128i minBits = _mm_set1_epi32(static_cast<int>(kMinBits));
  __m128 lo = _mm_set1_ps(INFINITY), hi = _mm_set1_ps(-INFINITY);
  __m128i bitSum = _mm_setzero_si128(), finite = _mm_setzero_si128();
  const __m128i zero = _mm_setzero_si128();
  uint32_t i = 0;
  while (i + 4 <= pixelCount) {
    const uint32_t blockEnd = i + 4 * kStepsPerBlock < pixelCount ? i + 4 * kStepsPerBlock : pixelCount;
    __m128i offsets = _mm_setzero_si128();
    for (; i + 4 <= blockEnd; i += 4) {
      const float* p = rgb + 3 * i;
      // The three loads cover exactly the 12 floats of four pixels, so nothing is read past the
      // last one.
      const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);
      // a = r0 g0 b0 r1, b = g1 b1 r2 g2, c = b2 r3 g3 b3.
      const __m128 ab = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));  // g0 b0 g1 b1
      const __m128 bc = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));  // r2 g2 r3 g3
      const __m128 r = _mm_shuffle_ps(a, bc, _MM_SHUFFLE(2, 0, 3, 0));
      const __m128 g = _mm_shuffle_ps(ab, bc, _MM_SHUFFLE(3, 1, 2, 0));
      const __m128 bl = _mm_shuffle_ps(ab, c, _MM_SHUFFLE(3, 0, 3, 1));
      __m128 l = _mm_add_ps(_mm_add_ps(_mm_mul_ps(kr, r), _mm_mul_ps(kg, g)), _mm_mul_ps(kb, bl));
      // These instructions return their second operand when either is NaN, so l must come second
      // here to stay NaN, and first in the two lines below so that lo and hi keep their values.
      l = _mm_max_ps(bottom, _mm_min_ps(top, l));
      lo = _mm_min_ps(l, lo);
      hi = _mm_max_ps(l, hi);
      const __m128i isFinite = _mm_castps_si128(_mm_cmpeq_ps(l, l));
      offsets = _mm_add_epi32(offsets, _mm_and_si128(_mm_sub_epi32(_mm_castps_si128(l), minBits), isFinite));
      // A true comparison is all ones, or -1 as an integer, so subtracting it counts up by one.
      finite = _mm_sub_epi32(finite, isFinite);
    }
    bitSum = _mm_add_epi64(bitSum, _mm_add_epi64(_mm_unpacklo_epi32(offsets, zero), _mm_unpackhi_epi32(offsets, zero)));
  }
  alignas(16) float los[4], his[4];
  alignas(16) uint64_t bitSums[2];
  alignas(16) uint32_t finites[4];
  _mm_store_ps(los, lo);
  _mm_store_ps(his, hi);
  _mm_store_si128(reinterpret_cast<__m128i*>(bitSums), bitSum);
  _mm_store_si128(reinterpret_cast<__m128i*>(finites), finite);
  uint32_t counted = 0;
  for (int k = 0; k < 4; k++) {
    sums->lo = los[k] < sums->lo ? los[k] : sums->lo;
    sums->hi = his[k] > sums->hi ? his[k] : sums->hi;
    counted += finites[k];
  }
  sums->finite += counted;
  // The lanes summed offsets from kMinBits, so it is added back once for each number counted.
  sums->bitSum += bitSums[0] + bitSums[1] + uint64_t{kMinBits} * counted;
  // The pixels consumed, a multiple of 4; the caller adds the last one to three singly.
  return i;
}

}  // namespace

float R_AverageSceneLuminance(const float* rgb, uint32_t pixelCount, float* min, float* max) {
  // The logs are taken from the floats' bits: their sum is the bits' sum scaled once, kept as an
  // integer so that it is exact and costs an add a pixel.
  LuminanceSums sums = {INFINITY, -INFINITY, 0, 0};
  for (uint32_t i = R_AddLuminances4(&sums, rgb, pixelCount); i < pixelCount; i++) R_AddLuminance(&sums, rgb + 3 * i);
  if (min) *min = sums.lo;
  if (max) *max = sums.hi;
  // By now min and max hold plus and minus infinity if there were no pixels.
  if (!pixelCount) return 0.0f;
  // Bits times 2^-23 less 126.94 approximate log2, and 0.6931472 turns that into a natural log. An
  // even image of luminance 1 averages about 1.04. A NaN pixel adds 0 yet is still divided for, so
  // it weighs like a luminance of 1.
  const double sum = (static_cast<double>(sums.bitSum) * 1.1920929e-7 - 126.942696 * sums.finite) * 0.6931472;
  return std::exp(static_cast<float>(sum / pixelCount));
}

float R_ExposureFromAverage(GfxTonemapSettings* s, float average) {
  TonemapSlot& slot = R_SlotOf(s);
  const float target = R_TargetLuminance(s, average);
  // The automatic branch divides by the average, which therefore has to be above zero.
  const float raw = s->autoExposure ? target / average : ExposureForEV(s->manualEV, s->lensK);
  const float logRaw = std::log(std::fmax(raw, R_TONEMAP_MIN_LUMINANCE));
  float exposure = raw;
  // Moves the stored log a fraction adaptSpeed of the way to the new one on each call, so 0.1
  // closes a tenth of the gap.
  if (s->adaptation) {
    // Too dark a scene freezes the adaptation where it was.
    if (average > R_TONEMAP_MIN_LUMINANCE) slot.adaptedLogExposure += (logRaw - slot.adaptedLogExposure) * s->adaptSpeed;
    exposure = std::exp(slot.adaptedLogExposure);
  } else {
    // Keeping the slot current lets adaptation start from this exposure if it is switched on
    // later.
    slot.adaptedLogExposure = logRaw;
  }
  // The offset is applied in exposure values, so an evOffset of 1 about doubles the exposure.
  exposure = ExposureForEV(EVForExposure(exposure, s->lensK) - s->evOffset, s->lensK);
  const float cap = ExposureForEV(s->evCap, s->lensK);
  if (exposure > cap) exposure = cap;
  s->targetLuminance = target;
  s->exposure = exposure;
  s->averageLuminance = average;
  return exposure;
}

void R_UpdateExposureFromPixels(GfxTonemapSettings* s, const float* rgb, uint32_t pixelCount) {
  if (s->op == R_TONEMAP_LINEAR) {
    // -10 marks a manual value that is not set, as R_SetNeutralTonemapSettings leaves it, and
    // gives exposure 1.
    s->exposure = s->manualEV > -10.0f ? ExposureForEV(s->manualEV, s->lensK) : 1.0f;
    R_BuildTonemapConstants(s);
    return;
  }
  if (!pixelCount) return;
  R_ExposureFromAverage(s, R_AverageSceneLuminance(rgb, pixelCount, nullptr, nullptr));
  R_BuildTonemapConstants(s);
}

// Two ratios of the form (x * scale + offset) / (x * scale + offset). The toe is 0 at black, the
// shoulder is 1 at white, and both equal k at the crossover, where k is also chosen to make their
// slopes meet. Shoulder and toe must stay below 1, or a denominator becomes zero at the crossover.
void R_FilmicCoefficients(const GfxTonemapSettings* settings, float* out) {
  const float a = settings->filmic[0], b = settings->filmic[1], c = settings->filmic[2];
  const float s = std::pow(settings->filmic[3], 0.25f), t = settings->filmic[4] * settings->filmic[4];
  const float p = (c - a) * (1.0f - t);
  const float k = p / ((b - c) * (1.0f - s) + p);
  const float coefficients[8] = {k * s - k + 1.0f,     s, k * b * (1.0f - s) - c, (1.0f - s) * b - c,
                                 k - k * t,            -t, k * a * (t - 1.0f),     c - (1.0f - t) * a};
  memcpy(out, coefficients, sizeof(coefficients));
}

void R_ComputeFilmicCurve(const GfxTonemapSettings* settings, float exposure, float* out) {
  float k[8];
  R_FilmicCoefficients(settings, k);
  const float e = exposure / R_TONEMAP_MIDDLE_GREY;
  // These four multiply x, so scaling them equals scaling the input by e; the crossover is divided
  // by e to match. At exposure 0.36, e is 2 and the crossover halves, while the value there stays
  // the same. The exposure must not be 0.
  for (int i : {0, 1, 4, 5}) k[i] *= e;
  const float x = settings->filmic[2] / e;
  out[0] = x;
  out[1] = (x * k[0] + k[2]) / (x * k[1] + k[3]);
  memcpy(out + 2, k, sizeof(k));
}

void R_BuildTonemapConstants(GfxTonemapSettings* s) {
  float* c = s->constants;
  memset(c, 0, 16 * sizeof(float));
  const float whiteScale = s->whiteScale > 0.0f ? s->whiteScale : 1.0f;
  if (s->op == R_TONEMAP_FILMIC) {
    float curve[10];
    R_ComputeFilmicCurve(s, s->exposure, curve);
    c[0] = curve[0];
    c[1] = curve[1];
    memcpy(c + 4, curve + 2, 8 * sizeof(float));
  } else {
    // In the layout of the filmic branch, both segments read (x * 1 + 0) / (x * 0 + 1), which
    // returns x unchanged.
    static const float kNeutral[12] = {0, 0.5f, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1};
    memcpy(c, kNeutral, sizeof(kNeutral));
    c[12] = s->exposure;
    c[13] = std::exp2(s->rangeExponent / 2.0f) * s->averageLuminance * s->exposure;
  }
  c[14] = 1.0f / whiteScale;
  c[15] = s->averageLuminance;
}

bool R_UsesGPUExposure(const GfxTonemapSettings* settings) {
  return settings->gpuMeasure && settings->op != R_TONEMAP_LINEAR;
}

int R_TonemapMaterialIndex(const GfxTonemapSettings* s) {
  // The enum's values are not the index's: filmic is 2 there and 4 here, so filmic with blur gives
  // 20, "tonemap_blur_filmic".
  const int op = s->op == R_TONEMAP_LINEAR ? 0 : s->op == R_TONEMAP_REINHARD ? 1 : s->op == R_TONEMAP_FILMIC ? 4 : 2;
  return op + (s->veil ? 8 : 0) + (s->blur ? 16 : 0) + (s->dark ? 32 : 0);
}

const char* R_TonemapMaterialName(const GfxTonemapSettings* s) {
  // Tested first because the index would otherwise give this operator a "hist" name.
  if (s->op == R_TONEMAP_LUMINANCE) return "tonemap_luminance";
  return kTonemapNames.names[R_TonemapMaterialIndex(s)];
}

void R_SetNeutralTonemapSettings(GfxTonemapSettings* s) {
  s->op = R_TONEMAP_LINEAR;
  s->manualEV = -10.0f;
  s->whiteScale = 1.0f;
  s->lensK = 1.0f;
}

// The shared measureLevel is left alone, as it follows the render target's size and not the scene.
void R_ResetTonemapSlots() {
  R_ResetTonemapSlotConstants();
  for (TonemapSlot& slot : s_tonemap.slots) {
    slot.adaptedLogExposure = 1.0f;
    memset(slot.history, 0, sizeof(slot.history));
    slot.measureLevel = 0;
  }
}

// Takes the natural log of an exposure, not the exposure itself; a slot out of range is ignored.
void R_SetTonemapAdaptedExposure(int slot, float adaptedLogExposure) {
  if (slot >= 0 && slot < R_TONEMAP_SLOT_COUNT) s_tonemap.slots[slot].adaptedLogExposure = adaptedLogExposure;
}

// The 0 for a slot out of range is also a valid log, that of exposure 1, so callers can't tell the
// two apart.
float R_GetTonemapAdaptedExposure(int slot) {
  return slot >= 0 && slot < R_TONEMAP_SLOT_COUNT ? s_tonemap.slots[slot].adaptedLogExposure : 0.0f;
}
