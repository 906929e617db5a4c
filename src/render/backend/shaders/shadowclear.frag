#version 450
// Clears a spot shadow's region of its atlas: the far depth (depth is reversed: 0 is far). Drawn
// into the depth target alone.

layout(location = 0) in vec4 inColor;  // the 2-D batch's outputs, unread
layout(location = 1) in vec2 inTexCoord;

void main() {
  gl_FragDepth = 0.0;
}
