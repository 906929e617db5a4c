#version 450
// The draw benchmark's mesh: positions already in clip space, no constants, so that the bare
// Vulkan loop needs no descriptors.

layout(location = 0) in vec4 inPosition;

void main() { gl_Position = inPosition; }
