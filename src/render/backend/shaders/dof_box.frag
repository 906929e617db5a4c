#version 450
// One rotated box blur of the bokeh: taps along the direction, over the pixel's own circle of
// confusion times the radius; its alpha is the weight the blend mixes it over the target with.
// A pixel in focus (a circle under one 64th of the radius) is its own colour, exactly.

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D scene;
layout(set = 0, binding = 1) uniform sampler2D depth;
layout(set = 0, binding = 6) uniform Program {
  vec4 equation;  // near scale, near bias, far scale, far bias
  vec4 params;    // the direction times the radius (texture coordinates), radius, weight
  vec4 tile;
  ivec4 form;     // x: taps
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

float CircleOfConfusion(float z) {
  const float iz = 1.0 / max(z, 1e-6);
  return clamp(max(abs(p.equation.x * iz + p.equation.y), p.equation.z * iz + p.equation.w), 0.0, 1.0);
}

void main() {
  const ivec2 at = ivec2(gl_FragCoord.xy);
  const vec4 centre = texelFetch(scene, at, 0);
  const float coc = CircleOfConfusion(texelFetch(depth, at, 0).r);
  if (coc < 1.0 / 64.0) {
    outColor = vec4(centre.rgb, p.params.w);
    return;
  }
  const int n = max(kForm.x, 1);
  vec3 sum = vec3(0.0);
  for (int k = 0; k < n; k++) {
    const float t = (float(k) + 0.5) / float(n) * 2.0 - 1.0;
    sum += texture(scene, inTexCoord + p.params.xy * coc * t).rgb;
  }
  outColor = vec4(sum / float(n), p.params.w);
}
