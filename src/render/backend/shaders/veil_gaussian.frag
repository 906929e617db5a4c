#version 450
// One axis of the veil's separable gaussian: the step is a third of the radius in texture
// coordinates (the sigma), the taps spread to three sigmas either side, more of them at higher
// quality. The result is scaled by the first weight; the add form adds the second source (the
// feedback image) scaled by the second weight.

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D source;
layout(set = 0, binding = 1) uniform sampler2D feedback;
layout(set = 0, binding = 6) uniform Program {
  vec4 params;  // sigma x, sigma y (texture coordinates), weight 1, weight 2
  ivec4 form;   // x: taps either side, y: add the second source
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const int n = kForm.x;
  vec3 sum = texture(source, inTexCoord).rgb;
  float total = 1.0;
  for (int k = 1; k <= n; k++) {
    const float t = 3.0 * float(k) / float(n);  // in sigmas
    const float w = exp(-0.5 * t * t);
    const vec2 offset = p.params.xy * t;
    sum += (texture(source, inTexCoord + offset).rgb + texture(source, inTexCoord - offset).rgb) * w;
    total += 2.0 * w;
  }
  vec3 c = sum / total * p.params.z;
  if (kForm.y != 0) c += texture(feedback, inTexCoord).rgb * p.params.w;
  outColor = vec4(c, 1.0);
}
