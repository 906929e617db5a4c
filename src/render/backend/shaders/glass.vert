#version 450
// The glass technique's vertex program: the pane's vertices (position, normal, colour, texture
// coordinates) placed by the world-view-projection matrix of object 0, which the pass's
// per-primitive arguments put at registers 0-3 of constant slot 0 (binding 4; rows uploaded one
// by one, so GLSL sees the transpose).

layout(set = 0, binding = 4) uniform PerPrimitive {
  mat4 worldViewProjection;
} u;

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inNormal;  // unsigned 10:10:10:2, 0.5 is zero
layout(location = 2) in vec4 inColor;
layout(location = 6) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec2 outTexCoord;

void main() {
  vec4 clip = u.worldViewProjection * vec4(inPosition, 1.0);
  // The projections put the top of the target at +y; Vulkan's clip space has it at -y.
  clip.y = -clip.y;
  gl_Position = clip;
  outColor = inColor;
  outNormal = inNormal.xyz * 2.0 - 1.0;
  outTexCoord = inTexCoord;
}
