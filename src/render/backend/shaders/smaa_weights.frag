#version 450
// The blending weights of each edge: how much of the pixel across it is mixed in. An edge whose
// neighbours along it are edges too is part of a long line and gets a weight that falls along
// the line's run (the coverage a slanted line leaves); a lone step gets a quarter.

layout(set = 0, binding = 0) uniform sampler2D edges;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

vec2 EdgeAt(ivec2 at) {
  const ivec2 last = textureSize(edges, 0) - 1;
  if (any(lessThan(at, ivec2(0))) || any(greaterThan(at, last))) return vec2(0.0);
  return texelFetch(edges, at, 0).rg;
}

void main() {
  const ivec2 at = ivec2(gl_FragCoord.xy);
  const vec2 e = EdgeAt(at);
  vec4 w = vec4(0.0);  // x: left, y: top
  if (e.r > 0.0) {
    // A vertical edge: its run up and down.
    int run = 1;
    for (int k = 1; k < 8 && EdgeAt(at + ivec2(0, k)).r > 0.0; k++) run++;
    for (int k = 1; k < 8 && EdgeAt(at - ivec2(0, k)).r > 0.0; k++) run++;
    w.x = run > 1 ? 0.5 / float(run) + 0.125 : 0.25;
  }
  if (e.g > 0.0) {
    int run = 1;
    for (int k = 1; k < 8 && EdgeAt(at + ivec2(k, 0)).g > 0.0; k++) run++;
    for (int k = 1; k < 8 && EdgeAt(at - ivec2(k, 0)).g > 0.0; k++) run++;
    w.y = run > 1 ? 0.5 / float(run) + 0.125 : 0.25;
  }
  outColor = w;
}
