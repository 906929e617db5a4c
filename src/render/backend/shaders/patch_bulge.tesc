#version 450
// A three-point patch passed through with every edge cut into 16 segments: the device's patch
// draws, as the tessellated world surfaces use them.

layout(vertices = 3) out;

layout(location = 0) in vec4 inColor[];
layout(location = 1) in vec2 inTexCoord[];
layout(location = 0) out vec4 outColor[];
layout(location = 1) out vec2 outTexCoord[];

void main() {
  gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;
  outColor[gl_InvocationID] = inColor[gl_InvocationID];
  outTexCoord[gl_InvocationID] = inTexCoord[gl_InvocationID];
  if (gl_InvocationID == 0) {
    gl_TessLevelOuter[0] = gl_TessLevelOuter[1] = gl_TessLevelOuter[2] = 16.0;
    gl_TessLevelInner[0] = 16.0;
  }
}
