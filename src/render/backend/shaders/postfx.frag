#version 450
// The plain output pass: the tonemapped scene copied to the output target.

layout(set = 0, binding = 0) uniform sampler2D scene;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(texture(scene, inTexCoord).rgb, 1.0);
}
