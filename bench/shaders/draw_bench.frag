#version 450
// One colour for every pixel the benchmark's draws cover.

layout(location = 0) out vec4 outColor;

void main() { outColor = vec4(1.0, 0.5, 0.25, 1.0); }
