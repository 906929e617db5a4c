#version 450
// A box downsample of 4 x 4 (ROWS = 4) or 4 x 2 (ROWS = 2) source texels per target pixel: each
// bilinear sample one texel off the block's centre averages a 2 x 2 quarter of it. The source
// size and its inverse come in RENDER_SOURCE_SIZE.

layout(constant_id = 0) const int ROWS = 4;

layout(set = 0, binding = 0) uniform sampler2D source;
layout(set = 0, binding = 1) uniform SourceSize {
  vec4 size;  // width, height, 1 / width, 1 / height
} src;

layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec2 texel = src.size.zw;
  vec4 sum = texture(source, inTexCoord + vec2(-1.0, 0.0) * texel) +
             texture(source, inTexCoord + vec2(1.0, 0.0) * texel);
  if (ROWS == 4) {
    sum = texture(source, inTexCoord + vec2(-1.0, -1.0) * texel) + texture(source, inTexCoord + vec2(1.0, -1.0) * texel) +
          texture(source, inTexCoord + vec2(-1.0, 1.0) * texel) + texture(source, inTexCoord + vec2(1.0, 1.0) * texel);
  }
  outColor = sum / float(ROWS);
}
