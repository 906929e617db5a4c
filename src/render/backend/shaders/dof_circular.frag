#version 450
// The circular bokeh at half size: the prepass halves the scene (form 0); the gather averages a
// disc of the pixel's circle of confusion (form 1, its taps on rings); the median takes the
// middle of the pixel and its four neighbours per channel (form 2); the upsample mixes the
// half-size bokeh over the full scene by the circle (form 3), leaving pixels in focus exactly.

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D scene;
layout(set = 0, binding = 1) uniform sampler2D halfColor;
layout(set = 0, binding = 2) uniform sampler2D depth;
layout(set = 0, binding = 6) uniform Program {
  vec4 equation;  // near scale, near bias, far scale, far bias
  vec4 params;    // the radius times the step (texture coordinates), radius, 1 - blend
  vec4 tile;
  ivec4 form;     // x: form, y: taps
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

float CircleOfConfusion(float z) {
  const float iz = 1.0 / max(z, 1e-6);
  return clamp(max(abs(p.equation.x * iz + p.equation.y), p.equation.z * iz + p.equation.w), 0.0, 1.0);
}

vec3 Median3(vec3 a, vec3 b, vec3 c) { return max(min(a, b), min(max(a, b), c)); }

void main() {
  const vec2 uv = inTexCoord;
  const float coc = CircleOfConfusion(texture(depth, uv).r);
  if (kForm.x == 0) {
    outColor = vec4(texture(scene, uv).rgb, 1.0);
  } else if (kForm.x == 1) {
    vec3 sum = texture(scene, uv).rgb;
    const int n = max(kForm.y, 1);
    for (int k = 0; k < n; k++) {
      const float a = float(k) * 2.3999632, r = sqrt((float(k) + 0.5) / float(n));
      sum += texture(scene, uv + vec2(cos(a), sin(a)) * r * p.params.xy * coc * 8.0).rgb;
    }
    outColor = vec4(sum / float(n + 1), 1.0);
  } else if (kForm.x == 2) {
    const ivec2 at = ivec2(gl_FragCoord.xy), last = textureSize(scene, 0) - 1;
    const vec3 c = texelFetch(scene, at, 0).rgb;
    const vec3 l = texelFetch(scene, clamp(at - ivec2(1, 0), ivec2(0), last), 0).rgb;
    const vec3 r = texelFetch(scene, clamp(at + ivec2(1, 0), ivec2(0), last), 0).rgb;
    const vec3 u = texelFetch(scene, clamp(at - ivec2(0, 1), ivec2(0), last), 0).rgb;
    const vec3 d = texelFetch(scene, clamp(at + ivec2(0, 1), ivec2(0), last), 0).rgb;
    outColor = vec4(Median3(Median3(l, c, r), u, d), 1.0);
  } else {
    const vec4 centre = texelFetch(scene, ivec2(gl_FragCoord.xy), 0);
    if (coc < 1.0 / 64.0) {
      outColor = centre;
      return;
    }
    outColor = vec4(mix(centre.rgb, texture(halfColor, uv).rgb, clamp(coc * 4.0, 0.0, 1.0)), centre.a);
  }
}
