#version 450
// One radial blur step of the sun's light shafts: samples along the line from the pixel to the
// sun's screen position, each decaying with the distance walked. The first step reads the float
// depth and takes the sky (no finite depth) as the light; the later ones blur the step before.

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D source;
// The pixel stage's constant slot 0 is binding 6.
layout(set = 0, binding = 6) uniform Scatter {
  vec4 sun;   // u, v, 1 / length, a factor
  vec4 rect;  // the source rectangle: left, top, right, bottom
  ivec4 mode; // x: 1 the sky of the float depth, 0 a step's output; y: samples
} scatter;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

const float kSkyDepth = 1.0e9;

float Light(vec2 uv) {
  vec4 s = texture(source, uv);
  if (kForm.x == 0) return s.r;
  return s.r >= kSkyDepth ? 1.0 : 0.0;
}

void main() {
  const int samples = clamp(kForm.y, 1, 64);
  vec2 step = (scatter.sun.xy - inTexCoord) / float(samples);
  float sum = 0.0, weight = 1.0, total = 0.0;
  float decay = clamp(1.0 - scatter.sun.z / float(samples), 0.0, 1.0);
  for (int i = 0; i < samples; i++) {
    vec2 uv = clamp(inTexCoord + step * float(i), scatter.rect.xy, scatter.rect.zw);
    sum += Light(uv) * weight;
    total += weight;
    weight *= decay;
  }
  outColor = vec4(vec3(sum / max(total, 1e-6)), 1.0);
}
