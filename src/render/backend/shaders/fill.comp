#version 450
// Copies a sampled image into a storage image and packs each texel into a buffer word: the
// device test's compute shader for images in and out.

layout(local_size_x = 8, local_size_y = 8) in;
layout(std430, set = 0, binding = 0) writeonly buffer Packed { uint packedTexels[]; };
layout(set = 0, binding = 18) uniform sampler2D source;
layout(set = 0, binding = 27, rgba8) uniform writeonly image2D target;

void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  ivec2 size = textureSize(source, 0);
  if (any(greaterThanEqual(p, size))) return;
  vec4 texel = texelFetch(source, p, 0);
  imageStore(target, p, texel);
  packedTexels[p.y * size.x + p.x] = packUnorm4x8(texel);
}
