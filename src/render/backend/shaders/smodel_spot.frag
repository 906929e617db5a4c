#version 450
#extension GL_GOOGLE_include_directive : require
// The static models' spot-light pass: one spot light's falloff inside its cone added over the
// lit model. The light is per object (the static-model draws set only per-object arguments),
// after the vertex program's view-projection and eye offset (registers 5-8).
#define LIGHT_BINDING 7
#define LIGHT_BEFORE mat4 viewProjection; vec4 eyeOffset;
#define RELATIVE_LOCATION 4
#define LIGHT_SPOT
#include "light_added.glsl"
