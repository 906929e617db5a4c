#version 450
// The plain copy: the feedback image, filtered, replaces the target (alpha too).

layout(set = 0, binding = 0) uniform sampler2D source;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = texture(source, inTexCoord);
}
