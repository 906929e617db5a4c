#version 450
#extension GL_GOOGLE_include_directive : require
// The world's spot-light pass: one spot light's falloff inside its cone added over the lit
// world. The light follows the world program's matrices and eye offset (registers 17-20).
#define LIGHT_BINDING 6
#define LIGHT_BEFORE mat4 worldViewProjection; mat4 shadowLookup[3]; vec4 eyeOffset;
#define RELATIVE_LOCATION 6
#define LIGHT_SPOT
#include "light_added.glsl"
