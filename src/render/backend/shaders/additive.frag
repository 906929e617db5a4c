#version 450
// The batch's colour added to the target: the occlusion queries' sprites are black, so they count
// samples and leave the picture as it was.

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inTexCoord;  // unread
layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(inColor.rgb, 0.0);
}
