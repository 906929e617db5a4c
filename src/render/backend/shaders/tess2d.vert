#version 450
// The 2-D batch: positions in the code state's view-projection (row vectors, uploaded row by
// row, so GLSL sees the transpose), colour bytes and texture coordinates. The vertex stage's
// constant slot 0 is binding 4 (after the pixel stage's four images).

layout(set = 0, binding = 4) uniform Tess2DConstants {
  mat4 viewProjection;
} u;

layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inTexCoord;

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
