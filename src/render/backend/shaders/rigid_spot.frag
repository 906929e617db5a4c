#version 450
#extension GL_GOOGLE_include_directive : require
// The models' spot-light pass (rigid and skinned surfaces alike): one spot light's falloff inside
// its cone added over the lit model. The light is per primitive, after the vertex program's
// view-projection and bone matrices (registers 8-11).
#define LIGHT_BINDING 6
#define LIGHT_BEFORE mat4 viewProjection; mat4 world;
#define RELATIVE_LOCATION 3
#define LIGHT_SPOT
#include "light_added.glsl"
