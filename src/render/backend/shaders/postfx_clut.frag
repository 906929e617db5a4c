#version 450
// The output pass through the view's colour-grading table: the scene's colour, clamped to the
// displayable range, looked up between the table's texel centres.

layout(set = 0, binding = 0) uniform sampler2D scene;
layout(set = 0, binding = 1) uniform sampler3D clut;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const vec3 c = clamp(texture(scene, inTexCoord).rgb, 0.0, 1.0);
  outColor = vec4(texture(clut, c * (31.0 / 32.0) + 0.5 / 32.0).rgb, 1.0);
}
