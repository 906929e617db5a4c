#version 450
// The quad and 2-D techniques' vertex program: vertex format 0 read by the engine's input
// semantics (0 position, 2 colour, 6 first texture coordinate), positions in the view-projection
// that the pass's per-primitive arguments put at register 0 of constant slot 0 (binding 4; rows
// uploaded one by one, so GLSL sees the transpose).

layout(set = 0, binding = 4) uniform PerPrimitive {
  mat4 viewProjection;
} u;

layout(location = 0) in vec4 inPosition;
layout(location = 2) in vec4 inColor;
layout(location = 6) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outTexCoord;

void main() {
  vec4 clip = u.viewProjection * inPosition;
  // The projections put the top of the target at +y; Vulkan's clip space has it at -y.
  clip.y = -clip.y;
  gl_Position = clip;
  outColor = inColor;
  outTexCoord = inTexCoord;
}
