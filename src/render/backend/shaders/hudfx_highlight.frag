#version 450
// The radar highlight flash: its faded colour added over the view.

layout(set = 0, binding = 6) uniform Program {
  vec4 a;  // unused
  vec4 b;  // faded colour, seconds since the start
} p;

layout(location = 0) in vec4 inColor;  // unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(p.b.rgb, 0.0);
}
