#version 450
#extension GL_GOOGLE_include_directive : require
// The world's omni-light pass: one omni light's falloff added over the lit world.
#include "world_light.glsl"

void main() { outColor = vec4(LightAdded(false), 0.0); }
