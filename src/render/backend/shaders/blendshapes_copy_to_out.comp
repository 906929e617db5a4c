#version 450
// Copies a surface's vertices into the frame's skinned-vertex buffer, where the blend shapes
// move them.

layout(local_size_x = 64) in;
layout(std430, set = 0, binding = 0) buffer SkinnedVerts { uint outWords[]; };
layout(std430, set = 0, binding = 6) readonly buffer SourceVerts { uint inWords[]; };
layout(std140, set = 0, binding = 15) uniform SkinningConstants {
  uvec4 skinning;  // vertex count, tension element count, byte offset of the output vertices
};

void main() {
  uint v = gl_GlobalInvocationID.x;
  if (v >= skinning.x) return;
  uint base = skinning.z / 4u + 8u * v;
  for (uint i = 0u; i < 8u; i++) outWords[base + i] = inWords[8u * v + i];
}
