#version 450
// Half the depth's size on each axis: the nearest of the four source texels, read in one gather
// at their shared corner (an odd size's last texel pairs with the one before it, so that no read
// leaves the source and no branch is taken: the device runs both sides of one).

layout(set = 0, binding = 0) uniform sampler2D depth;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const ivec2 size = textureSize(depth, 0);
  const ivec2 corner = clamp(ivec2(gl_FragCoord.xy) * 2 + 1, ivec2(1), max(size - 1, ivec2(1)));
  const vec4 z4 = textureGather(depth, vec2(corner) / vec2(size), 0);
  const float z = min(min(z4.x, z4.y), min(z4.z, z4.w));
  outColor = vec4(z, z, z, 1.0);
}
