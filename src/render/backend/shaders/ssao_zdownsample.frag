#version 450
// Half the depth's size on each axis: the nearest of the four source texels.

layout(set = 0, binding = 0) uniform sampler2D depth;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const ivec2 size = textureSize(depth, 0) - 1;
  const ivec2 at = ivec2(gl_FragCoord.xy) * 2;
  float z = texelFetch(depth, min(at, size), 0).r;
  z = min(z, texelFetch(depth, min(at + ivec2(1, 0), size), 0).r);
  z = min(z, texelFetch(depth, min(at + ivec2(0, 1), size), 0).r);
  z = min(z, texelFetch(depth, min(at + ivec2(1, 1), size), 0).r);
  outColor = vec4(z, z, z, 1.0);
}
