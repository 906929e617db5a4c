#version 450
// One halving of the veil's chain: each target pixel from its 2 x 2 block of source texels, as
// their plain average, as the exponential of their mean log (bright specks weigh less), or
// weighted by 1 / (1 + luminance) (Karis: a single firefly cannot flood the level).

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D source;
layout(set = 0, binding = 6) uniform Program {
  vec4 size;   // width, height, 1 / width, 1 / height of the source
  ivec4 form;  // x: 0 linear, 1 log, 2 Karis
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const ivec2 last = ivec2(p.size.xy) - 1;
  const ivec2 base = ivec2(floor(inTexCoord * p.size.xy - 0.5));
  vec3 sum = vec3(0.0);
  float weights = 0.0;
  for (int i = 0; i < 4; i++) {
    const vec3 c = max(texelFetch(source, clamp(base + ivec2(i & 1, i >> 1), ivec2(0), last), 0).rgb, vec3(0.0));
    if (kForm.x == 1) {
      sum += log(c + 1.0);
      weights += 1.0;
    } else {
      const float w = kForm.x >= 2 ? 1.0 / (1.0 + dot(c, vec3(0.2126, 0.7152, 0.0722))) : 1.0;
      sum += c * w;
      weights += w;
    }
  }
  const vec3 mean = sum / weights;
  outColor = vec4(kForm.x == 1 ? exp(mean) - 1.0 : mean, 1.0);
}
