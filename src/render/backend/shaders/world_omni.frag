#version 450
#extension GL_GOOGLE_include_directive : require
// The world's omni-light pass: one omni light's falloff added over the lit world. The light
// follows the world program's matrices and eye offset (registers 17-20).
#define LIGHT_BINDING 6
#define LIGHT_BEFORE mat4 worldViewProjection; mat4 shadowLookup[3]; vec4 eyeOffset;
#define RELATIVE_LOCATION 6
#include "light_added.glsl"
