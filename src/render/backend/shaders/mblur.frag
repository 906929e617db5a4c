#version 450
// The scene smeared along each pixel's velocity (texture coordinates per frame): taps spread
// evenly over the velocity centred on the pixel, more of them at higher quality. A still pixel is
// its own colour, exactly.

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D scene;
layout(set = 0, binding = 1) uniform sampler2D velocity;
layout(set = 0, binding = 2) uniform sampler2D tiles;  // the neighbourhood's longest velocity
layout(set = 0, binding = 6) uniform Program {
  ivec4 form;  // x: taps
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const vec2 uv = inTexCoord;
  const vec4 centre = texelFetch(scene, ivec2(gl_FragCoord.xy), 0);  // the source has the target's size
  const vec2 v = texture(velocity, uv).rg;
  const vec2 tile = texture(tiles, uv).rg;
  if (dot(v, v) < 1e-12 || dot(tile, tile) < 1e-12) {
    outColor = centre;
    return;
  }
  const int n = max(kForm.x, 1);
  vec4 sum = vec4(0.0);
  for (int k = 0; k < n; k++) {
    const float t = (float(k) + 0.5) / float(n) - 0.5;
    sum += texture(scene, uv + v * t);
  }
  outColor = sum / float(n);
}
