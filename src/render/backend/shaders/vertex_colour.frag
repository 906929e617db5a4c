#version 450
// The vertex colour alone: what a test sees of the geometry a draw made.

layout(location = 0) in vec4 inColor;
layout(location = 0) out vec4 outColor;

void main() { outColor = inColor; }
