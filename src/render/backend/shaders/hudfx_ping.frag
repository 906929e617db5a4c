#version 450
// A radar ping: its faded colour added as a pulse over the view, brightest at the start of each
// period (the ring's world placement is left to the ping's own art).

layout(set = 0, binding = 6) uniform Program {
  vec4 a;  // position, current radius
  vec4 b;  // faded colour, phase t of the period
} p;

layout(location = 0) in vec4 inColor;  // unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(p.b.rgb * clamp(1.0 - p.b.a, 0.0, 1.0), 0.0);
}
