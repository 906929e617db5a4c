#version 450
// The neighbourhood blending: each pixel mixes in its neighbours across its edges by the
// weights of those edges (its own left and top edges, its right and bottom neighbours' left and
// top ones). No edges: the pixel itself, exactly. The temporal form then averages the result
// with the history of two frames ago, reprojected by the velocity.

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D scene;
layout(set = 0, binding = 1) uniform sampler2D weights;
layout(set = 0, binding = 2) uniform sampler2D history;
layout(set = 0, binding = 3) uniform sampler2D velocity;
layout(set = 0, binding = 6) uniform Program {
  ivec4 form;  // x: temporal
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const ivec2 at = ivec2(gl_FragCoord.xy), last = textureSize(scene, 0) - 1;
  const vec4 centre = texelFetch(scene, at, 0);
  const float left = texelFetch(weights, at, 0).x, top = texelFetch(weights, at, 0).y;
  const float right = at.x < last.x ? texelFetch(weights, at + ivec2(1, 0), 0).x : 0.0;
  const float bottom = at.y < last.y ? texelFetch(weights, at + ivec2(0, 1), 0).y : 0.0;
  vec4 c = centre;
  if (left + top + right + bottom > 0.0) {
    c = centre * (1.0 - left - top - right - bottom) +
        texelFetch(scene, clamp(at - ivec2(1, 0), ivec2(0), last), 0) * left +
        texelFetch(scene, clamp(at - ivec2(0, 1), ivec2(0), last), 0) * top +
        texelFetch(scene, clamp(at + ivec2(1, 0), ivec2(0), last), 0) * right +
        texelFetch(scene, clamp(at + ivec2(0, 1), ivec2(0), last), 0) * bottom;
  }
  if (kForm.x != 0) {
    const vec2 v = texture(velocity, inTexCoord).rg;
    c = 0.5 * (c + texture(history, inTexCoord - v));
  }
  outColor = c;
}
