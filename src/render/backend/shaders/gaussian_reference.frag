#version 450
// The reference Gaussian blur the benchmarks measure the planned passes against: one pass over
// every texel within the radius (three sigma) on both axes, weighted and normalised here.

layout(set = 0, binding = 0) uniform sampler2D source;
// The pixel stage's constant slot 0 is binding 6.
layout(set = 0, binding = 6) uniform Reference {
  vec4 parms;    // x: 1 / (2 sigma^2)
  ivec4 radius;  // x: the radius in texels
} reference;

layout(location = 0) in vec4 inColor;  // unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const ivec2 size = textureSize(source, 0);
  const ivec2 centre = ivec2(gl_FragCoord.xy);
  const int r = reference.radius.x;
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (int dy = -r; dy <= r; dy++) {
    for (int dx = -r; dx <= r; dx++) {
      float w = exp(-float(dx * dx + dy * dy) * reference.parms.x);
      sum += w * texelFetch(source, clamp(centre + ivec2(dx, dy), ivec2(0), size - 1), 0);
      total += w;
    }
  }
  outColor = sum / total;
}
