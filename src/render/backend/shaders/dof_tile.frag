#version 450
// Depth of field's tiles, each the largest circle of confusion under it: the circle of each
// depth texel along a row of the tile (form 0), the largest along a column of those (form 1),
// or the largest of a tile and its eight neighbours (form 2). The circle, a fraction of the
// blur radius, is the larger of the near and far fields' |scale / z + bias|.

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D source;
layout(set = 0, binding = 6) uniform Program {
  vec4 equation;  // near scale, near bias, far scale, far bias
  vec4 params;
  vec4 tile;      // offset x, offset y, step x, step y (texture coordinates)
  ivec4 form;     // x: form, y: taps across a tile
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

float CircleOfConfusion(float z) {
  const float iz = 1.0 / max(z, 1e-6);
  return clamp(max(abs(p.equation.x * iz + p.equation.y), p.equation.z * iz + p.equation.w), 0.0, 1.0);
}

void main() {
  float best = 0.0;
  if (kForm.x == 2) {
    const ivec2 at = ivec2(gl_FragCoord.xy), last = textureSize(source, 0) - 1;
    for (int y = -1; y <= 1; y++) {
      for (int x = -1; x <= 1; x++) best = max(best, texelFetch(source, clamp(at + ivec2(x, y), ivec2(0), last), 0).r);
    }
  } else {
    const vec2 first = inTexCoord + p.tile.xy;
    const vec2 step = vec2(kForm.x == 0 ? p.tile.z : 0.0, p.tile.w);
    for (int k = 0; k < kForm.y; k++) {
      const float v = texture(source, first + step * float(k)).r;
      best = max(best, kForm.x == 0 ? CircleOfConfusion(v) : v);
    }
  }
  outColor = vec4(best, best, best, 1.0);
}
