#version 450
// The filmic temporal filter: the anti-aliased frame eased towards the previous filtered one,
// reprojected by the velocity, by a quarter.

layout(set = 0, binding = 0) uniform sampler2D scene;
layout(set = 0, binding = 1) uniform sampler2D previous;
layout(set = 0, binding = 2) uniform sampler2D velocity;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const vec4 c = texelFetch(scene, ivec2(gl_FragCoord.xy), 0);
  const vec2 v = texture(velocity, inTexCoord).rg;
  outColor = mix(c, texture(previous, inTexCoord - v), 0.25);
}
