#version 450
#extension GL_GOOGLE_include_directive : require
// The static models' omni-light pass: one omni light's falloff added over the lit model. The
// light is per object (the static-model draws set only per-object arguments), after the vertex
// program's view-projection and eye offset (registers 5-8).
#define LIGHT_BINDING 7
#define LIGHT_BEFORE mat4 viewProjection; vec4 eyeOffset;
#define RELATIVE_LOCATION 4
#include "light_added.glsl"
