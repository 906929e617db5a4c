// HemiAO's blur and upsample of a coarse level onto a finer one: each fine texel takes the four
// nearest coarse texels, weighted bilinearly and by how close their depth is to its own
// (relative to the upsample tolerance), so occlusion does not bleed across depth edges. A
// coarse high-quality occlusion joins by min or by product, before the upsample (pre) or after
// it; the finer level's own occlusion then keeps the smaller of the two.

layout(local_size_x = 16, local_size_y = 16) in;
layout(set = 0, binding = 14) uniform UpsampleConstants {
  vec4 size;    // 1 / Wc, 1 / Hc, 1 / Wf, 1 / Hf
  vec4 blend;   // 1 / (10^noise + 10^upsample), V / Wc, (1 - 10^blur V / Wc)^2, 10^upsample
  vec4 depth;   // z, 1 / s; the form: w = high quality + 2 pre + 4 mul + 8 fine occlusion
} c;
layout(set = 0, binding = 18) uniform sampler2D coarseDepth;
layout(set = 0, binding = 19) uniform sampler2D fineDepth;
layout(set = 0, binding = 20) uniform sampler2D coarseAO;
layout(set = 0, binding = 21) uniform sampler2D coarseHQ;
layout(set = 0, binding = 22) uniform sampler2D fineAO;

int Form() { return int(c.depth.w); }

float Join(float a, float b) { return (Form() & 4) != 0 ? a * b : min(a, b); }

float CoarseAO(ivec2 p) {
  const float ao = texelFetch(coarseAO, p, 0).r;
  return (Form() & 3) == 3 ? Join(ao, texelFetch(coarseHQ, p, 0).r) : ao;
}

// The occlusion of a fine texel whose depth (in the reduced levels' units) is z.
float Upsample(ivec2 f, float z) {
  const ivec2 coarseSize = textureSize(coarseDepth, 0);
  const vec2 at = (vec2(f) + 0.5) * c.size.zw / c.size.xy - 0.5;
  const ivec2 base = ivec2(floor(at));
  const vec2 t = at - vec2(base);
  float sum = 0.0, ao = 0.0, hq = 0.0;
  for (int k = 0; k < 4; k++) {
    const ivec2 o = ivec2(k & 1, k >> 1);
    const ivec2 p = clamp(base + o, ivec2(0), coarseSize - 1);
    const float bilinear = (o.x == 1 ? t.x : 1.0 - t.x) * (o.y == 1 ? t.y : 1.0 - t.y);
    const float zc = texelFetch(coarseDepth, p, 0).r;
    const float w = bilinear / (abs(z - zc) / max(z, 1.0e-6) + c.blend.w) + 1.0e-6;
    sum += w;
    ao += w * CoarseAO(p);
    if ((Form() & 3) == 1) hq += w * texelFetch(coarseHQ, p, 0).r;
  }
  float result = ao / sum;
  if ((Form() & 3) == 1) result = Join(result, hq / sum);
  if ((Form() & 8) != 0) result = min(result, texelFetch(fineAO, f, 0).r);
  return clamp(result, 0.0, 1.0);
}
