#version 450
#extension GL_GOOGLE_include_directive : require

layout(local_size_x = 64) in;
#include "subdiv_skinned_input.glsl"

void main() { SkinnedToSubdiv(gl_GlobalInvocationID.x, true); }
