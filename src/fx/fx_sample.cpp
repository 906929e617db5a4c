/*
 * Works out how an effect element looks and how it is turned at a point of its life.
 * FX_BeginVisualSample picks two neighbouring graph samples and their blend weights, and has to
 * run before the functions that read the FxVisualSample to fill parts of an FxVisualState. Random
 * values are drawn from the element's seed at a fixed offset per property, so the same seed gives
 * the same look at each call and nothing has to be stored. The rest time and the axes are computed
 * without a sample.
 */
#include "fx/fx_sample.h"

#include <cmath>

#include "core/math/math_quat.h"
#include "fx/fx_effect_def.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr int FX_FIELD_COLOUR = 0;
constexpr int FX_FIELD_COLOUR_COUNT = 7;
constexpr int FX_FIELD_ROTATION_SPEED = 7;
constexpr int FX_FIELD_ROTATION = 8;
constexpr int FX_FIELD_SIZE_0 = 9;
constexpr int FX_FIELD_SIZE_1 = 10;
constexpr int FX_FIELD_SCALE = 11;
constexpr int FX_FIELD_VALUE_A = 12;
constexpr int FX_FIELD_VALUE_B = 13;

// Offsets for the random draws. Angular velocity and angles use three in a row, 3 to 5 and 12 to
// 14, one per axis. FX_CreatePhysicsModel relies on the same 3 to 5.
constexpr int FX_RAND_ANGULAR_VELOCITY = 3;
constexpr int FX_RAND_ANGLES = 12;
constexpr int FX_RAND_VISUAL = 21;
constexpr int FX_RAND_COLOUR = 23;
constexpr int FX_RAND_ROTATION = 24;
constexpr int FX_RAND_ROTATION_SPEED = 25;
constexpr int FX_RAND_SIZE_0 = 26;
constexpr int FX_RAND_SIZE_1 = 27;
constexpr int FX_RAND_SCALE = 28;
constexpr int FX_RAND_VALUE_A = 29;
constexpr int FX_RAND_VALUE_B = 30;

// A field of one sample: lower + r x upper.
float FX_SampleField(const float* sample, int field, float r) {
  return sample[field] + r * sample[FX_SAMPLE_HALF + field];
}

float FX_LerpField(const FxVisualSample* s, int field, int randomOffset) {
  // One draw serves both samples, so an element keeps its place within the range along the whole
  // graph instead of jumping from sample to sample.
  const float r = FX_RandomFloat(s->seed, randomOffset);
  return s->rest * FX_SampleField(s->sample, field, r) + s->fraction * FX_SampleField(s->next, field, r);
}

bool FX_VisualIsMaterial(uint8_t type) {
  // The first test relies on the order of the type values: those up to the flare count as material
  // types.
  return type <= FX_ELEM_TYPE_FLARE || type == FX_ELEM_TYPE_PARTICLE_CLOUD || type == FX_ELEM_TYPE_SPARK_CLOUD;
}

}  // namespace

void FX_BeginVisualSample(const EffectElemDef* elemDef, const FxEffect* effect, uint32_t seed, float lifeFraction,
                          FxVisualSample* out) {
  const int n = elemDef->count200;
  // With n = 4 and a life fraction of 0.6, s is 2.4: sample 2 blended 0.4 towards sample 3. At the
  // end of life s is 4, i is held at 3 and the fraction becomes 1, which lands exactly on the last
  // sample.
  const float s = static_cast<float>(n) * lifeFraction;
  int i = static_cast<int>(std::floor(s));
  if (i > n - 1) i = n - 1;
  // This clamp has to follow the other one, because a count of zero makes n - 1 negative.
  if (i < 0) i = 0;
  out->fraction = s - static_cast<float>(i);
  out->rest = 1.0f - out->fraction;
  out->elemDef = elemDef;
  out->effect = effect;
  // A zone's graph holds count + 1 samples; one without any samples all zero.
  static const float kNoSamples[FX_SAMPLE_FLOATS] = {};
  const float* samples = reinterpret_cast<const float*>(elemDef->data200);
  if (!samples) {
    out->sample = out->next = kNoSamples;
  } else {
    out->sample = samples + i * FX_SAMPLE_FLOATS;
    out->next = n > 0 ? out->sample + FX_SAMPLE_FLOATS : out->sample;
  }
  out->seed = seed;
  // Neutral factors. Whatever they hold when FX_SampleColourAndRotation runs is multiplied into
  // the alpha.
  out->alphaScale[0] = out->alphaScale[1] = 1.0f;
}

