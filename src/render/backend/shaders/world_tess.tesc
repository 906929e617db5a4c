#version 450
// The tessellated world technique's hull program. Every patch is one sub-triangle of a world
// triangle, its three points the triangle's own; the patch's two words in the frame's compute
// buffer (hull resource slot 0, from the word that constant slot 8 gives) name its
// "Subdomain Mapping" entry and sub-triangle, which this program hands on as the two vectors
// that place the sub-triangle in its parent (constant slot 5). A patch of factor 0 (a
// sub-triangle its entry does not use) is culled.

layout(vertices = 3) out;

layout(std140, set = 0, binding = 13) uniform Mapping { vec4 mapping[3072]; };
layout(std140, set = 0, binding = 16) uniform PatchConstants { uvec4 firstWord; } pc;
layout(std430, set = 0, binding = 19) readonly buffer Factors { uint factors[]; };

layout(location = 0) in vec4 inColor[];
layout(location = 1) in vec3 inNormal[];
layout(location = 2) in vec2 inTexCoord[];
layout(location = 3) in vec2 inLightmapCoord[];
layout(location = 4) in vec3 inPosition[];

layout(location = 0) out vec4 outColor[];
layout(location = 1) out vec3 outNormal[];
layout(location = 2) out vec2 outTexCoord[];
layout(location = 3) out vec2 outLightmapCoord[];
layout(location = 4) out vec3 outPosition[];
layout(location = 5) patch out vec4 subU;  // the parent's corner-2 weight from the sub-triangle's
layout(location = 6) patch out vec4 subV;  // the parent's corner-0 weight

void main() {
  gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;
  outColor[gl_InvocationID] = inColor[gl_InvocationID];
  outNormal[gl_InvocationID] = inNormal[gl_InvocationID];
  outTexCoord[gl_InvocationID] = inTexCoord[gl_InvocationID];
  outLightmapCoord[gl_InvocationID] = inLightmapCoord[gl_InvocationID];
  outPosition[gl_InvocationID] = inPosition[gl_InvocationID];
  if (gl_InvocationID == 0) {
    const uint at = pc.firstWord.x + 2u * uint(gl_PrimitiveID);
    const uint word = factors[at];
    const float factor = uintBitsToFloat(factors[at + 1u]);
    const uint entry = min(word & 0xFFu, 127u), k = min((word >> 8) & 0xFu, 11u);
    subU = mapping[entry * 24u + 2u * k];
    subV = mapping[entry * 24u + 2u * k + 1u];
    gl_TessLevelOuter[0] = gl_TessLevelOuter[1] = gl_TessLevelOuter[2] = factor;
    gl_TessLevelInner[0] = factor;
  }
}
