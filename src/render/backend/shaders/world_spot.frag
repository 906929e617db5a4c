#version 450
#extension GL_GOOGLE_include_directive : require
// The world's spot-light pass: one spot light's falloff inside its cone added over the lit world.
#include "world_light.glsl"

void main() { outColor = vec4(LightAdded(true), 0.0); }
