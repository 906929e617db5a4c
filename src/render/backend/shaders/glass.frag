#version 450
// The breakable glass's pixel program: a pale blue-green tint lit by the same fixed sky light as
// the world, so that a pane reads apart from the walls behind it.

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;

void main() {
  const vec3 sky = normalize(vec3(0.3, 0.5, 0.81));
  vec3 n = normalize(inNormal);
  float light = 0.7 + 0.3 * abs(dot(n, sky));
  outColor = vec4(vec3(0.35, 0.75, 0.85) * light, 1.0);
}
