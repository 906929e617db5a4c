#version 450
// A box downsample of 4 x 4 (rows 4) or 4 x 2 (rows 2) source texels per target pixel: each
// bilinear sample one texel off the block's centre averages a 2 x 2 quarter of it. The source
// size and its inverse come in RENDER_SOURCE_SIZE.

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D source;
layout(set = 0, binding = 6) uniform SourceSize {
  vec4 size;   // width, height, 1 / width, 1 / height
  ivec4 rows;  // x: 4 or 2
} src;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec2 texel = src.size.zw;
  vec4 sum = texture(source, inTexCoord + vec2(-1.0, 0.0) * texel) +
             texture(source, inTexCoord + vec2(1.0, 0.0) * texel);
  const int rows = kForm.x == 2 ? 2 : 4;
  if (rows == 4) {
    sum = texture(source, inTexCoord + vec2(-1.0, -1.0) * texel) + texture(source, inTexCoord + vec2(1.0, -1.0) * texel) +
          texture(source, inTexCoord + vec2(-1.0, 1.0) * texel) + texture(source, inTexCoord + vec2(1.0, 1.0) * texel);
  }
  outColor = sum / float(rows);
}
