#version 450
// The flare technique's vertex program: code-mesh vertices (vertex format 2) that the effects
// placed on the screen already (x and y from -1 to 1, +y at the top), read by the engine's input
// semantics (0 position, 2 colour, 6 texture coordinates); no matrix.

layout(location = 0) in vec3 inPosition;
layout(location = 2) in vec4 inColor;
layout(location = 6) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outTexCoord;

void main() {
  // Vulkan's clip space has the top of the target at -y; a flare lies over everything.
  gl_Position = vec4(inPosition.x, -inPosition.y, 0.0, 1.0);
  outColor = inColor;
  outTexCoord = inTexCoord;
}
