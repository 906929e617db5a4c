#version 450
// The metering's end: the last partial sums give the log average, and from it the exposure
// (target, automatic or manual, adaptation, offset and cap) and the tonemap constant block of the
// slot. Float 2 of the block keeps the exposure and float 3 the adapted log exposure, which the
// next frame adapts from; the tonemap draw reads neither.

layout(local_size_x = 128) in;
layout(std430, set = 0, binding = 0) buffer Info { float info[16]; };
layout(std430, set = 0, binding = 6) readonly buffer Sums { float sums[]; };
layout(std140, set = 0, binding = 14) uniform Finish {
  vec4 shoulder;   // numerator scale, denominator scale, numerator offset, denominator offset
  vec4 toe;
  vec4 a;          // 1 / pixel count, fixed target, target EV, k
  vec4 b;          // automatic exposure, manual EV, adaptation, adaptation speed
  vec4 d;          // EV offset, EV cap, the first two target-curve values
  vec4 curve;      // target-curve values 2 .. 5
  vec4 e;          // target-curve values 6 and 7, partial sums (as a float's bits), crossover
  vec4 f;          // 2^(range exponent / 2), 1 / white scale, filmic (1) or not (0), the first sum's index
} c;

shared float partial[128];

const float kMinLuminance = 0.000061;

float LensFactor(float k) { return k > 0.001 ? k : 0.001; }
float EVToLuminance(float ev) { return exp2(ev) * 0.18; }
float EVBiasedLuminance(float ev) { return exp2(ev - 2.84); }
float ExposureForEV(float ev, float k) { return 0.18 / (exp2(ev - 2.84) * LensFactor(k)); }
float SceneLuminance(float l, float k) { return k > 0.0 ? l / k : l * 1000.0; }
float EVForExposure(float x, float k) {
  const float scene = 0.18 / x;
  return log2((k > 0.0 ? scene / k : scene * 1000.0) + kMinLuminance) + 2.84;
}

float TargetLuminance(float average) {
  if (c.a.y != 0.0) return EVToLuminance(c.a.z);
  const float t[8] = float[8](c.d.z, c.d.w, c.curve.x, c.curve.y, c.curve.z, c.curve.w, c.e.x, c.e.y);
  const float x = SceneLuminance(average, c.a.w);
  const float l0 = log(EVBiasedLuminance(t[0])), l1 = log(EVBiasedLuminance(t[1])), l2 = log(EVBiasedLuminance(t[2]));
  const float t0 = pow(EVToLuminance(t[3]), 0.45454544), t1 = pow(EVToLuminance(t[4]), 0.45454544),
              t2 = pow(EVToLuminance(t[5]), 0.45454544);
  const float u = max((log(x) - l0) / (l2 - l0), 0.0);
  const float p = log((t1 - t0) / (t2 - t0)) / log((l1 - l0) / (l2 - l0));
  const float y = pow(max(pow(u, p) * (t2 - t0) + t0, 0.0), 2.2);
  return min(max(y, EVToLuminance(t[6])), EVToLuminance(t[7]));
}

void main() {
  const uint i = gl_LocalInvocationIndex;
  const uint count = floatBitsToUint(c.e.z);
  partial[i] = i < count ? sums[uint(c.f.w) + i] : 0.0;
  barrier();
  for (uint n = 64u; n > 0u; n >>= 1) {
    if (i < n) partial[i] += partial[i + n];
    barrier();
  }
  if (i != 0u) return;
  const float average = exp(partial[0] * c.a.x);
  const float k = c.a.w;
  const float target = TargetLuminance(average);
  const float raw = c.b.x != 0.0 ? target / average : ExposureForEV(c.b.y, k);
  const float logRaw = log(max(raw, kMinLuminance));
  float adapted = info[3];
  float exposure = raw;
  if (c.b.z != 0.0) {
    if (average > kMinLuminance) adapted += (logRaw - adapted) * c.b.w;
    exposure = exp(adapted);
  } else {
    adapted = logRaw;
  }
  exposure = min(ExposureForEV(EVForExposure(exposure, k) - c.d.x, k), ExposureForEV(c.d.y, k));
  float block[16];
  if (c.f.z != 0.0) {
    // The curve takes the exposure: its scales grow by it, its crossover shrinks.
    const float s = exposure / 0.18;
    const float x = c.e.w / s;
    block = float[16](x, (x * c.shoulder.x * s + c.shoulder.z) / (x * c.shoulder.y * s + c.shoulder.w), exposure,
                      adapted, c.shoulder.x * s, c.shoulder.y * s, c.shoulder.z, c.shoulder.w, c.toe.x * s, c.toe.y * s,
                      c.toe.z, c.toe.w, 0.0, 0.0, c.f.y, average);
  } else {
    block = float[16](0.0, 0.5, exposure, adapted, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, exposure,
                      c.f.x * average * exposure, c.f.y, average);
  }
  for (int j = 0; j < 16; j++) info[j] = block[j];
}
