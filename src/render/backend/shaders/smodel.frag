#version 450
// The static-model technique's pixel program: the vertex colour lit by a fixed sky light, so that
// each face of a model reads apart.

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;

void main() {
  const vec3 sky = normalize(vec3(0.3, 0.5, 0.81));
  vec3 n = normalize(inNormal);
  float light = 0.55 + 0.45 * abs(dot(n, sky));
  outColor = vec4(inColor.rgb * light, 1.0);
}
