// HemiAO's occlusion of one level. Around each texel a sphere of radius R texels (ρ = m z / 2
// in view units, m the level's thickness multiplier) is sampled at 12 offsets of a quarter of the
// unit disc, each turned into its 4 or 8 symmetric places. A sample's column through the sphere
// is 2 t ρ deep (t its thickness); the part of it in front of the sample's surface is
// f = 0.5 + 0.5 (z - zs) / (t ρ), clamped, and a sample far in front fades back to 0.5 over the
// falloff (a foreground object does not darken what lies behind it). The obscurance is the
// weighted mean of f; a flat surface gives 0.5 and no occlusion.

layout(set = 0, binding = 14) uniform Level {
  vec4 invThickness[3];  // r / thickness
  vec4 weights[3];
  vec4 params;  // 1 / w, 1 / h, 1 / falloff, intensity
} c;

const float kFarDepth = 1.0e20;
const vec2 kOffsets[12] = vec2[12](vec2(0.2, 0.0), vec2(0.4, 0.0), vec2(0.6, 0.0), vec2(0.8, 0.0), vec2(0.2, 0.2),
                                   vec2(0.4, 0.2), vec2(0.6, 0.2), vec2(0.8, 0.2), vec2(0.4, 0.4), vec2(0.6, 0.4),
                                   vec2(0.8, 0.4), vec2(0.6, 0.6));

float SampleDepth(ivec2 p);  // clamped to the level's edge

float Occupancy(float z, float zs, float invThickness) {
  const float u = 2.0 * (z - zs) * invThickness / z;
  const float f = clamp(0.5 + 0.5 * u, 0.0, 1.0);
  return mix(f, 0.5, clamp((u - 1.0) * c.params.z, 0.0, 1.0));
}

// The occlusion left (1 lit) at a texel of depth z, with R texels to the sphere's edge.
float Occlusion(ivec2 p, float z, float radius) {
  if (!(z > 0.0) || z >= kFarDepth) return 1.0;
  float obscurance = 0.0;
  for (int i = 0; i < 12; i++) {
    const float w = c.weights[i >> 2][i & 3];
    if (w == 0.0) continue;
    const float inv = c.invThickness[i >> 2][i & 3];
    const vec2 o = kOffsets[i] * radius;
    // The four quarter turns, and their mirror images off the axes and the diagonal.
    const bool eight = kOffsets[i].y != 0.0 && kOffsets[i].y != kOffsets[i].x;
    float sum = 0.0;
    for (int k = 0; k < 4; k++) {
      const vec2 turned = k == 0 ? o : k == 1 ? vec2(-o.y, o.x) : k == 2 ? -o : vec2(o.y, -o.x);
      sum += Occupancy(z, SampleDepth(p + ivec2(round(turned))), inv);
      if (eight) sum += Occupancy(z, SampleDepth(p + ivec2(round(vec2(turned.y, turned.x)))), inv);
    }
    obscurance += w * sum / (eight ? 8.0 : 4.0);
  }
  return 1.0 - clamp(c.params.w, 0.0, 1.0) * clamp(2.0 * obscurance - 1.0, 0.0, 1.0);
}
