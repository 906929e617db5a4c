#version 450
// The velocity's tiles, each the longest velocity under it: a row of taps across a tile (form 0,
// from the offset to the first texel centre with the step between texels), a column down it
// (form 1), or the longest of a tile and its eight neighbours (form 2).

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D velocity;
layout(set = 0, binding = 6) uniform Program {
  vec4 tile;   // offset x, offset y, step x, step y (texture coordinates)
  ivec4 form;  // x: form, y: taps across a tile
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

vec2 Longer(vec2 a, vec2 b) { return dot(b, b) > dot(a, a) ? b : a; }

void main() {
  vec2 best = vec2(0.0);
  if (kForm.x == 2) {
    const ivec2 at = ivec2(gl_FragCoord.xy), last = textureSize(velocity, 0) - 1;
    for (int y = -1; y <= 1; y++) {
      for (int x = -1; x <= 1; x++) best = Longer(best, texelFetch(velocity, clamp(at + ivec2(x, y), ivec2(0), last), 0).rg);
    }
  } else {
    const vec2 first = inTexCoord + p.tile.xy;
    const vec2 step = p.tile.zw;
    for (int k = 0; k < kForm.y; k++) best = Longer(best, texture(velocity, first + step * float(k)).rg);
  }
  outColor = vec4(best, 0.0, 1.0);
}
