#version 450
// A three-point patch cut by a level that three bindings of the hull stage give together: the
// first word of constant slot 5, that of constant slot 8 and the first float of resource slot 0.
// Any of them unbound reads 0, and a patch of level 0 is not drawn.

layout(vertices = 3) out;

layout(set = 0, binding = 13) uniform HullSlot5 { vec4 scale; } slot5;
layout(set = 0, binding = 16) uniform HullSlot8 { uvec4 level; } slot8;
layout(set = 0, binding = 19) readonly buffer HullResource0 { float factor[]; } resource0;

layout(location = 0) in vec4 inColor[];
layout(location = 1) in vec2 inTexCoord[];
layout(location = 0) out vec4 outColor[];
layout(location = 1) out vec2 outTexCoord[];

void main() {
  gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;
  outColor[gl_InvocationID] = inColor[gl_InvocationID];
  outTexCoord[gl_InvocationID] = inTexCoord[gl_InvocationID];
  if (gl_InvocationID == 0) {
    const float level = slot5.scale.x * float(slot8.level.x) * resource0.factor[0];
    gl_TessLevelOuter[0] = gl_TessLevelOuter[1] = gl_TessLevelOuter[2] = level;
    gl_TessLevelInner[0] = level;
  }
}
