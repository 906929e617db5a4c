#version 450
// The harmonic breach: the scene read through a rippling offset (amplitude, frequency, speed,
// phase) and tinted.

layout(set = 0, binding = 0) uniform sampler2D scene;
layout(set = 0, binding = 6) uniform Program {
  vec4 a;  // amplitude, frequency, speed, phase
  vec4 b;  // tint, tint strength
} p;

layout(location = 0) in vec4 inColor;  // unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const vec2 uv = inTexCoord + p.a.x * vec2(sin(inTexCoord.y * p.a.y + p.a.w), cos(inTexCoord.x * p.a.y + p.a.z));
  const vec3 c = texture(scene, clamp(uv, vec2(0.0), vec2(1.0))).rgb;
  outColor = vec4(mix(c, c * p.b.rgb, clamp(p.b.a, 0.0, 1.0)), 1.0);
}
