#version 450
// The effect technique's vertex program: code-mesh vertices (vertex format 2) read by the
// engine's input semantics (0 position, 1 normal, 2 colour, 6 texture coordinates), placed by
// the world-view-projection matrix of object 0 at registers 0-3 of constant slot 0 (binding 4),
// as the world technique's are.

layout(set = 0, binding = 4) uniform PerPrimitive {
  mat4 worldViewProjection;
} u;

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inNormal;
layout(location = 2) in vec4 inColor;
layout(location = 6) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outTexCoord;

void main() {
  vec4 clip = u.worldViewProjection * vec4(inPosition, 1.0);
  clip.y = -clip.y;  // Vulkan's clip space has the top of the target at -y
  gl_Position = clip;
  outColor = inColor;
  outTexCoord = inTexCoord;
}
