#version 450
#extension GL_GOOGLE_include_directive : require
// The models' omni-light pass (rigid and skinned surfaces alike): one omni light's falloff added
// over the lit model. The light is per primitive, after the vertex program's view-projection and
// bone matrices (registers 8-11).
#define LIGHT_BINDING 6
#define LIGHT_BEFORE mat4 viewProjection; mat4 world;
#define RELATIVE_LOCATION 3
#include "light_added.glsl"
