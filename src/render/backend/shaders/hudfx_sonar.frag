#version 450
// Sonar vision: the scene's luminance tinted by the first three sonar values, mixed with the
// scene by the fourth.

layout(set = 0, binding = 0) uniform sampler2D scene;
layout(set = 0, binding = 6) uniform Program {
  vec4 a;  // unused
  vec4 b;  // tint, strength
} p;

layout(location = 0) in vec4 inColor;  // unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const vec3 c = texture(scene, inTexCoord).rgb;
  const float y = dot(c, vec3(0.2126, 0.7152, 0.0722));
  outColor = vec4(mix(c, y * p.b.rgb, clamp(p.b.a, 0.0, 1.0)), 1.0);
}