const EffectVisual* FX_SampleColourAndRotation(const FxVisualSample* s, float lifespanMsec, FxVisualState* out) {
  // One weight drives all seven colour fields, so the channels shift together. Here the two halves
  // are the ends of a mix, not base and range as in FX_SampleField: 0.2 and 0.6 at weight 0.5 give
  // 0.4.
  const float w = FX_RandomFloat(s->seed, FX_RAND_COLOUR);
  const float* a = s->sample;
  const float* b = s->next;
  auto colourField = [&](int k) {
    const int f = FX_FIELD_COLOUR + k;
    const float lo = w * a[FX_SAMPLE_HALF + f] + (1.0f - w) * a[f];
    const float hi = w * b[FX_SAMPLE_HALF + f] + (1.0f - w) * b[f];
    return s->rest * lo + s->fraction * hi;
  };
  for (int k = 0; k < 4; ++k) out->colour[k] = colourField(k);
  for (int k = 4; k < FX_FIELD_COLOUR_COUNT; ++k) out->colour2[k - 4] = colourField(k);
  const EffectElemDef* e = s->elemDef;
  const float f = s->fraction;
  // The speed runs linearly between the samples, so its integral up to f is added to the rotation
  // reached at sample i. Speeds 2 and 4 at f = 0.5 give 0.75 + 0.5 = 1.25. All three fields share
  // one draw, which keeps speed and reached rotation in step.
  const float speed = FX_SampleField(a, FX_FIELD_ROTATION_SPEED, FX_RandomFloat(s->seed, FX_RAND_ROTATION_SPEED));
  const float reached = FX_SampleField(a, FX_FIELD_ROTATION, FX_RandomFloat(s->seed, FX_RAND_ROTATION_SPEED));
  const float nextSpeed = FX_SampleField(b, FX_FIELD_ROTATION_SPEED, FX_RandomFloat(s->seed, FX_RAND_ROTATION_SPEED));
  out->rotation = (FX_RandomFloat(s->seed, FX_RAND_ROTATION) * e->initialRotation[1] + e->initialRotation[0]) +
                  lifespanMsec * (speed * (f - f * f * 0.5f) + reached + nextSpeed * f * f * 0.5f);
  const EffectVisual* visual = nullptr;
  // A single visual sits in the definition itself, several in an array. The 16-bit draw is scaled
  // to an index: 40000 with three visuals gives 120000 >> 16 = 1.
  if (e->visualCount == 1) visual = &e->visual;
  else if (e->visualCount > 1 && e->visuals) visual = &e->visuals[(FX_Random16(s->seed, FX_RAND_VISUAL) * e->visualCount) >> 16];
  const float alpha = s->alphaScale[0] * s->alphaScale[1];
  out->colour[3] *= alpha;
  // For materials with this flag the alpha factors must dim the colour too. The sampled alpha
  // itself is not multiplied in.
  if (visual && FX_VisualIsMaterial(e->type) && visual->material && (visual->material->info.flags2D & 1)) {
    for (int k = 0; k < 3; ++k) out->colour[k] *= alpha;
  }
  return visual;
}

void FX_SampleSizes(const FxVisualSample* s, FxVisualState* out) {
  out->size[0] = FX_LerpField(s, FX_FIELD_SIZE_0, FX_RAND_SIZE_0);
  out->size[1] = (s->elemDef->flags & FX_ELEM_SEPARATE_SIZE_1) ? FX_LerpField(s, FX_FIELD_SIZE_1, FX_RAND_SIZE_1)
                                                              : out->size[0];
}

void FX_SampleScale(const FxVisualSample* s, FxVisualState* out) { out->scale = FX_LerpField(s, FX_FIELD_SCALE, FX_RAND_SCALE); }

void FX_SampleExtraValues(const FxVisualSample* s, FxVisualState* out) {
  out->valueA = FX_LerpField(s, FX_FIELD_VALUE_A, FX_RAND_VALUE_A);
  out->valueB = FX_LerpField(s, FX_FIELD_VALUE_B, FX_RAND_VALUE_B);
}

void FX_ClearExtraValueA(FxVisualState* out) { out->valueA = 0.0f; }

void FX_TintColourByEffectLight(const FxVisualSample* s, float* colour, const EffectElemDef* elemDef) {
  // A light of 0.5 leaves the colour alone at any tint. At full tint a light of 1 doubles the
  // channel and a light of 0 makes it black.
  const float tint = static_cast<float>(elemDef->colourTint) / 255.0f;
  for (int k = 0; k < 3; ++k) colour[k] *= 2.0f * ((s->effect->lighting[k] - 0.5f) * tint) + 1.0f;
}

// From the rest time on, the drawn age slows evenly and stops after 300 msec, 150 past the rest
// time, with no jump at either end. With a lifespan of 1000 and restByte 51 the rest time is 200,
// so age 350 is drawn at 350 - 37.5 = 312.5.
float FX_EaseRestTime(float age, float lifespan, uint8_t restByte) {
  const float rest = static_cast<float>(restByte) * lifespan / 255.0f;
  const float d = age - rest;
  if (d <= 0.0f) return age;
  if (d >= 300.0f) return rest + 150.0f;
  return age - d * d / 600.0f;
}

// The angles are the random start plus a random rate times the time, in radians. They are returned
// relative to the frame, while the axes are already turned by it.
void FX_GetElemAxes(const EffectElemDef* e, uint32_t seed, const float (*frameAxes)[3], float time, float* outAngles,
                    float (*outAxes)[3]) {
  for (int k = 0; k < 3; ++k) {
    outAngles[k] = FX_RandomFloat(seed, FX_RAND_ANGLES + k) * e->initialAngles[k][1] + e->initialAngles[k][0] +
                   (FX_RandomFloat(seed, FX_RAND_ANGULAR_VELOCITY + k) * e->angularVelocity[k][1] +
                    e->angularVelocity[k][0]) *
                       time;
  }
  Mat33 local;
  Math_AnglesRadToAxis(outAngles, local);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      outAxes[r][c] = local[r][0] * frameAxes[0][c] + local[r][1] * frameAxes[1][c] + local[r][2] * frameAxes[2][c];
    }
  }
}
